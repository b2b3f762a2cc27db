// The viewer's scale arithmetic and texts.
#include "tools/viewer/textes_visionneuse.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace vistarel::visionneuse;

TEST(ZoomVisionneuse, OneNotchIsThreePercentAndTheScaleStaysWithinBounds) {
    // Qt reports one notch of an ordinary wheel as 120, and turning it towards the user as a
    // negative value.
    EXPECT_DOUBLE_EQ(EchelleApresMolette(1.0, 120), 1.03);
    EXPECT_DOUBLE_EQ(EchelleApresMolette(1.0, -120), 0.97);
    double e = 1.0;
    for (int i = 0; i < 1000; ++i)
        e = EchelleApresMolette(e, 120);
    // The result lands on the bound itself, 16 or 0.1, rather than stopping at the last step that
    // would have fitted.
    EXPECT_DOUBLE_EQ(e, 16.0);
    for (int i = 0; i < 1000; ++i)
        e = EchelleApresMolette(e, -120);
    EXPECT_DOUBLE_EQ(e, 0.1);
    // A single event may carry many notches, here a hundred; the overshoot is brought back to the
    // bound, not refused.
    EXPECT_DOUBLE_EQ(EchelleApresMolette(15.9, 12000), 16.0);
    EXPECT_DOUBLE_EQ(EchelleApresMolette(0.2, -12000), 0.1);
}

TEST(ZoomVisionneuse, FitLeavesFifteenPixelsAndTakesTheSmallerRatio) {
    // The 15 pixels come off both sides first: 1000 / 2000 = 0.5 and 600 / 1000 = 0.6, so the
    // width decides. In the next case 400 / 1000 = 0.4 and the height does.
    EXPECT_DOUBLE_EQ(EchelleAjustee(QSize(1015, 615), QSize(2000, 1000)), 0.5);
    EXPECT_DOUBLE_EQ(EchelleAjustee(QSize(1015, 415), QSize(2000, 1000)), 0.4);
    // A default QSize is invalid, and a picture without dimensions gives a scale of 0 instead of a
    // division.
    EXPECT_DOUBLE_EQ(EchelleAjustee(QSize(1015, 415), QSize()), 0.0);
}

TEST(TextesVisionneuse, ScaleLabelDividesByTheDivisor) {
    // The label follows Qt's default locale, which is shared by the whole process, so the test
    // sets it explicitly before each group of checks.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(TexteEchelle(0.5, 2), QStringLiteral("Échelle : 0,25"));
    EXPECT_EQ(TexteEchelle(1.234, 1), QStringLiteral("Échelle : 1,23"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TexteEchelle(0.5, 2), QStringLiteral("Échelle : 0.25"));
}

TEST(TextesVisionneuse, TitlesAndHints) {
    // The last argument adds the ½ mark but leaves the dimensions as given: 6000 x 4000 is not
    // halved.
    EXPECT_EQ(
        TitreAvecDimensions(QStringLiteral("/m.jpg"), QStringLiteral("/a.jpg"), 6000, 4000, true),
        QStringLiteral("/m.jpg | /a.jpg ½ Largeur x Hauteur = 6000 x 4000"));
    // An empty first path still leaves its separator at the head of the title.
    EXPECT_EQ(TitreAvecDimensions(QString(), QStringLiteral("/a.tif"), 640, 480, false),
              QStringLiteral(" | /a.tif Largeur x Hauteur = 640 x 480"));
    EXPECT_EQ(TitreSansDimensions(QStringLiteral("/m.jpg"), QStringLiteral("/a.jpg")),
              QStringLiteral("/m.jpg | /a.jpg"));
    EXPECT_EQ(
        TitreDocumentEditeur(QStringLiteral("/d.afphoto")),
        QStringLiteral("/d.afphoto      !! Pas de visualiseur intégré pour ce type d'image !!"));
    // The hint's two lines are separated by a carriage return, not a line feed.
    EXPECT_EQ(IndicationPhoto(QStringLiteral("/a.jpg"), 30, 20),
              QStringLiteral("Photo : /a.jpg\rLargeur x Hauteur = 30 x 20"));
    EXPECT_EQ(IndicationDocumentEditeur(QStringLiteral("/d.af")),
              QStringLiteral("Photo : /d.af\rPas d'infos sur ce type d'image, cliquez sur le "
                             "bouton ci-dessous pour l'afficher dans son application."));
}
