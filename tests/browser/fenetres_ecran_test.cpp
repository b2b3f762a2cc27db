// Windows on a 1366 x 768 screen under a window manager whose frame (a title bar of 28 pixels
// and thin borders) is known from the windows it framed before: each window opens wholly
// inside the screen's available area, title bar and bottom buttons included, on the first
// start and the next; their captions are whole and readable.
#include "app/placement_fenetre.h"
#include "app/styles.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/marking/fen_gestion_listes.h"
#include "browser/marking/fen_selection_par_nom.h"
#include "browser/marking/liste_marques.h"
#include "copy/fen_enregistrement.h"
#include "copy/fen_smart_phones.h"
#include "platform/portable_devices_fake.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/legendes.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

using namespace vistarel::test::fenetre;
using vistarel::test::ContrastesInsuffisants;
using vistarel::test::EnregistrerCapture;
using vistarel::test::LegendesTronquees;

namespace {

const QMargins kCadre(2, 28, 2, 2);

class FenetresEcran : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        GarderFenetresDansEcran(qApp);
        DefinirCadreConnu(kCadre);
    }
    void TearDown() override {
        FenetrePrincipale::TearDown();
        DefinirCadreConnu({});
        AppliquerStyle(QStringLiteral("Windows"));
    }

    static void Montrer(QWidget *w) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(50);
    }

    // The window with the frame the window manager puts round it lies inside the screen; a
    // window the program does not place (the window manager does) fits it.
    static void Entiere(QWidget *w, const char *nom, bool placee = true) {
        const QRect ecran = w->screen()->availableGeometry();
        QRect cadre = w->geometry().marginsAdded(kCadre);
        if (!placee)
            cadre.moveTopLeft(ecran.topLeft());
        EXPECT_TRUE(ecran.contains(cadre)) << nom << " : " << cadre.x() << "," << cadre.y() << " "
                                           << cadre.width() << " x " << cadre.height();
    }

    // A control the user must reach: shown whole, nothing of it clipped.
    static void Visible(QWidget *controle, const char *nom) {
        ASSERT_NE(controle, nullptr) << nom;
        EXPECT_TRUE(controle->isVisible()) << nom;
        EXPECT_EQ(controle->visibleRegion().boundingRect(), controle->rect()) << nom;
        const QRect global(controle->mapToGlobal(QPoint(0, 0)), controle->size());
        EXPECT_TRUE(controle->screen()->availableGeometry().contains(global)) << nom;
    }

    static void Lisible(QWidget *w, const char *nom) {
        EnregistrerCapture(w, QString::fromLatin1(nom));
        for (const QString &p : LegendesTronquees(w))
            ADD_FAILURE() << nom << " : légende coupée : " << p.toStdString();
        for (const QString &p : ContrastesInsuffisants(w))
            ADD_FAILURE() << nom << " : texte peu lisible : " << p.toStdString();
    }
};

TEST_F(FenetresEcran, MainWindowAndPreferencesFitOnTheFirstStartAndTheNext) {
    for (int demarrage = 1; demarrage <= 2; ++demarrage) {
        SCOPED_TRACE(demarrage);
        Ouvrir();
        Montrer(fenetre.get());
        Entiere(fenetre.get(), "principale");
        Visible(fenetre->StatusBar1, "barre d'état");
        fenetre->PageControl1->setCurrentIndex(1);
        QTest::qWait(50);
        Visible(fenetre->findChild<QPushButton *>(QStringLiteral("Bt_AidePreferences")), "Aide");
        Visible(fenetre->findChild<QPushButton *>(QStringLiteral("Bt_AppliquerFermer")),
                "Appliquer et Fermer");
        Fermer(); // stores the placement the next start reads
    }
}

