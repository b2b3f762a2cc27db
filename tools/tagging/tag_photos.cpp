/*
 * Computes where and how strongly an overlay is drawn, composes it onto a photo and writes the
 * result as a JPEG. TaggerPhoto ties the steps together: it settles the destination, loads the
 * photo upright, refuses an overlay that misses it, then composes, encodes and writes. The size,
 * placement and opacity functions work on plain numbers and also serve the preview, so a change to
 * them moves both alike.
 */
#include "tools/tagging/tag_photos.h"

#include "app/chargeur_images_lecteurs.h"
#include "app/noms_sortie.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_identity.h"
#include "platform/bitmap32.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/ecriture_photo.h"
#include "tools/sortie_photo/entete_jpeg.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

namespace vistarel::tag {

using namespace vistarel::outils;
using namespace vistarel::sorties;

// Turns a transparency of 0 to 100 into an opacity of 255 to 0; values outside are clamped. 10
// gives 22950 / 100, cut to 229.
int AlphaMaitre(int transparence) {
    transparence = std::clamp(transparence, 0, 100);
    // trunc(255 - t × 2.55), in whole numbers.
    return (25500 - 255 * transparence) / 100;
}

// The product is taken in 64 bits so that a large picture cannot overflow. The division cuts: 5
// pixels at 10 % give 0, an empty size that Composer and TagHorsPhoto both test for.
QSize TailleTag(QSize tag, int echelle) {
    return QSize(int(qint64(tag.width()) * echelle / 100),
                 int(qint64(tag.height()) * echelle / 100));
}

// Offsets count inwards from the chosen corner. A 600 x 200 overlay at the bottom right of a 6000
// x 4000 photo, offset by 100 both ways, starts at 5300, 3700. The rectangle is not limited to the
// photo and may start at negative coordinates. Any unlisted position means top left.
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
        vistarel::platform::PathFile png(fichier);
        if (png.open(QIODevice::ReadOnly))
            image = QImageReader(&png, "png").read();
    } else {
        vistarel::images::ChargerImage(fichier, image, nullptr);
    }
    if (image.isNull()) {
        if (erreur)
            *erreur = QStringLiteral("Impossible de charger le fichier signature.");
        return false;
    }
    // One format for all overlays, premultiplied, which QPainter blends fastest. tag is written
    // only on success.
    tag = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

QString NomAvecSuffixe(const TOptions &o, const QString &source) {
    // The output is a JPEG, so a source with another extension changes it: "scan.png" with the
    // suffix "_tag" is given "_tag.jpg" as its new ending.
    const QString ext = EstNomJpeg(source) ? Extension(source) : QStringLiteral(".jpg");
    const QString suffixe = o.ajouterSuffixe ? o.suffixe : QString();
    return RemplacerExtension(source, suffixe + ext);
}

QString NomSortie(const TOptions &o, const QString &source) {
    const QString nom = NomAvecSuffixe(o, source);
    if (o.dansRepertoire)
        return QDir(o.repertoire).filePath(PathInfo(nom).fileName());
    return nom;
}

