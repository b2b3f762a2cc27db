#include "tools/sortie_photo/chargement_photo.h"

#include "app/chargeur_images_lecteurs.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/entete_jpeg.h"

#include <QFileInfo>

namespace vistarel::outils {

int DiviseurPour(QSize zone, QSize besoin) {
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
        if (!vistarel::jpeg::DecodeFile(chemin, decode, options, erreur))
            return false;
        image = std::move(decode.image);
        photo.diviseur = decode.divisor;
    } else {
        if (!vistarel::images::ChargerImage(chemin, image, erreur))
            return false;
        photo.tailleRedressee = photo.orientation.TailleRedressee(image.size());
    }
    photo.image = photo.orientation.Appliquer(image);
    if (photo.image.isNull()) {
        if (erreur)
            *erreur = QStringLiteral("Impossible de lire l'image « %1 ».")
                          .arg(QFileInfo(chemin).fileName());
        return false;
    }
    return true;
}

} // namespace vistarel::outils
