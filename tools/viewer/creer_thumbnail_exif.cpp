#include "tools/viewer/creer_thumbnail_exif.h"

#include "app/outils_externes.h"
#include "app/utilitaires.h"
#include "metadata/exif_data.h"
#include "metadata/light/img_data.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_identity.h"
#include "platform/base/safe_copy.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;

TTailleVignette TailleVignetteExif(int largeur, int hauteur) {
    if (largeur <= 0 || hauteur <= 0)
        return {};
    const double r = double(largeur) / double(hauteur);
    // A very long panorama would give 0 on its short side.
    if (r >= 1)
        return {160, std::max(1, int(std::trunc(160.0 / r)))};
    return {std::max(1, int(std::trunc(r * 160.0))), 160};
}

namespace {

std::string CheminNatif(const QString &chemin) {
    return PathBytes(chemin).toStdString();
}

// The thumbnail as JPEG bytes, made from the file's own picture: decoded at the smallest
// DCT scale that still gives twice the thumbnail's size (a side shorter than a DCT block would
// come out weighted towards its padding), then resampled.
bool FaireVignette(const QString &photo, QByteArray &jpeg) {
    vistarel::jpeg::Decoded decode;
    for (int diviseur : {8, 4, 2, 1}) {
        vistarel::jpeg::DecodeOptions options;
        options.divisor = diviseur;
        if (!vistarel::jpeg::DecodeFile(photo, decode, options))
            return false;
        const TTailleVignette t = TailleVignetteExif(decode.sourceWidth, decode.sourceHeight);
        if (t.largeur == 0)
            return false;
        if (diviseur == 1 ||
            (decode.image.width() >= 2 * t.largeur && decode.image.height() >= 2 * t.hauteur)) {
            const QImage vignette = decode.image.scaled(t.largeur, t.hauteur, Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
            return !vignette.isNull() && vistarel::jpeg::EncodeToBytes(vignette, 80, jpeg);
        }
    }
    return false;
}

bool EcrireFichier(const QString &chemin, const QByteArray &octets) {
    PathFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           fichier.write(octets) == octets.size() && fichier.flush();
}

// Sets the thumbnail of a JPEG's EXIF block through the metadata library.
bool AjouterMiniature(const std::string &jpeg, const QByteArray &vignette) {
    try {
        orvex::TExifData donnees;
        if (!donnees.LoadFromGraphic(std::filesystem::path(jpeg)))
            return false;
        donnees.Thumbnail().SetBytes(std::vector<uint8_t>(vignette.begin(), vignette.end()));
        donnees.SaveToGraphic(std::filesystem::path(jpeg));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

struct EtatFichier {
    qint64 taille = -1;
    QDateTime modification;
    bool operator==(const EtatFichier &) const = default;
};

EtatFichier Etat(const QString &chemin) {
    const PathInfo info(chemin);
    return {info.size(), info.lastModified()};
}

} // namespace

bool CreerThumbnailExif(const QString &cheminPhoto) {
    if (CheminJHead.isEmpty() || CheminJpegTran.isEmpty() || !PathInfo(cheminPhoto).isFile())
        return false;
    // The file itself: a symbolic link is followed, not replaced by a copy of its target.
    const QString photo = PathInfo(cheminPhoto).canonicalFilePath();
    if (photo.isEmpty())
        return false;
    // A read-only photo, or one whose other names or owner the new version would not keep,
    // stays as it is.
    if (!vistarel::files::EditRefusal(CheminNatif(photo)).empty())
        return false;
    // No other edit of the photo between its read here and the rename of its new version.
    const vistarel::files::EditLock verrou(CheminNatif(photo));
    const EtatFichier avant = Etat(photo);

    QByteArray vignette;
    if (!FaireVignette(photo, vignette))
        return false;

    // jhead rewrites the files it is given in place: it works on a copy, and the photo
    // itself is replaced once, atomically, at the end. Both work files are unique and go
    // away with these objects, whatever happens.
    const FichierTravail miniature(QStringLiteral("Thumbnail.tmp"));
    const FichierTravail copie(QStringLiteral("Thumbnail-photo.jpg"));
    if (miniature.Chemin().isEmpty() || copie.Chemin().isEmpty() ||
        !EcrireFichier(miniature.Chemin(), vignette))
        return false;
    vistarel::files::CopyOptions remplacer;
    remplacer.replaceExisting = true;
    if (vistarel::files::CopyFileSafely(CheminNatif(photo), CheminNatif(copie.Chemin()),
                                        remplacer) != vistarel::files::CopyResult::Copied)
        return false;

    lightexif::TimgData lecteur(255);
    const std::string cheminCopie = CheminNatif(copie.Chemin());
    lecteur.ProcessFile(cheminCopie);
    if (!lecteur.HasEXIF()) {
        if (!CreerEnteteExifMinimal(copie.Chemin()))
            return false;
        lecteur.reset();
        lecteur.ProcessFile(cheminCopie);
        if (!lecteur.HasEXIF())
            return false;
    }

    // jhead exits with 0 even when the EXIF block had no thumbnail to replace: what counts
    // is the thumbnail found in the copy afterwards.
    // jhead only replaces a thumbnail that is there: a block without one (as exiftool and
    // many editors write them) gets it from our own writer, in the copy as well.
    const std::string attendue(vignette.constData(), vignette.size());
    const auto vignettePresente = [&] {
        lecteur.reset();
        lecteur.ProcessFile(cheminCopie);
        return lecteur.HasThumbnail() && lecteur.ExtractThumbnailBuffer() == attendue;
    };
    if (!RemplacerMiniatureExif(miniature.Chemin(), copie.Chemin()) || !vignettePresente()) {
        if (!AjouterMiniature(cheminCopie, vignette) || !vignettePresente())
            return false;
    }

    // Someone else wrote the photo meanwhile: their version wins.
    if (!(Etat(photo) == avant))
        return false;
    // The copy's image data, unchanged, goes under the photo's name with the EXIF size tags
    // set to the image's own size.
    return lecteur.WriteEXIFJpeg(CheminNatif(photo));
}