QImage Composer(const QImage &photo, const TOptions &o) {
    // RGB32 has no alpha channel, as JPEG stores none. Without a usable overlay this converted
    // photo is the whole result.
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

// True only when no pixel of the overlay would land on the photo. On an 800 x 600 photo, a 200
// pixel wide overlay at the right with an offset of 900 starts at -300 and ends before 0. An
// overlay scaled down to nothing counts as missing too; no overlay at all does not.
bool TagHorsPhoto(const TOptions &o, QSize photo) {
    if (!o.avecImage || o.tag.isNull())
        return false;
    const QSize taille = TailleTag(o.tag.size(), o.echelle);
    const QRect zone = PlacementTag(photo, taille, o.position, o.dx, o.dy);
    return taille.isEmpty() || !zone.intersects(QRect(QPoint(0, 0), photo));
}

bool RemplaceSource(const TOptions &o) {
    // A ticked but empty suffix gives the source's own name, so it counts as replacing it.
    return !o.dansRepertoire && !(o.ajouterSuffixe && !o.suffixe.isEmpty());
}

// Each early return leaves a message, and the issue stays as constructed unless set otherwise,
// which FinRun counts as a failure. Only a completed write reaches Ecrit.
TResultat TaggerPhoto(const TOptions &o, const QString &source) {
    const auto lot = o.lot ? o.lot : std::make_shared<TLotSorties>();
    TResultat r;
    if (lot->Arrete()) {
        r.issue = TResultat::NonAtteint;
        r.message = QStringLiteral("Non traitée : le traitement s'est arrêté sur une erreur du "
                                   "disque.");
        return r;
    }
    const QString nom = PathInfo(source).fileName();
    if (const QString illisible = RaisonFichierIllisible(source); !illisible.isEmpty()) {
        r.message = illisible;
        return r;
    }
    TOptionsEcriture ecriture;
    // An edit in place is the only edit of the photo from its read to its rename.
    std::optional<vistarel::files::EditLock> verrou;
    if (RemplaceSource(o)) {
        // Taken before the photo is first read and kept until the function returns; copies to
        // another name go without it.
        verrou.emplace(PathBytes(source).toStdString());
        // The photo itself is replaced: it stays the file it was, a JPEG, or is left alone.
        if (!LireEnteteJpeg(source)) {
            r.message = QStringLiteral("« %1 » n'est pas une photo JPEG : la photo taggée ne peut "
                                       "pas la remplacer sans changer son format ; elle n'est pas "
                                       "modifiée.")
                            .arg(nom);
            return r;
        }
        if (const std::string refus = vistarel::files::EditRefusal(PathBytes(source).toStdString());
            !refus.empty()) {
            r.message = QStringLiteral("« %1 » : %2").arg(nom, QString::fromStdString(refus));
            return r;
        }
        r.prevu = source;
        ecriture.remplacer = true;
        ecriture.enPlace = true;
    } else {
        // Never over a file: a taken name gets a number.
        r.prevu = NomSortie(o, source);
        ecriture.numeroter = true;
    }
    // The work files a killed run left where this one writes go first.
    lot->Nettoyer(PathInfo(r.prevu).absolutePath());
    TPhotoChargee photo;
    QString erreur;
    if (!ChargerPhotoRedressee(source, photo, &erreur)) {
        r.message = erreur;
        return r;
    }
    // A tag that lands beside the photo would leave a copy that only claims to be tagged.
    if (TagHorsPhoto(o, photo.image.size())) {
        r.issue = TResultat::HorsPhoto;
        r.message = QStringLiteral("« %1 » n'est pas taggée : l'image Tag tombe entièrement hors "
                                   "de la photo (%2 x %3 pixels) ; réduisez le décalage.")
                        .arg(nom)
                        .arg(photo.image.width())
                        .arg(photo.image.height());
        return r;
    }
    const QImage image = Composer(photo.image, o);
    // Lets go of the loaded pixels before encoding, which needs memory of its own: 6000 x 4000 at
    // 4 bytes each is 96 MB.
    photo.image = QImage();
    QByteArray jpeg;
    if (!vistarel::jpeg::EncodeToBytes(image, 100, jpeg, &erreur)) {
        r.message = erreur;
        return r;
    }
    if (o.conserverExif)
        ecriture.sourceExif = source;
    if (!EcrirePhotoJpeg(std::move(jpeg), image, r.prevu, ecriture, &erreur, &r.sortie, &r.code)) {
        r.message = erreur;
        // Only write failures are reported to the lot. A photo that cannot be read or encoded says
        // nothing about the disk, and the following ones are still tried.
        lot->NoterEchec(r.code);
        return r;
    }
    r.issue = TResultat::Ecrit;
    return r;
}

} // namespace vistarel::tag
