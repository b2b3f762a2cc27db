// The kernel resampler against ImageMagick's `-resize` with the same filter.
#include "platform/bitmap32.h"

#include "tests/support/pixel_oracle.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using vistarel::bitmap32::Noyau;
using namespace vistarel::test;

namespace {

// A photo-like picture: smooth gradients, a sharp-edged block and some noise.
QImage Mire(int largeur, int hauteur) {
    // Red rises from left to right and green from top to bottom, each from 0 to 255. The fixed
    // seed gives the same noise on every run, so a failure can be repeated.
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    QRandomGenerator alea(42);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x) {
            // The divisor is at least 1, so a picture one pixel wide does not divide by zero. At
            // width 300, x = 299 gives 299 * 255 / 299 = 255.
            int r = x * 255 / std::max(1, largeur - 1);
            int g = y * 255 / std::max(1, hauteur - 1);
            int b = (x > largeur / 3 && x < largeur / 2 && y > hauteur / 4) ? 230 : 20;
            // bounded(31) yields 0 to 30, so the noise runs from -15 to 15. It is added to red and
            // taken from blue, hence the clamps; green stays a plain ramp.
            const int bruit = int(alea.bounded(31)) - 15;
            image.setPixel(x, y,
                           qRgb(std::clamp(r + bruit, 0, 255), g, std::clamp(b - bruit, 0, 255)));
        }
    return image;
}

// Has ImageMagick resize the saved picture and returns its pixels, or a null image when the
// command fails. The output sits beside the source under a fixed name, so each call in a folder
// replaces the last.
QImage Magick(const std::filesystem::path &png, const char *filtre, int l, int h) {
    const std::filesystem::path sortie = png.parent_path() / "sortie.png";
    // The '!' forces the exact size. Without it ImageMagick keeps the proportions, and a 300x200
    // source would not come out as 97x61.
    const std::string taille = std::to_string(l) + "x" + std::to_string(h) + "!";
    if (!MakeWithMagick({png.string(), "-filter", filtre, "-resize", taille}, sortie))
        return {};
    return MagickRgba(sortie, l, h);
}

// Source width and height, then target width and height.
struct Cas {
    int ls, hs, lc, hc;
};

} // namespace

TEST(Bitmap32, KernelsMatchImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    struct Noyaux {
        Noyau noyau;
        const char *filtre;
    };
    // Each kernel is paired with ImageMagick's name for it. The sizes cover a reduction, an
    // enlargement, a width left alone while the height shrinks, and a width that shrinks while the
    // height grows.
    for (const Noyaux n : {Noyaux{Noyau::Lanczos3, "Lanczos"}, Noyaux{Noyau::Mitchell, "Mitchell"},
                           Noyaux{Noyau::BSpline, "Spline"}})
        for (const Cas &c : {Cas{300, 200, 97, 61}, Cas{64, 48, 160, 120}, Cas{250, 90, 250, 30},
                             Cas{120, 80, 45, 200}}) {
            const QImage source = Mire(c.ls, c.hs);
            const auto png = dossier / "mire.png";
            ASSERT_TRUE(source.save(QPath(png)));
            const QImage attendu = Magick(png, n.filtre, c.lc, c.hc);
            ASSERT_FALSE(attendu.isNull());
            const QImage obtenu =
                vistarel::bitmap32::Reechantillonner(source, QSize(c.lc, c.hc), n.noyau);
            // Both pictures must share a format before their channels are compared; a difference
            // of up to 2 out of 255 is accepted.
            EXPECT_LE(MaxChannelDifference(obtenu.convertToFormat(QImage::Format_ARGB32), attendu),
                      2)
                << n.filtre << " " << c.ls << "x" << c.hs << " -> " << c.lc << "x" << c.hc;
        }
}

TEST(Bitmap32, LanczosWithAlphaMatchesImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    QImage source = Mire(160, 120).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            // Alpha runs from 20 at the top left to 20 + 159 + 59 = 238 at the bottom right, so no
            // pixel is fully transparent or fully opaque.
            source.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), 20 + x + y / 2));
        }
    const auto png = dossier / "alpha.png";
    ASSERT_TRUE(source.save(QPath(png)));
    const QImage attendu = Magick(png, "Lanczos", 70, 50);
    ASSERT_FALSE(attendu.isNull());
    const QImage obtenu =
        vistarel::bitmap32::Reechantillonner(source, QSize(70, 50), Noyau::Lanczos3);
    // Colours weighted by their alpha on both sides: compared premultiplied. The alpha is a
    // smooth ramp: at a hard alpha edge the two bound the ringing at different steps.
    EXPECT_LE(
        MaxChannelDifference(obtenu, attendu.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
        2);
}

TEST(Bitmap32, BoxMatchesImageMagickOnWholeReductions) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    // 240x160 to 60x40 is exactly 4 to 1 both ways, so a box filter averages whole 4x4 blocks and
    // the results may differ by 1 at most.
    const QImage source = Mire(240, 160);
    const auto png = dossier / "mire.png";
    ASSERT_TRUE(source.save(QPath(png)));
    const QImage attendu = Magick(png, "Box", 60, 40);
    const QImage obtenu = vistarel::bitmap32::Reechantillonner(source, QSize(60, 40), Noyau::Boite);
    EXPECT_LE(MaxChannelDifference(obtenu.convertToFormat(QImage::Format_ARGB32), attendu), 1);
}

TEST(Bitmap32, TransparentPixelsDoNotBleedTheirColour) {
    // Left half opaque red, right half fully transparent green: the edge stays red.
    QImage source(40, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixel(x, y, x < 20 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 0));
    // Thirteen columns from forty put the colour edge inside a target pixel (20 * 13 / 40 = 6.5),
    // so the kernel has to mix both halves there.
    const QImage r = vistarel::bitmap32::Reechantillonner(source, QSize(13, 3), Noyau::Lanczos3)
                         .convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 13; ++x) {
        const QRgb p = r.pixel(x, 1);
        // Nearly transparent pixels are skipped: dividing a colour by a small alpha magnifies
        // rounding, by about 255 / 16 = 16 times at alpha 16.
        if (qAlpha(p) > 16) {
            EXPECT_LE(qGreen(p), 2) << x;
        }
    }
}

TEST(Bitmap32, AZoneMatchesThatPartOfTheWholePicture) {
    const QImage source = Mire(200, 150);
    const QImage entier =
        vistarel::bitmap32::Reechantillonner(source, QSize(800, 600), Noyau::Lanczos3);
    // Target pixels 100..199 x 60..139 of the 4x picture are source 25..50 x 15..35.
    const QImage zone = vistarel::bitmap32::ReechantillonnerZone(source, QRectF(25, 15, 25, 20),
                                                                 QSize(100, 80), Noyau::Lanczos3);
    // This holds at the zone's borders only if the kernel also reads source pixels outside the
    // zone; cutting the zone out first would change them.
    EXPECT_LE(MaxChannelDifference(zone, entier.copy(100, 60, 100, 80)), 1);
}

TEST(Bitmap32, EmptyInputsGiveANullImage) {
    EXPECT_TRUE(
        vistarel::bitmap32::Reechantillonner(QImage(), QSize(4, 4), Noyau::Lanczos3).isNull());
    // One zero dimension is enough, even with a valid source and height.
    EXPECT_TRUE(
        vistarel::bitmap32::Reechantillonner(Mire(4, 4), QSize(0, 4), Noyau::Lanczos3).isNull());
}