TEST_F(FenetresEcran, ListAboutPhonesAndTheirCopyWindowAreWholeAndReadable) {
    AppliquerStyle(QStringLiteral("Onyx Blue"));
    Ouvrir();
    Montrer(fenetre.get());

    fenetre->Tb_Bt_GestionListesClick();
    ASSERT_NE(Fen_GestionListes, nullptr);
    fenetre->LbTaille->setText(vistarel::browser::TexteTailleSelection(1445LL * 1024 * 1024));
    fenetre->Lb_NbFichiersMarques->setText(vistarel::browser::TexteNombreMarques(12345));
    Montrer(Fen_GestionListes);
    Entiere(Fen_GestionListes, "liste", false);
    Lisible(Fen_GestionListes, "ecran_liste");

    {
        TFen_Apropos apropos(fenetre.get());
        Montrer(&apropos);
        Entiere(&apropos, "à propos");
        Lisible(&apropos, "ecran_apropos");
        // Room for the window manager's title bar to show the whole title.
        QFont gras = apropos.font();
        gras.setBold(true);
        EXPECT_GE(apropos.width(),
                  QFontMetrics(gras).horizontalAdvance(apropos.windowTitle()) + 100);
    }

    auto etat = std::make_shared<vistarel::platform::FakePortableDevices::State>();
    TFen_smartPhones telephones(
        [etat] { return std::make_unique<vistarel::platform::FakePortableDevices>(etat); },
        fenetre.get());
    QSignalSpy recherche(&telephones, &TFen_smartPhones::RechercheTerminee);
    Montrer(&telephones);
    ASSERT_TRUE(recherche.wait(10000) || recherche.size() > 0);
    EXPECT_TRUE(telephones.Lb_Etat->text().startsWith(QStringLiteral("Aucun smartphone")));
    QStringList entetes;
    for (int c = 0; c < telephones.Liste_RepFichiers->columnCount(); ++c)
        entetes << telephones.Liste_RepFichiers->headerItem()->text(c);
    EXPECT_EQ(entetes, (QStringList{QStringLiteral("Nom"), QStringLiteral("Identifiant de l'objet"),
                                    QStringLiteral("Nom de l'objet")}));
    Entiere(&telephones, "smartphones");
    Lisible(&telephones, "ecran_smartphones");

    // The copy window the phones window leads to, as tall as its options page asks.
    TFen_Enregistrement copie(fenetre->ContexteCopie(), &telephones);
    copie.LesPhotosACopier = {QStringLiteral("/tmp/IMG_1.jpg")};
    Montrer(&copie);
    Entiere(&copie, "copie");
    Visible(copie.Bt_Fermer, "Fermer de la copie");
}

