// Kernel resampling of 32-bit bitmaps: the picture of a view drawn at any scale with a
// separable filter (Lanczos 3 for the photo, box for the memorised picture, Mitchell for the
// crop tools, the B-spline for the patchwork's cells).
//
// Colours are filtered premultiplied by their alpha, so transparent pixels never bleed their
// colour into their neighbours. Pixel centres sit at half-integers and the kernel widens by
// the reduction factor when shrinking, as ImageMagick's `-resize` does. The work is split
// over the processor's cores; the source is never written.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace vistarel::bitmap32 {

enum class Noyau {
    Lanczos3, // sinc windowed by sinc, three lobes
    Boite,    // mean of the source pixels under each target pixel
    Mitchell, // cubic with B = C = 1/3, ImageMagick's -filter Mitchell
    BSpline,  // cubic with B = 1, C = 0, ImageMagick's -filter Spline (smooth, no ringing)
};

// The whole source drawn into a bitmap of the given size (Format_ARGB32_Premultiplied).
// A null source or an empty size gives a null image.
QImage Reechantillonner(const QImage &source, const QSize &taille, Noyau noyau);

// The part `zone` of the source (in source pixels, fractions allowed) drawn into a bitmap of
// the given size; the kernel still reads the source pixels round the zone, so a zone cut
// from a larger picture matches the same part of the whole picture resampled.
QImage ReechantillonnerZone(const QImage &source, const QRectF &zone, const QSize &taille,
                            Noyau noyau);

} // namespace vistarel::bitmap32
