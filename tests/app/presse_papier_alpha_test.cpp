// The alpha block beside the bitmap on the clipboard.
#include "app/presse_papier_alpha.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Four different alpha values make a swapped row or column visible in the block.
QImage DeuxSurDeux() {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 0x11));
    image.setPixel(1, 0, qRgba(0, 255, 0, 0x22));
    image.setPixel(0, 1, qRgba(0, 0, 255, 0x33));
    image.setPixel(1, 1, qRgba(9, 9, 9, 0xFF));
    return image;
}

} // namespace

TEST(PressePapierAlpha, TwoByTwoGivesTheCountFourThenTheAlphaBytesInRowOrder) {
    const QByteArray bloc = BlocAlphaBitmap32(DeuxSurDeux());
    // The explicit length of 8 is needed because the count, 4 in little-endian order, contains
    // zero bytes that would end a C string after one byte.
    const QByteArray attendu("\x04\x00\x00\x00\x11\x22\x33\xFF", 8);
    EXPECT_EQ(bloc, attendu);
    // A premultiplied bitmap gives the same alpha.
    EXPECT_EQ(BlocAlphaBitmap32(DeuxSurDeux().convertToFormat(QImage::Format_ARGB32_Premultiplied)),
              attendu);
    // A null image gives no block at all, not a block with a count of zero.
    EXPECT_TRUE(BlocAlphaBitmap32(QImage()).isEmpty());
}

TEST(PressePapierAlpha, ClipboardHoldsTheImageAndTheBlock) {
    CopyBitmap32ToClipboard(DeuxSurDeux());
    const QMimeData *donnees = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(donnees, nullptr);
    EXPECT_TRUE(donnees->hasImage());
    // The block travels under its own format name, beside the image.
    EXPECT_EQ(donnees->data(FormatAlphaBitmap32()), BlocAlphaBitmap32(DeuxSurDeux()));
}
