// The editor buttons: the icon from the program's desktop entry, Affinity Photo 2's own
// picture, the click, and opening a photo behind its protective copy.
#include "tools/viewer/bouton_application.h"

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/pixel_oracle.h"
#include "tools/viewer/fen_image.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME pointed at a folder of the test for the life of the object.
class DonneesXdg {
public:
    DonneesXdg() {
        // The old value is copied into a string because the pointer getenv returns may stop being
        // valid once setenv changes the variable.
        if (const char *p = std::getenv("XDG_DATA_HOME"))
            ancien_ = p;
        ::setenv("XDG_DATA_HOME", dossier.path().c_str(), 1);
        fs::create_directories(dossier.path() / "applications");
    }
    ~DonneesXdg() {
        // A variable that was unset before goes back to unset, not to an empty value; the optional
        // keeps the two cases apart. This runs before the members are destroyed, so the variable
        // stops naming the folder while the TempDir still exists.
        if (ancien_)
            ::setenv("XDG_DATA_HOME", ancien_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    TempDir dossier;

private:
    std::optional<std::string> ancien_;
};

void Executable(const fs::path &chemin, const std::string &script) {
    // The file has to exist before chmod can set its execute bits, and without them the script
    // could not be started as a program.
    WriteFileText(chemin, script);
    ::chmod(chemin.c_str(), 0755);
}

} // namespace

TEST(BoutonApplication, IconComesFromTheDesktopEntryThatRunsTheProgram) {
    DonneesXdg xdg;
    TempDir dossier;
    const fs::path editeur = dossier / "mon-editeur";
    Executable(editeur, "#!/bin/sh\nexit 0\n");
    QImage rouge(48, 48, QImage::Format_ARGB32);
    rouge.fill(Qt::red);
    ASSERT_TRUE(rouge.save(QPath(dossier / "icone.png")));
    // Exec holds the path in quotes and followed by the %F field code, while setApplication gets
    // the bare path, so the match has to see past both.
    WriteFileText(xdg.dossier.path() / "applications" / "mon-editeur.desktop",
                  "[Desktop Entry]\nType=Application\nName=Mon éditeur\nExec=\"" +
                      editeur.string() + "\" %F\nIcon=" + (dossier / "icone.png").string() + "\n");

    TBoutonApplication bouton;
    bouton.setApplication(QPath(editeur));
    ASSERT_TRUE(bouton.IconeVisible());
    const QImage icone = bouton.FImage->pixmap().toImage();
    // The icon is one flat colour, so its centre stays pure red whatever size the button scales it
    // to.
    EXPECT_EQ(icone.pixelColor(icone.width() / 2, icone.height() / 2), QColor(Qt::red));

    QString clique;
    bouton.OnApplicationClick = [&](TBoutonApplication *b, const QString &a) {
        EXPECT_EQ(b, &bouton);
        clique = a;
    };
    bouton.show();
    // The click lands on the inner label, not on the button itself, and must still reach
    // OnApplicationClick with the button and its path.
    QTest::mouseClick(bouton.FImage, Qt::LeftButton);
    EXPECT_EQ(clique, QPath(editeur));

    bouton.setApplication(QString());
    EXPECT_FALSE(bouton.IconeVisible());
}

TEST(BoutonApplication, AffinityPhoto2ShowsThePictureOfTheProgramFolder) {
    ScopedProgramHome home;
    InitialiserUtilitaires();
    QImage bleu(30, 30, QImage::Format_ARGB32);
    bleu.fill(Qt::blue);
    // The picture must be in the program home before setApplication asks for it.
    ASSERT_TRUE(bleu.save(QPath(home.path() / "AffinityV2.png")));
    TBoutonApplication bouton;
    bouton.setApplication(QStringLiteral("/opt/Affinity/AffinityPhoto2/Photo"));
    ASSERT_TRUE(bouton.IconeVisible());
    EXPECT_EQ(bouton.FImage->pixmap().toImage().pixelColor(15, 15), QColor(Qt::blue));
}

TEST(BoutonApplication, ProtectedEditorOpensANumberedCopyBesideThePhoto) {
    VISTAREL_REQUIRE_TOOL("convert");
    ScopedProgramHome home;
    InitialiserUtilitaires();
    fenetre::CapteurMessages messages;
    TempDir dossier;
    // The editor writes the file it was given, so the test sees what it opened.
    const fs::path trace = dossier / "ouvert.txt";
    const fs::path editeur = dossier / "editeur.sh";
    // printf '%s' adds no newline, so the trace can be compared with the path exactly.
    Executable(editeur, "#!/bin/sh\nprintf '%s' \"$1\" > '" + trace.string() + "'\n");
    const fs::path photo = dossier / "vacances.JPG";
    ASSERT_TRUE(MakeWithMagick({"-size", "64x48", "xc:orange"}, photo));
    // This takes the first free name: vacances.JPG would give vacances-m.jpg, so the copy must
    // become vacances-m-2.jpg.
    WriteFileText(dossier / "vacances-m.jpg", "retouche précédente");

    // The main window is declared before the viewer that is given its address, so it is destroyed
    // after it.
    TFen_VisuApercus principale(QStringList{});
    QTableWidget *grille = principale.GrilleAppliTraitement;
    grille->setRowCount(1);
    grille->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Editeur")));
    grille->setItem(0, 1, new QTableWidgetItem(QStringLiteral("X")));
    grille->setItem(0, 2, new QTableWidgetItem(QPath(editeur)));
    grille->setItem(0, 3, new QTableWidgetItem(QString()));
    TFen_Image vue;
    vue.DefinirFenetrePrincipale(&principale);
    vue.setFichierImage(QPath(photo));
    TBoutonApplication *bouton = vue.BtLogicielTraitement[0];
    // The tag counts from 1 while the array counts from 0.
    ASSERT_EQ(bouton->property("tag").toInt(), 1);
    bouton->OnApplicationClick(bouton, bouton->Application());

    const fs::path copie = dossier / "vacances-m-2.jpg";
    // The shell creates the trace before it writes it: wait for its content.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // For a missing file this overload does not throw but returns the largest unsigned
            // value, which is above 0; the test of ec is what keeps the wait going until the file
            // exists.
            std::error_code ec;
            return fs::file_size(trace, ec) > 0 && !ec;
        },
        10000));
    EXPECT_EQ(ReadFileText(trace), copie.string());
    EXPECT_EQ(ReadFileBytes(copie), ReadFileBytes(photo));
    EXPECT_EQ(ReadFileText(dossier / "vacances-m.jpg"), "retouche précédente");
    // Fatal on purpose: first() must not be called on an empty list.
    ASSERT_FALSE(messages.textes.isEmpty());
    EXPECT_EQ(messages.textes.first(),
              QStringLiteral("Si la photo est modifiée elle sera enregistrée sous : ") +
                  QPath(copie));
}
