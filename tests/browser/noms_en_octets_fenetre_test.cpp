// A photo whose name is not UTF-8 (an old card's Latin-1 "photo été.jpg"), in a folder named
// so too, in the main window: both show with replacement characters, the folder is chosen in
// the tree, the photo's thumbnail is read,
// it is marked, its GPS position removed from its menu, zipped from the marked list, and it
// stays marked across a restart; every step reaches the file by the bytes of its name.
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/modele_dossiers.h"
#include "browser/thumbnails/remplissage_page.h"
#include "browser/thumbnails/vue_apercu.h"
#include "copy/fen_zipper.h"
#include "platform/file_names.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <cstdlib>

using namespace vistarel::test::fenetre;
using vistarel::platform::DisplayPath;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFromNative;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;

namespace {

// PATH as the test program got it: the window's fixture narrows it to its stand-in tools.
const std::string kPathOrigine = std::getenv("PATH") ? std::getenv("PATH") : "";

// An outside tool run with the test program's own PATH.
vistarel::test::CommandResult Outil(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/env", "PATH=" + kPathOrigine});
    return RunCommand(argv);
}

class NomsEnOctetsFenetre : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        for (const char *outil : {"convert", "exiftool", "python3"})
            if (Outil({"which", outil}).exitCode != 0) {
                if (vistarel::test::RunningInCI())
                    GTEST_FAIL() << "outside tool missing under CI: " << outil;
                GTEST_SKIP() << "outside tool missing: " << outil;
            }
        fs::create_directories(dossier);
        ASSERT_EQ(
            Outil({"convert", "-size", "64x48", "xc:rgb(200,30,30)", photo.native()}).exitCode, 0);
        ASSERT_EQ(
            Outil({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=10", "-GPSLatitudeRef=N",
                   "-GPSLongitude=20", "-GPSLongitudeRef=E", photo.native()})
                .exitCode,
            0);
        ASSERT_EQ(Outil({"convert", "-size", "64x48", "xc:gray", (dossier / "autre.jpg").native()})
                      .exitCode,
                  0);
    }

    void Montrer() {
        Ouvrir();
        fenetre->resize(1100, 760);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        AttendreFinRemplissage();
    }

    void AttendreFinRemplissage() {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !fenetre->RemplissagePage->EnCours(); }, 30000));
        QCoreApplication::processEvents();
    }

    TempDir racine;
    const fs::path dossier = racine.path() / "\xc9t\xe9 2003"; // "Été 2003", Latin-1
    const fs::path photo = dossier / "photo \xe9t\xe9.jpg";
    const QString chemin = PathFromNative(photo);
};

