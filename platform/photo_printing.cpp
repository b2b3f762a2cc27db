/*
 * Lays photos out in a grid of equal cells and prints them through one QPainter, page after page.
 * PageGrid and PageCells cut the printable area, PlacePhoto decides the turn, crop and position of
 * one picture in its cell, and PrintPhotos loads, places and draws the files in order. Everything
 * is measured in printer pixels, and the placement functions touch no device. DialogPhotoPrinting
 * fills in the printer and the layout beforehand.
 */
#include "platform/photo_printing.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vistarel::platform {

namespace {

// Between two cells: a tenth of an inch, enough to cut the photos apart.
constexpr qreal kEcartPouces = 0.1;
// Beyond this resolution a photo gains nothing on paper; loading it larger only costs memory.
constexpr qreal kResolutionUtile = 300.0;

QSizeF Tournee(const QSizeF &s) {
    return {s.height(), s.width()};
}

// Largest scale at which the whole picture fits. Both sizes must be non-empty, which PlacePhoto
// checks before calling, as the picture's sides are divisors.
qreal EchelleAjustee(const QSizeF &image, const QSizeF &cellule) {
    return std::min(cellule.width() / image.width(), cellule.height() / image.height());
}

qreal EchelleRemplie(const QSizeF &image, const QSizeF &cellule) {
    return std::max(cellule.width() / image.width(), cellule.height() / image.height());
}

// The share of the picture that stays visible when it fills the cell.
qreal PartVisible(const QSizeF &image, const QSizeF &cellule) {
    // A 3000 x 2000 picture in a 1000 x 1000 cell is scaled by 0.5 to 1500 x 1000, so 1,000,000 of
    // 1,500,000 pixels show, about 0.67.
    const qreal s = EchelleRemplie(image, cellule);
    return (cellule.width() * cellule.height()) / (image.width() * image.height() * s * s);
}

} // namespace

QSize PageGrid(int photosPerPage, bool landscapePage) {
    const int n = std::max(1, photosPerPage);
    // The short side is the whole part of the square root and the long side is rounded up, so the
    // grid always has room for n: 6 gives 2 x 3, 8 gives 2 x 4, and 5 gives 2 x 3 with one place
    // over. Zero or less is treated as 1.
    const int court = std::max(1, int(std::floor(std::sqrt(double(n)))));
    const int long_ = (n + court - 1) / court;
    return landscapePage ? QSize(long_, court) : QSize(court, long_);
}

QList<QRectF> PageCells(const QRectF &printable, int photosPerPage, qreal gap) {
    const QSize grille = PageGrid(photosPerPage, printable.width() > printable.height());
    // Gaps lie between cells, not at the edges: 2400 pixels in two columns with a gap of 60 give
    // cells 1170 wide, the second starting at 1230.
    const qreal largeur = (printable.width() - gap * (grille.width() - 1)) / grille.width();
    const qreal hauteur = (printable.height() - gap * (grille.height() - 1)) / grille.height();
    QList<QRectF> cellules;
    for (int ligne = 0; ligne < grille.height(); ++ligne)
        for (int colonne = 0; colonne < grille.width(); ++colonne) {
            // Places beyond the requested number are left out, so the list holds exactly that many
            // cells, and at least one.
            if (cellules.size() == std::max(1, photosPerPage))
                return cellules;
            cellules.append(QRectF(printable.left() + colonne * (largeur + gap),
                                   printable.top() + ligne * (hauteur + gap), largeur, hauteur));
        }
    return cellules;
}

PhotoPlacement PlacePhoto(const QRectF &cell, const QSizeF &picture, bool fill, bool upright) {
    PhotoPlacement p;
    if (picture.isEmpty() || cell.isEmpty())
        return p;
    const QSizeF c = cell.size();
    if (upright)
        p.turned = false;
    else if (fill)
        p.turned = PartVisible(Tournee(picture), c) > PartVisible(picture, c) * (1 + 1e-9);
    else
        p.turned = EchelleAjustee(Tournee(picture), c) > EchelleAjustee(picture, c) * (1 + 1e-9);
    // From here on sizes are those of the turned picture, and so is p.source: the caller must
    // rotate the image before using it.
    const QSizeF image = p.turned ? Tournee(picture) : picture;
    if (fill) {
        const qreal s = EchelleRemplie(image, c);
        // The part of the picture that covers the cell, in picture pixels and centred. For 3000 x
        // 2000 in a 1000 x 1000 cell it is 2000 x 2000 starting at x = 500.
        const QSizeF vue(c.width() / s, c.height() / s);
        p.source = QRectF(
            QPointF((image.width() - vue.width()) / 2, (image.height() - vue.height()) / 2), vue);
        p.target = cell;
    } else {
        const qreal s = EchelleAjustee(image, c);
        const QSizeF taille(image.width() * s, image.height() * s);
        p.source = QRectF(QPointF(0, 0), image);
        p.target = QRectF(QPointF(cell.left() + (c.width() - taille.width()) / 2,
                                  cell.top() + (c.height() - taille.height()) / 2),
                          taille);
    }
    return p;
}

