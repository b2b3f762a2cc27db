/*
 * Loads all that a cell shows of one file into a single TApercuCharge: picture, facts, hint text
 * and error. ChargerApercu reads the file's facts, looks for a RAW companion and then hands the
 * result to the video or the photo path according to the extension. Each path tries picture
 * sources in turn and records in Source which one served; later steps (size, turning, damage
 * message) depend on that value. Exceptions stop in ChargerApercu at the latest, so a caller gets
 * a result even when a load breaks off.
 */
#include "browser/thumbnails/chargement_apercu.h"

#include "app/chargeur_images_lecteurs.h"
#include "app/chargeurs_images.h"
#include "app/fichiers.h"
#include "app/infos_video.h"
#include "app/orientation_photo.h"
#include "app/outils_externes.h"
#include "app/png_final.h"
#include "app/utilitaires.h"
#include "browser/thumbnails/forme_miniature.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_segments.h"
#include "metadata/stream.h"
#include "platform/file_names.h"
#include "platform/image_codecs.h"
#include "platform/jpeg.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

using vistarel::platform::ListFolder;
using vistarel::platform::NativePath;
using vistarel::platform::PathInfo;

namespace {

const QString kSautLigne = QStringLiteral("\n");

QString DepuisUtf8(const std::string &texte) {
    return QString::fromStdString(texte);
}

// The library's date as the user's short date and the time.
QString TexteDate(const orvex::TDateTimeTagValue &valeur) {
    if (valeur.MissingOrInvalid())
        return {};
    // The two patterns describe the same text: the minutes are "nn" for the metadata library and
    // "mm" for Qt. A text that Qt can't parse is shown as the library writes it.
    const QDateTime date = QDateTime::fromString(DepuisUtf8(valeur.ToString("yyyy-mm-dd hh:nn:ss")),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return DepuisUtf8(valeur.ToString());
    // A shooting date has no time zone: the time is written without one.
    QString texte = QLocale().toString(date.date(), QLocale::ShortFormat);
    // Midnight counts as "no time known": 00:00:00 leaves the date alone, while 00:00:01 is
    // written out.
    if (date.time() != QTime(0, 0))
        texte += QLatin1Char(' ') + date.time().toString(QStringLiteral("HH:mm:ss"));
    return texte;
}

// The size comes as parameters because it can differ from the one in r: ChargerPhoto keeps the
// Exif size for this text even when a decode gave another. Both values must already be upright.
QString ConseilPhoto(const TApercuCharge &r, int largeur, int hauteur) {
    QString texte = PathInfo(r.Fichier).fileName();
    if (!r.FichierRaw.isEmpty())
        texte += QStringLiteral(" + image RAW associée");
    texte += kSautLigne + QStringLiteral("Données Exif et Vignette extraites de la photo :");
    texte += kSautLigne + QStringLiteral("Taille (L/H) : ") + QString::number(largeur) +
             QStringLiteral(" x ") + QString::number(hauteur) + QStringLiteral(" pixels");
    texte += kSautLigne + QStringLiteral("Appareil : ") + r.Appareil;
    texte += kSautLigne + QStringLiteral("Date : ") + r.Date;
    texte += kSautLigne + QStringLiteral("Taille du fichier : ") + Koctets(r.TailleFichier);
    return texte;
}

// The EXIF thumbnail's pixels, refused before decoding when its header is implausible.
bool DecoderMiniature(const orvex::TExifThumbnail &miniature, QImage &image) {
    const auto taille = miniature.JPEGSize();
    if (!taille || !MiniaturePlausible(taille->first, taille->second, miniature.Bytes().size()))
        return false;
    vistarel::jpeg::Decoded decode;
    vistarel::jpeg::DecodeOptions options;
    // Four bytes a pixel for the largest thumbnail accepted, so that the decoder's output stays
    // bounded too, not just the size announced in the header.
    options.maxBytes = std::uint64_t(orvex::kMaxThumbnailPixels) * 4;
    if (!vistarel::jpeg::DecodeBytes(std::span(miniature.Bytes()), decode, options))
        return false;
    image = decode.image;
    return !image.isNull();
}

// The photo's size as stored (before its Orientation): a JPEG's own frame, which an editor
// that turned or cropped the photo always rewrites, else the Exif pixel dimensions; empty when
// neither is known.
QSize TaillePhotoStockee(const QString &fichier, bool estJpeg, int largeurExif, int hauteurExif) {
    if (estJpeg) {
        try {
            orvex::TFileStream flux(NativePath(fichier), orvex::TFileStream::Mode::Read);
            const auto [largeur, hauteur] = orvex::JPEGFrameSize(flux);
            if (largeur > 0 && hauteur > 0)
                return {largeur, hauteur};
        } catch (const std::exception &) {
            // Unreadable headers: the Exif sizes, if any, say it.
        }
    }
    if (largeurExif > 0 && hauteurExif > 0)
        return {largeurExif, hauteurExif};
    return {};
}

// Turns the loader's exception into false, so that callers can chain attempts with || and go on to
// the next one. Other exception types pass through.
bool ChargerCodec(const QString &fichier, QImage &image) {
    try {
        return ChargerImageWIC(fichier, image);
    } catch (const ErreurChargementImage &) {
        return false;
    }
}

// A PSD goes through the picture loader, whose readers know it.
bool ChargerParLeChargeur(const QString &fichier, QImage &image) {
    return vistarel::images::ChargerImage(fichier, image, nullptr);
}

bool ChargerPngFinal(const QString &fichier, QImage &image) {
    QByteArray octets;
    if (!ExtrairePngFinal(octets, fichier))
        return false;
    // The buffer reads octets in place, so the array must outlive it.
    QBuffer tampon(&octets);
    if (!tampon.open(QIODevice::ReadOnly))
        return false;
    return vistarel::image_codecs::ReadImageDevice(tampon, "png", image);
}

// A video's picture drawn into a copy of the film picture.
QImage DansLeFilm(const QImage &film, const QImage &photo) {
    // The conversion yields a separate picture to paint on; the film picture in the options is
    // shared by the loads and must stay unpainted.
    QImage resultat = film.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const TCadreFilm cadre = CadreDansFilm(photo.width(), photo.height());
    QPainter peintre(&resultat);
    peintre.setRenderHint(QPainter::SmoothPixmapTransform);
    peintre.drawImage(QRect(cadre.Gauche, cadre.Haut, cadre.Largeur, cadre.Hauteur), photo);
    return resultat;
}

void ChargerVideo(TApercuCharge &r, const TOptionsApercu &options, const TFichierInfos &infos) {
    r.CestUneVideo = true;
    // The plain film picture is set first and replaced only after a successful decode, so a
    // failure below needs no handling of its own.
    r.Image = options.IconeFilm;
    r.Source = TSourceApercu::Film;
    const QString piv =
        options.UtiliserPIV ? TrouverCompagnon(r.Fichier, {QStringLiteral("piv")}) : QString();
    if (options.ApercuVideo) {
        QImage photo;
        // A "piv" companion takes precedence over the film's first frame. When one exists but
        // can't be decoded, the extraction is not tried and the plain film picture stays.
        if (!piv.isEmpty()) {
            if (ChargerJpegQuart(piv, photo)) {
                r.Image = DansLeFilm(options.IconeFilm, photo);
                r.Source = TSourceApercu::FilmPiv;
            }
        } else if (!CheminFFMpeg.isEmpty()) {
            // A work file of its own for every load, removed afterwards: a failed run can
            // never show the frame of another video.
            const FichierTravail travail(QStringLiteral("ApercuVideo1.jpg"));
            if (!travail.Chemin().isEmpty() && ExtrairePremiereImage(r.Fichier, travail.Chemin()) &&
                ChargerJpegQuart(travail.Chemin(), photo)) {
                r.Image = DansLeFilm(options.IconeFilm, photo);
                r.Source = TSourceApercu::FilmPremiereImage;
            }
        }
    }

    const QString nom = PathInfo(r.Fichier).fileName();
    TInfosVideo video;
    if (LireInfosVideo(r.Fichier, video)) {
        // With a creation date in the video's own data, the date and size texts come from there;
        // otherwise the file's date and its size stand in. The duration comes from the video in
        // both cases.
        if (video.DateCreationExiste)
            r.Conseil = nom + kSautLigne + QStringLiteral("Enregistrement Vidéo du ") +
                        video.DateCreation + kSautLigne + QStringLiteral("Taille fichier = ") +
                        video.TailleFichier + QStringLiteral(" Durée=") + video.Duree;
        else
            r.Conseil = nom + kSautLigne + QStringLiteral("Enregistrement Vidéo du ") +
                        infos.CreateDateOs + kSautLigne + QStringLiteral("Taille fichier = ") +
                        Koctets(r.TailleFichier) + QStringLiteral(" Durée=") + video.Duree;
        if (video.InfosGPSExiste) {
            // The position arrives as one text, latitude and longitude parted by a bar:
            // "48.85|2.35" gives the two halves. Anything but two non-empty parts leaves the video
            // without a position.
            const QStringList parties = video.GPS.split(QLatin1Char('|'));
            if (parties.size() == 2 && !parties[0].isEmpty() && !parties[1].isEmpty()) {
                r.GPSExiste = true;
                r.Latitude = parties[0];
                r.Longitude = parties[1];
                r.Conseil += kSautLigne + QStringLiteral("GPS : Lat=") + r.Latitude +
                             QStringLiteral("° Long=") + r.Longitude + QStringLiteral("°");
            }
        }
    } else {
        r.Conseil = nom + kSautLigne + QStringLiteral("Enregistrement Vidéo du ") +
                    infos.CreateDateOs + kSautLigne + QStringLiteral("Taille du fichier : ") +
                    Koctets(r.TailleFichier);
    }
}

// Gives 0 for an absent or invalid value, which the callers read as "size unknown". A value above
// the int range is capped, since 4294967295 would otherwise become negative.
int EnEntier(const orvex::TLongWordTagValue &valeur) {
    if (valeur.MissingOrInvalid())
        return 0;
    return int(std::min<std::uint32_t>(valeur.Value(), std::uint32_t(INT32_MAX)));
}

bool EstIcone(TSourceApercu source) {
    return source == TSourceApercu::Aucune || source == TSourceApercu::IconeSansExif ||
           source == TSourceApercu::IconeEndommagee;
}

// Works in three stages: read the metadata, choose the cheapest usable picture, then turn picture
// and sizes upright and write the hint. The local flags carry the outcome of the second stage to
// the third.
void ChargerPhoto(TApercuCharge &r, const TOptionsApercu &options, const QString &extension) {
    orvex::TExifData &exif = *r.ExifData;
    bool metadonnees = false;
    try {
        metadonnees = exif.LoadFromGraphic(NativePath(r.Fichier)) && !exif.Empty();
    } catch (const std::exception &) {
        // A damaged Exif block: the photo is shown as one without metadata.
        exif.Clear();
        metadonnees = false;
    }
    const bool estJpeg = extension == QLatin1String("JPG") || extension == QLatin1String("JPEG");
    const bool estTiff = extension == QLatin1String("TIF") || extension == QLatin1String("TIFF");
    const bool estPsd = extension == QLatin1String("PSD");

    // Everything below is in the stored orientation until the end turns it upright.
    OrientationPhoto orientation;
    bool decodageTente = false; // a decode was tried: no picture then means a damaged file
    bool tronque = false;
    QString vraieTaille;
    int largeurConseil = 0;
    int hauteurConseil = 0;

    if (metadonnees) {
        try {
            orientation = OrientationPhoto::DepuisExif(int(exif.Orientation()));
        } catch (const std::exception &) {
            orientation = OrientationPhoto();
        }
        const int hauteurExif = EnEntier(exif.ExifImageHeight());
        const int largeurExif = EnEntier(exif.ExifImageWidth());
        r.Hauteur = hauteurExif;
        r.Largeur = largeurExif;
        // An ASCII tag ends at its first NUL; some cameras leave bytes after it.
        const std::string modele = exif.CameraModel();
        // Without a NUL, find returns npos and substr keeps the whole name.
        r.Appareil = DepuisUtf8(modele.substr(0, modele.find('\0')));
        r.Date = TexteDate(exif.DateTimeOriginal());
        if (!exif.GPSLatitude().MissingOrInvalid() && !exif.GPSLongitude().MissingOrInvalid()) {
            r.GPSExiste = true;
            r.Latitude = DepuisUtf8(exif.GPSLatitude().ToStringDegreDecimal());
            r.Longitude = DepuisUtf8(exif.GPSLongitude().ToStringDegreDecimal());
        }
        // Copied before any decode changes r, so that the hint goes on stating the Exif size; a
        // marked disagreement is added as a separate line.
        largeurConseil = r.Largeur;
        hauteurConseil = r.Hauteur;

        // A thumbnail of another shape than the photo's is stale (the photo was turned or
        // edited after it was made): the photo is then shown as one without a thumbnail.
        QImage miniature;
        // Three cases follow from this flag: a decoded thumbnail of the right shape is used, a
        // decoded but stale one is ignored, and one that is present but can't be decoded has a
        // branch of its own.
        const bool miniatureDecodee =
            exif.HasThumbnail() && DecoderMiniature(exif.Thumbnail(), miniature);
        std::optional<QImage> miniatureAJour;
        if (miniatureDecodee)
            miniatureAJour = MiniatureALaFormeDeLaPhoto(
                miniature, TaillePhotoStockee(r.Fichier, estJpeg, largeurExif, hauteurExif));

        if (miniatureAJour) {
            r.Image = *miniatureAJour;
            r.Source = TSourceApercu::MiniatureExif;
            // The photo itself is not decoded: its end tells whether it was cut short.
            tronque = estJpeg && vistarel::jpeg::CheckCompleteness(r.Fichier) ==
                                     vistarel::jpeg::Completeness::Truncated;
        } else if (exif.HasThumbnail() && !miniatureDecodee) {
            if (options.AfficheQueSiApercu) {
                r.Image = options.IconeSansExif;
                r.Source = TSourceApercu::IconeSansExif;
            } else {
                decodageTente = true;
                if (ChargerJpegQuart(r.Fichier, r.Image, nullptr, &tronque)) {
                    r.Source = TSourceApercu::JpegQuart;
                } else if ((estTiff && ChargerCodec(r.Fichier, r.Image)) ||
                           (estPsd && ChargerParLeChargeur(r.Fichier, r.Image))) {
                    // A TIFF or PSD whose thumbnail is damaged is no JPEG: its own codec.
                    r.Source = TSourceApercu::ImageDecodee;
                }
            }
        } else if (options.AfficheQueSiApercu) {
            r.Image = options.IconeSansExif;
            r.Source = TSourceApercu::IconeSansExif;
        } else {
            if (estJpeg) {
                decodageTente = true;
                int diviseur = 8;
                QImage huitieme;
                bool tronqueHuitieme = false;
                // The eighth is the cheaper decode, kept only if it is wide enough: a photo 4000
                // pixels wide gives 500 and passes, one of 1000 gives 125 and is decoded again at
                // a quarter, for 250. The eighth has its own image and truncation flag, so a
                // rejected one leaves nothing behind in r or tronque.
                if (ChargerJpegHuitieme(r.Fichier, huitieme, nullptr, &tronqueHuitieme) &&
                    huitieme.width() >= 150) {
                    r.Image = huitieme;
                    tronque = tronqueHuitieme;
                    r.Source = TSourceApercu::JpegHuitieme;
                } else if (ChargerJpegQuart(r.Fichier, r.Image, nullptr, &tronque)) {
                    diviseur = 4;
                    r.Source = TSourceApercu::JpegQuart;
                }
                if (r.Source != TSourceApercu::Aucune) {
                    // Scaling back up gives an approximate size, a multiple of the divisor: a
                    // width of 4001 can't come out exactly. The comparison below therefore needs a
                    // tolerance.
                    r.Largeur = r.Image.width() * diviseur;
                    r.Hauteur = r.Image.height() * diviseur;
                    // Only a known PixelXDimension can disagree with the decoded size.
                    const std::int64_t l = r.Largeur;
                    const std::int64_t x = largeurExif;
                    // Integer form of "more than 10 % off". With x = 4000, widths from 3600 to
                    // 4400 are accepted, while 4408 gives 44080 > 44000 and adds the line. The
                    // 64-bit copies keep the products from overflowing for a huge Exif value.
                    if (x > 0 && (10 * l > 11 * x || 10 * l < 9 * x)) {
                        const QSize droite = orientation.TailleRedressee({r.Largeur, r.Hauteur});
                        vraieTaille = kSautLigne +
                                      QStringLiteral("La vraie taille de la photo est : ") +
                                      QString::number(droite.width()) + QStringLiteral(" x ") +
                                      QString::number(droite.height()) + QStringLiteral("pixels.");
                    }
                }
            }
            if (estPsd || estTiff) {
                decodageTente = true;
                // These are decoded at full size, so the picture's dimensions are the photo's,
                // with no divisor.
                if ((estPsd && ChargerParLeChargeur(r.Fichier, r.Image)) ||
                    (estTiff && ChargerCodec(r.Fichier, r.Image))) {
                    r.Source = TSourceApercu::ImageDecodee;
                    r.Largeur = r.Image.width();
                    r.Hauteur = r.Image.height();
                }
            }
        }
        // One missing Exif dimension makes the pair useless for the hint, which then takes the
        // size now in r.
        if (hauteurExif < 1 || largeurExif < 1) {
            largeurConseil = r.Largeur;
            hauteurConseil = r.Hauteur;
        }
    } else {
        // Without metadata there is neither a thumbnail nor an Orientation: the extension alone
        // chooses the reader, and orientation keeps its default.
        if (options.AfficheQueSiApercu) {
            r.Image = options.IconeSansExif;
            r.Source = TSourceApercu::IconeSansExif;
        } else if (estJpeg) {
            decodageTente = true;
            if (ChargerJpegQuart(r.Fichier, r.Image, nullptr, &tronque))
                r.Source = TSourceApercu::JpegQuart;
        } else if (extension == QLatin1String("BMP") || extension == QLatin1String("PNG") ||
                   estTiff) {
            decodageTente = true;
            if (ChargerCodec(r.Fichier, r.Image))
                r.Source = TSourceApercu::ImageDecodee;
        } else if (estPsd) {
            decodageTente = true;
            if (ChargerParLeChargeur(r.Fichier, r.Image))
                r.Source = TSourceApercu::ImageDecodee;
        } else if (extension == QLatin1String("AFPHOTO") || extension == QLatin1String("AF")) {
            decodageTente = true;
            if (ChargerPngFinal(r.Fichier, r.Image))
                r.Source = TSourceApercu::PngFinal;
        } else {
            // Any other type the user lists among the photos (Targa, PCX, GIF...) is drawn by
            // the picture readers rather than left as an empty cell.
            decodageTente = true;
            if (ChargerParLeChargeur(r.Fichier, r.Image))
                r.Source = TSourceApercu::ImageDecodee;
        }
        if (r.Source == TSourceApercu::JpegQuart) {
            r.Largeur = r.Image.width() * 4;
            r.Hauteur = r.Image.height() * 4;
        } else if (r.Source != TSourceApercu::IconeSansExif) {
            r.Largeur = r.Image.width();
            r.Hauteur = r.Image.height();
        }
        r.Appareil.clear();
        r.Date.clear();
        largeurConseil = r.Largeur;
        hauteurConseil = r.Hauteur;
    }

    // No picture at all outweighs a truncated one: the damaged-file picture is shown with its
    // message. A truncated photo keeps the part that was decoded, or its thumbnail, and only gains
    // the message.
    if (decodageTente && r.Source == TSourceApercu::Aucune) {
        r.Image = options.IconeEndommagee;
        r.Source = TSourceApercu::IconeEndommagee;
        r.Endommage = true;
        r.Erreur = QString::fromUtf8(TexteFichierIllisible);
    } else if (tronque) {
        r.Endommage = true;
        r.Erreur = QString::fromUtf8(TexteFichierIncomplet);
    }
    // The Exif thumbnail is turned like a decoded photo, being stored in the same orientation.
    if (!EstIcone(r.Source))
        r.Image = orientation.Appliquer(r.Image);
    const QSize droite = orientation.TailleRedressee({r.Largeur, r.Hauteur});
    r.Largeur = droite.width();
    r.Hauteur = droite.height();
    // If the Exif data gave a size, a photo that can't be decoded still gets the full hint below,
    // with the error as its last line.
    if (r.Source == TSourceApercu::IconeEndommagee && largeurConseil == 0 && hauteurConseil == 0) {
        // Nothing of the photo could be read: no facts to list.
        r.Conseil = PathInfo(r.Fichier).fileName() + kSautLigne + r.Erreur + kSautLigne +
                    QStringLiteral("Taille du fichier : ") + Koctets(r.TailleFichier);
        return;
    }
    // The hint's sizes are still as stored and are turned here, once; those inside vraieTaille
    // were turned when that text was built.
    const QSize conseil = orientation.TailleRedressee({largeurConseil, hauteurConseil});
    r.Conseil = ConseilPhoto(r, conseil.width(), conseil.height()) + vraieTaille;
    if (r.Endommage)
        r.Conseil += kSautLigne + r.Erreur;
}

} // namespace

// Units of 1024 bytes, rounded to a whole number with the user's separators: 2500000 bytes is 2441
// units, and a file of 400 bytes shows 0.
QString Koctets(std::int64_t taille) {
    return QLocale().toString(double(taille) / 1024.0, 'f', 0) + QStringLiteral(" koctets");
}

// Fits a picture into the film's opening, 142 x 102 with its corner at (8, 24), keeping the
// proportions and centring it. For 1920 x 1080 the width decides: 142 x 79.9 rounds to 142 x 80,
// and (102 - 80) / 2 = 11 puts the top at 35. Smaller pictures are enlarged. An empty picture gets
// an empty frame, which also avoids a division by zero.
TCadreFilm CadreDansFilm(int largeur, int hauteur) {
    if (largeur <= 0 || hauteur <= 0)
        return {8, 24, 0, 0};
    const double echelle = std::min(142.0 / largeur, 102.0 / hauteur);
    const int l = int(std::nearbyint(largeur * echelle));
    const int h = int(std::nearbyint(hauteur * echelle));
    return {8 + (142 - l) / 2, 24 + (102 - h) / 2, l, h};
}

bool MiniaturePlausible(int largeur, int hauteur, std::size_t octets) {
    if (largeur <= 0 || hauteur <= 0)
        return false;
    // Multiplied in 64 bits, since two large header values would overflow an int. By the byte
    // rule, 160 x 120 = 19200 pixels needs at least 75 bytes.
    const std::int64_t pixels = std::int64_t(largeur) * hauteur;
    // The smallest coded 8 x 8 block takes two bits: no JPEG codes more than 256 pixels a
    // byte, headers aside.
    return pixels <= orvex::kMaxThumbnailPixels && pixels <= std::int64_t(octets) * 256;
}

// Finds a file of the same base name beside this one, with one of the given extensions. Their
// order is a priority: every spelling of the first is tried before the second. Returns an empty
// text if none exists.
QString TrouverCompagnon(const QString &fichier, const QStringList &extensions) {
    if (extensions.isEmpty())
        return {};
    const PathInfo info(fichier);
    // Only the last suffix is dropped, so "a.b.jpg" looks for "a.b.nef". The final dot belongs to
    // the base: without it, IMG_1 would also match IMG_10.NEF in the folder pass.
    const QString base = info.completeBaseName() + QLatin1Char('.');
    const QString dossier = info.absolutePath() + QLatin1Char('/');
    // The file is never its own companion, even if its type is in the list, and a folder with a
    // fitting name doesn't count.
    const auto estCompagnon = [&](const QString &nom) {
        return nom != info.fileName() && PathInfo(dossier + nom).isFile();
    };
    // A folder of many thousand photos is never listed for a companion spelled as usual:
    // the extension as given, in lower and in upper case, one look-up each. Any other
    // spelling needs one pass over the folder, made only then.
    std::optional<QStringList> autres;
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        const QString &extension = extensions[i];
        for (const QString &essai : {extension, extension.toLower(), extension.toUpper()})
            if (estCompagnon(base + essai))
                return dossier + base + essai;
        // The pass fills one slot per extension at once, so later rounds of the loop reuse it. An
        // unset optional means "not listed yet", an empty slot "listed, nothing found".
        if (!autres) {
            autres.emplace(extensions.size());
            for (const QString &nom :
                 ListFolder(dossier, QDir::Files | QDir::Hidden | QDir::System)) {
                // The base must match in case; only the extension may differ, as in "IMG_1.Nef"
                // for "NEF". Comparing all that follows the base keeps "IMG_1.jpg.nef" out.
                if (!nom.startsWith(base) || nom == info.fileName())
                    continue;
                const QString suffixe = nom.mid(base.size());
                // A slot already filled is kept, so the first fitting name in the listing wins.
                for (qsizetype j = 0; j < extensions.size(); ++j)
                    if ((*autres)[j].isEmpty() &&
                        suffixe.compare(extensions[j], Qt::CaseInsensitive) == 0)
                        (*autres)[j] = nom;
            }
        }
        if (!(*autres)[i].isEmpty())
            return dossier + (*autres)[i];
    }
    return {};
}

