// The readers' Bitmap as a QImage: the pixels are handed over without a copy where Qt has
// the format, and keep their colours in every format.
#include "app/bitmap_image.h"

#include <gtest/gtest.h>

namespace {

using vistarel::readers::AlphaFormat;
using vistarel::readers::Bitmap;
using vistarel::readers::PixelFormat;
using vistarel::readers::RgbColor;

TEST(ImageDepuisBitmap, HandsThePixelsOverWithoutCopying) {
    struct Cas {
        PixelFormat format;
        QImage::Format expected;
    };
    for (const Cas &c : {Cas{PixelFormat::pf1bit, QImage::Format_Mono},
                         Cas{PixelFormat::pf8bit, QImage::Format_Indexed8},
                         Cas{PixelFormat::pf15bit, QImage::Format_RGB555},
                         Cas{PixelFormat::pf16bit, QImage::Format_RGB16},
                         Cas{PixelFormat::pf24bit, QImage::Format_BGR888}}) {
        Bitmap bitmap;
        bitmap.SetPalette({RgbColor(0, 0, 0), RgbColor(10, 20, 30)});
        bitmap.SetSize(5, 3, c.format);
        const uint8_t *pixels = bitmap.Pixels().data();
        const QImage image = ImageDepuisBitmap(std::move(bitmap));
        EXPECT_EQ(image.format(), c.expected);
        EXPECT_EQ(image.constBits(), pixels);
        EXPECT_EQ(image.size(), QSize(5, 3));
    }
}

TEST(ImageDepuisBitmap, KeepsTheColoursOfEveryFormat) {
    Bitmap bgra;
    bgra.SetAlphaFormat(AlphaFormat::afDefined);
    bgra.SetSize(2, 1, PixelFormat::pf32bit);
    const uint8_t pixels[] = {30, 20, 10, 128, 0, 0, 255, 255};
    std::copy(std::begin(pixels), std::end(pixels), bgra.ScanLine(0));
    const QImage alpha = ImageDepuisBitmap(std::move(bgra));
    EXPECT_EQ(alpha.pixel(0, 0), qRgba(10, 20, 30, 128));
    EXPECT_EQ(alpha.pixel(1, 0), qRgba(255, 0, 0, 255));

    // Qt has no 4-bit format: those pictures are widened to 8 bits.
    Bitmap nibbles;
    nibbles.SetPalette({RgbColor(0, 0, 0), RgbColor(1, 2, 3), RgbColor(200, 100, 50)});
    nibbles.SetSize(3, 1, PixelFormat::pf4bit);
    nibbles.ScanLine(0)[0] = 0x21;
    nibbles.ScanLine(0)[1] = 0x00;
    const QImage wide = ImageDepuisBitmap(std::move(nibbles));
    EXPECT_EQ(wide.format(), QImage::Format_Indexed8);
    EXPECT_EQ(wide.pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(wide.pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(wide.pixel(2, 0), qRgb(0, 0, 0));

    EXPECT_TRUE(ImageDepuisBitmap(Bitmap()).isNull());
}

// The transparent colour makes every entry of that colour transparent; a transparent index
// (as GIF names it) that entry only, even where another entry has the same colour.
TEST(ImageDepuisBitmap, TheTransparentColourOrIndexOfAColourMappedPictureIsTransparent) {
    for (const bool parIndex : {false, true}) {
        for (const PixelFormat format :
             {PixelFormat::pf1bit, PixelFormat::pf4bit, PixelFormat::pf8bit}) {
            SCOPED_TRACE(parIndex);
            Bitmap bitmap;
            const auto opaque = parIndex ? RgbColor(255, 255, 255) : RgbColor(10, 20, 30);
            bitmap.SetPalette({opaque, parIndex ? opaque : RgbColor(40, 50, 60)});
            if (parIndex)
                bitmap.SetTransparentIndex(1);
            else
                bitmap.SetTransparentColor(RgbColor(40, 50, 60));
            bitmap.SetSize(2, 1, format);
            // Pixel 0 takes entry 0, pixel 1 entry 1, whatever the depth.
            bitmap.ScanLine(0)[0] = format == PixelFormat::pf1bit   ? 0x40
                                    : format == PixelFormat::pf4bit ? 0x01
                                                                    : 0;
            if (format == PixelFormat::pf8bit)
                bitmap.ScanLine(0)[1] = 1;
            const QImage image = ImageDepuisBitmap(std::move(bitmap));
            EXPECT_EQ(image.pixel(0, 0), opaque | 0xFF000000u);
            EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
            EXPECT_TRUE(image.hasAlphaChannel());
        }
    }
}

} // namespace
