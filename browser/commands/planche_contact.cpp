/*
 * Paints a block of thumbnail frames into one picture and encodes that picture to disk. The frames
 * come either from a zone the caller passes in or from a hidden page that builds its own, and both
 * are drawn by DessinerPlancheContact. On the hidden page Remplir comes before Dessiner, since
 * until then the frames are empty and unmarked. Saving takes two steps: FormatPlanche settles the
 * path, encoder and quality from the chosen name, then EnregistrerPlanche encodes in memory and
 * hands the bytes to an atomic writer.
 */
#include "browser/commands/planche_contact.h"

#include "app/fichiers.h"
#include "platform/base/atomic_file.h"
#include "platform/file_names.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

namespace vistarel::browser {

bool ApercuIllisible(const TApercuCharge &charge) {
    return charge.Source == TSourceApercu::IconeEndommagee ||
           !vistarel::platform::PathInfo(charge.Fichier).isFile();
}

QStringList CadresIllisibles(const QList<TApercuImage *> &cadres) {
    QStringList lignes;
    for (const TApercuImage *cadre : cadres)
        if (cadre->FichierIllisible())
            lignes << QStringLiteral("%1 : %2").arg(QDir::toNativeSeparators(cadre->FichierImage()),
                                                    RaisonPhotoIllisible(cadre->FichierImage()));
    return lignes;
}

QImage DessinerPlancheContact(QWidget *zone, const QList<TApercuImage *> &cadres) {
    if (!zone || cadres.isEmpty())
        return {};
    // Only the last frame sets the size, so the list must end with the frame at the bottom right.
    // QRect::right() is left + width - 1, hence the + 2: a lone frame 100 wide at x = 0 has
    // right() 99 and gives a sheet 101 wide.
    const QRect dernier = cadres.last()->geometry();
    const QSize taille(dernier.right() + 2, dernier.bottom() + 2);
    for (TApercuImage *cadre : cadres)
        cadre->setVisuelImpression(true);
    QImage planche(taille, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the whole of it gets a colour before anything is
    // drawn on it.
    planche.fill(zone->palette().color(zone->backgroundRole()));
    zone->render(&planche, QPoint(), QRegion(QRect(QPoint(), taille)),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (TApercuImage *cadre : cadres)
        cadre->setVisuelImpression(false);
    return planche;
}

TPlancheHorsEcran::TPlancheHorsEcran(int colonnes, int lignes, TTailleApercu taille)
    : zone_(std::make_unique<QWidget>()) {
    zone_->setObjectName(QStringLiteral("PlancheHorsEcran"));
    zone_->setAttribute(Qt::WA_DontShowOnScreen);
    zone_->setAutoFillBackground(true);
    QPalette fond = zone_->palette();
    fond.setColor(QPalette::Window, kFondPlanche);
    zone_->setPalette(fond);
    // At least one frame must exist: first() below needs it, and the column count is used as a
    // divisor.
    colonnes = std::max(1, colonnes);
    lignes = std::max(1, lignes);
    for (int i = 0; i < colonnes * lignes; ++i) {
        // The zone is the parent and deletes the frames; cadres_ only borrows the pointers.
        auto *cadre = new TApercuImage(zone_.get());
        cadre->setObjectName(QStringLiteral("ApercuImage%1").arg(i));
        cadre->setTailleApercu(taille);
        cadre->setFichierImage(QString());
        cadre->setMarquerIdentification(false);
        // The callback reads estMarque_ at each call instead of keeping a copy, so one connection
        // made here serves every later Remplir. An empty frame is never marked.
        cadre->OnCallBackMarquage = [this](TApercuImage *, const QString &f, bool &marque) {
            marque = !f.isEmpty() && estMarque_ && estMarque_(f);
        };
        cadres_.append(cadre);
    }
    // The thumbnail area's pitch: the frame and one pixel.
    const int pasX = cadres_.first()->width() + 1;
    const int pasY = cadres_.first()->height() + 1;
    // Row by row: with 3 columns, frame 4 goes to column 1 (4 % 3) and row 1 (4 / 3), both counted
    // from 0.
    for (int i = 0; i < cadres_.size(); ++i)
        cadres_.at(i)->move((i % colonnes) * pasX, (i / colonnes) * pasY);
    zone_->resize(colonnes * pasX, lignes * pasY);
}

TPlancheHorsEcran::~TPlancheHorsEcran() = default;

void TPlancheHorsEcran::Remplir(const QList<TApercuCharge> &charges,
                                const std::function<bool(const QString &)> &estMarque) {
    // Set before the frames load, so that a mark asked for during loading uses the new test. It is
    // kept until the next call, so what it captures by reference must live as long.
    estMarque_ = estMarque;
    for (int i = 0; i < cadres_.size(); ++i) {
        TApercuImage *cadre = cadres_.at(i);
        // A frame that showed a file of an earlier sheet starts empty.
        cadre->setFichierImage(QString());
        // Files beyond the last frame are ignored: 15 files on a 12-frame page leave 3 out, so the
        // caller splits them into pages of NombreCases().
        if (i < charges.size())
            cadre->setFichierImageCharge(charges.at(i));
        cadre->setMarquerIdentification(false);
    }
}

QImage TPlancheHorsEcran::Dessiner() {
    return DessinerPlancheContact(zone_.get(), cadres_);
}

TFormatPlanche FormatPlanche(const QString &chemin, int typeFichier) {
    const QString extension = QFileInfo(chemin).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return {chemin, "JPEG", 80};
    if (extension == QLatin1String("png"))
        return {chemin, "PNG", -1};
    if (extension == QLatin1String("bmp"))
        return {chemin, "BMP", -1};
    // The extension is added to the name, not put in place of the old one: "plage.v2" with type 2
    // becomes "plage.v2.png". A quality of -1 leaves the encoder its default.
    switch (typeFichier) {
    case 2:
        return {chemin + QStringLiteral(".png"), "PNG", -1};
    case 3:
        return {chemin + QStringLiteral(".bmp"), "BMP", -1};
    default:
        return {chemin + QStringLiteral(".jpg"), "JPEG", 80};
    }
}

bool EnregistrerPlanche(const QImage &planche, const TFormatPlanche &format, QString *erreur,
                        QString *ecrit) {
    // `erreur` is written only on failure and `ecrit` only on success; either may be null.
    const auto echec = [&](const QString &raison) {
        if (erreur)
            *erreur = QStringLiteral("La planche contact n'a pas pu être enregistrée dans %1 : %2")
                          .arg(format.Chemin, raison);
        return false;
    };
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QImageWriter ecrivain(&tampon, format.Format);
    if (format.Qualite >= 0)
        ecrivain.setQuality(format.Qualite);
    // The sheet is opaque: JPEG and BMP get no alpha channel to puzzle a viewer.
    const QImage opaque = planche.convertToFormat(QImage::Format_RGB32);
    // The encoding is finished in memory first, so a picture that cannot be encoded leaves the
    // disk untouched.
    if (!ecrivain.write(opaque))
        return echec(ecrivain.errorString());
    // A new file under the name chosen (the save dialog asked before replacing one): a symbolic
    // link there is replaced itself, never written through; the disk confirms it or the save
    // fails.
    try {
        auto fichier = vistarel::files::AtomicFileWriter::ForOutput(
            vistarel::platform::NativePath(format.Chemin));
        fichier.write(std::span(reinterpret_cast<const std::uint8_t *>(octets.constData()),
                                size_t(octets.size())));
        fichier.commit();
        // Read back from the writer, because the name really written can differ from
        // format.Chemin.
        if (ecrit)
            *ecrit = vistarel::platform::PathFromNative(fichier.target());
    } catch (const std::exception &e) {
        return echec(QString::fromUtf8(e.what()));
    }
    return true;
}

} // namespace vistarel::browser
