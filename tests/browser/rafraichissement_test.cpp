// The shown folder followed as it changes: files added, removed, renamed and written by
// another program reach the page within a few seconds, the page number and the marks kept (a
// renamed marked photo stays marked); the program's own work files reload nothing; the
// preference turns it off. And the question about a list kept from the last run, asked as the
// window shows rather than in the middle of the first click.
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/folder_watch.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace vistarel::test::fenetre;

namespace {

constexpr int kNbPhotos = 30;

// Found before the fixture narrows PATH to the program's own folder.
const std::string kExiftool = [] {
    const char *chemins = std::getenv("PATH");
    std::stringstream dossiers(chemins ? chemins : "");
    for (std::string dossier; std::getline(dossiers, dossier, ':');)
        if (!dossier.empty() && ::access((dossier + "/exiftool").c_str(), X_OK) == 0)
            return dossier + "/exiftool";
    return std::string();
}();
constexpr int kDelaiMs = 5000; // "within a few seconds"

void Photo(const fs::path &chemin, int teinte) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(teinte % 360, 200, 200));
    ASSERT_TRUE(image.save(Q(chemin), "JPG"));
}

class Rafraichissement : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        for (int i = 0; i < kNbPhotos; ++i)
            Photo(Chemin(i), i * 11);
        // The largest thumbnails, so that the folder takes several pages.
        WriteFileText(Ini(), "[Fen_VisuApercus]\r\nTailleVignettes_ItemIndex=5\r\n");
        Ouvrir();
        fenetre->resize(1100, 760);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        ASSERT_TRUE(fenetre->TrouveFichier(Q(photos.path()), false));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return fenetre->DossierAffiche() == Q(photos.path()) &&
                       !fenetre->RemplissagePage->EnCours();
            },
            kDelaiMs));
    }

    fs::path Chemin(int i) const {
        return photos.path() /
               ("img_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
    }
    // The page is filled and shows the files of FileList from Pointeur on.
    bool PageAJour() const {
        const auto *f = fenetre.get();
        if (f->RemplissagePage->EnCours())
            return false;
        for (int i = 0; i < f->NbApercus; ++i)
            if (f->ListeDesAppercus.at(i)->FichierImage() != f->FileList.value(f->Pointeur + i))
                return false;
        return true;
    }
    bool Affiche(const fs::path &fichier) const { return fenetre->FileList.contains(Q(fichier)); }

    TempDir photos;
};

TEST_F(Rafraichissement, OutsideChangesReachThePageWithItsMarksAndItsPage) {
    auto *f = fenetre.get();
    ASSERT_TRUE(f->AutorefreshShellTreeView->isChecked()); // on by default
    ASSERT_GE(f->NbPages, 3);
    // The second page, two of its photos marked.
    f->AfficherPage(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageAJour(); }, kDelaiMs));
    const QString premiere = f->FileList.at(f->Pointeur);
    const QString seconde = f->FileList.at(f->Pointeur + 1);
    f->ListeMarques->Ajouter(premiere);
    f->ListeMarques->Ajouter(seconde);

    // Added by another program, at the end of the list.
    Photo(photos.path() / "zz_nouvelle.jpg", 300);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Affiche(photos.path() / "zz_nouvelle.jpg"); }, kDelaiMs));
    EXPECT_EQ(f->FileList.size(), kNbPhotos + 1);
    EXPECT_EQ(f->PagesBar->value(), 2);

    // Removed: gone from the list and the page, the page number kept.
    fs::remove(Chemin(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Affiche(Chemin(0)); }, kDelaiMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageAJour(); }, kDelaiMs));
    EXPECT_EQ(f->PagesBar->value(), 2);

    // A marked photo renamed outside: shown under its new name, still marked, in its place
    // in the marked list.
    const fs::path renommee = photos.path() / "img_renommee.jpg";
    fs::rename(premiere.toStdString(), renommee);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Affiche(renommee); }, kDelaiMs));
    EXPECT_FALSE(f->FileList.contains(premiere));
    EXPECT_EQ(f->ListeMarques->Chemins(), (QStringList{Q(renommee), seconde}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageAJour(); }, kDelaiMs));
    TApercuImage *cadre = f->CadreDuFichier(Q(renommee));
    if (!cadre) { // on another page now: go and look
        ASSERT_TRUE(f->TrouveFichier(Q(renommee), false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return PageAJour(); }, kDelaiMs));
        cadre = f->CadreDuFichier(Q(renommee));
    }
    ASSERT_NE(cadre, nullptr);
    EXPECT_TRUE(cadre->PhotoMarquee());
}

