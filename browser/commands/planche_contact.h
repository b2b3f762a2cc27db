// Contact sheets: a page of thumbnail frames painted into a picture, each frame in its
// printing look (white background, a silver name for a marked photo, no buttons). The frames
// are painted by their own code, never copied from the screen, so a window above the
// thumbnails cannot appear on the sheet and nothing depends on the display server. The same
// painting serves the page shown, the sheets of a whole folder and the probe.
#pragma once

#include "browser/thumbnails/apercu_image.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace vistarel::browser {

// The background of the thumbnail area, seen between the frames.
inline const QColor kFondPlanche(0x50, 0x50, 0x50);

// A file that gives no picture of its own: missing, a folder, or a photo that cannot be
// decoded (its frame shows the damaged-file picture).
bool ApercuIllisible(const TApercuCharge &charge);

// The frames among `cadres` whose file gave no picture, as "path : reason" in French.
QStringList CadresIllisibles(const QList<TApercuImage *> &cadres);

// The sheet of the frames laid out in `zone`: the block from the zone's top-left corner to
// the last frame's right and bottom edges plus one pixel. The frames are put back in their
// normal look afterwards.
QImage DessinerPlancheContact(QWidget *zone, const QList<TApercuImage *> &cadres);

// A page of frames that is never shown, laid out as the thumbnail area lays its frames out:
// for the sheets of a whole folder and for the probe. Lives on the GUI thread.
class TPlancheHorsEcran {
public:
    TPlancheHorsEcran(int colonnes, int lignes, TTailleApercu taille);
    ~TPlancheHorsEcran();
    TPlancheHorsEcran(const TPlancheHorsEcran &) = delete;
    TPlancheHorsEcran &operator=(const TPlancheHorsEcran &) = delete;

    // The frames take the loaded files in order (frames beyond them are emptied); a frame is
    // marked when `estMarque` says so of its file.
    void Remplir(const QList<TApercuCharge> &charges,
                 const std::function<bool(const QString &)> &estMarque);
    QImage Dessiner();
    int NombreCases() const { return int(cadres_.size()); }

private:
    std::unique_ptr<QWidget> zone_;
    QList<TApercuImage *> cadres_;
    std::function<bool(const QString &)> estMarque_;
};

// The save dialog's file types, in order: 1 JPEG, 2 PNG, 3 BMP, 4 any.
inline constexpr char kFiltresPlanche[] =
    "Images JPG (*.jpg);;Images PNG (*.png);;Images BMP (*.bmp);;Tous fichiers (*.*)";

struct TFormatPlanche {
    QString Chemin;    // the path written, an extension added where it had none the format knows
    QByteArray Format; // "JPEG", "PNG" or "BMP"
    int Qualite = -1;  // 80 for JPEG
};

// The format follows the name's extension (.jpg, .jpeg, .png, .bmp, any case); a name with
// another or no extension takes the chosen file type's, ".jpg" for "Tous fichiers".
TFormatPlanche FormatPlanche(const QString &chemin, int typeFichier);

// Writes the sheet beside its place and renames it there; false with the French reason.
// `ecrit` receives the name given: the chosen one, or where the drive refuses a character of
// it, the name with that character replaced by "_".
bool EnregistrerPlanche(const QImage &planche, const TFormatPlanche &format,
                        QString *erreur = nullptr, QString *ecrit = nullptr);

} // namespace vistarel::browser
