#include "browser/thumbnails/forme_miniature.h"

#include <algorithm>
#include <cmath>

namespace {

// A band line's mean grey level is at most this: black, with the ringing of JPEG blocks.
constexpr int kGrisMaxBande = 24;

// Whether line `i` of the thumbnail (a column when `colonnes`, else a row) is black.
bool LigneNoire(const QImage &image, int i, bool colonnes) {
    const int longueur = colonnes ? image.height() : image.width();
    long somme = 0;
    for (int j = 0; j < longueur; ++j)
        somme += qGray(colonnes ? image.pixel(i, j) : image.pixel(j, i));
    return somme <= long(kGrisMaxBande) * longueur;
}

} // namespace

std::optional<QImage> MiniatureALaFormeDeLaPhoto(const QImage &miniature, QSize photo) {
    if (miniature.isNull() || photo.width() <= 0 || photo.height() <= 0)
        return miniature;
    const double formePhoto = double(photo.width()) / photo.height();
    const double formeMiniature = double(miniature.width()) / miniature.height();
    if (std::abs(formeMiniature / formePhoto - 1) <= kToleranceFormeMiniature)
        return miniature;

    // The part of the photo's shape: full height and bands left and right when the thumbnail
    // is wider, full width and bands above and below when it is taller.
    const bool colonnes = formeMiniature > formePhoto;
    const int cote = colonnes ? miniature.width() : miniature.height();
    const int utile = colonnes ? int(std::lround(miniature.height() * formePhoto))
                               : int(std::lround(miniature.width() / formePhoto));
    const int enTrop = cote - std::max(utile, 1);
    if (enTrop <= 0)
        return std::nullopt;

    // The black lines at each end; where the bands are not exactly as wide as the cut, one
    // line of each may be one that JPEG blurred into the picture. The cut is placed as near
    // the middle as the bands allow.
    int debut = 0;
    while (debut < cote && LigneNoire(miniature, debut, colonnes))
        ++debut;
    int fin = 0;
    while (fin < cote && LigneNoire(miniature, cote - 1 - fin, colonnes))
        ++fin;
    std::optional<int> decalage;
    for (const int flou : {0, 1}) {
        const int premier = std::max(0, enTrop - (fin + flou));
        const int dernier = std::min(enTrop, debut + flou);
        if (premier <= dernier) {
            decalage = std::clamp(enTrop / 2, premier, dernier);
            break;
        }
    }
    if (!decalage)
        return std::nullopt; // the lines outside are the picture: the thumbnail is another one
    return colonnes ? miniature.copy(*decalage, 0, cote - enTrop, miniature.height())
                    : miniature.copy(0, *decalage, miniature.width(), cote - enTrop);
}
