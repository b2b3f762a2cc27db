/*
 * Asks for a new name and renames nothing itself: after an accepted run, NouveauNom and
 * RenommerRAW hold the answer. The validator filters characters as they are typed, while modifie_
 * and NomAcceptable() decide whether the window may be accepted. setNomDeDepart() starts a new
 * round by resetting both the permitted characters and the edit flag.
 */
#include "browser/dialogs/fen_renommer_fichier.h"

#include "browser/dialogs/validateur_nom_fichier.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFen_RenommerFichier::TFen_RenommerFichier(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Fen_RenommerFichier"));
    setWindowTitle(QStringLiteral("Renommer le fichier"));

    Lb_Invite = new QLabel(
        QStringLiteral("Nouveau nom du fichier image (l'extension du fichier est conservée) : "),
        this);
    Lb_Invite->setObjectName(QStringLiteral("Lb_Invite"));
    NouveauNom = new QLineEdit(this);
    NouveauNom->setObjectName(QStringLiteral("NouveauNom"));
    validateur_ = new TValidateurNomFichier(this);
    NouveauNom->setValidator(validateur_);
    RenommerRAW = new QCheckBox(QStringLiteral("Renommer aussi le RAW"), this);
    RenommerRAW->setObjectName(QStringLiteral("RenommerRAW"));
    Bt_Renommer = new QPushButton(QStringLiteral("Renommer"), this);
    Bt_Renommer->setObjectName(QStringLiteral("Bt_Renommer"));
    Bt_Renommer->setEnabled(false);
    Bt_Renommer->setDefault(true);
    Bt_Annuler = new QPushButton(QStringLiteral("Annuler"), this);
    Bt_Annuler->setObjectName(QStringLiteral("Bt_Annuler"));

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(Lb_Invite);
    disposition->addWidget(NouveauNom);
    disposition->addWidget(RenommerRAW);
    auto *boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(Bt_Renommer);
    boutons->addWidget(Bt_Annuler);
    disposition->addLayout(boutons);
    setMinimumWidth(480);

    // textEdited is emitted for the user's edits but not for setText(), so filling in the starting
    // name does not count as a change.
    connect(NouveauNom, &QLineEdit::textEdited, this, &TFen_RenommerFichier::NouveauNomChange);
    connect(Bt_Renommer, &QPushButton::clicked, this, &TFen_RenommerFichier::accept);
    connect(Bt_Annuler, &QPushButton::clicked, this, &QDialog::reject);
}

// The validator learns the name before the field receives it, so a starting name such as
// "photo(1)" is already valid when it is set.
void TFen_RenommerFichier::setNomDeDepart(const QString &nom) {
    validateur_->setNomDeDepart(nom);
    NouveauNom->setText(nom);
    modifie_ = false;
    Bt_Renommer->setEnabled(false);
}

void TFen_RenommerFichier::NouveauNomChange() {
    // Records that an edit took place, not that the name differs from the starting one.
    modifie_ = true;
    Bt_Renommer->setEnabled(TValidateurNomFichier::NomAcceptable(NouveauNom->text()));
}

// Repeats the button's conditions because accept() is a public slot that can be reached without
// the button. A refused call leaves the window open.
void TFen_RenommerFichier::accept() {
    if (!modifie_ || !TValidateurNomFichier::NomAcceptable(NouveauNom->text()))
        return;
    QDialog::accept();
}

// The frame's centre minus half the window gives the top left corner: a centre of (960, 540) and a
// window of 480 by 160 give (721, 461).
void TFen_RenommerFichier::showEvent(QShowEvent *event) {
    // A caller that filled NouveauNom directly: its name is the starting one.
    if (!modifie_)
        validateur_->setNomDeDepart(NouveauNom->text());
    QDialog::showEvent(event);
    // Centred on the window that opened it (the main window).
    if (QWidget *parent = parentWidget())
        move(parent->window()->frameGeometry().center() - rect().center());
}
