/*
 * Finishes a JPEG in memory, then hands it to an atomic writer. The order matters: the refusal of
 * an existing destination comes first, then the metadata is brought up to date in the bytes, and
 * the writer is opened only once they are final, so a failure in the Exif step leaves the
 * destination untouched. Three ways of naming follow: replacing, failing on a taken name, or
 * numbering.
 */
#include "tools/sortie_photo/ecriture_photo.h"

#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "platform/base/atomic_file.h"
#include "platform/base/file_identity.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"
#include "tools/sortie_photo/noms_sortie.h"

#include <QFile>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

using vistarel::platform::NativePath;
using vistarel::platform::PathInfo;

namespace vistarel::outils {

namespace {

std::filesystem::path Natif(const QString &chemin) {
    return NativePath(chemin);
}

// The thumbnail's pixels at the size fitted from the full picture's (a reduced decode rounds
// its sides up, which would change the thumbnail's ratio).
orvex::TRGBImage EnRgb(const QImage &image, QSize tailleReelle) {
    const auto [l, h] =
        orvex::FitThumbnailSize(tailleReelle.width(), tailleReelle.height(), 160, 120);
    // The fitted size already carries the right ratio, so the scaling ignores the image's own. A
    // very long, thin picture could bring a side down to 0, which would give a null image: each
    // side keeps at least one pixel.
    const QImage rgb =
        image
            .scaled(std::max(1, l), std::max(1, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    orvex::TRGBImage sortie;
    sortie.Width = rgb.width();
    sortie.Height = rgb.height();
    sortie.Pixels.resize(size_t(rgb.width()) * size_t(rgb.height()) * 3);
    // Copied row by row because QImage pads its lines to a multiple of 4 bytes while Pixels is
    // packed: a width of 150 has 450 bytes of pixels in a line of 452.
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), size_t(rgb.width()) * 3,
                    sortie.Pixels.data() + size_t(y) * size_t(rgb.width()) * 3);
    return sortie;
}

// The metadata of `donnees` made true for the new upright picture, then written into it.
void ReporterMetadonnees(orvex::TExifData &donnees, const QImage &image, QSize tailleReelle,
                         std::vector<uint8_t> &jpeg) {
    // The pixels are already upright: an old rotation left here would make viewers turn them a
    // second time. An undefined orientation stays undefined.
    if (donnees.Orientation() != orvex::TTiffOrientation::toUndefined)
        donnees.SetOrientation(orvex::TTiffOrientation::toTopLeft);
    // A thumbnail is redrawn only where the metadata had one; none is added.
    if (donnees.HasThumbnail()) {
        donnees.CreateThumbnail(EnRgb(image, tailleReelle));
        if (donnees.ThumbnailOrientation() != orvex::TTiffOrientation::toUndefined)
            donnees.SetThumbnailOrientation(orvex::TTiffOrientation::toTopLeft);
    }
    // The EXIF image size is set from the new frame by the save itself.
    donnees.SaveToGraphic(jpeg);
}

} // namespace

bool EcrirePhotoJpeg(QByteArray jpeg, const QImage &image, const QString &destination,
                     const TOptionsEcriture &options, QString *erreur, QString *ecrit, int *code) {
    // Returns false so that each failure can be returned in one statement. The number stays 0 when
    // no system error is behind it, as for a refusal or an Exif failure.
    const auto echec = [&](const QString &raison, int numero = 0) {
        if (erreur)
            *erreur = raison;
        if (code)
            *code = numero;
        return false;
    };
    // A link standing under an output's name is replaced itself, so the file behind it is not
    // submitted to the refusal test below.
    const bool lien = !options.enPlace && PathInfo(destination).isSymLink();
    if (options.remplacer && !lien && PathInfo::exists(destination)) {
        const std::string refus = vistarel::files::EditRefusal(Natif(destination));
        if (!refus.empty())
            return echec(QStringLiteral("« %1 » : %2")
                             .arg(PathInfo(destination).fileName(), QString::fromStdString(refus)));
    }
    std::vector<uint8_t> octets(jpeg.begin(), jpeg.end());
    // Drops this function's hold on the first copy before the metadata work; the memory is really
    // freed when the caller moved its bytes in.
    jpeg.clear();
    try {
        orvex::TExifData donnees;
        bool aReporter = false;
        // Metadata already inside the bytes wins over sourceExif, which then serves only to name
        // the photo in an error. With neither, the bytes are written as they came.
        if (options.metadonneesIncluses)
            aReporter =
                donnees.LoadFromGraphic(std::span<const uint8_t>(octets)) && !donnees.Empty();
        else if (!options.sourceExif.isEmpty())
            aReporter = donnees.LoadFromGraphic(Natif(options.sourceExif)) && !donnees.Empty();
        if (aReporter)
            ReporterMetadonnees(
                donnees, image,
                options.tailleReelle.isEmpty() ? image.size() : options.tailleReelle, octets);
    } catch (const std::exception &e) {
        return echec(
            QStringLiteral("Les données Exif de « %1 » n'ont pas pu être reportées : %2")
                .arg(PathInfo(options.sourceExif.isEmpty() ? destination : options.sourceExif)
                         .fileName(),
                     QString::fromStdString(orvex::UserMessage(e))));
    }
    try {
        auto fichier = options.enPlace
                           ? vistarel::files::AtomicFileWriter(Natif(destination))
                           : vistarel::files::AtomicFileWriter::ForOutput(Natif(destination));
        fichier.write(std::span<const uint8_t>(octets));
        // numeroter counts only when remplacer is false: with both set, the existing file is
        // replaced and no number is tried.
        if (options.remplacer || !options.numeroter) {
            fichier.commit(options.remplacer);
            // A drive that refuses a character of the name took it replaced by "_".
            if (ecrit)
                *ecrit = options.enPlace ? destination
                                         : vistarel::platform::PathFromNative(fichier.target());
            return true;
        }
        if (const QString nom = NommerSansRemplacer(fichier, destination); !nom.isEmpty()) {
            if (ecrit)
                *ecrit = nom;
            return true;
        }
        return echec(QStringLiteral("Aucun nom libre pour « %1 ».").arg(destination), EEXIST);
    } catch (const vistarel::files::NotConfirmed &e) {
        // Named, but the disk did not confirm it: a failure all the same.
        return echec(QString::fromStdString(e.what()), e.code().value());
    } catch (const std::system_error &e) {
        if (e.code().value() == EEXIST)
            return echec(QStringLiteral("Le fichier « %1 » existe déjà.").arg(destination), EEXIST);
        return echec(QStringLiteral("Impossible d'écrire le fichier « %1 » : %2")
                         .arg(destination, QString::fromStdString(
                                               vistarel::files::SystemErrorText(e.code().value()))),
                     e.code().value());
    }
}

} // namespace vistarel::outils
