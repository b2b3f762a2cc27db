// The main window on a real folder of photos: the first page, paging with the buttons and the
// wheel, marking a thumbnail across a restart, and new fills started while one is running.
#include "browser/dialogs/dialogue_tache.h"
#include "browser/main_window/horloge.h"
#include "browser/marking/fen_gestion_listes.h"
#include "browser/marking/fen_selection_par_nom.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/modele_dossiers.h"
#include "browser/thumbnails/remplissage_page.h"
#include "browser/thumbnails/vue_apercu.h"
#include "tests/browser/dossiers_speciaux_test.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

using namespace vistarel::test::fenetre;
using vistarel::test::RunCommand;

namespace {

constexpr int kNbPhotos = 30;

// PATH as the test program got it: the window's fixture narrows it to its stand-in tools.
const std::string kPathOrigine = std::getenv("PATH") ? std::getenv("PATH") : "";

std::string ProgrammeDansPath(const std::string &nom) {
    std::string reste = kPathOrigine;
    while (!reste.empty()) {
        const size_t fin = reste.find(':');
        const fs::path candidat = fs::path(reste.substr(0, fin)) / nom;
        if (::access(candidat.c_str(), X_OK) == 0)
            return candidat.string();
        reste = fin == std::string::npos ? std::string() : reste.substr(fin + 1);
    }
    return {};
}

class PagesVignettes : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        const std::string convert = ProgrammeDansPath("convert");
        if (convert.empty()) {
            if (vistarel::test::RunningInCI())
                GTEST_FAIL() << "outside tool missing under CI: convert";
            GTEST_SKIP() << "outside tool missing: convert";
        }
        // Small photos of different colours; a text file and a folder that must not show.
        for (int i = 0; i < kNbPhotos; ++i) {
            const std::string nom =
                "img_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
            const std::string couleur = "rgb(" + std::to_string(i * 8) + ",90,160)";
            ASSERT_EQ(RunCommand({convert, "-size", "64x48", "xc:" + couleur,
                                  (photos.path() / nom).string()})
                          .exitCode,
                      0);
            fichiers << Q(photos.path() / nom);
        }
        WriteFileText(photos.path() / "notes.txt", "x");
        fs::create_directory(photos.path() / "sous_dossier.jpg");
        // The largest thumbnails, so that a page holds only a few of them.
        WriteFileText(Ini(), "[Fen_VisuApercus]\r\nTailleVignettes_ItemIndex=5\r\n");
    }

    void Montrer() {
        Ouvrir();
        horloge = std::make_shared<HorlogeManuelle>();
        fenetre->DefinirHorloge(horloge);
        fenetre->resize(1100, 760);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        AttendreFinRemplissage(); // the start folder's page
        ASSERT_TRUE(fenetre->TrouveFichier(Q(photos.path()), false));
        AttendreFinRemplissage();
    }

    void AttendreFinRemplissage() {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !fenetre->RemplissagePage->EnCours(); }, 30000));
        QCoreApplication::processEvents();
    }

    // The cells show the files of the page that starts at Pointeur, the rest are empty.
    void VerifierPage() {
        const auto *f = fenetre.get();
        ASSERT_EQ(f->ListeDesAppercus.size(), f->NbApercus);
        for (int i = 0; i < f->NbApercus; ++i) {
            const QString attendu = fichiers.value(f->Pointeur + i);
            EXPECT_EQ(f->ListeDesAppercus.at(i)->FichierImage(), attendu) << "cell " << i;
            EXPECT_EQ(f->ListeDesAppercus.at(i)->objectName(),
                      QStringLiteral("ApercuImage%1").arg(i));
        }
    }

    // The number of pages found by walking them: the smallest count whose last page shows
    // the last file, with consecutive pages one row apart from each other's start.
    int PagesParParcours() const {
        const auto *f = fenetre.get();
        const int page = f->NbXApercu * f->NbYApercu;
        const int pas = f->NbYApercu > 1 ? page - f->NbXApercu : page;
        int pages = 1;
        while ((pages - 1) * pas + page < kNbPhotos)
            ++pages;
        return pages;
    }

    TempDir photos;
    QStringList fichiers;
    std::shared_ptr<HorlogeManuelle> horloge;
};

