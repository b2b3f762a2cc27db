// The viewer's texts and its scale arithmetic: window titles, the hint of the photo button,
// the scale label, the fitted scale and the wheel zoom. Pure functions.
#pragma once

#include <QSize>
#include <QString>

namespace vistarel::visionneuse {

inline constexpr double EchelleMin = 0.1;
inline constexpr double EchelleMax = 16.0;

// One wheel notch (120) multiplies the scale by 1.03; the result stays within 0.1..16.
double EchelleApresMolette(double echelle, int delta);

// The scale that fits the bitmap in the view with a 15-pixel margin on each axis; 0 for an
// empty bitmap or view.
double EchelleAjustee(const QSize &vue, const QSize &bitmap);

// "Échelle : " and the scale of the file's pixels (the view's scale over the divisor), two
// decimals with the user's decimal separator.
QString TexteEchelle(double echelle, int diviseur);

// "Largeur x Hauteur = 6000 x 4000"
QString TexteDimensions(int largeur, int hauteur);

// Title of a photo shown with its size: memorised | shown, then the size; `demi` puts "½"
// before it (a JPEG shown at half resolution, the size being the file's).
QString TitreAvecDimensions(const QString &memorise, const QString &affiche, int largeur,
                            int hauteur, bool demi);
// Title of a photo shown whole: the two paths only.
QString TitreSansDimensions(const QString &memorise, const QString &affiche);
// Title of an editor document shown through its preview.
QString TitreDocumentEditeur(const QString &chemin);

// Hint of the photo button: "Photo : ", the path, a carriage return and the size.
QString IndicationPhoto(const QString &chemin, int largeur, int hauteur);
QString IndicationDocumentEditeur(const QString &chemin);

} // namespace vistarel::visionneuse
