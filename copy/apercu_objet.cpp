/*
 * Decodes the bytes of a photo into a preview image. GenreApercu chooses the decoder from a file
 * name for DecoderApercu, while DecoderApercuAppareil, which has no name to go by, looks at the
 * first bytes. Both decoding calls end in Decoder, which passes on a memory limit and turns a
 * failure into a null image with a message.
 */
#include "copy/apercu_objet.h"

#include "platform/image_codecs.h"
#include "platform/jpeg.h"

#include <QBuffer>
#include <QFileInfo>

#include <span>

namespace vistarel::copie {

TGenreApercu GenreApercu(const QString &nom) {
    // Only what follows the last dot counts: "a.jpg.tif" goes to the codecs, and a name without a
    // dot has no preview.
    const QString extension = QFileInfo(nom).suffix().toUpper();
    if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
        return TGenreApercu::Jpeg;
    if (extension == QLatin1String("PNG") || extension == QLatin1String("TIF") ||
        extension == QLatin1String("TIFF"))
        return TGenreApercu::Codecs;
    return TGenreApercu::Aucun;
}

namespace {

// A preview never takes more memory than this, whatever size the file says it has.
constexpr std::uint64_t kOctetsImageMax = std::uint64_t(256) << 20;

QImage Decoder(const QByteArray &octets, TGenreApercu genre, const QByteArray &format, int diviseur,
               QString *erreur) {
    QString raison;
    QImage image;
    if (genre == TGenreApercu::Jpeg) {
        jpeg::Decoded decode;
        jpeg::DecodeOptions options;
        options.divisor = diviseur;
        options.maxBytes = kOctetsImageMax;
        if (jpeg::DecodeBytes(std::span(reinterpret_cast<const std::uint8_t *>(octets.constData()),
                                        size_t(octets.size())),
                              decode, options, &raison))
            image = decode.image;
    } else if (genre == TGenreApercu::Codecs) {
        QBuffer tampon;
        tampon.setData(octets);
        tampon.open(QIODevice::ReadOnly);
        image_codecs::ReadImageDevice(tampon, format, image, &raison, kOctetsImageMax);
    }
    // Aucun runs no decoder and so ends here with the general message. On success erreur is left
    // as it was.
    if (image.isNull() && erreur)
        *erreur = raison.isEmpty() ? QStringLiteral("Aperçu impossible pour ce fichier.")
                                   : QStringLiteral("Aperçu impossible : %1").arg(raison);
    return image;
}

} // namespace

QImage DecoderApercu(const QByteArray &octets, TGenreApercu genre, const QString &nom,
                     QString *erreur) {
    // With the divisor 4, a 4000x3000 JPEG comes out at about 1000x750.
    return Decoder(octets, genre, QFileInfo(nom).suffix().toLower().toLatin1(), 4, erreur);
}

QImage DecoderApercuAppareil(const QByteArray &octets, QString *erreur) {
    // FF D8 opens every JPEG stream; other bytes go to the codecs without a format name.
    const bool jpeg = octets.startsWith(QByteArray("\xFF\xD8", 2));
    return Decoder(octets, jpeg ? TGenreApercu::Jpeg : TGenreApercu::Codecs, QByteArray(), 1,
                   erreur);
}

} // namespace vistarel::copie