TEST_F(PagesVignettes, FolderShowsItsFirstPage) {
    Montrer();
    const auto *f = fenetre.get();
    EXPECT_EQ(f->DossierAffiche(), Q(photos.path()));
    EXPECT_EQ(f->FileList, fichiers);
    // As many whole cells as the thumbnail area holds.
    EXPECT_EQ(f->NbXApercu, f->Panel2->width() / (f->ApercuImage0->width() + 1));
    EXPECT_EQ(f->NbYApercu, f->Panel2->height() / (f->ApercuImage0->height() + 1));
    ASSERT_GE(f->NbYApercu, 2);
    ASSERT_LT(f->NbApercus, kNbPhotos);
    EXPECT_EQ(f->NbPages, PagesParParcours());
    EXPECT_EQ(f->Pointeur, 0);
    VerifierPage();
    EXPECT_EQ(f->ListeDesAppercus.at(1)->_PanelNomFichier->text(), QStringLiteral("img_01.jpg"));
    // Each cell shows its own photo: the colour ImageMagick filled it with.
    for (int i : {0, f->NbApercus - 1}) {
        const QImage image = f->ListeDesAppercus.at(i)->Image->image();
        ASSERT_FALSE(image.isNull()) << "cell " << i;
        const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
        EXPECT_NEAR(c.red(), i * 8, 12) << "cell " << i;
        EXPECT_NEAR(c.green(), 90, 12);
        EXPECT_NEAR(c.blue(), 160, 12);
    }
    EXPECT_EQ(f->Label1->text(), QStringLiteral("Première affichée : 1 / %1").arg(kNbPhotos));
    EXPECT_EQ(f->Lb_NumPages->text(), QStringLiteral("1 / %1").arg(f->NbPages));
    EXPECT_FALSE(f->Bt_Arriere->isEnabled());
    EXPECT_FALSE(f->Bt_Debut->isEnabled());
    EXPECT_TRUE(f->Bt_Avant->isEnabled());
    EXPECT_FALSE(TraitementEnCours);
    EXPECT_EQ(f->windowTitle(),
              QStringLiteral("Photos et Vidéos du répertoire : ") + Q(photos.path()));
}

TEST_F(PagesVignettes, ButtonsAndWheelStepOnePageAtMostOnceASecond) {
    Montrer();
    auto *f = fenetre.get();
    const int pas = f->NbApercus - f->NbXApercu;
    ASSERT_EQ(f->NbApercusBalayage, pas);

    f->Bt_Avant->click();
    AttendreFinRemplissage();
    EXPECT_EQ(f->Pointeur, pas);
    EXPECT_EQ(f->PagesBar->value(), 2);
    VerifierPage();
    // A second click within the second is swallowed.
    horloge->maintenant += 999;
    f->Bt_Avant->click();
    AttendreFinRemplissage();
    EXPECT_EQ(f->Pointeur, pas);

    horloge->maintenant += 1;
    f->Bt_Arriere->click();
    AttendreFinRemplissage();
    EXPECT_EQ(f->Pointeur, 0);

    // Wheel towards the user: next page; away: previous page.
    const auto molette = [f](int delta) {
        const QPoint centre = f->Panel2->rect().center();
        QWheelEvent roue(centre, f->Panel2->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f->Panel2, &roue);
    };
    horloge->maintenant += 1000;
    molette(-120);
    ASSERT_TRUE(QTest::qWaitFor([f, pas] { return f->Pointeur == pas; }, 5000));
    AttendreFinRemplissage();
    VerifierPage();
    horloge->maintenant += 1000;
    molette(120);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Pointeur == 0; }, 5000));
    AttendreFinRemplissage();

    f->Bt_Fin->click();
    AttendreFinRemplissage();
    EXPECT_EQ(f->PagesBar->value(), f->NbPages);
    EXPECT_EQ(f->Pointeur, (f->NbPages - 1) * pas);
    VerifierPage();
    // The last page shows the last file.
    EXPECT_TRUE(
        std::any_of(f->ListeDesAppercus.begin(), f->ListeDesAppercus.end(),
                    [this](TApercuImage *a) { return a->FichierImage() == fichiers.last(); }));
    EXPECT_EQ(f->Lb_NumPages->text(), QStringLiteral("%1 / %1").arg(f->NbPages));
    EXPECT_FALSE(f->Bt_Avant->isEnabled());

    // The slider moved at once (a click on its groove) fills the page it shows.
    f->PagesBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_TRUE(QTest::qWaitFor([f, pas] { return f->Pointeur == (f->NbPages - 2) * pas; }, 5000));
    AttendreFinRemplissage();
    EXPECT_EQ(f->PagesBar->value(), f->NbPages - 1);
    VerifierPage();
}

