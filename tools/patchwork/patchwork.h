// The work of the patchwork tool, without any window: the sizes, the placement of the photos
// in the grid, each cell's picture, and the saving of the whole.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vistarel::patchwork {

// The entries of "Format vignettes", in order; the last is "Personnalisé".
const QStringList &FormatsVignettes();
constexpr int kFormatPersonnalise = 7;

// The cell height for a format and a cell width (the custom format takes `hauteurPerso`).
int HauteurVignette(int format, int largeur, int hauteurPerso);
// The picture's size: (gutter + cell) × count + gutter on each axis.
QSize TaillePatchwork(int colonnes, int lignes, QSize vignette, int gouttiere);

// The largest picture made: each side within what a painter can draw and a JPEG can hold,
// and no more than 1 GB of pixels, so that a mistaken size says so instead of exhausting
// the memory.
constexpr int kCoteMax = 32767;
constexpr qint64 kPixelsMax = qint64(256) * 1024 * 1024;
bool TropGrand(QSize taille);
inline const QString kMessageTropGrand =
    QStringLiteral("L'image demandée est trop grosse pour être créée.");

struct TEmplacement {
    int PosX = 0;
    int PosY = 0;
    QString Fichier;
};

// The cells row by row; with `ordre` the photos in list order (round again after the last),
// else each drawn at random with equal chances through `hasard(n)` (0 to n - 1).
std::vector<TEmplacement> Placer(int colonnes, int lignes, QSize vignette, int gouttiere,
                                 const QStringList &photos, bool ordre,
                                 const std::function<int(int)> &hasard = {});

// True for ".jpg" and ".jpeg" in any case: the other files become white cells.
bool EstJpeg(const QString &fichier);

// One cell's picture (w x h): the photo, upright, either cut to the cell's ratio and filling
// it, or fitted whole over the background; white when the photo cannot be read.
// `lue`, when given, tells whether the photo could be read; `raison` receives why not, in
// French.
QImage Vignette(const QString &fichier, QSize vignette, bool retailler, QColor fond,
                bool *lue = nullptr, QString *raison = nullptr);

// Why a file's cell stays white, for a file that is not a JPEG.
QString RaisonPasJpeg(const QString &fichier);

// Saves the picture by its extension (".jpg"/".jpeg": JPEG of quality 100, ".png": PNG,
// ".bmp": BMP; none gets ".jpg" added; any other is refused with the reason), writing a work
// file and renaming it, once on the disk, under the name chosen. An existing file of that
// name is replaced only with `remplacer` (the user agreed to it; its owner and mode are kept,
// a read-only or hard-linked one is refused, a symbolic link is replaced itself, never written
// through); otherwise, and always for a name with ".jpg" added, a taken name gets a number.
// Returns the name written, empty with the French reason on failure.
QString Enregistrer(const QImage &image, const QString &chemin, bool remplacer, QString *erreur);

} // namespace vistarel::patchwork
