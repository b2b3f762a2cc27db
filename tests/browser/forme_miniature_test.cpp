// Which EXIF thumbnail a cell may show, on pictures drawn here: one of the photo's shape, one
// cut out of its black bands wherever they lie, and none when what lies outside the photo's
// shape is picture (a thumbnail of the photo before it was turned).
#include "browser/thumbnails/forme_miniature.h"

#include <QColor>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A 160 x 120 thumbnail: grey levels that vary along both sides (never black), with black
// bands of the given widths at its top, bottom, left and right.
QImage Miniature(int haut, int bas, int gauche, int droite) {
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            image.setPixel(x, y, qRgb(60 + x, 80 + y, 120));
    QPainter p(&image);
    p.fillRect(0, 0, 160, haut, Qt::black);
    p.fillRect(0, 120 - bas, 160, bas, Qt::black);
    p.fillRect(0, 0, gauche, 120, Qt::black);
    p.fillRect(160 - droite, 0, droite, 120, Qt::black);
    return image;
}

TEST(FormeMiniature, TheThumbnailOfThePhotosShapeOrCutOutOfItsBands) {
    struct Cas {
        const char *nom;
        QImage miniature;
        QSize photo;
        QRect attendu; // the part shown; null: none
    } cas[] = {
        {"4:3 on 4:3", Miniature(0, 0, 0, 0), {4000, 3000}, {0, 0, 160, 120}},
        {"within 3 per cent", Miniature(0, 0, 0, 0), {4000, 2920}, {0, 0, 160, 120}},
        {"size unknown", Miniature(0, 0, 0, 0), {}, {0, 0, 160, 120}},
        // A camera that turned the photo left its landscape thumbnail.
        {"landscape on portrait", Miniature(0, 0, 0, 0), {3000, 4000}, {}},
        {"4:3 on 3:2, no bands", Miniature(0, 0, 0, 0), {3000, 2000}, {}},
        // Bands above and below a 3:2 or 16:9 photo; to the sides of a portrait one.
        {"3:2 between bands", Miniature(7, 6, 0, 0), {3000, 2000}, {0, 7, 160, 107}},
        {"16:9 between bands", Miniature(15, 15, 0, 0), {1600, 900}, {0, 15, 160, 90}},
        {"3:4 between side bands", Miniature(0, 0, 35, 35), {3000, 4000}, {35, 0, 90, 120}},
        // One band only, at the top.
        {"3:2 under a band", Miniature(13, 0, 0, 0), {3000, 2000}, {0, 13, 160, 107}},
        // Bands too narrow for the photo's shape: picture would be cut.
        {"3:2 between narrow bands", Miniature(3, 3, 0, 0), {3000, 2000}, {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto montree = MiniatureALaFormeDeLaPhoto(c.miniature, c.photo);
        ASSERT_EQ(montree.has_value(), !c.attendu.isNull());
        if (montree) {
            EXPECT_EQ(*montree, c.miniature.copy(c.attendu));
        }
    }

    // A dark picture between its bands keeps its dark lines: only the bands are cut.
    QImage sombre = Miniature(7, 6, 0, 0);
    QPainter(&sombre).fillRect(0, 7, 160, 20, QColor(5, 5, 5));
    const auto montree = MiniatureALaFormeDeLaPhoto(sombre, {3000, 2000});
    ASSERT_TRUE(montree.has_value());
    EXPECT_EQ(*montree, sombre.copy(0, 7, 160, 107));
}

} // namespace