TEST_F(PagesVignettes, MarkingACellSurvivesARestart) {
    Montrer();
    TApercuImage *cellule = fenetre->ListeDesAppercus.at(2);
    ASSERT_EQ(cellule->FichierImage(), fichiers.at(2));
    QTest::mouseClick(cellule->_PanelNomFichier, Qt::LeftButton);
    EXPECT_TRUE(cellule->PhotoMarquee());
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{fichiers.at(2)});
    EXPECT_EQ(fenetre->MenuGererPhotos->text(),
              QStringLiteral("Gérer les 1 photos/vidéos marquées"));
    EXPECT_EQ(fenetre->LesFichiersMarques->count(), 1);
    EXPECT_EQ(fenetre->ListeMarques->TailleFichiersMarques(),
              qint64(fs::file_size(photos.path() / "img_02.jpg")));

    // A second cell, then the first one unmarked again.
    QTest::mouseClick(fenetre->ListeDesAppercus.at(5)->_PanelNomFichier, Qt::LeftButton);
    EXPECT_EQ(fenetre->MenuGererPhotos->text(),
              QStringLiteral("Gérer les 2 photos/vidéos marquées"));
    QTest::mouseClick(cellule->_PanelNomFichier, Qt::LeftButton);
    EXPECT_FALSE(cellule->PhotoMarquee());
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{fichiers.at(5)});

    Fermer();
    Montrer();
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{fichiers.at(5)});
    EXPECT_EQ(fenetre->MenuGererPhotos->text(),
              QStringLiteral("Gérer les 1 photos/vidéos marquées"));
    EXPECT_TRUE(fenetre->ListeDesAppercus.at(5)->PhotoMarquee());
    EXPECT_FALSE(fenetre->ListeDesAppercus.at(2)->PhotoMarquee());
}

// A resize or a page step while a page fills starts a new fill; nothing of the old one
// reaches the cells afterwards.
TEST_F(PagesVignettes, NewFillDuringAFillDeliversNoStaleResult) {
    Ouvrir();
    fenetre->DefinirHorloge(std::make_shared<HorlogeManuelle>());
    fenetre->resize(1100, 760);
    fenetre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    AttendreFinRemplissage();
    auto *f = fenetre.get();
    QSignalSpy remplies(f->RemplissagePage, &vistarel::browser::TRemplissagePage::caseRemplie);

    ASSERT_TRUE(f->TrouveFichier(Q(photos.path()), false));
    ASSERT_TRUE(f->RemplissagePage->EnCours());
    const int avant = f->NbApercus;
    // The thumbnail area loses two columns, as when the tree is widened.
    f->Panel2->resize(f->Panel2->width() - 2 * f->LApercu, f->Panel2->height());
    ASSERT_TRUE(f->RemplissagePage->EnCours());
    ASSERT_NE(f->NbApercus, avant);
    const quint64 apresRedimension = f->RemplissagePage->Generation();
    f->Bt_FinClick();
    ASSERT_TRUE(f->RemplissagePage->EnCours());
    const quint64 derniere = f->RemplissagePage->Generation();
    EXPECT_GT(derniere, apresRedimension);
    AttendreFinRemplissage();
    VerifierPage();
    EXPECT_EQ(f->Pointeur, (f->NbPages - 1) * f->NbApercusBalayage);
    // Only the last fill delivered anything, in cell order.
    int precedente = -1;
    for (const QList<QVariant> &r : remplies) {
        EXPECT_EQ(r.at(0).toULongLong(), derniere);
        EXPECT_EQ(r.at(1).toInt(), precedente + 1);
        precedente = r.at(1).toInt();
    }
    EXPECT_EQ(precedente + 1, std::min(f->NbApercus, kNbPhotos - f->Pointeur));
    EXPECT_FALSE(TraitementEnCours);
    EXPECT_TRUE(f->Panel3->isEnabled());
}

} // namespace

namespace {

// Two files whose names differ only by case are two photos: both shown, found and marked
// apart.
TEST_F(PagesVignettes, NamesDifferingByCaseStayApart) {
    TempDir dossier;
    const std::string convert = ProgrammeDansPath("convert");
    for (const char *nom : {"A.JPG", "a.jpg"})
        ASSERT_EQ(
            RunCommand({convert, "-size", "32x24", "xc:gray", (dossier.path() / nom).string()})
                .exitCode,
            0);
    Ouvrir();
    fenetre->resize(1100, 760);
    fenetre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    AttendreFinRemplissage();
    ASSERT_TRUE(fenetre->TrouveFichier(Q(dossier.path() / "a.jpg"), true));
    AttendreFinRemplissage();
    ASSERT_EQ(fenetre->FileList,
              QStringList({Q(dossier.path() / "A.JPG"), Q(dossier.path() / "a.jpg")}));
    TApercuImage *majuscules = fenetre->ListeDesAppercus.at(0);
    TApercuImage *minuscules = fenetre->ListeDesAppercus.at(1);
    EXPECT_TRUE(minuscules->MarqueurRecherche->isVisibleTo(minuscules));
    EXPECT_FALSE(majuscules->MarqueurRecherche->isVisibleTo(majuscules));
    QTest::mouseClick(minuscules->_PanelNomFichier, Qt::LeftButton);
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{Q(dossier.path() / "a.jpg")});
    fenetre->Panel2Resize(); // the page redrawn from the list
    AttendreFinRemplissage();
    EXPECT_TRUE(fenetre->ListeDesAppercus.at(1)->PhotoMarquee());
    EXPECT_FALSE(fenetre->ListeDesAppercus.at(0)->PhotoMarquee());
}

