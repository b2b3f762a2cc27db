// Windows kept inside the screen: a window is never larger than the available area of its
// screen (the desktop less its panels) and never opens partly off it, whether a window
// manager places it or not.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QApplication;
class QFont;
class QString;
class QWidget;

// Room a window manager's title bar takes beside the title (its icon and its buttons), and
// the least room left between a window and the screen's edges.
inline constexpr int kPlaceBoutonsTitre = 100;
inline constexpr int kMargeEcranTitre = 4;

// The width a window needs for the whole of its title in the title bar, drawn in bold.
int LargeurPourTitre(const QString &titre, const QFont &police);

// The size and top-left corner that keep a window of `taille` (its frame adds `cadre`
// around it) wholly inside `zone`, starting from the wished corner `coin`; a window larger
// than the zone is shrunk to it, down to its minimum size.
QRect PlacementDansZone(const QRect &zone, QPoint coin, QSize taille, QSize minimum,
                        QMargins cadre = {});

// Applies that to a top-level window on its screen's available area. A maximised or full
// screen window is left as it is. Before a window manager has framed the window, the frame
// last seen round another window stands in for its own. Without `deplacer`, only its size.
void AjusterDansEcran(QWidget *fenetre, bool deplacer = true);

// The frame a window manager puts round a window: the last one seen, none before. Tests
// stand for a window manager by giving one.
QMargins CadreFenetreConnu();
void DefinirCadreConnu(QMargins cadre);

// Every window and dialog of the application is kept inside its screen as it shows, and once
// more when the window manager has framed it (its title bar is known only then); a dialog
// is made wide enough for its whole title.
void GarderFenetresDansEcran(QApplication *application);
