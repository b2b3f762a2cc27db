/*
 * Computes crop frames that keep a fixed ratio inside a picture. CadreMaxi gives the largest
 * centred frame, AjusterCadre corrects the frame proposed by a drag, and RectangleSauvegarde turns
 * a frame into whole pixels. Nothing is remembered between calls, so the caller passes in the
 * frame that preceded the drag.
 */
#include "tools/crop/cadre_ratio.h"

#include <algorithm>
#include <cmath>

namespace vistarel::recadrage {

int Proche(double x) {
    return int(std::nearbyint(x));
}

TCadre CadreMaxi(int W, int H, TRapport k) {
    if (k.Nul() || W <= 0 || H <= 0)
        return {0, 0, double(W), double(H)};
    // The height that the full width calls for. At 3:2, a 3000 x 3000 picture gives 2000, centred
    // from 500 to 2500; a 4000 x 2000 one is too low for that, so its full height gives a width of
    // 3000.
    const double b = double(W) * double(k.hauteur) / double(k.largeur);
    if (H > b) {
        const double haut = (H - b) / 2;
        return {0, haut, double(W), haut + b};
    }
    const double f = double(H) * double(k.largeur) / double(k.hauteur);
    const double gauche = (W - f) / 2;
    return {gauche, 0, gauche + f, double(H)};
}

TCadre AjusterCadre(const TCadre &ancien, TCadre n, TPrise prise, TRapport rapport, int w, int h) {
    // Without a ratio the frame is not held inside the picture either.
    if (rapport.Nul())
        return n;
    const double k = rapport.Valeur();
    switch (prise) {
    // A move keeps the old size: an edge that goes out is put on the border and the opposite one
    // follows. This relies on the old frame fitting in the picture.
    case TPrise::Deplacement: {
        const double lw = ancien.Largeur();
        const double lh = ancien.Hauteur();
        if (n.L < 0) {
            n.L = 0;
            n.R = lw;
        }
        if (n.R > w) {
            n.R = w;
            n.L = w - lw;
        }
        if (n.T < 0) {
            n.T = 0;
            n.B = lh;
        }
        if (n.B > h) {
            n.B = h;
            n.T = h - lh;
        }
        break;
    }
    case TPrise::Gauche:
        n.L = std::max(0.0, n.L);
        n.B = n.T + Proche((n.R - n.L) / k);
        // With k = 1.5, T = 100, R = 700, L = 100 and h = 450, the bottom would reach 500; it
        // stops at 450 and L becomes 700 - 525 = 175.
        if (n.B > h) {
            n.B = h;
            n.L = n.R - Proche((h - n.T) * k);
        }
        break;
    case TPrise::Haut:
        n.T = std::max(0.0, n.T);
        n.L = n.R - Proche((n.B - n.T) * k);
        if (n.L < 0) {
            n.L = 0;
            n.T = n.B - Proche(n.R / k);
        }
        break;
    case TPrise::Droite:
        n.R = std::min<double>(w, n.R);
        n.B = n.T + Proche((n.R - n.L) / k);
        if (n.B > h) {
            n.B = h;
            n.R = n.L + Proche((h - n.T) * k);
        }
        break;
    case TPrise::Bas:
        n.B = std::min<double>(h, n.B);
        n.R = n.L + Proche((n.B - n.T) * k);
        if (n.R > w) {
            n.R = w;
            n.B = n.T + Proche((w - n.L) / k);
        }
        break;
    case TPrise::HautGauche:
        n.T = std::max(0.0, n.T);
        n.L = std::max(0.0, n.L);
        // For a corner the width decides and the height follows, while the opposite corner stays
        // put.
        n.T = n.B - Proche((n.R - n.L) / k);
        if (n.T < 0) {
            n.T = 0;
            n.L = n.R - Proche(n.B * k);
        }
        break;
    case TPrise::HautDroite:
        n.T = std::max(0.0, n.T);
        n.R = std::min<double>(w, n.R);
        n.T = n.B - Proche((n.R - n.L) / k);
        if (n.T < 0) {
            n.T = 0;
            n.R = n.L + Proche(n.B * k);
        }
        break;
    case TPrise::BasGauche:
        n.L = std::max(0.0, n.L);
        n.B = std::min<double>(h, n.B);
        n.B = n.T + Proche((n.R - n.L) / k);
        if (n.B > h) {
            n.B = h;
            n.L = n.R - Proche((h - n.T) * k);
        }
        break;
    case TPrise::BasDroite:
        n.B = std::min<double>(h, n.B);
        n.R = std::min<double>(w, n.R);
        n.B = n.T + Proche((n.R - n.L) / k);
        if (n.B > h) {
            n.B = h;
            n.R = n.L + Proche((h - n.T) * k);
        }
        break;
    }
    return n;
}

QRect RectangleSauvegarde(const TCadre &c) {
    // The width is cut from the difference, not from the cut edges: 10.6 to 20.4 gives 9 pixels
    // from 10, never passing the right edge.
    return QRect(int(std::trunc(c.L)), int(std::trunc(c.T)), int(std::trunc(c.R - c.L)),
                 int(std::trunc(c.B - c.T)));
}

} // namespace vistarel::recadrage