// Every caption whole on a 1366 x 768 screen, in every style offered: the copy panel under
// the tree while a copy is queued and runs (its stop button), its three-line account after
// the copy, and the titles of the small question windows, which the window manager would cut
// in their middle in a window narrower than they are.
TEST_F(FenetresEcran, CopyPanelAndQuestionTitlesAreWholeInEveryStyle) {
    Ouvrir();
    Montrer(fenetre.get());
    ASSERT_EQ(fenetre->screen()->geometry().size(), QSize(1366, 768));
    for (const QString &style : StylesDisponibles()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(AppliquerStyle(style));
        QTest::qWait(50);
        const auto panneauEntier = [&](const char *etat) {
            QTest::qWait(50);
            Lisible(fenetre->InfosCopiePanel,
                    qPrintable(QStringLiteral("ecran_panneau_copie_%1_%2")
                                   .arg(QString::fromLatin1(etat), style.section(' ', 0, 0))));
        };
        auto *job = new QThread;
        fenetre->MettreEnFileCopie(job, QStringLiteral("1"));
        fenetre->TimerLanceurCopies->stop();
        EXPECT_EQ(fenetre->Lb_InfosCopie->text(), QStringLiteral("Copie en cours"));
        EXPECT_EQ(fenetre->Bt_InfosCopie->text(), QStringLiteral("Interrompre la copie"));
        panneauEntier("attente");
        fenetre->AfficherProgressionCopie(40, QStringLiteral("12/30 Copié(s)"));
        panneauEntier("cours");

        vistarel::copie::TOnFinTraitement rapport;
        rapport.Copies = {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
        rapport.NomsChanges = {{QStringLiteral("/b.jpg"), QStringLiteral("b-0001.jpg")}};
        rapport.Ignores = {QStringLiteral("/c.jpg")};
        rapport.Echecs = {QStringLiteral("/d.jpg")};
        rapport.NonTraites = {QStringLiteral("/e.jpg"), QStringLiteral("/f.jpg")};
        rapport.JPGOk = false;
        fenetre->AnnonceFinDeCopiePhotos(rapport);
        fenetre->TimerControleCopie->stop();
        EXPECT_GE(fenetre->Lb_InfosCopie->text().count(QLatin1Char('\n')), 1);
        panneauEntier("bilan");
        ListeThreadsCopie.clear();
        delete job;
    }

    // The small question windows are as wide as their titles.
    const auto titreEntier = [](QWidget *w) {
        w->show();
        QTest::qWait(100);
        // A message box sizes itself again at each layout request: the width must hold.
        QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
        QTest::qWait(50);
        EXPECT_GE(w->width(), LargeurPourTitre(w->windowTitle(), w->font()))
            << w->windowTitle().toStdString() << " : " << w->width();
        Entiere(w, qPrintable(w->windowTitle()));
    };
    {
        TFen_SelectionParNom parNom({QStringLiteral("JPG"), QStringLiteral("PNG")}, fenetre.get());
        titreEntier(&parNom);
        Lisible(&parNom, "ecran_selection_par_nom");
    }
    for (const auto &[titre, texte] :
         {std::pair{QStringLiteral("Enregistrement de la liste des fichiers marqués"),
                    QStringLiteral("liste.lst existe déjà.\nVoulez-vous le remplacer ?")},
          std::pair{QStringLiteral("Création d'un Patchwork"),
                    QStringLiteral("Les Photos sélectionnées :")}}) {
        QMessageBox question(QMessageBox::Warning, titre, texte, QMessageBox::Yes | QMessageBox::No,
                             fenetre.get());
        titreEntier(&question);
        question.hide();
    }
}

// The style box shows the style the program opened with, and every style it offers keeps
// the main window readable, switched while the window is open as a user does: captions and
// buttons (the red ones enabled) contrast 4.5:1 with what lies behind them.
TEST_F(FenetresEcran, MainWindowReadableInEveryOfferedStyle) {
    AppliquerStyle(QStringLiteral("Onyx Blue"));
    Ouvrir();
    Montrer(fenetre.get());
    EXPECT_EQ(fenetre->ListeStyles->currentText(), QStringLiteral("Onyx Blue"));
    fenetre->ListeMarques->Ajouter(QStringLiteral("/tmp/a.jpg"));
    QStringList styles = StylesDisponibles();
    styles << styles.first(); // and back
    for (const QString &style : styles) {
        SCOPED_TRACE(style.toStdString());
        const int index = fenetre->ListeStyles->findText(style);
        ASSERT_GE(index, 0);
        fenetre->ListeStyles->setCurrentIndex(index);
        emit fenetre->ListeStyles->activated(index);
        QTest::qWait(100);
        EXPECT_TRUE(fenetre->Bt_ToutDeselectionner->isEnabled());
        Lisible(fenetre.get(),
                qPrintable(QStringLiteral("ecran_style_") + style.section(QLatin1Char(' '), 0, 0)));
    }
}

// The choosers' tool buttons (back, parent folder, new folder, views) show their icons in
// every style: a button with no room left for its icon draws only its frame.
TEST_F(FenetresEcran, ChoosersShowTheirToolButtonIcons) {
    for (const QString &style : StylesDisponibles()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(AppliquerStyle(style));
        QFileDialog choix(nullptr, QStringLiteral("Ajouter des photos"), QDir::tempPath());
        choix.setOption(QFileDialog::DontUseNativeDialog);
        Montrer(&choix);
        int boutons = 0;
        for (QToolButton *b : choix.findChildren<QToolButton *>()) {
            if (b->icon().isNull() || !b->isVisible())
                continue;
            ++boutons;
            const QImage image = b->grab().toImage();
            QSet<QRgb> couleurs;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    couleurs.insert(image.pixel(x, y));
            EXPECT_GT(couleurs.size(), 12) << b->objectName().toStdString() << " : icône absente";
        }
        EXPECT_GE(boutons, 4);
    }
}

// The preferences' table of outside applications shows its headers ("Nom de l'appli...",
// "Prot.", "Chemin d'accès", "Raw") and its values whole at 1366 x 768, in every style;
// widths stored by an earlier run that cut them are not taken back.
TEST_F(FenetresEcran, PreferencesTableShowsHeadersAndValuesWhole) {
    WriteFileText(Ini(),
                  "[Fen_VisuApercus]\r\nGrilleAppliTraitement_LargeursColonnes=40,20,60,20\r\n");
    Ouvrir();
    Montrer(fenetre.get());
    QTableWidget *grille = fenetre->GrilleAppliTraitement;
    grille->setRowCount(1);
    const QStringList ligne{QStringLiteral("Affinity Photo 2"), QStringLiteral("X"),
                            QStringLiteral("/opt/affinity/Photo.exe"), QStringLiteral("X")};
    for (int c = 0; c < 4; ++c)
        grille->setItem(0, c, new QTableWidgetItem(ligne[c]));
    fenetre->PageControl1->setCurrentIndex(1);
    fenetre->ListePreferences->setCurrentRow(3);
    emit fenetre->ListePreferences->itemClicked(fenetre->ListePreferences->item(3));
    for (const QString &style : StylesDisponibles()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(AppliquerStyle(style));
        QTest::qWait(50);
        ASSERT_TRUE(grille->isVisible());
        QHeaderView *entete = grille->horizontalHeader();
        int total = 0;
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(grille->horizontalHeaderItem(c)->text().toStdString());
            EXPECT_GE(entete->sectionSize(c), entete->sectionSizeHint(c));
            EXPECT_GE(entete->sectionSize(c),
                      static_cast<QAbstractItemView *>(grille)->sizeHintForColumn(c));
            total += entete->sectionSize(c);
        }
        // All four in the table, without scrolling sideways.
        EXPECT_LE(total, grille->viewport()->width());
        EnregistrerCapture(fenetre.get(),
                           QStringLiteral("ecran_preferences_applis_") + style.section(' ', 0, 0));
    }
}

} // namespace
