// Windows on a 1366 x 768 screen under a window manager whose frame (a title bar of 28 pixels
// and thin borders) is known from the windows it framed before: each window opens wholly
// inside the screen's available area, title bar and bottom buttons included, on the first
// start and the next; their captions are whole and readable.
#include "app/placement_fenetre.h"
#include "app/styles.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/marking/fen_gestion_listes.h"
#include "browser/marking/liste_marques.h"
#include "copy/fen_enregistrement.h"
#include "copy/fen_smart_phones.h"
#include "platform/portable_devices_fake.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/legendes.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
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

    // The copy's stop button in the left panel, with its longest caption.
    fenetre->Bt_InfosCopie->setText(QStringLiteral("Interrompre la copie en Cours"));
    fenetre->Bt_InfosCopie->setEnabled(true);
    QTest::qWait(50);
    for (const QString &p : LegendesTronquees(fenetre->InfosCopiePanel))
        ADD_FAILURE() << "panneau de copie : " << p.toStdString();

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

} // namespace