// Escape stops the fill: the status says so and the page controls are live again.
TEST_F(PagesVignettes, EscapeStopsTheFill) {
    Ouvrir();
    fenetre->resize(1100, 760);
    fenetre->show();
    fenetre->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fenetre.get()));
    AttendreFinRemplissage();
    auto *f = fenetre.get();
    ASSERT_TRUE(f->TrouveFichier(Q(photos.path()), false));
    ASSERT_TRUE(f->RemplissagePage->EnCours());
    EXPECT_FALSE(f->Panel3->isEnabled());
    EXPECT_TRUE(TraitementEnCours);
    f->MonShellTreeView1->setFocus();
    QTest::keyClick(f->MonShellTreeView1, Qt::Key_Escape);
    EXPECT_FALSE(f->RemplissagePage->EnCours());
    EXPECT_EQ(f->StatusPanel0->text(), QStringLiteral("Interruption par l'utilisateur."));
    EXPECT_TRUE(f->Panel3->isEnabled());
    EXPECT_FALSE(TraitementEnCours);
    // Results still on their way are dropped: the cells the fill did not reach keep what
    // they showed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fichiers.contains(f->ListeDesAppercus.last()->FichierImage()));
}

} // namespace

namespace {

// The folder selection, the list's line buttons and clearing the list, seen on the cells.
TEST_F(PagesVignettes, FolderSelectionAndListLinesFollowOnTheCells) {
    Montrer();
    auto *f = fenetre.get();
    f->Bt_SelectRepertoire->click();
    EXPECT_EQ(f->FichiersMarques(), fichiers);
    EXPECT_EQ(f->MenuGererPhotos->text(),
              QStringLiteral("Gérer les %1 photos/vidéos marquées").arg(kNbPhotos));
    for (TApercuImage *a : std::as_const(f->ListeDesAppercus))
        EXPECT_TRUE(a->PhotoMarquee()) << a->objectName().toStdString();

    f->LesFichiersMarques->setCurrentRow(0);
    ASSERT_TRUE(f->Bt_Descendre->isEnabled());
    EXPECT_FALSE(f->Bt_Monter->isEnabled());
    f->Bt_Descendre->click();
    EXPECT_EQ(f->FichiersMarques().mid(0, 2), QStringList({fichiers.at(1), fichiers.at(0)}));
    EXPECT_EQ(f->LesFichiersMarques->currentRow(), 1);
    f->Bt_EffaceLigne->click();
    EXPECT_FALSE(f->FichiersMarques().contains(fichiers.at(0)));
    EXPECT_EQ(f->FichiersMarques().size(), kNbPhotos - 1);
    EXPECT_FALSE(f->ListeDesAppercus.at(0)->PhotoMarquee());
    EXPECT_TRUE(f->ListeDesAppercus.at(1)->PhotoMarquee());

    f->Bt_EffacerListeClick(); // as other operations call it, without asking
    EXPECT_TRUE(f->FichiersMarques().isEmpty());
    EXPECT_EQ(f->MenuGererPhotos->text(), QStringLiteral("Gérer les 0 photos/vidéos marquées"));
    EXPECT_FALSE(f->ListeDesAppercus.at(1)->PhotoMarquee());
    EXPECT_FALSE(f->Bt_EffacerListe->isEnabled());
}

} // namespace

