// The viewer on the photos a new user meets first: the eight EXIF orientations shown upright
// as ImageMagick's -auto-orient turns them (the display turns then act on top), and damaged
// files said to be damaged, with the file's own title and scale, never the previous photo's.
#include "tools/viewer/fen_image.h"

#include "browser/thumbnails/chargement_apercu.h"
#include "tests/browser/photos_de_test.h"
#include "tests/support/pixel_oracle.h"
#include "tests/tools/visionneuse_fixture.h"
#include "tools/viewer/textes_visionneuse.h"
#include "tools/viewer/vue_image.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

class VisionneuseRedressee : public VisionneuseFixture {
protected:
    void SetUp() override {
        VisionneuseFixture::SetUp();
        vue->show();
        QTest::qWait(20);
    }
};

TEST_F(VisionneuseRedressee, LesHuitOrientationsCommeImageMagick) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    const auto photos = PhotosOrientees(dossier.path(), false);
    ASSERT_EQ(photos.size(), 8u);
    for (const auto &photo : photos) {
        SCOPED_TRACE(photo.filename().string());
        vue->setFichierImage(QPath(photo));
        const QImage vu = vue->ImgView->Bitmap();
        ASSERT_FALSE(vu.isNull());
        const QSize droite = MagickAutoOrientedSize(photo);
        EXPECT_EQ(vu.size() * DiviseurResolution, droite);
        EXPECT_LT(MeanChannelDifference(vu, MagickAutoOriented(photo, vu.size())), 12.0);
        EXPECT_TRUE(vue->windowTitle().contains(
            vistarel::visionneuse::TexteDimensions(droite.width(), droite.height())));
    }
    // The display-only turn acts on the upright picture.
    vue->setFichierImage(QPath(photos[5])); // Orientation 6
    vue->TransformerAffichage(90);
    const QImage tourne = vue->ImgView->Bitmap();
    const QImage attendu = MagickAutoOriented(photos[5], tourne.size().transposed())
                               .transformed(QTransform().rotate(90));
    EXPECT_LT(MeanChannelDifference(tourne, attendu), 12.0);
}

TEST_F(VisionneuseRedressee, FichiersEndommagesDitsAvecLeurPropreTitre) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    const FichiersEndommages e(dossier.path());
    const QString illisible = QString::fromUtf8(TexteFichierIllisible);
    const QString incomplet = QString::fromUtf8(TexteFichierIncomplet);
    const struct {
        fs::path fichier;
        QString message;
        bool image;
    } cas[] = {
        {e.vide, illisible, false},
        {e.texte, illisible, false},
        {e.tronque5k, incomplet, true},
        {e.moitie, incomplet, true},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.fichier.filename().string());
        // A whole photo first, whose title and scale must not stay.
        vue->setFichierImage(QPath(e.intacte));
        ASSERT_FALSE(vue->ImgView->Vide());
        const QString echelleAvant = vue->Label1->text();
        vue->setFichierImage(QPath(c.fichier));
        EXPECT_EQ(vue->ImgView->Message(), c.message);
        EXPECT_EQ(!vue->ImgView->Vide(), c.image);
        EXPECT_TRUE(vue->windowTitle().contains(QPath(c.fichier)));
        EXPECT_FALSE(vue->windowTitle().contains(QPath(e.intacte)));
        EXPECT_TRUE(vue->windowTitle().contains(c.message));
        if (!c.image) {
            EXPECT_EQ(vue->Label1->text(), QStringLiteral("Échelle : "));
            EXPECT_NE(vue->Label1->text(), echelleAvant);
        }
        EXPECT_TRUE(vue->Bt_InfosPhotos->toolTip().contains(QPath(c.fichier)));
    }
    // What a user sees of a file cut short: the part that decodes, under the message.
    vue->setFichierImage(QPath(e.moitie));
    QTest::qWait(50);
    vue->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/visionneuse_moitie.png"));
    vue->setFichierImage(QPath(e.texte));
    QTest::qWait(50);
    vue->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/visionneuse_illisible.png"));
}

} // namespace
