/*
 * Builds a dialog piece by piece and runs it to get one answer. The header row holds the icon
 * beside a text column, which also receives the radio choices; links and footer go below it in the
 * outer column, in the order they are added. The caller adds all the parts first and then calls
 * Demander, which returns the number stored by the clicked link.
 */
#include "browser/dialogs/dialogue_tache.h"

#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TDialogueTache::TDialogueTache(const QString &nomObjet, const QString &legende,
                               const QString &titre, const QString &texte, QWidget *parent)
    : QDialog(parent) {
    setObjectName(nomObjet);
    setWindowTitle(legende);
    colonne_ = new QVBoxLayout(this);
    auto *entete = new QHBoxLayout;
    icone_ = new QLabel(this);
    // A hidden widget takes no room in the layout, so without an icon the text starts at the left
    // edge.
    icone_->hide();
    entete->addWidget(icone_, 0, Qt::AlignTop);
    colonneTexte_ = new QVBoxLayout;
    auto *libelleTitre = new QLabel(titre, this);
    QFont gras = libelleTitre->font();
    gras.setBold(true);
    gras.setPointSize(gras.pointSize() + 2);
    libelleTitre->setFont(gras);
    colonneTexte_->addWidget(libelleTitre);
    // The texts come with Windows line ends.
    QString lignes = texte;
    // The pair goes first: replacing lone "\r" before it would turn "\r\n" into two line ends and
    // double the spacing.
    lignes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto *libelleTexte = new QLabel(lignes, this);
    libelleTexte->setWordWrap(true);
    colonneTexte_->addWidget(libelleTexte);
    entete->addLayout(colonneTexte_, 1);
    colonne_->addLayout(entete);
}

void TDialogueTache::setIcone(QMessageBox::Icon icone) {
    QStyle::StandardPixmap image = QStyle::SP_MessageBoxInformation;
    switch (icone) {
    case QMessageBox::Warning:
        image = QStyle::SP_MessageBoxWarning;
        break;
    case QMessageBox::Critical:
        image = QStyle::SP_MessageBoxCritical;
        break;
    case QMessageBox::Question:
        image = QStyle::SP_MessageBoxQuestion;
        break;
    case QMessageBox::NoIcon:
        icone_->hide();
        return;
    // Information, and any value not named above, keeps the image set at the start.
    default:
        break;
    }
    const int cote = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icone_->setPixmap(style()->standardIcon(image, nullptr, this).pixmap(cote, cote));
    icone_->show();
}

// The dialog does not record the choice: the caller keeps the pointer and reads isChecked() after
// Demander. The buttons share one parent, so Qt lets only one be checked at a time.
QRadioButton *TDialogueTache::AjouterChoix(const QString &nomObjet, const QString &texte) {
    auto *choix = new QRadioButton(texte, this);
    choix->setObjectName(nomObjet);
    colonneTexte_->addWidget(choix);
    return choix;
}

void TDialogueTache::AjouterLiens(const QList<TLienTache> &liens) {
    // Numbering starts at 0 on each call, so all the links belong in a single call for each answer
    // to stay distinct.
    for (int numero = 0; numero < liens.size(); ++numero) {
        auto *bouton = new QCommandLinkButton(liens[numero].titre, liens[numero].note, this);
        bouton->setObjectName(liens[numero].titre);
        colonne_->addWidget(bouton);
        connect(bouton, &QCommandLinkButton::clicked, this, [this, numero] {
            // Stored before accept(), which ends the exec() in Demander that reads it.
            reponse_ = numero;
            accept();
        });
    }
}

// To be called once at most, as each call adds a new button and text. Without it both public
// pointers stay null.
void TDialogueTache::setPied(const QString &titre, const QString &texte) {
    BoutonPied = new QToolButton(this);
    BoutonPied->setObjectName(QStringLiteral("BoutonPied"));
    BoutonPied->setText(titre);
    BoutonPied->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BoutonPied->setArrowType(Qt::RightArrow);
    BoutonPied->setCheckable(true);
    BoutonPied->setAutoRaise(true);
    TextePied = new QLabel(texte, this);
    TextePied->setObjectName(QStringLiteral("TextePied"));
    TextePied->setWordWrap(true);
    TextePied->hide();
    colonne_->addWidget(BoutonPied);
    colonne_->addWidget(TextePied);
    connect(BoutonPied, &QToolButton::toggled, this, [this](bool deplie) {
        BoutonPied->setArrowType(deplie ? Qt::DownArrow : Qt::RightArrow);
        TextePied->setVisible(deplie);
        // The window is fitted again, so it grows with the unfolded text and shrinks when it is
        // folded.
        adjustSize();
    });
}

int TDialogueTache::Demander() {
    // Cleared so that a dialog asked twice cannot return the earlier answer. An acceptance that
    // came from no link also gives -1.
    reponse_ = -1;
    return exec() == QDialog::Accepted ? reponse_ : -1;
}
