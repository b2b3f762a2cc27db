// The crop frame of the manual crop window, held at a width-to-height ratio while the user
// drags it or one of its edges or corners: the arithmetic alone, in picture pixels.
#pragma once

#include "tools/crop/geometrie_recadrage.h"

#include <QRect>
#include <QRectF>

namespace vistarel::recadrage {

// Left, top, right and bottom in picture pixels; right and bottom are exclusive, so the
// width is R - L.
struct TCadre {
    double L = 0, T = 0, R = 0, B = 0;
    double Largeur() const { return R - L; }
    double Hauteur() const { return B - T; }
    bool operator==(const TCadre &) const = default;
};

enum class TPrise {
    Deplacement,
    Gauche,
    Haut,
    Droite,
    Bas,
    HautGauche,
    HautDroite,
    BasGauche,
    BasDroite,
};

// The largest frame of the ratio, centred: the whole width or the whole height.
TCadre CadreMaxi(int largeurImage, int hauteurImage, TRapport k);

// The frame proposed by a drag (`nouveau`) brought back to the ratio and inside the picture,
// given the frame before the drag. A null ratio leaves it as it is.
TCadre AjusterCadre(const TCadre &ancien, TCadre nouveau, TPrise prise, TRapport k,
                    int largeurImage, int hauteurImage);

// The crop to save: truncated to whole pixels.
QRect RectangleSauvegarde(const TCadre &cadre);

// The nearest whole number, halves going to the even one.
int Proche(double x);

} // namespace vistarel::recadrage
