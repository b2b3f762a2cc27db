/*
 * Holds the patchwork's arithmetic, the making of one cell and the writing of the result, without
 * keeping any state of a drawing between calls. The cell's height and the gutter give the
 * picture's size, which TropGrand checks; Placer then assigns a photo and a position to each cell,
 * and Vignette turns one such file into an image of the cell's size. Enregistrer encodes the
 * finished picture in memory before it touches the disk.
 */
#include "tools/patchwork/patchwork.h"

#include "app/fichiers.h"
#include "platform/base/atomic_file.h"
#include "platform/base/file_identity.h"
#include "platform/base/work_files.h"
#include "platform/bitmap32.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/noms_sortie.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <system_error>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

namespace vistarel::patchwork {

using vistarel::bitmap32::Noyau;

// The order matches the cases of HauteurVignette; the last entry falls into its default branch.
const QStringList &FormatsVignettes() {
    static const QStringList formats{QStringLiteral("1 x 1"),  QStringLiteral("4 x 3"),
                                     QStringLiteral("3 x 2"),  QStringLiteral("16 x 9"),
                                     QStringLiteral("3 x 4"),  QStringLiteral("2 x 3"),
                                     QStringLiteral("9 x 16"), QStringLiteral("Personnalisé")};
    return formats;
}

int HauteurVignette(int format, int w, int hauteurPerso) {
    // trunc(w / a × b), in whole numbers.
    switch (format) {
    case 0:
        return w;
    case 1:
        return w * 3 / 4;
    case 2:
        return w * 2 / 3;
    case 3:
        // Multiplying first keeps the precision: a width of 50 gives 450 / 16 = 28, where dividing
        // first would give 3 x 9 = 27.
        return w * 9 / 16;
    case 4:
        return w * 4 / 3;
    case 5:
        return w * 3 / 2;
    case 6:
        return w * 16 / 9;
    default:
        return hauteurPerso;
    }
}

// The gutter lies between the cells and along all four edges: 10 columns of 50 with a gutter of 5
// make 55 x 10 + 5 = 555. The sums are made in 64 bits and capped, so a huge size cannot wrap to a
// small one.
QSize TaillePatchwork(int colonnes, int lignes, QSize v, int g) {
    const qint64 W = qint64(g + v.width()) * colonnes + g;
    const qint64 H = qint64(g + v.height()) * lignes + g;
    return QSize(int(std::min<qint64>(W, INT_MAX)), int(std::min<qint64>(H, INT_MAX)));
}

// The area is computed in 64 bits because two sides of 50000 already overflow an int.
bool TropGrand(QSize t) {
    return t.width() > kCoteMax || t.height() > kCoteMax ||
           qint64(t.width()) * t.height() > kPixelsMax;
}

std::vector<TEmplacement> Placer(int colonnes, int lignes, QSize v, int g,
                                 const QStringList &photos, bool ordre,
                                 const std::function<int(int)> &hasard) {
    std::vector<TEmplacement> cases;
    // Without photos the modulo below would divide by zero.
    if (photos.isEmpty())
        return cases;
    int suivante = 0;
    for (int r = 0; r < lignes; ++r)
        for (int c = 0; c < colonnes; ++c) {
            TEmplacement e;
            // Uses the same step as TaillePatchwork, so the last cell ends one gutter before the
            // edge. With cells of 50 and a gutter of 5, the second column starts at 60.
            e.PosX = (g + v.width()) * c + g;
            e.PosY = g + (g + v.height()) * r;
            int index;
            if (ordre || !hasard) {
                // In order, the list starts again when it runs out: three photos in five cells
                // give 0, 1, 2, 0, 1.
                index = suivante;
                suivante = (suivante + 1) % int(photos.size());
            } else {
                // The clamp keeps the index valid whatever the supplied function returns.
                index = std::clamp(hasard(int(photos.size())), 0, int(photos.size()) - 1);
            }
            e.Fichier = photos.at(index);
            cases.push_back(e);
        }
    return cases;
}

// Judges by the extension alone, in either case, without opening the file.
bool EstJpeg(const QString &fichier) {
    const QString ext = vistarel::outils::Extension(fichier).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg");
}

QString RaisonPasJpeg(const QString &fichier) {
    return QStringLiteral("« %1 » n'est pas une photo JPEG : sa case reste blanche.")
        .arg(QFileInfo(fichier).fileName());
}

// A file that cannot be used gives a white cell, with lue false and the reason in raison. Both
// pointers may be null, and raison is left untouched when the photo loads.
QImage Vignette(const QString &fichier, QSize v, bool retailler, QColor fond, bool *lue,
                QString *raison) {
    QImage blanche(v, QImage::Format_RGB32);
    blanche.fill(Qt::white);
    if (lue)
        *lue = false;
    if (!EstJpeg(fichier)) {
        if (raison)
            *raison = RaisonPasJpeg(fichier);
        return blanche;
    }
    vistarel::outils::TPhotoChargee photo;
    QString erreur;
    // A quarter of the photo at most, fewer pixels when the cell allows.
    if (!vistarel::outils::ChargerPhotoRedressee(fichier, photo, &erreur, [v](QSize t) {
            return std::max(4, vistarel::outils::DiviseurPour(t, v));
        })) {
        if (raison)
            *raison = RaisonPhotoIllisible(fichier, erreur);
        return blanche;
    }
    if (lue)
        *lue = true;
    const double pw = photo.image.width();
    const double ph = photo.image.height();
    if (retailler) {
        // Crops the centre of the photo to the cell's proportions. For a 400 x 300 photo, a 160 x
        // 90 cell takes the full width and 225 rows from row 37; a 100 x 100 cell takes the full
        // height and 300 columns from column 50.
        const double a = double(v.width()) / v.height();
        QRectF source;
        if (a > pw / ph)
            source = QRectF(0, std::trunc((ph - pw / a) / 2), std::trunc(pw), std::trunc(pw / a));
        else
            source = QRectF(std::trunc((pw - a * ph) / 2), 0, std::trunc(a * ph), std::trunc(ph));
        const QImage r =
            vistarel::bitmap32::ReechantillonnerZone(photo.image, source, v, Noyau::BSpline);
        return r.isNull() ? blanche : r.convertToFormat(QImage::Format_RGB32);
    }
    QImage cellule(v, QImage::Format_RGB32);
    cellule.fill(fond);
    // The smaller ratio keeps the whole photo visible: 400 x 300 in a 100 x 100 cell becomes 100 x
    // 75, pasted 12 pixels down, with the background above and below. A very long photo keeps at
    // least one pixel on its short side.
    const double echelle = std::min(v.width() / pw, v.height() / ph);
    const QSize t(std::max(1, int(pw * echelle)), std::max(1, int(ph * echelle)));
    const QImage petite = vistarel::bitmap32::Reechantillonner(photo.image, t, Noyau::BSpline);
    QPainter p(&cellule);
    p.drawImage(QPoint((v.width() - t.width()) / 2, (v.height() - t.height()) / 2), petite);
    return cellule;
}

QString Enregistrer(const QImage &image, const QString &chemin, bool remplacerPermis,
                    QString *erreur) {
    // The name's own extension says the format; a name without one is a JPEG. An extension
    // of another format is refused rather than given a second one ("x.png.jpg").
    QString nom = chemin;
    QString ext = PathInfo(nom).suffix().toLower();
    // A name the user did not choose as such (".jpg" added) never replaces a file.
    bool nomChoisi = true;
    if (ext.isEmpty()) {
        nom += QStringLiteral(".jpg");
        ext = QStringLiteral("jpg");
        nomChoisi = false;
    }
    const auto echec = [&](const QString &raison) {
        if (erreur)
            *erreur = raison;
        return QString();
    };
    // Encoding ends before any file is opened, so an encoding failure leaves an existing file as
    // it was.
    QByteArray octets;
    if (ext == QLatin1String("bmp") || ext == QLatin1String("png")) {
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        QImageWriter ecrivain(&tampon, ext.toLatin1());
        if (!ecrivain.write(image.convertToFormat(QImage::Format_RGB32)))
            return echec(QStringLiteral("Impossible de coder l'image en %1.").arg(ext.toUpper()));
    } else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        if (!vistarel::jpeg::EncodeToBytes(image, 100, octets, erreur))
            return {};
    } else {
        if (erreur)
            *erreur = QStringLiteral("Le patchwork s'enregistre en JPEG (.jpg), PNG (.png) ou BMP "
                                     "(.bmp) : « %1 » n'a pas l'une de ces extensions.")
                          .arg(PathInfo(nom).fileName());
        return {};
    }
    const auto natif = [](const QString &c) { return PathBytes(c).toStdString(); };
    // If "x" was typed and "x.jpg" exists, this is false and the picture goes to a free name
    // instead.
    const bool remplacer = remplacerPermis && nomChoisi && PathInfo::exists(nom);
    // A symbolic link under the chosen name is replaced as a name, whatever it points to.
    if (remplacer && !PathInfo(nom).isSymLink()) {
        // The file the user chose is replaced as itself, or refused.
        if (const std::string refus = vistarel::files::EditRefusal(natif(nom)); !refus.empty())
            return echec(QStringLiteral("Impossible d'enregistrer « %1 » : %2")
                             .arg(nom, QString::fromStdString(refus)));
    }
    // An exception from the file calls below becomes the error text and an empty result.
    try {
        vistarel::files::RemoveStaleWorkFiles(vistarel::files::FolderOf(natif(nom)));
        auto fichier = vistarel::files::AtomicFileWriter::ForOutput(natif(nom));
        fichier.write(std::span(reinterpret_cast<const std::uint8_t *>(octets.constData()),
                                size_t(octets.size())));
        if (remplacer) {
            fichier.commit();
            return vistarel::platform::PathFromNative(fichier.target());
        }
        // The name written may differ from the one asked for, so it is returned for
        // EnregistrerSous to compare.
        if (const QString ecrit = vistarel::outils::NommerSansRemplacer(fichier, nom);
            !ecrit.isEmpty())
            return ecrit;
        return echec(QStringLiteral("Aucun nom libre pour « %1 ».").arg(nom));
    } catch (const std::exception &e) {
        return echec(QString::fromUtf8(e.what()));
    }
}

} // namespace vistarel::patchwork
