// The viewer's "Supprimer les données Exif": exiftool must be there, the user is told first
// that the colour profile and the orientation go too, and the file changes only on "Oui".
#include "tools/viewer/fen_image.h"

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "tests/support/pixel_oracle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// Answers every question box with one button and closes the other message boxes, keeping
// their texts.
class Repondeur {
public:
    // Must be constructed before the action is triggered: a modal message box blocks the caller in
    // its own event loop, and the timer, ticking inside that loop, is what answers it.
    explicit Repondeur(QMessageBox::StandardButton reponse) {
        minuterie_.setInterval(5);
        // The lambda captures this, which is sound because the timer is a member: its destruction
        // ends the connection together with the object.
        QObject::connect(&minuterie_, &QTimer::timeout, [this, reponse] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *boite = qobject_cast<QMessageBox *>(w); boite && boite->isVisible()) {
                    // The text is taken before the click, since the click closes the box. A
                    // visible box is answered at the next tick, so each one normally adds one
                    // entry.
                    textes << boite->text();
                    // button() returns null when the box has no such button, as with a plain
                    // message offering only OK; that box is then closed directly.
                    if (QAbstractButton *b = boite->button(reponse))
                        b->click();
                    else
                        boite->done(QMessageBox::Ok);
                }
        });
        minuterie_.start();
    }
    QStringList textes;

private:
    QTimer minuterie_;
};

class ExifVisionneuse : public ::testing::Test {
protected:
    void SetUp() override {
        InitialiserUtilitaires();
        exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        principale = std::make_unique<TFen_VisuApercus>(QStringList{});
        vue = std::make_unique<TFen_Image>();
        vue->DefinirFenetrePrincipale(principale.get());
    }
    void TearDown() override {
        // The viewer holds a raw pointer to the main window, so it is destroyed first.
        vue.reset();
        principale.reset();
        // CheminExifTool is global and one test clears it. Putting back the path found in SetUp
        // keeps that from reaching later tests.
        CheminExifTool = exiftool;
    }

    // A photo with a camera maker and an orientation in its EXIF block.
    QString Photo() {
        const fs::path chemin = dossier / "photo.jpg";
        EXPECT_TRUE(MakeWithMagick({"-size", "320x240", "gradient:white-black"}, chemin));
        // The # makes exiftool take 6 as the stored number instead of a textual description of the
        // orientation.
        EXPECT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original", "-Make=Essai",
                              "-Orientation#=6", chemin.string()})
                      .exitCode,
                  0);
        return QPath(chemin);
    }

    static std::string Fabricant(const fs::path &chemin) {
        // -s3 prints the bare value, so a photo from Photo() gives "Essai\n", and one without the
        // tag gives an empty string.
        return RunCommand({"exiftool", "-s3", "-Make", chemin.string()}).out;
    }

    ScopedProgramHome home;
    TempDir dossier;
    QString exiftool;
    std::unique_ptr<TFen_VisuApercus> principale;
    std::unique_ptr<TFen_Image> vue;
};

TEST_F(ExifVisionneuse, WithoutExiftoolTheUserIsToldAndTheFileIsKept) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    const QString photo = Photo();
    vue->setFichierImage(photo);
    ASSERT_TRUE(vue->SupprimerExif->isEnabled());
    // Cleared only after the load has enabled the action, because trigger() does nothing on a
    // disabled QAction.
    CheminExifTool.clear();
    Repondeur repondeur(QMessageBox::Yes);
    vue->SupprimerExif->trigger();
    // Exactly one box: the missing tool is reported and no confirmation follows, although Yes
    // would have been the answer.
    ASSERT_EQ(repondeur.textes.size(), 1);
    EXPECT_TRUE(repondeur.textes.first().contains(QStringLiteral("exiftool est introuvable")));
    EXPECT_EQ(Fabricant(dossier / "photo.jpg"), "Essai\n");
}

TEST_F(ExifVisionneuse, RemovalAsksFirstAndRunsOnlyOnYes) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    const QString photo = Photo();
    CheminExifTool = exiftool;
    vue->setFichierImage(photo);
    {
        // The block ends this responder before the next one starts. Two alive together would
        // compete for the same box with opposite answers.
        Repondeur non(QMessageBox::No);
        vue->SupprimerExif->trigger();
        // Fatal, because first() below must not be called on an empty list.
        ASSERT_EQ(non.textes.size(), 1);
        EXPECT_TRUE(non.textes.first().contains(QStringLiteral("profil de couleur")));
        EXPECT_TRUE(non.textes.first().contains(QStringLiteral("orientation")));
    }
    EXPECT_EQ(Fabricant(dossier / "photo.jpg"), "Essai\n");
    {
        Repondeur oui(QMessageBox::Yes);
        vue->SupprimerExif->trigger();
        EXPECT_EQ(oui.textes.size(), 1);
    }
    EXPECT_EQ(Fabricant(dossier / "photo.jpg"), "");
    // The viewer's state must follow the file without a new load by the test: no EXIF left, so
    // nothing more to remove.
    EXPECT_FALSE(vue->ImageContientExif);
    EXPECT_FALSE(vue->SupprimerExif->isEnabled());
    EXPECT_FALSE(TraitementEnCours);
}

} // namespace
