// The list window ("Gestion des listes de sélection") and what it opens: it stays above the
// main window without staying above everything, and each window or question opened from its
// buttons belongs to it (its transient child) and is the active window while it is open.
#include "browser/main_window/ouverture_outils_photo.h"
#include "browser/marking/fen_gestion_listes.h"
#include "browser/marking/liste_marques.h"
#include "copy/champ_dossier.h"
#include "copy/fen_copie_numerotee.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace vistarel::test::fenetre;

namespace {

// A modal window seen while a command ran.
struct FenetreVue {
    QString Nom;
    QWidget *Parent = nullptr;
    bool TransitoireDeLaListe = false;
    bool Active = false;
};

class FenetreListes : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        Ouvrir();
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        fs::create_directories(dossier / "src");
        for (const char *nom : {"IMG_1.JPG", "IMG_2.JPG"}) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            ASSERT_TRUE(image.save(Q(dossier / "src" / nom), "JPG"));
            fenetre->ListeMarques->Ajouter(Q(dossier / "src" / nom));
        }
        fenetre->Tb_Bt_GestionListesClick();
        ASSERT_NE(Fen_GestionListes, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Fen_GestionListes));
    }
    void TearDown() override {
        OuvertureOutilsPhoto() = {};
        FenetrePrincipale::TearDown();
    }

    // Clicks `bouton` and records every modal window that shows until the click returns;
    // `repondre` closes each (false: the window closes by itself).
    QList<FenetreVue> Cliquer(QPushButton *bouton, const std::function<bool(QWidget *)> &repondre) {
        QList<FenetreVue> vues;
        // Windows follow one another at the same address: a closed one is forgotten.
        QList<QPointer<QWidget>> dejaVues;
        QPointer<QWidget> enAttente;
        QElapsedTimer depuis;
        QTimer guet;
        guet.setInterval(10);
        QObject::connect(&guet, &QTimer::timeout, [&] {
            QWidget *modale = QApplication::activeModalWidget();
            if (!modale || dejaVues.contains(QPointer<QWidget>(modale)) || !modale->isVisible())
                return;
            // In front: the active window, once the platform has made it so (or not at all).
            if (modale != enAttente) {
                enAttente = modale;
                depuis.start();
            }
            if (!modale->isActiveWindow() && depuis.elapsed() < 3000)
                return;
            dejaVues << QPointer<QWidget>(modale);
            FenetreVue vue;
            vue.Nom = modale->objectName().isEmpty()
                          ? QString::fromLatin1(modale->metaObject()->className())
                          : modale->objectName();
            vue.Parent = modale->parentWidget();
            vue.TransitoireDeLaListe =
                modale->windowHandle() &&
                modale->windowHandle()->transientParent() == Fen_GestionListes->windowHandle();
            vue.Active = QApplication::activeWindow() == modale;
            vues << vue;
            if (repondre(modale))
                QTimer::singleShot(0, modale, [modale] {
                    if (auto *d = qobject_cast<QDialog *>(modale))
                        d->reject();
                    else
                        modale->close();
                });
        });
        guet.start();
        QTest::mouseClick(bouton, Qt::LeftButton);
        return vues;
    }

    void AttendreListeOuverte(const QList<FenetreVue> &vues, const QStringList &noms) {
        QStringList vus;
        for (const FenetreVue &v : vues) {
            vus << v.Nom;
            EXPECT_EQ(v.Parent, Fen_GestionListes) << v.Nom.toStdString();
            EXPECT_TRUE(v.TransitoireDeLaListe) << v.Nom.toStdString();
            EXPECT_TRUE(v.Active) << v.Nom.toStdString();
        }
        EXPECT_EQ(vus, noms);
    }

    TempDir dossier;
};

TEST_F(FenetreListes, AuDessusDeLaFenetrePrincipaleSeulement) {
    EXPECT_FALSE(Fen_GestionListes->windowFlags() & Qt::WindowStaysOnTopHint);
    // A dialog of the main window: window managers keep it above its parent only.
    EXPECT_EQ(Fen_GestionListes->windowType(), Qt::Dialog);
    EXPECT_EQ(Fen_GestionListes->parentWidget(), fenetre.get());
    ASSERT_NE(Fen_GestionListes->windowHandle(), nullptr);
    EXPECT_EQ(Fen_GestionListes->windowHandle()->transientParent(), fenetre->windowHandle());
}

TEST_F(FenetreListes, SesQuestionsEtSesFenetresViennentDevantElle) {
    // "Veuillez confirmer...": kept list.
    AttendreListeOuverte(Cliquer(fenetre->Bt_EffacerListe, [](QWidget *) { return true; }),
                         {QStringLiteral("PageDialogues")});
    EXPECT_EQ(fenetre->FichiersMarques().size(), 2);

    AttendreListeOuverte(Cliquer(fenetre->Bt_Random, [](QWidget *) { return true; }),
                         {QStringLiteral("Fen_MelangerPhotos")});
    AttendreListeOuverte(Cliquer(fenetre->Bt_Zipper, [](QWidget *) { return true; }),
                         {QStringLiteral("Fen_Zipper")});

    // The numbered copy runs, then asks whether to clear the list: both belong to the list.
    fs::create_directories(dossier / "numerotees");
    const auto numeroter = [&](QWidget *w) {
        auto *copie = qobject_cast<TFen_CopieSpeciale *>(w);
        if (!copie)
            return true;
        copie->setProperty("sansBilan", true);
        copie->RepertoireDestination->setText(Q(dossier / "numerotees"));
        QObject::connect(copie, &TFen_CopieSpeciale::Termine, copie, &QDialog::reject);
        QTimer::singleShot(0, copie, [copie] { copie->Bt_Lancer->click(); });
        return false;
    };
    AttendreListeOuverte(Cliquer(fenetre->Bt_CopieSpeciale, numeroter),
                         {QStringLiteral("Fen_CopieSpeciale"), QStringLiteral("PageDialogues")});
    EXPECT_TRUE(fs::exists(dossier / "numerotees" / "IMG_1.JPG"));
    EXPECT_EQ(fenetre->FichiersMarques().size(), 2);

    // The tool windows are given the list window to belong to.
    QWidget *parentOutil = nullptr;
    OuvertureOutilsPhoto().Recadrer = [&](QWidget *parent, const QStringList &, bool) {
        parentOutil = parent;
        return static_cast<QWidget *>(nullptr);
    };
    fenetre->Btconvertir16x9->click();
    EXPECT_EQ(parentOutil, Fen_GestionListes);
    // The same command from the main window's tool bar belongs to the main window.
    parentOutil = nullptr;
    fenetre->Tb_Bt_Recadrer->click();
    EXPECT_EQ(parentOutil, fenetre.get());
}

// Closed with its title bar's button, the window gives the list back to its page: one click
// on "Liste" shows it again.
TEST_F(FenetreListes, FermeeParSonBoutonElleRevientAuPremierClic) {
    ASSERT_TRUE(Fen_GestionListes->isVisible());
    Fen_GestionListes->close();
    QApplication::processEvents();
    EXPECT_FALSE(Fen_GestionListes->isVisible());
    EXPECT_EQ(fenetre->PageListe->window(), fenetre.get());
    fenetre->Tb_Bt_GestionListes->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Fen_GestionListes));
    EXPECT_TRUE(Fen_GestionListes->isVisible());
    EXPECT_EQ(fenetre->PageListe->window(), Fen_GestionListes);
}

} // namespace
