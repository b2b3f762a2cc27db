/*
 * Decodes image files along two routes that fail differently: ChargerImageWIC throws, while the
 * reduced JPEG loaders return false. Those loaders are thin calls to ChargerJpegReduit with a
 * divisor of 2, 4 or 8. Both routes decode into a local object and move it into `bitmap` only on
 * success.
 */
#include "app/chargeurs_images.h"

#include "platform/image_codecs.h"
#include "platform/jpeg.h"

namespace {

bool ChargerJpegReduit(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur, int facteur,
                       bool *tronque) {
    // Both outputs are set before anything can fail, so an early return leaves no stale value from
    // the caller's previous photo.
    if (diviseur)
        *diviseur = 1;
    if (tronque)
        *tronque = false;
    vistarel::jpeg::DecodeOptions options;
    options.divisor = facteur;
    // A cut file is accepted only from a caller that can be told about it through `tronque`.
    options.acceptTruncated = tronque != nullptr;
    vistarel::jpeg::Decoded decode;
    try {
        if (!vistarel::jpeg::DecodeFile(fichier, decode, options))
            return false;
    } catch (...) {
        // An unreadable photo is only a missing thumbnail: nothing reaches the caller.
        return false;
    }
    bitmap = std::move(decode.image);
    if (diviseur)
        *diviseur = std::uint8_t(facteur);
    if (tronque)
        *tronque = decode.truncated;
    return true;
}

} // namespace

bool ChargerImageWIC(const QString &fichier, QImage &bitmap) {
    QImage image;
    QString erreur;
    if (!vistarel::image_codecs::ReadImageFile(fichier, image, &erreur))
        throw ErreurChargementImage(QStringLiteral("Impossible de décoder l'image %1 : %2")
                                        .arg(fichier, erreur)
                                        .toStdString());
    bitmap = std::move(image);
    return true;
}

bool ChargerJpegQuart(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur,
                      bool *tronque) {
    return ChargerJpegReduit(fichier, bitmap, diviseur, 4, tronque);
}

bool ChargerJpegHuitieme(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur,
                         bool *tronque) {
    return ChargerJpegReduit(fichier, bitmap, diviseur, 8, tronque);
}

bool ChargerJpegDemi(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur,
                     bool *tronque) {
    return ChargerJpegReduit(fichier, bitmap, diviseur, 2, tronque);
}
