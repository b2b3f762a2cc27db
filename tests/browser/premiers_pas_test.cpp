// What a new user meets in the main window: the folder tree keeps the folder shown selected
// and in view (at start, through a copy and a drive change), every help item opens its help,
// the about box opens, and a copy's check lists each file not copied with why.
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/dialogs/sujets_aide.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/preferences/aide_preferences.h"
#include "browser/thumbnails/modele_dossiers.h"
#include "copy/thread_copier_photos.h"
#include "platform/help.h"
#include "tests/browser/dossiers_speciaux_test.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>

using namespace vistarel::test::fenetre;
using vistarel::copie::TOnFinTraitement;
using vistarel::copie::TOptionsCopie;
using vistarel::copie::TThreadCopierPhotos;

namespace {

// The tree's current folder, and whether its row is in view: wholly within the height, its
// name starting within the width.
struct EtatArbre {
    QString dossier;
    bool visible = false;
};

EtatArbre Arbre(TFen_VisuApercus &f) {
    const QModelIndex index = f.MonShellTreeView1->currentIndex();
    const QRect rangee = f.MonShellTreeView1->visualRect(index);
    const QRect vue = f.MonShellTreeView1->viewport()->rect();
    return {QDir::cleanPath(f.ModeleArborescence->filePath(index)),
            index.isValid() && rangee.top() >= vue.top() && rangee.bottom() <= vue.bottom() &&
                rangee.left() >= vue.left() && rangee.left() < vue.right() - 20};
}

bool MontreLeDossier(TFen_VisuApercus &f, const QString &dossier) {
    const EtatArbre e = Arbre(f);
    return e.dossier == dossier && e.visible;
}

class PremiersPas : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        // Deep enough that its row lies below the tree's first screen.
        profond = dossier.path() / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "photos";
        fs::create_directories(profond);
        for (int i = 0; i < 30; ++i)
            fs::create_directories(dossier.path() / "a" / ("voisin_" + std::to_string(i)));
        QImage(32, 24, QImage::Format_RGB32).save(Q(profond / "photo.jpg"), "JPG");
        Ouvrir();
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    }
    TempDir dossier;
    fs::path profond;
};

TEST_F(PremiersPas, LArbreMontreLeDossierAffichePendantUneCopieEtApresUnChangementDeDisque) {
    const QString voulu = Q(profond);
    fenetre->TrouveFichier(Q(profond / "photo.jpg"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MontreLeDossier(*fenetre, voulu); }, 15000))
        << Arbre(*fenetre).dossier.toStdString();

    // A copy into another folder: the tree stays on the folder shown.
    const fs::path destination = dossier.path() / "copies";
    fs::create_directories(destination);
    TOptionsCopie o;
    o.Nom = QStringLiteral("1");
    o.FichiersACopier = {Q(profond / "photo.jpg")};
    o.RepDest1 = Q(destination);
    o.Renommage.Renomme = false;
    auto *job = new TThreadCopierPhotos(o);
    fenetre->MettreEnFileCopie(job, o.Nom);
    fenetre->TimerLanceurCopies->stop();
    fenetre->TimerLanceurCopiesTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListeThreadsCopie.isEmpty(); }, 15000));
    // The tree settles once the new folder is listed, which a busy machine may take a while to do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MontreLeDossier(*fenetre, voulu); }, 5000))
        << Arbre(*fenetre).dossier.toStdString();
    EXPECT_TRUE(fs::exists(destination / "photo.jpg"));

    // A drive came or went: the tree is read anew and still shows it once listed.
    fenetre->Timer1Timer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return MontreLeDossier(*fenetre, voulu); }, 15000))
        << Arbre(*fenetre).dossier.toStdString();
    // The window gets the focus back (after the desktop told of the drive): neither tree
    // takes its first node ("Documents", which exists here), the folder shown stays.
    DossiersSpeciauxDeTest maison;
    fs::create_directories(maison.home().path() / "Documents");
    const QString affiche = fenetre->DossierAffiche();
    auto *racines = fenetre->findChild<QTreeWidget *>(QStringLiteral("ArbreRacines"));
    ASSERT_NE(racines, nullptr);
    for (QWidget *arbre :
         {static_cast<QWidget *>(racines), static_cast<QWidget *>(fenetre->MonShellTreeView1)}) {
        fenetre->Timer1Timer();
        QFocusEvent retour(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(arbre, &retour);
        QTest::qWait(200);
        EXPECT_EQ(fenetre->DossierAffiche(), affiche) << arbre->objectName().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return MontreLeDossier(*fenetre, voulu); }, 15000))
            << Arbre(*fenetre).dossier.toStdString();
    }
}

