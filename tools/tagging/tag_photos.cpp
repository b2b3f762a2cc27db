#include "tools/tagging/tag_photos.h"

#include "app/chargeur_images_lecteurs.h"
#include "platform/bitmap32.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/ecriture_photo.h"
#include "tools/sortie_photo/noms_sortie.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace vistarel::tag {

using namespace vistarel::outils;

int AlphaMaitre(int transparence) {
    transparence = std::clamp(transparence, 0, 100);
    // trunc(255 - t × 2.55), in whole numbers.
    return (25500 - 255 * transparence) / 100;
}

QSize TailleTag(QSize tag, int echelle) {
    return QSize(int(qint64(tag.width()) * echelle / 100),
                 int(qint64(tag.height()) * echelle / 100));
}

QRect PlacementTag(QSize photo, QSize tag, int position, int dx, int dy) {
    const int W = photo.width();
    const int H = photo.height();
    const int w = tag.width();
    const int h = tag.height();
    switch (position) {
    case BasGauche:
        return QRect(QPoint(dx, H - (dy + h)), QSize(w, h));
    case HautDroite:
        return QRect(QPoint(W - (dx + w), dy), QSize(w, h));
    case BasDroite:
        return QRect(QPoint(W - (dx + w), H - (dy + h)), QSize(w, h));
    default:
        return QRect(QPoint(dx, dy), QSize(w, h));
    }
}

bool ChargerTag(const QString &fichier, QImage &tag, QString *erreur) {
    QImage image;
    if (Extension(fichier).compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0) {
        QImageReader lecteur(fichier, "png");
        image = lecteur.read();
    } else {
        vistarel::images::ChargerImage(fichier, image, nullptr);
    }
    if (image.isNull()) {
        if (erreur)
            *erreur = QStringLiteral("Impossible de charger le fichier signature.");
        return false;
    }
    tag = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

QString NomAvecSuffixe(const TOptions &o, const QString &source) {
    const QString ext = EstNomJpeg(source) ? Extension(source) : QStringLiteral(".jpg");
    const QString suffixe = o.ajouterSuffixe ? o.suffixe : QString();
    return RemplacerExtension(source, suffixe + ext);
}

QString NomSortie(const TOptions &o, const QString &source) {
    const QString nom = NomAvecSuffixe(o, source);
    if (o.dansRepertoire)
        return QDir(o.repertoire).filePath(QFileInfo(nom).fileName());
    return nom;
}

QImage Composer(const QImage &photo, const TOptions &o) {
    QImage resultat = photo.convertToFormat(QImage::Format_RGB32);
    if (!o.avecImage || o.tag.isNull())
        return resultat;
    const QSize taille = TailleTag(o.tag.size(), o.echelle);
    if (taille.isEmpty())
        return resultat;
    const QImage tag = taille == o.tag.size()
                           ? o.tag
                           : vistarel::bitmap32::Reechantillonner(
                                 o.tag, taille, vistarel::bitmap32::Noyau::Mitchell);
    const QRect zone = PlacementTag(photo.size(), taille, o.position, o.dx, o.dy);
    QPainter p(&resultat);
    p.setOpacity(AlphaMaitre(o.transparence) / 255.0);
    p.drawImage(zone.topLeft(), tag);
    return resultat;
}

TResultat TaggerPhoto(const TOptions &o, const QString &source) {
    TResultat r;
    TPhotoChargee photo;
    QString erreur;
    if (!ChargerPhotoRedressee(source, photo, &erreur)) {
        r.issue = TResultat::Ignore;
        r.message = erreur;
        return r;
    }
    const QImage image = Composer(photo.image, o);
    photo.image = QImage();
    QByteArray jpeg;
    if (!vistarel::jpeg::EncodeToBytes(image, 100, jpeg, &erreur)) {
        r.message = erreur;
        return r;
    }
    r.sortie = NomSortie(o, source);
    TOptionsEcriture ecriture;
    if (o.conserverExif)
        ecriture.sourceExif = source;
    // The user asked for these files to be replaced: done atomically, once complete.
    ecriture.remplacer = true;
    if (!EcrirePhotoJpeg(std::move(jpeg), image, r.sortie, ecriture, &erreur)) {
        r.message = erreur;
        return r;
    }
    r.issue = TResultat::Ecrit;
    return r;
}

} // namespace vistarel::tag