namespace {

// A favourite added on page 4 once (the second time is refused), kept by "Fermer", opens its
// folder from the box of page 0.
TEST_F(PagesVignettes, FavouriteOpensItsFolder) {
    Montrer();
    auto *f = fenetre.get();
    TempDir autre;
    f->TrouveFichier(Q(autre.path()), false);
    AttendreFinRemplissage();
    ASSERT_EQ(f->DossierAffiche(), Q(autre.path()));

    f->findChild<QPushButton *>(QStringLiteral("Bt_OuvrirPageFavorits"))->click();
    EXPECT_EQ(f->PageControl1->currentIndex(), 4);
    for (int fois = 0; fois < 2; ++fois) {
        f->NouveauFavoris->setText(Q(photos.path()));
        QTest::keyClick(f->NouveauFavoris, Qt::Key_Return);
    }
    EXPECT_EQ(f->ListeDesFavoris->count(), 1);
    EXPECT_TRUE(messages.textes.contains(QStringLiteral("Ce favoris est déjà dans la liste.")));
    f->findChild<QPushButton *>(QStringLiteral("Bt_FermerFavoris"))->click();
    EXPECT_EQ(f->PageControl1->currentIndex(), 0);
    ASSERT_EQ(f->LesFavorits->count(), 1);
    EXPECT_FALSE(f->Lb_ChoisirFavori->isHidden());

    emit f->LesFavorits->activated(0);
    AttendreFinRemplissage();
    EXPECT_EQ(f->DossierAffiche(), Q(photos.path()));
    EXPECT_EQ(f->FileList, fichiers);
}

} // namespace

namespace {

// Answers the type dialog as soon as it shows: the scope, then the link.
void RepondreSelectionParType(bool repertoire, const QString &lien) {
    auto *minuterie = new QTimer;
    minuterie->setInterval(5);
    QObject::connect(minuterie, &QTimer::timeout, [minuterie, repertoire, lien] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("SelectionParType") && w->isVisible()) {
                w->findChild<QRadioButton *>(repertoire ? QStringLiteral("SelectionRepertoire")
                                                        : QStringLiteral("SelectionPage"))
                    ->setChecked(true);
                w->findChild<QAbstractButton *>(lien)->click();
                minuterie->deleteLater();
                minuterie->stop();
                return;
            }
    });
    minuterie->start();
}

TEST_F(PagesVignettes, MarkingAndUnmarkingByType) {
    Montrer();
    auto *f = fenetre.get();
    RepondreSelectionParType(true, QStringLiteral("Les photos"));
    f->Bt_SelectionPlus->click();
    EXPECT_EQ(f->FichiersMarques(), fichiers);
    EXPECT_TRUE(f->ListeDesAppercus.at(0)->PhotoMarquee());

    // "D +" on the page unmarks the page's photos only.
    RepondreSelectionParType(false, QStringLiteral("Les photos et les vidéos"));
    f->Bt_DeselectionPlus->click();
    EXPECT_EQ(f->FichiersMarques(), fichiers.mid(f->NbApercus));
    EXPECT_FALSE(f->ListeDesAppercus.at(0)->PhotoMarquee());

    // No video in the folder: nothing changes.
    RepondreSelectionParType(true, QStringLiteral("Les vidéos"));
    f->Bt_SelectionPlus->click();
    EXPECT_EQ(f->FichiersMarques(), fichiers.mid(f->NbApercus));
}

// Clicks a link of the task dialog with that name whenever it shows, counting the questions,
// for as long as the returned timer lives.
std::unique_ptr<QTimer> RepondreDialogueTache(const QString &nom, const QString &lien,
                                              int *questions) {
    auto minuterie = std::make_unique<QTimer>();
    minuterie->setInterval(5);
    QObject::connect(minuterie.get(), &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == nom && w->isVisible()) {
                ++*questions;
                w->findChild<QAbstractButton *>(lien)->click();
            }
    });
    minuterie->start();
    return minuterie;
}

// A list restored at start: the first page selection asks once whether to keep it.
TEST_F(PagesVignettes, FirstPageSelectionAsksOnceAboutTheRestoredList) {
    Montrer();
    auto *f = fenetre.get();
    const QString ancienne = QStringLiteral("/ailleurs/ancienne.jpg");
    const QStringList page = fichiers.mid(0, f->NbApercus);
    for (const QString &lien :
         {QStringLiteral("Conserver cette liste"), QStringLiteral("Effacer cette liste")}) {
        f->Bt_ToutDeselectionner->click();
        f->ListeMarques->Ajouter(ancienne);
        f->PremierClick = true;
        int questions = 0;
        const auto reponse =
            RepondreDialogueTache(QStringLiteral("SelectionDeFichiers"), lien, &questions);
        f->Bt_ToutSelectionner->click();
        f->Bt_ToutSelectionner->click(); // asked once only
        EXPECT_EQ(questions, 1) << lien.toStdString();
        EXPECT_EQ(f->FichiersMarques(),
                  lien.startsWith(QLatin1String("Conserver")) ? QStringList{ancienne} + page : page)
            << lien.toStdString();
    }
}

