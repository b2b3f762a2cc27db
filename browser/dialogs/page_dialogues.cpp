/*
 * Lays out a question window by hand, without a Qt layout. The setters only store the text and
 * captions; showing the window measures them, fixes its size and places the children.
 * PlacerBoutons() does the placing for both the show and later resizes, using the button width
 * kept in largeurBouton_. The answer travels through done() as the modal result.
 */
#include "browser/dialogs/page_dialogues.h"

#include "browser/dialogs/reponses_modales.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {
// Pixels: the gap around and between the children, the height of the button row, and the width and
// least height kept for the picture.
constexpr int kMarge = 10;
constexpr int kHauteurBouton = 25;
constexpr int kLargeurImage = 64;
} // namespace

TPageDialogues::TPageDialogues(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("PageDialogues"));
    setWindowTitle(QStringLiteral("Vistarel"));
    setAutoFillBackground(true);
    // The background is selected by class, so a caller may rename the window without losing it.
    // The white text depends on the label keeping the object name "_Texte".
    setStyleSheet(QStringLiteral("TPageDialogues { background-color: #6e6e6e; }"
                                 "QLabel#_Texte { color: white; }"));

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));

    _Texte = new QLabel(this);
    _Texte->setObjectName(QStringLiteral("_Texte"));
    _Texte->setWordWrap(true);
    _Texte->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Keeps characters such as "<" in a file name from being read as rich text.
    _Texte->setTextFormat(Qt::PlainText);

    const auto creerBouton = [this](const char *nom, int reponse) {
        auto *bouton = new QPushButton(this);
        bouton->setObjectName(QString::fromLatin1(nom));
        bouton->setAutoDefault(false);
        // A button stays hidden until its setter receives a caption that is not empty.
        bouton->hide();
        connect(bouton, &QPushButton::clicked, this, [this, reponse] { done(reponse); });
        return bouton;
    };
    Bt1 = creerBouton("Bt1", ReponseModale::Oui);
    Bt2 = creerBouton("Bt2", ReponseModale::Non);
    Bt3 = creerBouton("Bt3", ReponseModale::Annuler);
    // Enter therefore answers Oui.
    Bt1->setDefault(true);
    resize(300, 150);
}

void TPageDialogues::setTexte(const QString &texte) {
    _Texte->setText(texte);
}

void TPageDialogues::setBouton1(const QString &legende) {
    Bt1->setText(legende);
    Bt1->setVisible(!legende.isEmpty());
}

void TPageDialogues::setBouton2(const QString &legende) {
    Bt2->setText(legende);
    Bt2->setVisible(!legende.isEmpty());
}

void TPageDialogues::setBouton3(const QString &legende) {
    Bt3->setText(legende);
    Bt3->setVisible(!legende.isEmpty());
}

// Gives Escape and the close box the same answer as the third button, even when that button is
// hidden.
void TPageDialogues::reject() {
    done(ReponseModale::Annuler);
}

// The size must be fixed before the move, since centring uses rect(). The available geometry
// leaves out task bars and docks.
void TPageDialogues::showEvent(QShowEvent *event) {
    AjusterBoutons();
    QDialog::showEvent(event);
    if (const QScreen *ecran = screen())
        move(ecran->availableGeometry().center() - rect().center());
}

// With a widest caption of 60, buttons are 80 wide and the window max(280, 300) = 300; three
// buttons and four gaps take 280, so they fit. Wider captions leave more room, because the window
// grows by 4 for each pixel and the row by 3.
void TPageDialogues::AjusterBoutons() {
    const QFontMetrics mesure(Bt1->font());
    int w = 0;
    for (const QPushButton *bouton : {Bt1, Bt2, Bt3})
        w = std::max(w, mesure.horizontalAdvance(bouton->text()));
    // Set before setFixedSize(), whose resize event may already place the buttons with this width.
    largeurBouton_ = w + 20;
    const int largeur = std::max(4 * w + 40, 300);
    // The text decides the height: what it needs at the width left beside the picture.
    const int largeurTexte = largeur - kLargeurImage - 3 * kMarge;
    const int hauteurTexte = std::max(_Texte->heightForWidth(largeurTexte), kLargeurImage);
    setFixedSize(largeur, hauteurTexte + kHauteurBouton + 4 * kMarge);
    // Needed even after setFixedSize(): when the size does not change there is no resize event,
    // yet the captions may have.
    PlacerBoutons();
}

void TPageDialogues::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    PlacerBoutons();
}

// Buttons are placed from the right edge inwards, and a hidden one takes no room. At 300 wide with
// buttons of 80, Bt3 starts at 210, Bt2 at 120 and Bt1 at 30; without Bt3, Bt2 moves to 210.
void TPageDialogues::PlacerBoutons() {
    const int largeur = width();
    const int hautBoutons = height() - kMarge - kHauteurBouton;
    Image->setGeometry(kMarge, kMarge, kLargeurImage, hautBoutons - 2 * kMarge);
    _Texte->setGeometry(kLargeurImage + 2 * kMarge, kMarge, largeur - kLargeurImage - 3 * kMarge,
                        hautBoutons - 2 * kMarge);
    int droite = largeur - kMarge;
    for (QPushButton *bouton : {Bt3, Bt2, Bt1}) {
        if (bouton->isHidden())
            continue;
        bouton->setGeometry(droite - largeurBouton_, hautBoutons, largeurBouton_, kHauteurBouton);
        droite -= largeurBouton_ + kMarge;
    }
}
