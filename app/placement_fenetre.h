// Windows kept inside the screen: a window is never larger than the available area of its
// screen (the desktop less its panels) and never opens partly off it, whether a window
// manager places it or not.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The size and top-left corner that keep a window of `taille` (its frame adds `cadre`
// around it) wholly inside `zone`, starting from the wished corner `coin`; a window larger
// than the zone is shrunk to it, down to its minimum size.
QRect PlacementDansZone(const QRect &zone, QPoint coin, QSize taille, QSize minimum,
                        QMargins cadre = {});

// Applies that to a top-level window on its screen's available area. A maximised or full
// screen window is left as it is.
void AjusterDansEcran(QWidget *fenetre);
