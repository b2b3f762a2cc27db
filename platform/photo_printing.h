// Printing photos, where the Windows program handed its list to the photo printing wizard:
// the system's print dialog chooses the printer, and our own page layout puts the photos on
// the pages (a grid of cells, a number of photos per page, each photo fitted into its cell or
// filling it). The dialog step and the painting step are apart, so the painting runs on a
// worker thread and the tests print to PDF without a dialog.
//
// Never writes into the photos it prints; a file that cannot be read is skipped and counted.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

namespace vistarel::platform {

// The numbers of photos per page the layout offers.
inline constexpr int kPhotosParPage[] = {1, 2, 4, 6, 9, 12, 20, 35};

struct PrintLayout {
    int photosPerPage = 1;
    // false: the whole photo inside its cell; true: the cell covered, the photo's edges cut.
    bool fill = false;
    // Never turned to suit its cell: a picture meant to be read as it is (a contact sheet).
    bool upright = false;
};

// Columns and rows of a page holding that many photos: more rows than columns on a portrait
// page, the other way round on a landscape one.
QSize PageGrid(int photosPerPage, bool landscapePage);

// The cells of one page inside its printable rectangle, row by row, with a gap between them.
QList<QRectF> PageCells(const QRectF &printable, int photosPerPage, qreal gap);

struct PhotoPlacement {
    bool turned = false; // the photo takes a quarter turn to the right to suit its cell better
    QRectF source;       // the part of the (turned) picture that is printed
    QRectF target;       // where it lands on the page
};

// Where a picture of that size goes in a cell: fitted (the largest size that shows it whole,
// centred) or filling (the cell covered, the picture's middle kept). A picture whose shape
// suits the cell better once turned is turned, unless it must stay upright.
PhotoPlacement PlacePhoto(const QRectF &cell, const QSizeF &picture, bool fill,
                          bool upright = false);

struct PrintReport {
    int pages = 0;
    QStringList printed;
    QStringList skipped; // files that could not be read
    bool stopped = false;
    QString error; // the printer refused to start; empty otherwise
};

// Decodes a photo upright, at most `limit` in size (proportions kept); a null image when it
// cannot be read. Called on the printing thread.
using PictureLoader = std::function<QImage(const QString &file, const QSize &limit)>;
// Told after each file; false stops the printing before the next one (the job is cancelled).
using PrintProgress = std::function<bool(int done, int total)>;

// Paints the photos on the printer, page by page, in the given order. The printer starts at
// the first photo that can be read: with none, nothing is printed (no blank page).
PrintReport PrintPhotos(QPrinter &printer, const QStringList &files, const PrintLayout &layout,
                        const PictureLoader &load, const PrintProgress &progress = {});

// The choice of the printer, its settings and the layout, before anything is printed.
class PhotoPrinting {
public:
    virtual ~PhotoPrinting() = default;
    // False when the user cancelled. `layout` holds the proposed layout and receives the one
    // chosen.
    virtual bool ChooseSettings(QWidget *parent, QPrinter &printer, PrintLayout &layout,
                                int photoCount) = 0;
};

// The system's print dialog ("Imprimer les images") with a page of its own for the layout.
class DialogPhotoPrinting final : public PhotoPrinting {
public:
    bool ChooseSettings(QWidget *parent, QPrinter &printer, PrintLayout &layout,
                        int photoCount) override;
};

} // namespace vistarel::platform