// The type question's footer shows its title only until the user unfolds it.
TEST_F(FenetrePrincipale, TaskDialogFooterUnfolds) {
    TDialogueTache dialogue(QStringLiteral("Essai"), QStringLiteral("Vistarel V6"),
                            QStringLiteral("Titre"), QStringLiteral("Texte"));
    dialogue.AjouterLiens({{QStringLiteral("Un"), QString()}, {QStringLiteral("Deux"), QString()}});
    dialogue.setPied(QStringLiteral("Pied"), QStringLiteral("Le texte du pied"));
    dialogue.show();
    EXPECT_FALSE(dialogue.TextePied->isVisible());
    dialogue.BoutonPied->click();
    EXPECT_TRUE(dialogue.TextePied->isVisible());
    QTimer::singleShot(0, &dialogue,
                       [&] { dialogue.findChild<QAbstractButton *>("Deux")->click(); });
    EXPECT_EQ(dialogue.Demander(), 1);
    QTimer::singleShot(0, &dialogue, [&] { dialogue.reject(); });
    EXPECT_EQ(dialogue.Demander(), -1);
}

} // namespace

namespace {

// The list detached into its window and back; the pages keep their numbers meanwhile.
TEST_F(FenetrePrincipale, MarkedListDetachesAndComesBack) {
    Ouvrir();
    auto *f = fenetre.get();
    f->Tb_Bt_GestionListesClick();
    ASSERT_NE(Fen_GestionListes, nullptr);
    EXPECT_EQ(f->LesFichiersMarques->window(), Fen_GestionListes);
    EXPECT_EQ(f->PageControl1->count(), 5);
    EXPECT_EQ(f->PageControl1->indexOf(f->PageFavoris), 4);
    f->ListeMarques->Ajouter(QStringLiteral("/x/y.jpg"));
    EXPECT_EQ(f->LesFichiersMarques->count(), 1);
    f->Bt_Cacher->click();
    EXPECT_EQ(f->LesFichiersMarques->window(), f);
    EXPECT_EQ(f->PageControl1->indexOf(f->PageListe), 2);
    EXPECT_EQ(f->PageControl1->count(), 5);
    // Detached when the window closes: the list still comes home and is saved.
    f->Tb_Bt_GestionListesClick();
    Fermer();
    EXPECT_EQ(Fen_GestionListes, nullptr);
    EXPECT_EQ(vistarel::test::ReadFileText(home.path() / "LesFichiersMarques.txt"), "/x/y.jpg\r\n");
}

} // namespace

namespace {

// The facts of a thumbnail pop up over it only while "AfficherInfos" is ticked.
TEST_F(PagesVignettes, HintsFollowTheirPreference) {
    Montrer();
    TApercuImage *cellule = fenetre->ListeDesAppercus.at(0);
    ASSERT_FALSE(cellule->toolTip().isEmpty());
    const auto survoler = [cellule] {
        QToolTip::hideText();
        const QPoint p(5, 5);
        QHelpEvent aide(QEvent::ToolTip, p, cellule->mapToGlobal(p));
        QApplication::sendEvent(cellule, &aide);
        return QToolTip::isVisible();
    };
    fenetre->AfficherInfos->setChecked(false);
    EXPECT_FALSE(survoler());
    fenetre->AfficherInfos->setChecked(true);
    EXPECT_TRUE(survoler());
    EXPECT_EQ(QToolTip::text(), cellule->toolTip());
    QToolTip::hideText();
}

} // namespace

