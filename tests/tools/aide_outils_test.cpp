// The help of the photo tools: every help button and menu item opens the guide at its own
// section, in the program's help window, which stays usable over the modal tool window it
// was asked from; none is disabled. The crop window's other menu items do what they say.
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/dialogs/sujets_aide.h"
#include "platform/help.h"
#include "tests/support/test_support.h"
#include "tools/crop/fen_principale_recadrer.h"
#include "tools/crop/fen_recadrage_manuel.h"
#include "tools/gps/fen_injecter_gps2exif.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

using namespace vistarel::test;

namespace {

class AideOutils : public ::testing::Test {
protected:
    void SetUp() override {
        InitialiserUtilitaires();
        ASSERT_FALSE(
            vistarel::platform::TrouverGuide(vistarel::platform::DossiersGuide(RepertoireAppli))
                .isEmpty())
            << "guide absent beside the tests";
    }
    // Opens the window as the program does (modal), asks for help with `demander`, and checks
    // the help shows the topic's section, owned by the window so that it answers clicks.
    void Verifier(QDialog &fenetre, const std::function<void()> &demander, const QString &sujet,
                  const char *nom) {
        SCOPED_TRACE(nom);
        fenetre.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        demander();
        TFen_Aide *aide = FenetreAide();
        ASSERT_NE(aide, nullptr);
        EXPECT_TRUE(aide->isVisible());
        EXPECT_EQ(aide->parentWidget(), &fenetre);
        // The section asked for: scrolling to its anchor again moves nothing.
        QScrollBar *barre = aide->Texte->verticalScrollBar();
        const int position = barre->value();
        EXPECT_GT(position, 0);
        barre->setValue(0);
        aide->Texte->scrollToAnchor(vistarel::platform::AncreDuSujet(sujet));
        EXPECT_EQ(barre->value(), position);
        aide->close();
        fenetre.close();
    }
    ScopedProgramHome home;
};

TEST_F(AideOutils, ChaqueAideOuvreSaPartieDuGuide) {
    {
        TFen_InjecterGPS2Exif gps(nullptr);
        auto *bouton = gps.findChild<QPushButton *>(QStringLiteral("Bt_Aide"));
        ASSERT_NE(bouton, nullptr);
        EXPECT_TRUE(bouton->isEnabled());
        Verifier(
            gps, [&] { bouton->click(); }, vistarel::aide::SujetInjectionGPS(), "GPS");
    }
    {
        TFen_PrincipaleRecadrer recadrage;
        auto *bouton = recadrage.findChild<QPushButton *>(QStringLiteral("Bt_Aide"));
        ASSERT_NE(bouton, nullptr);
        EXPECT_TRUE(bouton->isEnabled());
        Verifier(
            recadrage, [&] { bouton->click(); }, vistarel::aide::SujetRecadrage(),
            "recadrage, bouton");
        auto *item = recadrage.findChild<QAction *>(QStringLiteral("ActionAide"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("Aide Talmiro"));
        Verifier(
            recadrage, [&] { item->trigger(); }, vistarel::aide::SujetRecadrage(),
            "recadrage, menu");
    }
    {
        TFen_RacadrageManuel manuel;
        auto *bouton = manuel.findChild<QPushButton *>(QStringLiteral("Bt_Aide"));
        ASSERT_NE(bouton, nullptr);
        EXPECT_TRUE(bouton->isEnabled());
        Verifier(
            manuel, [&] { bouton->click(); }, vistarel::aide::SujetRecadrageManuel(),
            "recadrage manuel");
    }
}

TEST_F(AideOutils, LesAutresElementsDuMenuDuRecadrageAgissent) {
    TFen_PrincipaleRecadrer recadrage;
    recadrage.show();
    // "À propos de Talmiro...": the program's about box.
    bool vue = false;
    QTimer::singleShot(50, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *apropos = qobject_cast<TFen_Apropos *>(w); apropos && apropos->isVisible()) {
                vue = true;
                apropos->Bt_Fermer->click();
            }
    });
    recadrage.findChild<QAction *>(QStringLiteral("ActionAPropos"))->trigger();
    EXPECT_TRUE(vue);
    // The debug log switch is the program's.
    const bool avant = LogActif;
    auto *journal = recadrage.findChild<QAction *>(QStringLiteral("ActionJournal"));
    ASSERT_NE(journal, nullptr);
    journal->trigger();
    EXPECT_EQ(LogActif, !avant);
    journal->trigger();
    EXPECT_EQ(LogActif, avant);
    // "Quitter" closes the window.
    recadrage.findChild<QAction *>(QStringLiteral("ActionQuitter"))->trigger();
    EXPECT_FALSE(recadrage.isVisible());
}

} // namespace