TEST_F(NomsEnOctetsFenetre, ThePhotoIsShownMarkedEditedZippedAndKeptByItsOwnName) {
    Montrer();
    auto *f = fenetre.get();
    // The folder chosen in the tree, where it shows with replacement characters.
    vistarel::browser::TModeleDossiers *modele = f->ModeleArborescence;
    const QModelIndex parent = modele->index(PathFromNative(racine.path()));
    modele->fetchMore(parent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modele->rowCount(parent) == 1; }, 10000));
    const QModelIndex rangee = modele->index(0, 0, parent);
    EXPECT_EQ(rangee.data().toString(), QStringLiteral("\uFFFDt\uFFFD 2003"));
    EXPECT_EQ(PathBytes(modele->filePath(rangee)).toStdString(), dossier.native());
    f->MonShellTreeView1->setCurrentIndex(rangee);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f->DossierAffiche() == PathFromNative(dossier); }, 10000));
    AttendreFinRemplissage();

    ASSERT_EQ(f->FileList, QStringList({PathFromNative(dossier / "autre.jpg"), chemin}));
    TApercuImage *cellule = f->ListeDesAppercus.at(1);
    ASSERT_EQ(PathBytes(cellule->FichierImage()).toStdString(), photo.native());
    // Shown as Qt shows such a name; the thumbnail is the photo's own red.
    EXPECT_EQ(DisplayPath(cellule->_PanelNomFichier->text()),
              QStringLiteral("photo \uFFFDt\uFFFD.jpg"));
    const QImage image = cellule->Image->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(image.pixelColor(image.width() / 2, image.height() / 2).red(), 200, 12);

    // Marked: the list holds the real name and its size.
    QTest::mouseClick(cellule->_PanelNomFichier, Qt::LeftButton);
    EXPECT_TRUE(cellule->PhotoMarquee());
    EXPECT_EQ(f->FichiersMarques(), QStringList{chemin});
    ASSERT_EQ(f->LesFichiersMarques->count(), 1);
    EXPECT_EQ(f->LesFichiersMarques->item(0)->text(), chemin);
    EXPECT_EQ(f->ListeMarques->TailleFichiersMarques(), qint64(fs::file_size(photo)));
    // Not compared: pictures of the page, the tree and the list for people to look at.
    const QString images = QStringLiteral(VISTAREL_SCREENSHOT_DIR);
    QDir().mkpath(images);
    f->grab().save(images + QStringLiteral("/nom_latin1_page.png"));
    f->MonShellTreeView1->scrollTo(f->MonShellTreeView1->currentIndex());
    f->MonShellTreeView1->grab().save(images + QStringLiteral("/nom_latin1_arbre.png"));
    f->PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    f->grab().save(images + QStringLiteral("/nom_latin1_liste.png"));
    f->PageControl1->setCurrentIndex(0);

    // Its GPS position removed from the thumbnail's menu.
    cellule->SupprimerlesdonnesGPSdelaphoto1->trigger();
    EXPECT_EQ(Outil({"exiftool", "-s3", "-GPSLatitude", photo.native()}).out, "");
    EXPECT_TRUE(messages.textes.isEmpty()) << messages.textes.join(' ').toStdString();

    // Zipped from the marked list by the zip window.
    {
        TFen_Zipper zip(f->FichiersMarques());
        zip.setProperty("sansBilan", true);
        zip.FichierZip->setText(PathFromNative(racine.path() / "photos.zip"));
        QSignalSpy fin(&zip, &TFen_Zipper::Termine);
        zip.Bt_Zipper->click();
        ASSERT_TRUE(fin.wait(10000));
        EXPECT_TRUE(zip.Resultat().Termine);
        const auto entrees =
            Outil({"python3", "-c",
                   "import zipfile,sys; print([i.filename.encode('cp437') for i in "
                   "zipfile.ZipFile(sys.argv[1]).infolist()])",
                   (racine.path() / "photos.zip").native()});
        EXPECT_EQ(entrees.out, "[b'photo \\xe9t\\xe9.jpg']\n") << entrees.err;
    }

    // The marked list's file keeps the name's bytes, behind a byte-order mark, and the photo is
    // marked again after a restart.
    Fermer();
    EXPECT_EQ(ReadFileText(home.path() / "LesFichiersMarques.txt"),
              "\xEF\xBB\xBF" + photo.native() + "\r\n");
    Montrer();
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{chemin});
    ASSERT_TRUE(fenetre->TrouveFichier(chemin, true));
    AttendreFinRemplissage();
    EXPECT_TRUE(fenetre->ListeDesAppercus.at(1)->PhotoMarquee());
}

// A favourite folder named so: added on page 4, kept by "Fermer", it opens from the box of
// page 0 by its own bytes.
TEST_F(NomsEnOctetsFenetre, ALatin1FavouriteFolderOpens) {
    Montrer();
    auto *f = fenetre.get();
    f->findChild<QPushButton *>(QStringLiteral("Bt_OuvrirPageFavorits"))->click();
    f->NouveauFavoris->setText(PathFromNative(dossier));
    QTest::keyClick(f->NouveauFavoris, Qt::Key_Return);
    ASSERT_EQ(f->ListeDesFavoris->count(), 1);
    f->findChild<QPushButton *>(QStringLiteral("Bt_FermerFavoris"))->click();
    ASSERT_EQ(f->LesFavorits->count(), 1);
    emit f->LesFavorits->activated(0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f->DossierAffiche() == PathFromNative(dossier); }, 10000));
    AttendreFinRemplissage();
    EXPECT_EQ(f->FileList, QStringList({PathFromNative(dossier / "autre.jpg"), chemin}));
    EXPECT_TRUE(messages.textes.isEmpty()) << messages.textes.join(' ').toStdString();
}

} // namespace