namespace {

QTreeWidgetItem *Noeud(QTreeWidget *arbre, const QString &texte) {
    const auto trouves = arbre->findItems(texte, Qt::MatchExactly | Qt::MatchRecursive);
    return trouves.isEmpty() ? nullptr : trouves.first();
}

TEST_F(PagesVignettes, SpecialFolderNodesOpenTheirFolders) {
    DossiersSpeciauxDeTest maison;
    const fs::path documents = maison.home().path() / "Documents";
    const fs::path enregistrees = maison.home().path() / "Pictures" / "Saved Pictures";
    fs::create_directories(documents);
    fs::create_directories(enregistrees);
    QStringList attendusDocuments;
    for (int i : {3, 1, 2}) {
        const fs::path cible = documents / fs::path(fichiers.at(i).toStdString()).filename();
        fs::copy_file(fichiers.at(i).toStdString(), cible);
    }
    for (int i : {1, 2, 3})
        attendusDocuments << Q(documents / fs::path(fichiers.at(i).toStdString()).filename());
    fs::copy_file(fichiers.at(7).toStdString(), enregistrees / "vue.jpg");
    Montrer();
    auto *f = fenetre.get();
    auto *arbre = f->findChild<QTreeWidget *>(QStringLiteral("ArbreRacines"));
    ASSERT_NE(arbre, nullptr);
    QStringList hauts;
    for (int i = 0; i < arbre->topLevelItemCount(); ++i)
        hauts << arbre->topLevelItem(i)->text(0);
    for (const QString &texte : {QStringLiteral("Documents"), QStringLiteral("Images"),
                                 QStringLiteral("Musique"), QString::fromUtf8("Vidéos")})
        EXPECT_TRUE(hauts.contains(texte)) << texte.toStdString();

    arbre->setCurrentItem(Noeud(arbre, QStringLiteral("Documents")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->DossierAffiche() == Q(documents); }, 10000));
    AttendreFinRemplissage();
    EXPECT_EQ(f->FileList, attendusDocuments);
    EXPECT_EQ(f->ListeDesAppercus.first()->FichierImage(), attendusDocuments.first());
    EXPECT_EQ(f->ModeleArborescence->filePath(f->MonShellTreeView1->currentIndex()), Q(documents));

    // A special folder missing on this machine leaves the page as it is.
    arbre->setCurrentItem(Noeud(arbre, QStringLiteral("Musique")));
    QTest::qWait(300);
    EXPECT_EQ(f->DossierAffiche(), Q(documents));

    arbre->setCurrentItem(Noeud(arbre, QString::fromUtf8("Images enregistrées")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->DossierAffiche() == Q(enregistrees); }, 10000));
    AttendreFinRemplissage();
    EXPECT_EQ(f->FileList, QStringList{Q(enregistrees / "vue.jpg")});

    // A drive change rebuilds the nodes.
    const int avant = arbre->topLevelItemCount();
    f->Timer1Timer();
    EXPECT_EQ(arbre->topLevelItemCount(), avant);
    EXPECT_NE(Noeud(arbre, QStringLiteral("Documents")), nullptr);
}

// The tree does not watch folders by default: its refresh (after a drive change, or from its
// menu) lists again what it had listed once, and keeps the folder shown selected.
TEST_F(PagesVignettes, TreeRefreshListsFoldersMadeSince) {
    Montrer();
    auto *f = fenetre.get();
    const QString parent = Q(photos.path());
    f->ModeleArborescence->fetchMore(f->ModeleArborescence->index(parent));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f->ModeleArborescence->rowCount(f->ModeleArborescence->index(parent)) > 0; },
        10000)); // "sous_dossier.jpg" listed
    fs::create_directory(photos.path() / "nouveau");
    const QString nouveau = Q(photos.path() / "nouveau");
    QTest::qWait(300);
    const auto listeDans = [&](vistarel::browser::TModeleDossiers *m) {
        const QModelIndex p = m->index(parent);
        for (int i = 0; i < m->rowCount(p); ++i)
            if (m->filePath(m->index(i, 0, p)) == nouveau)
                return true;
        return false;
    };
    EXPECT_FALSE(listeDans(f->ModeleArborescence));
    QAction *rafraichir =
        f->MonShellTreeView1->findChild<QAction *>(QStringLiteral("RafraichirArbre"));
    ASSERT_NE(rafraichir, nullptr);
    EXPECT_EQ(rafraichir->text(), QString::fromUtf8("Rafraîchir"));
    rafraichir->trigger();
    f->ModeleArborescence->fetchMore(f->ModeleArborescence->index(parent));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listeDans(f->ModeleArborescence); }, 10000));
    EXPECT_EQ(f->ModeleArborescence->filePath(f->MonShellTreeView1->currentIndex()), parent);
    EXPECT_EQ(f->DossierAffiche(), parent); // the page was not refilled elsewhere
}

} // namespace

