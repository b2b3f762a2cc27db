// The manual crop window's frame: the largest crop, the ratio kept while dragging, the crop
// saved.
#include "tools/crop/cadre_ratio.h"

#include <gtest/gtest.h>

using namespace vistarel::recadrage;

TEST(CadreRatio, LargestCropTakesTheWholeWidthOrHeight) {
    // The whole width: no column or row is lost any more (right was W - 1).
    const TCadre c = CadreMaxi(6000, 4000, {16, 9});
    EXPECT_EQ(c, (TCadre{0, 312.5, 6000, 3687.5}));
    EXPECT_EQ(RectangleSauvegarde(c), QRect(0, 312, 6000, 3375));
    // A panorama: the whole height, 2000 × 16/9 wide, centred.
    const TCadre p = CadreMaxi(6000, 2000, {16, 9});
    EXPECT_DOUBLE_EQ(p.T, 0);
    EXPECT_DOUBLE_EQ(p.B, 2000);
    EXPECT_NEAR(p.L, 1222.22, 0.01);
    EXPECT_NEAR(p.Largeur(), 3555.56, 0.01);
    EXPECT_EQ(RectangleSauvegarde(p), QRect(1222, 0, 3555, 2000));
    // A picture already at the ratio is kept whole.
    EXPECT_EQ(RectangleSauvegarde(CadreMaxi(1600, 900, {16, 9})), QRect(0, 0, 1600, 900));
}

TEST(CadreRatio, DraggingKeepsTheRatioAndTheFrameInside) {
    const TRapport k{3, 2};
    const int w = 3000, h = 2000;
    const TCadre petit{1000, 1000, 1600, 1400};
    struct Cas {
        TCadre avant;
        TPrise prise;
        TCadre propose;
        TCadre attendu;
    };
    for (const Cas &c : {
             // The top-left corner dragged past the top stops there, ratio kept.
             Cas{{1000, 500, 2800, 1700},
                 TPrise::HautGauche,
                 {-300, -300, 2800, 1700},
                 {250, 0, 2800, 1700}},
             Cas{petit, TPrise::HautGauche, {700, 800, 1600, 1400}, {700, 800, 1600, 1400}},
             Cas{petit, TPrise::BasDroite, {1000, 1000, 2500, 2600}, {1000, 1000, 2500, 2000}},
             Cas{petit, TPrise::Droite, {1000, 1000, 1900, 1400}, {1000, 1000, 1900, 1600}},
             Cas{petit, TPrise::Bas, {1000, 1000, 1600, 1800}, {1000, 1000, 2200, 1800}},
             Cas{petit, TPrise::Gauche, {-100, 1000, 1600, 1400}, {100, 1000, 1600, 2000}},
             Cas{petit, TPrise::Deplacement, {-50, 900, 550, 1300}, {0, 900, 600, 1300}},
             Cas{petit, TPrise::Deplacement, {2700, 1800, 3300, 2200}, {2400, 1600, 3000, 2000}},
         })
        EXPECT_EQ(AjusterCadre(c.avant, c.propose, c.prise, k, w, h), c.attendu) << int(c.prise);
    // A null ratio leaves the frame free.
    EXPECT_EQ(AjusterCadre(petit, {1, 2, 3, 4}, TPrise::Droite, {0, 1}, w, h),
              (TCadre{1, 2, 3, 4}));
}
