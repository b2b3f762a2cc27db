// The viewer applies a photo's embedded profile to that photo only: the conversion of a load
// that another load superseded is dropped.
#include "tools/viewer/fen_image.h"

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "platform/jpeg.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/pixel_oracle.h"
#include "tests/tools/visionneuse_fixture.h"
#include "tools/viewer/gestion_couleurs.h"
#include "tools/viewer/vue_image.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <lcms2.h>

#include <gtest/gtest.h>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// An Adobe RGB (1998)-like profile, saved to a file.
void EcrireProfilAdobe(const fs::path &fichier) {
    cmsCIExyY blanc;
    // 6504 K is the colour temperature of D65. The call fills blanc, which cmsCreateRGBProfile
    // reads below, so it has to come first.
    cmsWhitePointFromTemp(&blanc, 6504);
    const cmsCIExyYTRIPLE primaires = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *courbe = cmsBuildGamma(nullptr, 2.19921875);
    cmsToneCurve *courbes[3] = {courbe, courbe, courbe};
    cmsHPROFILE profil = cmsCreateRGBProfile(&blanc, &primaires, courbes);
    // The profile took its own copies of the curve when its tags were written, so the curve can go
    // before the save. The array holds one pointer three times, hence a single free.
    cmsFreeToneCurve(courbe);
    // ASSERT_TRUE needs a void function and leaves only this helper: after a failure Photo still
    // goes on to call convert.
    ASSERT_TRUE(cmsSaveProfileToFile(profil, fichier.c_str()));
    cmsCloseProfile(profil);
}

class CouleursVisionneuse : public VisionneuseFixture {
protected:
    void SetUp() override {
        VisionneuseFixture::SetUp();
        principale->UtiliserProfilICC->setChecked(true);
        // The expected pixels come from Demi, which decodes with divisor 2. The viewer must be
        // held to the same reduction, 600x400 to 300x200, or the images could not be compared
        // pixel by pixel.
        principale->QuartResolutionFixe->setChecked(true);
        vue->show();
    }

    // Saturated colours, where the profiles differ most.
    QString Photo(const std::string &nom, bool avecProfil) {
        const fs::path chemin = dossier / nom;
        std::vector<std::string> args = {"-size", "600x400", "gradient:red-lime", "-quality", "95"};
        if (avecProfil) {
            EcrireProfilAdobe(dossier / "adobe.icc");
            args.insert(args.end(), {"-profile", (dossier / "adobe.icc").string()});
        }
        // EXPECT, not ASSERT, because a function that returns a value cannot hold a fatal
        // assertion.
        EXPECT_TRUE(MakeWithMagick(args, chemin));
        return QPath(chemin);
    }

    // The photo at half size, as the viewer decodes it, and its profile.
    static vistarel::jpeg::Decoded Demi(const QString &chemin) {
        vistarel::jpeg::Decoded d;
        vistarel::jpeg::DecodeOptions o;
        o.divisor = 2;
        o.readIccProfile = true;
        EXPECT_TRUE(vistarel::jpeg::DecodeFile(chemin, d, o));
        return d;
    }
};

TEST_F(CouleursVisionneuse, EmbeddedProfileIsAppliedToThePhotoShown) {
    VISTAREL_REQUIRE_TOOL("convert");
    const QString photo = Photo("adobe.jpg", true);
    const vistarel::jpeg::Decoded demi = Demi(photo);
    ASSERT_FALSE(demi.iccProfile.isEmpty());
    // Appliquer converts attendu in place, and demi.image keeps the unconverted pixels for the
    // check that follows.
    QImage attendu = demi.image.convertToFormat(QImage::Format_ARGB32);
    TGestionCouleurs couleurs;
    ASSERT_TRUE(couleurs.Appliquer(attendu, demi.iccProfile));
    // Proves that the profile changes the picture visibly. Without this gap, the exact match
    // awaited below could also be met by a photo that was never converted.
    ASSERT_GT(MaxChannelDifference(attendu, demi.image), 5);

    vue->setFichierImage(photo);
    // The converted picture may arrive after setFichierImage has returned, so events are processed
    // until the bitmap matches exactly, for 10 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return MaxChannelDifference(vue->ImgView->Bitmap(), attendu) == 0; }, 10000));
    // Alpha stays opaque.
    EXPECT_EQ(qAlpha(vue->ImgView->Bitmap().pixel(3, 3)), 255);
}

TEST_F(CouleursVisionneuse, ProfileOfOnePhotoNeverReachesTheNext) {
    VISTAREL_REQUIRE_TOOL("convert");
    const QString avec = Photo("adobe.jpg", true);
    const QString sans = Photo("srgb.jpg", false);
    const QImage attendu = Demi(sans).image;
    // The second load comes before the first one's conversion is taken up.
    vue->setFichierImage(avec);
    // Read between the two loads, with no event loop run by the test in between. Each load must
    // raise the number, which is what lets a result of the first be told from one of the second.
    const quint64 premiere = vue->GenerationChargement();
    vue->setFichierImage(sans);
    EXPECT_GT(vue->GenerationChargement(), premiere);
    // A late conversion would show as a wrong change, and there is no condition to wait for when
    // nothing should happen. A fixed delay gives it time to arrive.
    QTest::qWait(500);
    QApplication::processEvents();
    EXPECT_EQ(vue->FichierImage(), sans);
    // The reference is the plain decode of the second photo, with no conversion at all, so even
    // one channel touched by the first photo's profile fails the test.
    EXPECT_EQ(
        MaxChannelDifference(vue->ImgView->Bitmap().convertToFormat(QImage::Format_RGB32), attendu),
        0);
}

TEST_F(CouleursVisionneuse, NoProfileOptionNoConversion) {
    VISTAREL_REQUIRE_TOOL("convert");
    // Reverses the choice made in SetUp, and must come before the load. The photo does carry a
    // profile, so only the option can keep its pixels unchanged.
    principale->UtiliserProfilICC->setChecked(false);
    const QString photo = Photo("adobe.jpg", true);
    vue->setFichierImage(photo);
    QTest::qWait(300);
    QApplication::processEvents();
    EXPECT_EQ(MaxChannelDifference(vue->ImgView->Bitmap().convertToFormat(QImage::Format_RGB32),
                                   Demi(photo).image),
              0);
}

} // namespace
