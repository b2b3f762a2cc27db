/*
 * Converts a reader's Bitmap into a QImage along one of two paths. Four-bit pictures are unpacked
 * into a fresh 8-bit image; the other accepted formats move the Bitmap to the heap and let the
 * QImage point straight into its pixels, with FreeBitmap as the cleanup that ends the loan. Colour
 * tables are built before that move, while the source still holds its palette.
 */
#include "app/bitmap_image.h"

#include <QList>

using vistarel::readers::AlphaFormat;
using vistarel::readers::Bitmap;
using vistarel::readers::PixelFormat;

namespace {

// The palette as Qt's colour table; the entries of a transparent colour, and the transparent
// index, are transparent, as they are when a transparent graphic is drawn.
QList<QRgb> ColorTable(const Bitmap &bitmap, int size) {
    QList<QRgb> table;
    const auto &palette = bitmap.Palette();
    const auto &transparent = bitmap.TransparentColor();
    const auto &transparentIndex = bitmap.TransparentIndex();
    for (int i = 0; i < size; ++i) {
        // An index past the end of the palette gets a grey, spread evenly from black to white:
        // with size 16, entry 5 is 5 * 255 / 15 = 85. The division needs a size of at least 2.
        QRgb colour = size_t(i) < palette.size()
                          ? QRgb(palette[size_t(i)] | 0xFF000000u)
                          : qRgb(i * 255 / (size - 1), i * 255 / (size - 1), i * 255 / (size - 1));
        // The top byte is left out of the comparison, so each entry of that colour matches,
        // duplicates included. Clearing the same byte sets alpha to 0.
        if ((transparent && (colour & 0xFFFFFF) == (*transparent & 0xFFFFFF)) ||
            (transparentIndex && *transparentIndex == i))
            colour &= 0xFFFFFF;
        table.append(colour);
    }
    return table;
}

void FreeBitmap(void *info) {
    delete static_cast<Bitmap *>(info);
}

} // namespace

QImage ImageDepuisBitmap(Bitmap &&bitmap) {
    if (bitmap.Empty())
        return {};
    const int width = bitmap.Width();
    const int height = bitmap.Height();

    if (bitmap.Format() == PixelFormat::pf4bit) {
        QImage image(width, height, QImage::Format_Indexed8);
        if (image.isNull())
            return {};
        image.setColorTable(ColorTable(bitmap, 16));
        for (int y = 0; y < height; ++y) {
            const uint8_t *source = bitmap.ScanLine(y);
            uchar *target = image.scanLine(y);
            // Two pixels share a byte, the left one in the high half: 0x3A gives index 3 at an
            // even x and index 10 at the next.
            for (int x = 0; x < width; ++x)
                target[x] = x % 2 ? source[x / 2] & 0x0F : source[x / 2] >> 4;
        }
        return image;
    }

    QImage::Format format;
    switch (bitmap.Format()) {
    case PixelFormat::pf1bit:
        format = QImage::Format_Mono;
        break;
    case PixelFormat::pf8bit:
        format = QImage::Format_Indexed8;
        break;
    case PixelFormat::pf15bit:
        format = QImage::Format_RGB555;
        break;
    case PixelFormat::pf16bit:
        format = QImage::Format_RGB16;
        break;
    case PixelFormat::pf24bit:
        format = QImage::Format_BGR888;
        break;
    case PixelFormat::pf32bit:
        // Bytes B, G, R, A are Qt's 0xAARRGGBB words on a little-endian machine.
        format = bitmap.Alpha() == AlphaFormat::afDefined ? QImage::Format_ARGB32
                 : bitmap.Alpha() == AlphaFormat::afPremultiplied
                     ? QImage::Format_ARGB32_Premultiplied
                     : QImage::Format_RGB32;
        break;
    default:
        return {};
    }
    QList<QRgb> table;
    if (format == QImage::Format_Mono)
        table = ColorTable(bitmap, 2);
    else if (format == QImage::Format_Indexed8)
        table = ColorTable(bitmap, 256);

    // From here on `bitmap` is moved from: whatever is needed of it must be read above.
    auto *owned = new Bitmap(std::move(bitmap));
    const qsizetype stride = qsizetype(owned->Stride());
    QImage image(owned->Pixels().data(), width, height, stride, format, FreeBitmap, owned);
    // A null image has not taken the cleanup over, so the Bitmap is freed by hand.
    if (image.isNull()) {
        delete owned;
        return {};
    }
    if (!table.isEmpty())
        image.setColorTable(table);
    if (format == QImage::Format_RGB32) {
        // Qt expects opaque words in this format.
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xFF000000u;
        }
    }
    return image;
}
