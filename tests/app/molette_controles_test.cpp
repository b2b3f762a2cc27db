// The wheel over number boxes, lists, sliders and tabs in a window that scrolls: turned while
// the pointer merely passes over them, it scrolls the window and leaves every value as it was;
// once the user has clicked into one, the wheel is its own. A control whose wheel is its
// purpose takes it without a click.
#include "app/molette_controles.h"
#include "tests/support/molette.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using vistarel::test::TournerMolette;

class MoletteControles : public ::testing::Test {
protected:
    void SetUp() override {
        ReserverMoletteAuxControlesChoisis(qApp);
        fenetre = std::make_unique<QWidget>();
        auto *racine = new QVBoxLayout(fenetre.get());
        defilement = new QScrollArea(fenetre.get());
        defilement->setWidgetResizable(true);
        racine->addWidget(defilement);
        auto *contenu = new QWidget;
        auto *colonne = new QVBoxLayout(contenu);
        const auto espace = [colonne] { colonne->addSpacing(400); };
        nombre = new QSpinBox;
        nombre->setRange(0, 99999);
        nombre->setValue(1);
        decimal = new QDoubleSpinBox;
        decimal->setValue(5.5);
        date = new QDateEdit(QDate(2024, 7, 14));
        liste = new QComboBox;
        liste->addItems({QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("trois")});
        liste->setCurrentIndex(1);
        saisie = new QComboBox;
        saisie->setEditable(true);
        saisie->addItems({QStringLiteral("<Nom>"), QStringLiteral("<d>_<Idx>")});
        curseur = new QSlider(Qt::Horizontal);
        curseur->setRange(0, 100);
        curseur->setValue(50);
        pages = new QTabWidget;
        pages->addTab(new QWidget, QStringLiteral("Première"));
        pages->addTab(new QWidget, QStringLiteral("Seconde"));
        pages->setMinimumHeight(80);
        for (QWidget *w : std::initializer_list<QWidget *>{nombre, decimal, date, liste, saisie,
                                                           curseur, pages}) {
            espace();
            colonne->addWidget(w);
        }
        espace();
        espace();
        defilement->setWidget(contenu);
        fenetre->resize(500, 400);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    }

    // The values the test watches, in one comparable line.
    QString Valeurs() const {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
            .arg(nombre->value())
            .arg(decimal->value())
            .arg(date->date().toString(Qt::ISODate))
            .arg(liste->currentIndex())
            .arg(saisie->currentText())
            .arg(curseur->value())
            .arg(pages->currentIndex());
    }

    // The control shown in the middle of the view, the window's scroll bar off its ends.
    void AuMilieu(QWidget *controle) {
        defilement->ensureWidgetVisible(controle, 50, 150);
        QApplication::processEvents();
    }

    // Where the wheel lands on a control: the tab bar of a page control, else its middle.
    static QWidget *Sous(QWidget *controle) {
        if (auto *onglets = qobject_cast<QTabWidget *>(controle))
            return onglets->tabBar();
        return controle;
    }

    std::unique_ptr<QWidget> fenetre;
    QScrollArea *defilement = nullptr;
    QSpinBox *nombre = nullptr;
    QDoubleSpinBox *decimal = nullptr;
    QDateEdit *date = nullptr;
    QComboBox *liste = nullptr;
    QComboBox *saisie = nullptr;
    QSlider *curseur = nullptr;
    QTabWidget *pages = nullptr;
};

TEST_F(MoletteControles, PassingOverAControlScrollsTheWindowAndKeepsItsValue) {
    const QString avant = Valeurs();
    QScrollBar *barre = defilement->verticalScrollBar();
    for (QWidget *controle :
         std::initializer_list<QWidget *>{nombre, decimal, date, liste, saisie, curseur, pages}) {
        SCOPED_TRACE(controle->metaObject()->className());
        for (const int delta : {-120, 120}) {
            AuMilieu(controle);
            const int position = barre->value();
            TournerMolette(Sous(controle), delta);
            EXPECT_EQ(Valeurs(), avant);
            // The window scrolled: down for a turn towards the user, up the other way.
            EXPECT_EQ(delta<0, barre->value()> position) << barre->value() << " " << position;
            EXPECT_NE(barre->value(), position);
            // Nor did the turn give it the focus, which would give it the next turn.
            EXPECT_FALSE(Sous(controle)->hasFocus());
        }
    }
}

TEST_F(MoletteControles, ClickedIntoItTakesTheWheelAndTheWindowStaysStill) {
    QScrollBar *barre = defilement->verticalScrollBar();
    const struct {
        QWidget *controle;
        QWidget *clic; // where the user clicks into it
        std::function<bool()> change;
    } cas[] = {
        {nombre, nombre->findChild<QLineEdit *>(), [this] { return nombre->value() != 1; }},
        {decimal, decimal->findChild<QLineEdit *>(), [this] { return decimal->value() != 5.5; }},
        {curseur, curseur, [this] { return curseur->value() != 50; }},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.controle->metaObject()->className());
        AuMilieu(c.controle);
        QTest::mouseClick(c.clic, Qt::LeftButton, {}, c.clic->rect().center());
        ASSERT_TRUE(c.controle->hasFocus());
        const int position = barre->value();
        TournerMolette(c.controle, 120);
        EXPECT_TRUE(c.change());
        EXPECT_EQ(barre->value(), position);
    }
    // A list chosen with the mouse: its list opened and closed over it, the wheel is its own.
    AuMilieu(liste);
    liste->setFocus(Qt::MouseFocusReason);
    liste->showPopup();
    QApplication::processEvents();
    liste->hidePopup();
    QApplication::processEvents();
    ASSERT_TRUE(liste->hasFocus());
    TournerMolette(liste, -120);
    EXPECT_EQ(liste->currentIndex(), 2);
}

TEST_F(MoletteControles, FocusGivenByTheKeyboardOrByItsWindowIsNoClick) {
    const QString avant = Valeurs();
    AuMilieu(nombre);
    // The window's first focus (at its opening), then the Tab key.
    for (const Qt::FocusReason raison : {Qt::ActiveWindowFocusReason, Qt::TabFocusReason}) {
        nombre->setFocus(raison);
        ASSERT_TRUE(nombre->hasFocus());
        TournerMolette(nombre, -120);
        EXPECT_EQ(Valeurs(), avant);
    }
    // Clicked into, then left for another field: no longer its own.
    QLineEdit *champ = nombre->findChild<QLineEdit *>();
    QTest::mouseClick(champ, Qt::LeftButton, {}, champ->rect().center());
    curseur->setFocus(Qt::TabFocusReason);
    AuMilieu(nombre);
    TournerMolette(nombre, -120);
    EXPECT_EQ(Valeurs(), avant);
}

TEST_F(MoletteControles, AControlWhoseWheelIsItsPurposeTakesItUnclicked) {
    LaisserMoletteSansClic(curseur);
    AuMilieu(curseur);
    ASSERT_FALSE(curseur->hasFocus());
    TournerMolette(curseur, 120);
    EXPECT_NE(curseur->value(), 50);
}

TEST_F(MoletteControles, ControlsAreNotFocusedByTheWheel) {
    for (QWidget *w : std::initializer_list<QWidget *>{nombre, decimal, date, liste, saisie})
        EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << w->metaObject()->className();
}

} // namespace