TEST_F(PremiersPas, ChaqueAideOuvreSaPartieDuGuide) {
    const QString guide = vistarel::platform::TrouverGuide(
        vistarel::platform::DossiersGuide(Q(home.path()) + QLatin1Char('/')));
    ASSERT_FALSE(guide.isEmpty()) << "guide absent du dossier du programme";
    QFile fichier(guide);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(fichier.readAll());

    // The main menu's item: the guide's beginning section.
    QAction *aide = fenetre->menuBar()->findChild<QAction *>(QStringLiteral("AideApplication"));
    ASSERT_NE(aide, nullptr);
    aide->trigger();
    ASSERT_NE(FenetreAide(), nullptr);
    EXPECT_TRUE(FenetreAide()->isVisible());

    // Each preferences page: the section of its topic, which the guide holds.
    fenetre->PageControl1->setCurrentIndex(1);
    auto *bouton =
        fenetre->TabSheet7->findChild<QPushButton *>(QStringLiteral("Bt_AidePreferences"));
    ASSERT_NE(bouton, nullptr);
    for (int page = 0; page < fenetre->ListePreferences->count(); ++page) {
        fenetre->ListePreferences->setCurrentRow(page);
        FenetreAide()->Texte->verticalScrollBar()->setValue(0);
        bouton->click();
        EXPECT_TRUE(FenetreAide()->isVisible());
        // Every section but the first lies further down: the guide has scrolled to it.
        EXPECT_GT(FenetreAide()->Texte->verticalScrollBar()->value(), 0) << page;
    }
    // Every topic the windows ask for has its section in the guide: the viewer's, the photo
    // tools', those of the windows reached from the guide's contents, the preferences'.
    QStringList sujets = vistarel::aide::TousLesSujets();
    for (int page = -1; page < fenetre->ListePreferences->count(); ++page)
        sujets << SujetAidePreferences(page);
    // Each section of the guide is listed in its contents, so that all are reachable from
    // the main menu's help.
    for (const QString &sujet : std::as_const(sujets))
        EXPECT_TRUE(html.contains(QStringLiteral("href=\"#") +
                                  vistarel::platform::AncreDuSujet(sujet) + QLatin1Char('"')))
            << sujet.toStdString();
    for (const QString &sujet : sujets) {
        const QString ancre = vistarel::platform::AncreDuSujet(sujet);
        ASSERT_FALSE(ancre.isEmpty()) << sujet.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"") + ancre + QLatin1Char('"')))
            << sujet.toStdString();
    }

    // Closing the program closes the help.
    EXPECT_TRUE(fenetre->FormCloseQuery());
    EXPECT_FALSE(FenetreAide()->isVisible());

    // A guide that cannot be found is said so, in French, with where it was looked for.
    messages.textes.clear();
    EXPECT_FALSE(OuvrirAideDans(fenetre.get(), {}, {Q(dossier.path() / "nulle_part")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.textes.isEmpty(); }, 5000));
    EXPECT_TRUE(messages.textes.first().contains(QStringLiteral("est introuvable")));
    EXPECT_TRUE(messages.textes.first().contains(Q(dossier.path() / "nulle_part")));
}

TEST_F(PremiersPas, AProposOuvreSaFenetre) {
    QAction *apropos =
        fenetre->menuBar()->findChild<QAction *>(QStringLiteral("AProposApplication"));
    ASSERT_NE(apropos, nullptr);
    QString titre;
    QTimer::singleShot(100, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *boite = qobject_cast<TFen_Apropos *>(w); boite && boite->isVisible()) {
                titre = boite->Lb_Titre->text();
                boite->Bt_Fermer->click();
            }
    });
    apropos->trigger();
    EXPECT_TRUE(titre.startsWith(QStringLiteral("Vistarel ")));
}

TEST_F(PremiersPas, LeControleListeLesFichiersNonCopiesAvecLaRaison) {
    fenetre->VerifierCopieFichiers->setChecked(true);
    TOnFinTraitement r;
    r.Copies = {QStringLiteral("/src/a.jpg")};
    r.Echecs = {QStringLiteral("/src/b.jpg")};
    r.Raisons.insert(QStringLiteral("/src/b.jpg"), QStringLiteral("Permission refusée"));
    r.NonTraites = {QStringLiteral("/src/c.jpg")};
    r.JPGOk = false;
    fenetre->AnnonceFinDeCopiePhotos(r);
    fenetre->TimerControleCopie->stop();
    fenetre->TimerControleCopieTimer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fenetre->Lb_ControleCopieEnCours->text() == QStringLiteral("Contrôle terminé.");
        },
        5000));
    QStringList lignes;
    for (int i = 0; i < fenetre->ListBoxJPEG->count(); ++i)
        lignes << fenetre->ListBoxJPEG->item(i)->text();
    EXPECT_TRUE(lignes.contains(QStringLiteral("/src/b.jpg : Permission refusée")));
    EXPECT_TRUE(lignes.contains(
        QStringLiteral("/src/c.jpg : Non copié, la copie s'est arrêtée avant lui")));
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Il semble que 2 photos ou vidéos n'aient pas été copiées."));
    EXPECT_TRUE(fenetre->Label2->text().contains(QStringLiteral("Permission refusée : 1 fichier")));
}

} // namespace