TEST_F(Rafraichissement, WorkFilesReloadNothingAndThePreferenceTurnsItOff) {
    auto *f = fenetre.get();
    ASSERT_NE(f->SurveillanceDossier, nullptr);
    EXPECT_TRUE(f->SurveillanceDossier->active());
    // A job's work file coming and going beside the photos: no new fill of the page.
    const quint64 generation = f->RemplissagePage->Generation();
    const fs::path travail = photos.path() / ".img_03.jpg.vistarel-0a1b2c3d.tmp";
    WriteFileText(travail, "en cours");
    fs::remove(travail);
    QTest::qWait(1500);
    EXPECT_EQ(f->RemplissagePage->Generation(), generation);
    // A photo of the page written again in place (another editor): the page is filled anew.
    const fs::path visible = f->FileList.at(f->Pointeur).toStdString();
    Photo(visible, 120);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return f->RemplissagePage->Generation() != generation; }, kDelaiMs));

    // Unticked: the folder is no longer followed.
    f->AutorefreshShellTreeView->setChecked(false);
    EXPECT_FALSE(f->SurveillanceDossier->active());
    Photo(photos.path() / "zz_ignoree.jpg", 10);
    QTest::qWait(1500);
    EXPECT_FALSE(Affiche(photos.path() / "zz_ignoree.jpg"));
    // Ticked again: the next change brings the page up to date.
    f->AutorefreshShellTreeView->setChecked(true);
    Photo(photos.path() / "zz_suivante.jpg", 20);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Affiche(photos.path() / "zz_suivante.jpg"); }, kDelaiMs));
    EXPECT_TRUE(Affiche(photos.path() / "zz_ignoree.jpg"));
}

// A photo of the page given a position by another program shows its "GPS" mark, as a
// thumbnail of the program's own jobs does: the cell takes what the page loaded anew for the
// file it already shows.
TEST_F(Rafraichissement, APhotoGivenAPositionElsewhereShowsItsGpsMark) {
    if (kExiftool.empty()) {
        if (vistarel::test::RunningInCI())
            GTEST_FAIL() << "exiftool missing under CI";
        GTEST_SKIP() << "exiftool missing";
    }
    auto *f = fenetre.get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageAJour(); }, kDelaiMs));
    const QString visible = f->FileList.at(f->Pointeur + 1);
    TApercuImage *cadre = f->CadreDuFichier(visible);
    ASSERT_NE(cadre, nullptr);
    ASSERT_TRUE(cadre->Bt_GPS->isHidden());
    const auto r = vistarel::test::RunCommand(
        {kExiftool, "-q", "-overwrite_original", "-GPSLatitude=45.5", "-GPSLatitudeRef=N",
         "-GPSLongitude=6.25", "-GPSLongitudeRef=E", visible.toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            TApercuImage *c = f->CadreDuFichier(visible);
            return c && !c->Bt_GPS->isHidden();
        },
        kDelaiMs));
}

// The watch itself: names, never work files; a burst comes as one report.
TEST(SurveillanceDossier, ReportsPhotosNotWorkFiles) {
    TempDir dossier;
    vistarel::platform::FolderWatch surveillance(nullptr, 200);
    ASSERT_TRUE(surveillance.watch(Q(dossier.path())));
    QSignalSpy changements(&surveillance, &vistarel::platform::FolderWatch::changed);
    WriteFileText(dossier / ".a.jpg.vistarel-0a1b2c3d.tmp", "x");
    WriteFileText(dossier / "a.jpg", "x");
    fs::rename(dossier / "a.jpg", dossier / "b.jpg");
    ASSERT_TRUE(changements.wait(3000));
    ASSERT_EQ(changements.size(), 1);
    EXPECT_EQ(changements.first().first().value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    // The folder itself removed: said once, and no longer watched.
    QSignalSpy parti(&surveillance, &vistarel::platform::FolderWatch::folderGone);
    fs::remove_all(dossier.path());
    EXPECT_TRUE(parti.wait(3000));
    EXPECT_FALSE(surveillance.active());
}

// A list kept from the last run: asked about as soon as the window shows, so that the first
// click on a thumbnail marks it straight away.
TEST_F(FenetrePrincipale, LaListeGardeeEstQuestionneeDesLOuverture) {
    TempDir dossier;
    const fs::path ancienne = dossier / "ancienne.jpg";
    const fs::path autre = dossier / "autre.jpg";
    Photo(ancienne, 0);
    Photo(autre, 90);
    WriteFileText(home.path() / "LesFichiersMarques.txt", ancienne.string() + "\r\n");
    Ouvrir();
    ASSERT_TRUE(fenetre->PremierClick);
    fenetre->show();
    // The fixture answers it (keeping the list) as soon as it shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre->PremierClick; }, kDelaiMs));
    EXPECT_TRUE(messages.textes.contains(QStringLiteral("Photos sélectionnées")));
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{Q(ancienne)});
    // The first mark afterwards asks nothing more.
    const qsizetype questions = messages.textes.size();
    TApercuImage *cadre = fenetre->ApercuImage0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre->RemplissagePage->EnCours(); }, kDelaiMs));
    cadre->setFichierImage(Q(autre));
    bool marque = false;
    cadre->OnBasculeMarquage(cadre, Q(autre), marque);
    EXPECT_TRUE(marque);
    EXPECT_EQ(fenetre->FichiersMarques(), (QStringList{Q(ancienne), Q(autre)}));
    QTest::qWait(50);
    EXPECT_EQ(messages.textes.size(), questions);
}

} // namespace