PrintReport PrintPhotos(QPrinter &printer, const QStringList &files, const PrintLayout &layout,
                        const PictureLoader &load, const PrintProgress &progress) {
    PrintReport rapport;
    const qreal resolution = std::max(1, printer.resolution());
    const QRect zone = printer.pageLayout().paintRectPixels(int(resolution));
    // Cells start at (0, 0) rather than at the zone's own corner, because a painter on a QPrinter
    // has its origin at the printable area's corner unless full page mode is set.
    const QList<QRectF> cellules = PageCells(QRectF(QPointF(0, 0), QSizeF(zone.size())),
                                             layout.photosPerPage, kEcartPouces * resolution);
    QPainter peintre;
    int cellule = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString &fichier = files.at(i);
        // After a full page the index is one past the end until the next picture loads. The last
        // cell serves for the size, as all cells are equal.
        const QRectF &c = cellules.at(std::min<qsizetype>(cellule, cellules.size() - 1));
        const qreal facteur = std::min<qreal>(1.0, kResolutionUtile / resolution);
        // A square box on the cell's longer side leaves enough pixels even if the picture is
        // turned. At 1200 dpi the factor is 0.25, so a 4800 x 3600 cell asks for 1200 x 1200.
        const int cote = std::max(1, int(std::ceil(std::max(c.width(), c.height()) * facteur)));
        QImage image = load ? load(fichier, QSize(cote, cote)) : QImage();
        if (image.isNull()) {
            // A file that gives no image uses no cell; the next one takes its place.
            rapport.skipped << fichier;
        } else {
            // The job begins with the first picture that loads, so a list where none does sends
            // nothing to the printer.
            if (!peintre.isActive()) {
                if (!peintre.begin(&printer)) {
                    rapport.error = QStringLiteral("L'impression n'a pas pu commencer.");
                    return rapport;
                }
                peintre.setRenderHint(QPainter::SmoothPixmapTransform);
                rapport.pages = 1;
            } else if (cellule == cellules.size()) {
                // The page is turned only when a loaded picture needs it, which avoids a blank
                // sheet after a last full page.
                if (!printer.newPage()) {
                    rapport.error = QStringLiteral("L'imprimante a refusé une nouvelle page.");
                    peintre.end();
                    return rapport;
                }
                ++rapport.pages;
                cellule = 0;
            }
            const PhotoPlacement place =
                PlacePhoto(cellules.at(cellule), QSizeF(image.size()), layout.fill, layout.upright);
            // The rotation swaps the image's sides, matching the turned coordinates of
            // place.source.
            if (place.turned)
                image = image.transformed(QTransform().rotate(90));
            peintre.drawImage(place.target, image, place.source);
            rapport.printed << fichier;
            ++cellule;
        }
        // Progress is told of skipped files too. A refusal after the last file is not counted as a
        // stop, since nothing was left to do.
        if (progress && !progress(i + 1, int(files.size())) && i + 1 < files.size()) {
            rapport.stopped = true;
            // Aborting comes before the painter is ended below, while the job is still open.
            if (peintre.isActive())
                printer.abort();
            break;
        }
    }
    if (peintre.isActive())
        peintre.end();
    return rapport;
}

bool DialogPhotoPrinting::ChooseSettings(QWidget *parent, QPrinter &printer, PrintLayout &layout,
                                         int photoCount) {
    QPrintDialog dialogue(&printer, parent);
    dialogue.setWindowTitle(QStringLiteral("Imprimer les images"));

    auto *page = new QWidget;
    // The print dialog uses the widget's window title as the label of its tab.
    page->setWindowTitle(QStringLiteral("Mise en page des photos"));
    auto *colonne = new QVBoxLayout(page);
    auto *formulaire = new QFormLayout;
    auto *nombre = new QComboBox(page);
    nombre->setObjectName(QStringLiteral("PhotosParPage"));
    for (int n : kPhotosParPage) {
        nombre->addItem(n == 1 ? QStringLiteral("1 photo par page")
                               : QStringLiteral("%1 photos par page").arg(n),
                        n);
        // A count that is not on offer leaves the first entry selected.
        if (n == layout.photosPerPage)
            nombre->setCurrentIndex(nombre->count() - 1);
    }
    formulaire->addRow(QStringLiteral("Disposition : "), nombre);
    colonne->addLayout(formulaire);
    // Both buttons share one parent, which makes them exclusive, so reading remplir alone is
    // enough afterwards.
    auto *ajuster = new QRadioButton(
        QStringLiteral("Ajuster chaque photo à sa case (toute la photo est imprimée)"), page);
    auto *remplir = new QRadioButton(
        QStringLiteral("Remplir chaque case (les bords de la photo peuvent être coupés)"), page);
    (layout.fill ? remplir : ajuster)->setChecked(true);
    colonne->addWidget(ajuster);
    colonne->addWidget(remplir);
    colonne->addWidget(new QLabel(photoCount == 1
                                      ? QStringLiteral("1 photo à imprimer.")
                                      : QStringLiteral("%1 photos à imprimer.").arg(photoCount),
                                  page));
    colonne->addStretch(1);
    dialogue.setOptionTabs({page});

    // On cancel the layout keeps its previous values, as it is written only below.
    if (dialogue.exec() != QDialog::Accepted)
        return false;
    layout.photosPerPage = nombre->currentData().toInt();
    layout.fill = remplir->isChecked();
    return true;
}

} // namespace vistarel::platform