namespace {

// A drag of the marked list from any row carries every marked file, as a copy.
TEST_F(PagesVignettes, DraggingTheMarkedListCarriesAllItsFiles) {
    Montrer();
    auto *f = fenetre.get();
    const QStringList marques{fichiers.at(4), fichiers.at(0), fichiers.at(9)};
    for (const QString &m : marques)
        f->ListeMarques->Ajouter(m);
    f->PageControl1->setCurrentIndex(2);
    auto *liste = f->LesFichiersMarques;
    ASSERT_EQ(liste->count(), 3);
    QCoreApplication::processEvents();

    QList<QUrl> urls;
    Qt::DropActions actions;
    bool vu = false;
    auto *guet = new QTimer(liste);
    guet->setInterval(5);
    auto Capturer = [&] {
        if (auto *glisser = liste->findChild<QDrag *>(); glisser && !vu) {
            vu = true;
            urls = glisser->mimeData()->urls();
            actions = glisser->supportedActions();
            QDrag::cancel();
        }
    };
    QObject::connect(guet, &QTimer::timeout, Capturer);
    guet->start();
    // Press on the last row and move past the drag distance with the button held.
    auto *vue = liste->viewport();
    const QPoint depart = liste->visualItemRect(liste->item(2)).center();
    const QPoint loin = depart + QPoint(QApplication::startDragDistance() * 3, 0);
    QMouseEvent appui(QEvent::MouseButtonPress, depart, vue->mapToGlobal(depart), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vue, &appui);
    // The view arms the drag on a first move and starts it on the next.
    for (int fois = 0; fois < 2 && !vu; ++fois) {
        QMouseEvent deplacement(QEvent::MouseMove, loin, vue->mapToGlobal(loin), Qt::NoButton,
                                Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vue, &deplacement);
    }
    // A platform without a drag loop (offscreen) ends the drag at once; the drag object
    // stays until the next deferred deletion.
    if (!vu)
        Capturer();
    guet->stop();
    ASSERT_TRUE(vu);
    QStringList chemins;
    for (const QUrl &u : urls) {
        EXPECT_TRUE(u.isLocalFile());
        chemins << u.toLocalFile();
    }
    EXPECT_EQ(chemins, marques);
    EXPECT_EQ(actions, Qt::DropActions(Qt::CopyAction));
}

} // namespace

namespace {

// Fills the name dialog as soon as it shows, then answers the replace-or-complete question
// with `lien` when it comes.
void RepondreSelectionParNom(const QString &texte, int position, bool casse, const QString &lien) {
    auto *minuterie = new QTimer;
    minuterie->setInterval(5);
    QObject::connect(minuterie, &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto *d = qobject_cast<TFen_SelectionParNom *>(w)) {
                d->ChaineAChercher->setText(texte);
                d->Position->button(position)->setChecked(true);
                d->RespecterCasse->setChecked(casse);
                d->findChild<QPushButton *>(QStringLiteral("Bt_Selectionner"))->click();
                if (lien.isEmpty()) {
                    minuterie->stop();
                    minuterie->deleteLater();
                }
                return;
            }
            if (w->objectName() == QStringLiteral("SelectionDesPhotos")) {
                w->findChild<QAbstractButton *>(lien)->click();
                minuterie->stop();
                minuterie->deleteLater();
                return;
            }
        }
    });
    minuterie->start();
}

// File names joined, for a readable comparison.
std::string Noms(const QStringList &chemins) {
    QStringList noms;
    for (const QString &c : chemins)
        noms << QFileInfo(c).fileName();
    return noms.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PagesVignettes, SelectionByNameMarksTheMatchingFiles) {
    Montrer();
    auto *f = fenetre.get();
    QAction *menu = nullptr;
    for (QAction *a : f->findChildren<QAction *>())
        if (a->text() ==
            QStringLiteral(
                "Sélectionner toutes les photos de ce répertoire avec filtrage sur le nom"))
            menu = a;
    ASSERT_NE(menu, nullptr);
    f->ListeMarques->Ajouter(fichiers.at(5));

    // "1" at the end of the name, replacing the file marked before.
    RepondreSelectionParNom(QStringLiteral("1"), 2, false, QStringLiteral("Remplacer"));
    menu->trigger();
    EXPECT_EQ(Noms(f->ListeMarques->Chemins()),
              Noms({fichiers.at(1), fichiers.at(11), fichiers.at(21)}));
    EXPECT_EQ(f->LesFichiersMarques->count(), 3);

    // At the start, case ignored; completing keeps what was there and adds no twin.
    RepondreSelectionParNom(QStringLiteral("IMG_2"), 1, false, QStringLiteral("Compléter"));
    menu->trigger();
    QStringList attendus{fichiers.at(1), fichiers.at(11), fichiers.at(21)};
    for (int i = 20; i < 30; ++i)
        if (i != 21)
            attendus << fichiers.at(i);
    EXPECT_EQ(Noms(f->ListeMarques->Chemins()), Noms(attendus));

    // Case respected: "IMG" is nowhere in "img_..", nothing changes.
    RepondreSelectionParNom(QStringLiteral("IMG"), 0, true, QStringLiteral("Compléter"));
    menu->trigger();
    EXPECT_EQ(Noms(f->ListeMarques->Chemins()), Noms(attendus));
}

} // namespace
