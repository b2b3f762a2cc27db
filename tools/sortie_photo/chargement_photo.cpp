/*
 * Loads a photo upright: the orientation is read first, then the JPEG header picks the path. A
 * file whose header parses goes to the JPEG codec, where the caller's function may ask for a
 * reduced decode; any other file goes to the general image loader at full size. The two paths meet
 * again where the orientation is applied to the pixels.
 */
#include "tools/sortie_photo/chargement_photo.h"

#include "app/chargeur_images_lecteurs.h"
#include "app/fichiers.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/entete_jpeg.h"

#include <QFile>

using vistarel::platform::PathInfo;

namespace vistarel::outils {

QString RaisonFichierIllisible(const QString &chemin) {
    return RaisonFichierInaccessible(chemin);
}

int DiviseurPour(QSize zone, QSize besoin) {
    // Tried from the strongest reduction down, so the first that fits wins. For a zone of 4000 x
    // 3000 and a need of 900 x 700, 8 gives 500 x 375 and fails, then 4 gives 1000 x 750 and is
    // returned.
    for (int d : {8, 4, 2}) {
        // A reduced side may lose up to one pixel to rounding: keep a margin of one.
        if (zone.width() / d >= besoin.width() + 1 && zone.height() / d >= besoin.height() + 1)
            return d;
    }
    return 1;
}

bool ChargerPhotoRedressee(const QString &chemin, TPhotoChargee &photo, QString *erreur,
                           const std::function<int(QSize)> &diviseur) {
    photo = TPhotoChargee{};
    photo.orientation = LireOrientationPhoto(chemin);
    const auto entete = LireEnteteJpeg(chemin);
    QImage image;
    if (entete) {
        photo.jpeg = true;
        photo.tailleRedressee = photo.orientation.TailleRedressee(entete->taille);
        vistarel::jpeg::DecodeOptions options;
        options.divisor = diviseur ? diviseur(photo.tailleRedressee) : 1;
        vistarel::jpeg::Decoded decode;
        // The codec's own words are English: the user gets the reason in French.
        if (!vistarel::jpeg::DecodeFile(chemin, decode, options)) {
            if (erreur)
                *erreur = QStringLiteral("La photo « %1 » est endommagée : elle ne peut pas être "
                                         "lue.")
                              .arg(PathInfo(chemin).fileName());
            return false;
        }
        image = std::move(decode.image);
        // Taken from the codec's answer rather than from the request, so that it describes the
        // pixels held in the image.
        photo.diviseur = decode.divisor;
    } else {
        if (!vistarel::images::ChargerImage(chemin, image, nullptr)) {
            if (erreur)
                *erreur = QStringLiteral("« %1 » n'est pas une image lisible : son format est "
                                         "inconnu ou le fichier est endommagé.")
                              .arg(PathInfo(chemin).fileName());
            return false;
        }
        photo.tailleRedressee = photo.orientation.TailleRedressee(image.size());
    }
    photo.image = photo.orientation.Appliquer(image);
    if (photo.image.isNull()) {
        if (erreur)
            *erreur = QStringLiteral("Impossible de lire l'image « %1 ».")
                          .arg(PathInfo(chemin).fileName());
        return false;
    }
    return true;
}

} // namespace vistarel::outils
