/*
 * Turns a JPEG without recompressing it and rebuilds a complete photo from the result. The source
 * is checked by decoding, its picture is turned into a work file, its Exif thumbnail is turned
 * through two more, and then the picture, the corrected Exif block and the bytes that followed the
 * JPEG are written to the caller's descriptor. The finished file is read back before success is
 * declared. Failures come back in a TTourJpeg rather than as exceptions, except from CopierOctets,
 * which throws and relies on its caller to catch.
 */
#include "app/rotation_jpeg.h"

#include "app/outils_externes.h"
#include "app/travail_voisin.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_segments.h"
#include "metadata/stream.h"
#include "platform/base/file_error.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Chemin(const QString &chemin) {
    return vistarel::platform::NativePath(chemin);
}

// The stored size of a JPEG, read by decoding it wholly at one eighth (a cut or damaged file
// fails here).
std::optional<QSize> TailleJpegLisible(const QString &chemin) {
    vistarel::jpeg::Decoded decode;
    vistarel::jpeg::DecodeOptions options;
    options.divisor = 8;
    if (!vistarel::jpeg::DecodeFile(chemin, decode, options))
        return std::nullopt;
    return QSize(decode.sourceWidth, decode.sourceHeight);
}

QString Texte(const std::exception &e) {
    return QString::fromStdString(orvex::UserMessage(e));
}

// The outer catch of TournerJpegVers compares this number with ENOSPC and EDQUOT, so a stream
// error must hand over its own code before the general lookup is tried.
int Code(const std::exception &e) {
    if (const auto *flux = dynamic_cast<const orvex::EStreamError *>(&e))
        return flux->Code();
    return vistarel::files::SystemErrorCode(e);
}

// The Exif block of the turned picture: upright as stored, with its own size.
void RedresserExif(orvex::TExifData &exif, QSize taille) {
    orvex::TCustomExifData::TUpdateGuard miseAJour(exif);
    // Tags that are absent stay absent: an orientation or a size is corrected where the block
    // already has one, and none is added.
    if (exif.Orientation() != orvex::TTiffOrientation::toUndefined)
        exif.SetOrientation(orvex::TTiffOrientation::toTopLeft);
    if (exif.ThumbnailOrientation() != orvex::TTiffOrientation::toUndefined)
        exif.SetThumbnailOrientation(orvex::TTiffOrientation::toTopLeft);
    if (!exif.ExifImageWidth().MissingOrInvalid())
        exif.SetExifImageWidth(orvex::TLongWordTagValue(std::uint32_t(taille.width())));
    if (!exif.ExifImageHeight().MissingOrInvalid())
        exif.SetExifImageHeight(orvex::TLongWordTagValue(std::uint32_t(taille.height())));
}

// Takes r by value and returns the changed copy, so sizes already filled in by the caller survive
// the failure. A code of 0 means no system error number is known.
TTourJpeg Echec(TTourJpeg r, const QString &texte, int code = 0) {
    r.Reussi = false;
    r.Erreur = texte;
    r.Code = code;
    return r;
}

} // namespace

// Copies in pieces of at most 1 MiB (1 << 20 bytes). For a file of 2.5 MiB with debut 0 and fin
// -1, fin becomes the file size and the pieces are 1, 1 and 0.5 MiB. When debut equals fin nothing
// is written.
void CopierOctets(const fs::path &source, std::int64_t debut, std::int64_t fin,
                  orvex::Stream &sortie) {
    orvex::TFileStream entree(source, orvex::TFileStream::Mode::Read);
    if (fin < 0)
        fin = entree.Size();
    std::vector<std::uint8_t> tampon(1 << 20);
    for (std::int64_t position = debut; position < fin;) {
        entree.SetPosition(position);
        const size_t voulu =
            size_t(std::min<std::int64_t>(fin - position, std::int64_t(tampon.size())));
        const size_t lus = entree.Read(tampon.data(), voulu);
        // A read may return less than asked, and the loop then resumes after the bytes received.
        // Zero bytes before fin means the file is shorter than expected, and going on would loop
        // forever.
        if (lus == 0)
            throw orvex::EReadError();
        sortie.Write(tampon.data(), lus);
        position += std::int64_t(lus);
    }
}

