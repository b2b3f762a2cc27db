/*
 * Builds the alpha block byte by byte from the bitmap and offers it beside the ordinary image in
 * one clipboard object.
 */
#include "app/presse_papier_alpha.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>

QString FormatAlphaBitmap32() {
    return QStringLiteral("application/x-qt-windows-mime;value=\"G32 Bitmap32 Alpha Channel\"");
}

QByteArray BlocAlphaBitmap32(const QImage &bitmap) {
    if (bitmap.isNull())
        return {};
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    const std::int64_t n = std::int64_t(argb.width()) * argb.height();
    // The 64-bit product cannot wrap, and this bound keeps the 4-byte count plus the alphas within
    // a 32-bit signed size.
    if (n > INT32_MAX - 4)
        return {};
    QByteArray bloc;
    bloc.resize(qsizetype(4 + n));
    auto *p = reinterpret_cast<unsigned char *>(bloc.data());
    // Written by shifts, the count is little-endian on any machine: 640 x 480 = 307200 gives 00 B0
    // 04 00.
    const auto compte = std::uint32_t(n);
    p[0] = compte & 0xFF;
    p[1] = (compte >> 8) & 0xFF;
    p[2] = (compte >> 16) & 0xFF;
    p[3] = (compte >> 24) & 0xFF;
    p += 4;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *ligne = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *p++ = static_cast<unsigned char>(qAlpha(ligne[x]));
    }
    return bloc;
}

void CopyBitmap32ToClipboard(const QImage &bitmap) {
    auto *donnees = new QMimeData;
    donnees->setImageData(bitmap);
    donnees->setData(FormatAlphaBitmap32(), BlocAlphaBitmap32(bitmap));
    // The clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(donnees);
}
