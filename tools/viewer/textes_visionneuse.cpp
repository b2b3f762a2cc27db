/*
 * Computes the viewer's wheel and fitted scales and joins its captions from paths and sizes.
 * TexteDimensions supplies the size wording for both the titles and the photo hint, so a change
 * there shows in each. Only the wheel result is clamped; a fitted scale may fall outside
 * EchelleMin..EchelleMax.
 */
#include "tools/viewer/textes_visionneuse.h"

#include <QLocale>

#include <algorithm>

namespace vistarel::visionneuse {

double EchelleApresMolette(double echelle, int delta) {
    // The step is proportional to the scale: 120 takes 2.0 to 2.06, and -120 then gives 1.9982,
    // not exactly 2.0.
    return std::clamp(echelle + delta * echelle * 0.00025, EchelleMin, EchelleMax);
}

double EchelleAjustee(const QSize &vue, const QSize &bitmap) {
    // Avoids a division by zero; TVueImage::setEchelle ignores the 0 returned.
    if (bitmap.isEmpty() || vue.isEmpty())
        return 0.0;
    const double rx = double(vue.width() - 15) / bitmap.width();
    const double ry = double(vue.height() - 15) / bitmap.height();
    // The smaller ratio keeps both axes inside: a 1215 x 615 view of a 6000 x 4000 bitmap gives
    // 0.2 and 0.15, so 0.15.
    return std::min(rx, ry);
}

QString TexteEchelle(double echelle, int diviseur) {
    // A divisor below 1 counts as 1. A view scale of 0.5 over divisor 2 shows 0.25.
    return QStringLiteral("Échelle : ") +
           QLocale().toString(echelle / std::max(1, diviseur), 'f', 2);
}

QString TexteDimensions(int largeur, int hauteur) {
    return QStringLiteral("Largeur x Hauteur = %1 x %2").arg(largeur).arg(hauteur);
}

// The paths are joined with + and never pass through arg(), so a file name containing %1 stays
// intact.
QString TitreAvecDimensions(const QString &memorise, const QString &affiche, int largeur,
                            int hauteur, bool demi) {
    if (demi)
        return memorise + QStringLiteral(" | ") + affiche + QStringLiteral(" ") +
               QStringLiteral("½") + QStringLiteral(" ") + TexteDimensions(largeur, hauteur);
    return memorise + QStringLiteral(" | ") + affiche + QStringLiteral(" ") +
           TexteDimensions(largeur, hauteur);
}

QString TitreSansDimensions(const QString &memorise, const QString &affiche) {
    return memorise + QStringLiteral(" | ") + affiche;
}

QString TitreDocumentEditeur(const QString &chemin) {
    return chemin + QStringLiteral("      !! Pas de visualiseur intégré pour ce type d'image !!");
}

QString IndicationPhoto(const QString &chemin, int largeur, int hauteur) {
    return QStringLiteral("Photo : ") + chemin + QStringLiteral("\r") +
           TexteDimensions(largeur, hauteur);
}

QString IndicationDocumentEditeur(const QString &chemin) {
    return QStringLiteral("Photo : ") + chemin +
           QStringLiteral("\rPas d'infos sur ce type d'image, cliquez sur le bouton ci-dessous "
                          "pour l'afficher dans son application.");
}

} // namespace vistarel::visionneuse