TTourJpeg TournerJpegVers(const QString &photo, OrientationPhoto transformation,
                          bool rognageAccepte, const QString &cible, int sortie,
                          const QString &cheminSortie) {
    const QString erreurRotation = QStringLiteral("Erreur à la rotation de l'image");
    const QString illisible =
        erreurRotation + QStringLiteral(" : la photo est illisible ou endommagée.");
    TTourJpeg r;
    const fs::path chemin = Chemin(photo);
    struct stat etat {};
    if (::stat(chemin.c_str(), &etat) != 0)
        return Echec(r, illisible);
    // Decoding the photo before any tool runs rejects a damaged source while the caller's file is
    // still untouched.
    const auto tailleStockee = TailleJpegLisible(photo);
    if (!tailleStockee)
        return Echec(r, illisible);
    r.TailleStockee = *tailleStockee;
    r.TailleVoulue = transformation.TailleRedressee(*tailleStockee);
    // Where the JPEG ends: whatever follows (a motion photo's video) is kept as it is.
    std::int64_t finJpeg = 0;
    try {
        orvex::TFileStream entree(chemin, orvex::TFileStream::Mode::Read);
        finJpeg = orvex::GetJPEGDataSize(entree, true);
    } catch (const std::exception &) {
        return Echec(r, illisible);
    }
    // An end that is missing or beyond the file is replaced by the file size. The whole file then
    // counts as JPEG and the later copy of the trailing bytes has nothing to add.
    if (finJpeg <= 0 || finJpeg > std::int64_t(etat.st_size))
        finJpeg = std::int64_t(etat.st_size);

    try {
        // The work file is removed by its destructor, so each return and exception below leaves it
        // cleaned up.
        TravailVoisin tournee(cible);
        if (tournee.Chemin().isEmpty())
            return Echec(r, erreurRotation + QStringLiteral(" : ") + tournee.Erreur());
        QSize taille = r.TailleVoulue;
        if (transformation.EstNeutre()) {
            // The stored pixels already are the picture asked for: only the tag changes.
            orvex::TFileStream copie(::dup(tournee.Descripteur()));
            // Stops at finJpeg because the bytes after it are appended to the final file later;
            // copying them here as well would bring them in twice.
            CopierOctets(chemin, 0, finJpeg, copie);
        } else if (!JpegtranVersTravail(transformation.ArgumentsJpegtran() +
                                            QStringList{QStringLiteral("-perfect")},
                                        photo, tournee)) {
            // -perfect makes jpegtran fail when the size leaves partial blocks at an edge that the
            // turn cannot move. The second attempt drops those edges with -trim; if that fails
            // too, the disk is asked for a reason, with the photo's size as the space needed.
            if (!JpegtranVersTravail(transformation.ArgumentsJpegtran() +
                                         QStringList{QStringLiteral("-trim")},
                                     photo, tournee)) {
                const int disque = tournee.CodeDisque(qint64(etat.st_size));
                return Echec(r,
                             disque == 0 ? erreurRotation
                                         : erreurRotation + QStringLiteral(" : ") +
                                               QString::fromStdString(
                                                   vistarel::files::SystemErrorText(disque)),
                             disque);
            }
            // The trimmed picture may be smaller than wanted by at most 15 pixels a side. For a
            // wanted width of 1003, widths 988 to 1003 pass, while 987 and 1004 are refused.
            const auto rognee = TailleJpegLisible(tournee.Chemin());
            if (!rognee || rognee->width() > r.TailleVoulue.width() ||
                rognee->height() > r.TailleVoulue.height() ||
                rognee->width() <= r.TailleVoulue.width() - 16 ||
                rognee->height() <= r.TailleVoulue.height() - 16)
                return Echec(r, erreurRotation);
            taille = *rognee;
            // Returns with Reussi false, an empty Erreur and the size the trim would give, so the
            // caller can tell this refusal from a failure. Nothing has been written to sortie yet.
            if (!rognageAccepte) {
                r.Taille = taille;
                r.RognageNecessaire = true;
                return r;
            }
        }
        r.Taille = taille;

        orvex::TExifData exif;
        bool avecExif = false;
        {
            orvex::TFileStream entree(tournee.OuvrirEnLecture());
            avecExif = exif.LoadFromGraphic(entree) && !exif.Empty();
        }
        // A neutral transformation leaves the thumbnail as it is. Otherwise it gets the same turn
        // as the picture, directly with -trim, so it may lose its edges even if the picture loses
        // none.
        if (avecExif && exif.HasThumbnail() && exif.Thumbnail().IsJPEG() &&
            !transformation.EstNeutre()) {
            TravailVoisin ancienne(cible), nouvelle(cible);
            const auto &octets = exif.Thumbnail().Bytes();
            // The system's reason (a full disk) reaches the user in French.
            if (!ancienne.Ecrire(QByteArray(reinterpret_cast<const char *>(octets.data()),
                                            qsizetype(octets.size()))))
                return Echec(r,
                             QStringLiteral("Erreur à la sauvegarde de la vignette : ") +
                                 ancienne.Erreur(),
                             ancienne.CodeDisque(qint64(octets.size())));
            if (!JpegtranVersTravail(transformation.ArgumentsJpegtran() +
                                         QStringList{QStringLiteral("-trim")},
                                     ancienne.Chemin(), nouvelle)) {
                // An empty path means the work file could not be created, and its own message
                // explains why; otherwise the disk is examined for a cause.
                const QString disque = nouvelle.Chemin().isEmpty()
                                           ? nouvelle.Erreur()
                                           : nouvelle.RaisonDisque(qint64(octets.size()));
                return Echec(r,
                             disque.isEmpty()
                                 ? QStringLiteral("Erreur à la rotation de la vignette")
                                 : QStringLiteral("Erreur à la rotation de la vignette : ") +
                                       disque,
                             nouvelle.CodeDisque(qint64(octets.size())));
            }
            const QByteArray tournees = nouvelle.Lire();
            exif.Thumbnail().SetBytes(std::vector<std::uint8_t>(tournees.begin(), tournees.end()));
        }

        try {
            // The duplicate lets the stream have its own descriptor while sortie stays open for
            // the caller. Both share one file offset, so writing here also moves the caller's
            // position.
            orvex::TFileStream resultat(::dup(sortie));
            orvex::TFileStream entree(tournee.OuvrirEnLecture());
            if (avecExif) {
                RedresserExif(exif, taille);
                exif.SaveToJPEGStream(entree, resultat);
            } else {
                resultat.CopyRest(entree);
            }
            CopierOctets(chemin, finJpeg, -1, resultat);
            // Cuts off what an earlier, longer content of the file would leave after the new end.
            resultat.SetSize(resultat.Position());
        } catch (const vistarel::files::FileError &) {
            // Handlers are tried in order, so these two must precede the general one. They pass
            // file and write errors to the outer catch, which keeps the system's number; other
            // exceptions are reported as an Exif problem.
            throw;
        } catch (const orvex::EWriteError &) {
            throw;
        } catch (const std::exception &e) {
            return Echec(r, QStringLiteral("Erreur à la réimplantation des données Exif "
                                           "d'origine : ") +
                                Texte(e));
        }
        // Both streams are closed by now, and the result is read again through its path. An
        // unreadable file gives nullopt, which differs from any size, so it fails this test as
        // well.
        if (TailleJpegLisible(cheminSortie) != taille ||
            !LireOrientationPhoto(cheminSortie).EstNeutre())
            return Echec(r,
                         QStringLiteral("Erreur à la réimplantation des données Exif d'origine"));
        r.Reussi = true;
        return r;
    } catch (const std::exception &e) {
        // A full disk or an exceeded quota is reported by the system's text alone; other errors
        // get the rotation message in front. The number is returned in both cases.
        const int code = Code(e);
        return Echec(r,
                     code == ENOSPC || code == EDQUOT
                         ? QString::fromStdString(vistarel::files::SystemErrorText(code))
                         : QStringLiteral("Une erreur est survenue pendant la rotation de "
                                          "l'image : ") +
                               Texte(e),
                     code);
    }
}
