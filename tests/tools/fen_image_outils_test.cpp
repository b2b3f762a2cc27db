// The viewer with its tools: the histogram frame, the EXIF thumbnail rebuilt or inserted from
// the menu, and the EXIF window.
#include "tools/viewer/fen_image.h"

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/pixel_oracle.h"
#include "tests/tools/visionneuse_fixture.h"
#include "tools/exif_window/fen_exifs.h"
#include "tools/viewer/histogramme.h"
#include "tools/viewer/vue_image.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

using OutilsVisionneuse = VisionneuseFixture;

TEST_F(OutilsVisionneuse, HistogramFrameSitsHiddenAtTheCornerAndCountsThePhotoShown) {
    VISTAREL_REQUIRE_TOOL("convert");
    ASSERT_NE(vue->Histogramme, nullptr);
    EXPECT_EQ(vue->Histogramme->parentWidget(), vue->PanelImage);
    EXPECT_EQ(vue->Histogramme->pos(), QPoint(0, 0));
    // isHidden() reports the frame's own state. isVisible() would be false here in any case, as
    // the viewer itself has not been shown yet.
    EXPECT_TRUE(vue->Histogramme->isHidden());
    ASSERT_TRUE(MakeWithMagick({"-size", "40x30", "xc:rgb(255,0,10)"}, dossier / "rouge.png"));
    vue->show();
    vue->setFichierImage(QPath(dossier / "rouge.png"));
    // The image is one flat colour, so all 40 x 30 = 1200 pixels fall into a single bin per
    // channel: 255 for red, 10 for blue. The counts are there while the frame is still hidden,
    // before the button is clicked.
    EXPECT_EQ(vue->Histogramme->Histogramme().Red[255], 1200);
    EXPECT_EQ(vue->Histogramme->Histogramme().Blue[10], 1200);
    vue->Bt_Histogramme->click();
    EXPECT_FALSE(vue->Histogramme->isHidden());
    // Lets the layout and paint events caused by the click run before the window is grabbed.
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    vue->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/visionneuse_histogramme.png"));
    vue->Bt_Histogramme->click();
    EXPECT_TRUE(vue->Histogramme->isHidden());
}

TEST_F(OutilsVisionneuse, InsertingMinimalExifGivesThePhotoAThumbnail) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("jhead");
    VISTAREL_REQUIRE_TOOL("jpegtran");
    const fs::path photo = dossier / "sans_exif.jpg";
    ASSERT_TRUE(MakeWithMagick({"-size", "640x480", "gradient:yellow-blue"}, photo));
    vue->setFichierImage(QPath(photo));
    ASSERT_FALSE(vue->ImageContientExif);
    // Inserting and updating exclude each other: a photo without EXIF offers only the insertion,
    // and the same two actions are checked the other way round once the block exists.
    EXPECT_TRUE(vue->InsererExif->isEnabled());
    EXPECT_FALSE(vue->MettrejourExif->isEnabled());
    vue->InsererExif->trigger();
    // The global busy flag must be down again when trigger() returns, and the viewer must already
    // know the new state, since the test does not load the photo again.
    EXPECT_FALSE(TraitementEnCours);
    EXPECT_TRUE(vue->ImageContientExif);
    EXPECT_TRUE(vue->MettrejourExif->isEnabled());
    EXPECT_FALSE(vue->InsererExif->isEnabled());
    // -b writes the thumbnail's raw bytes. A photo without one gives no output, so a size above
    // 100 shows that real data was embedded.
    const auto vignette = RunCommand({"exiftool", "-b", "-ThumbnailImage", photo.string()});
    EXPECT_GT(vignette.out.size(), 100u);
    // On failure the collected messages are printed, which tells which step complained.
    EXPECT_TRUE(messages.textes.isEmpty()) << messages.textes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(OutilsVisionneuse, ExifWindowOpensOnThePhotoShown) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    const fs::path photo = dossier / "exif.jpg";
    ASSERT_TRUE(MakeWithMagick({"-size", "64x48", "xc:gray"}, photo));
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original", "-Make=Essai", photo.string()})
                  .exitCode,
              0);
    // Set before the load, because the test expects the load to decide whether the action is
    // enabled. The end of the test clears the flag and loads the same photo again to see the
    // action disabled.
    principale->ExifToolDisponible = true;
    vue->setFichierImage(QPath(photo));
    ASSERT_TRUE(vue->AffichertotaliteExif->isEnabled());
    QString fichierVu;
    // Scheduled before trigger(), which does not return while the modal window is open; the shot
    // fires inside that window's event loop. If no window is found, fichierVu stays empty and the
    // comparison fails.
    QTimer::singleShot(50, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TFen_Exifs *>(w); f && f->isVisible()) {
                fichierVu = f->FichierImage();
                // Ends the modal loop, without which trigger() would never return.
                f->reject();
            }
    });
    vue->AffichertotaliteExif->trigger();
    EXPECT_EQ(fichierVu, QPath(photo));
    principale->ExifToolDisponible = false;
    vue->setFichierImage(QPath(photo));
    EXPECT_FALSE(vue->AffichertotaliteExif->isEnabled());
}

} // namespace