TApercuCharge ChargerApercu(const QString &fichier, const TOptionsApercu &options) {
    QElapsedTimer chrono;
    chrono.start();
    TApercuCharge r;
    r.Fichier = fichier;
    // Allocated before anything can fail, because the cell dereferences this pointer without a
    // test, also for a video or an unreadable file.
    r.ExifData = std::make_shared<orvex::TExifData>();
    try {
        TFichierInfos infos;
        LireInfosFichier(fichier, infos);
        // The size and the RAW companion must be in r before either path runs, since the hints
        // built there quote them.
        r.TailleFichier = infos.Taille;
        r.FichierRaw = TrouverCompagnon(fichier, options.ExtensionsRaw);
        // Upper case serves both the look-up in the list and the comparisons with "JPG" and the
        // like in ChargerPhoto. A type not in the list is treated as a video: with JPG and PNG
        // listed, "clip.mp4" takes that path.
        const QString extension = PathInfo(fichier).suffix().toUpper();
        // Membership is case-sensitive: the list holds the preference's upper-case types.
        if (!options.ExtensionsPhotos.contains(extension))
            ChargerVideo(r, options, infos);
        else
            ChargerPhoto(r, options, extension);
    } catch (const std::exception &) {
        // Whatever a damaged file did, the cell shows what was loaded so far.
    }
    // Taken after the try block, so a load that broke off reports its milliseconds too.
    r.Duree = std::uint32_t(chrono.elapsed());
    return r;
}
