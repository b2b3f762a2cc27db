/*
 * Builds all its controls in the constructor and afterwards keeps no copy of their values: Critere
 * and the two settings methods read or write the controls directly. TousCoches decides both the
 * caption of the toggle button and what a click does, so the two agree. The ids of the position
 * buttons serve twice, as the criterion's position and as the stored setting. The ticks of the
 * file types are neither stored nor restored.
 */
#include "browser/marking/fen_selection_par_nom.h"

#include "platform/form_storage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

using vistarel::browser::CritereNom;
using vistarel::browser::PositionNom;

TFen_SelectionParNom::TFen_SelectionParNom(const QStringList &extensions, QWidget *parent)
    : QDialog(parent) {
    // RestaurerReglages and EnregistrerReglages use this name as their storage section, so
    // changing it loses the settings already kept.
    setObjectName(QStringLiteral("Fen_SelectionParNom"));
    setWindowTitle(QStringLiteral("Sélectionner certains fichiers du répertoire :"));
    auto *colonne = new QVBoxLayout(this);
    Lb_repertoire = new QLabel(this);
    Lb_repertoire->setObjectName(QStringLiteral("Lb_repertoire"));
    colonne->addWidget(Lb_repertoire);

    colonne->addWidget(new QLabel(QStringLiteral("Texte à trouver : "), this));
    ChaineAChercher = new QLineEdit(this);
    ChaineAChercher->setObjectName(QStringLiteral("ChaineAChercher"));
    // Only what a file name search needs: blanks, "-", "_", digits and letters.
    ChaineAChercher->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\w\\s-]*"),
                           QRegularExpression::UseUnicodePropertiesOption),
        ChaineAChercher));
    colonne->addWidget(ChaineAChercher);

    RespecterCasse = new QCheckBox(QStringLiteral("Respecter Majuscules / minuscules"), this);
    RespecterCasse->setObjectName(QStringLiteral("RespecterCasse"));
    colonne->addWidget(RespecterCasse);

    auto *boitePosition = new QGroupBox(QStringLiteral(" Position du texte : "), this);
    auto *positions = new QVBoxLayout(boitePosition);
    Position = new QButtonGroup(this);
    Position->setObjectName(QStringLiteral("Position"));
    // The ids follow the order of the texts: 0 anywhere, 1 at the start, 2 at the end. Critere
    // casts them to PositionNom and the settings store them, so reordering the texts changes the
    // meaning of both.
    int id = 0;
    for (const QString &texte :
         {QStringLiteral("N'importe où dans le nom"), QStringLiteral("En début du nom"),
          QStringLiteral("En fin du nom")}) {
        auto *choix = new QRadioButton(texte, boitePosition);
        Position->addButton(choix, id++);
        positions->addWidget(choix);
    }
    // One button is checked from the start, so a position is chosen even when no setting is
    // restored.
    Position->button(0)->setChecked(true);
    colonne->addWidget(boitePosition);

    LesExtensions = new QListWidget(this);
    LesExtensions->setObjectName(QStringLiteral("LesExtensions"));
    // The rows are filled before itemChanged is connected, so ticking them here does not call the
    // caption update, which needs a button that is created further down.
    for (const QString &e : extensions) {
        auto *ligne = new QListWidgetItem(e, LesExtensions);
        ligne->setFlags(ligne->flags() | Qt::ItemIsUserCheckable);
        ligne->setCheckState(Qt::Checked);
    }
    colonne->addWidget(LesExtensions, 1);
    Bt_ToutSelectionner = new QPushButton(this);
    Bt_ToutSelectionner->setObjectName(QStringLiteral("Bt_ToutSelectionner"));
    colonne->addWidget(Bt_ToutSelectionner);
    connect(Bt_ToutSelectionner, &QPushButton::clicked, this,
            &TFen_SelectionParNom::Bt_ToutSelectionnerClick);
    // Ticking a single row by hand can change the answer of TousCoches, so the caption is worked
    // out again on each change.
    connect(LesExtensions, &QListWidget::itemChanged, this,
            &TFen_SelectionParNom::MajLegendeToutSelectionner);
    MajLegendeToutSelectionner();

    auto *boutons = new QDialogButtonBox(this);
    auto *ok = boutons->addButton(QStringLiteral("Sélectionner"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Bt_Selectionner"));
    auto *annuler = boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    annuler->setObjectName(QStringLiteral("Bt_Annuler"));
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    colonne->addWidget(boutons);
}

// An empty list counts as fully ticked, so the button then offers to untick.
bool TFen_SelectionParNom::TousCoches() const {
    for (int i = 0; i < LesExtensions->count(); ++i)
        if (LesExtensions->item(i)->checkState() != Qt::Checked)
            return false;
    return true;
}

void TFen_SelectionParNom::MajLegendeToutSelectionner() {
    Bt_ToutSelectionner->setText(TousCoches() ? QStringLiteral("Tout désélectionner")
                                              : QStringLiteral("Tout sélectionner"));
}

// Unticks the rows only when all of them are ticked; a mixed list is ticked in full first. With
// two of three ticked, one click ticks the third and the next click clears all three.
void TFen_SelectionParNom::Bt_ToutSelectionnerClick() {
    const Qt::CheckState etat = TousCoches() ? Qt::Unchecked : Qt::Checked;
    {
        // Without the blocker each row would emit itemChanged and have the caption recomputed over
        // a half-changed list. The caption is refreshed once, after the block.
        const QSignalBlocker bloque(LesExtensions);
        for (int i = 0; i < LesExtensions->count(); ++i)
            LesExtensions->item(i)->setCheckState(etat);
    }
    MajLegendeToutSelectionner();
}

// Reads the controls at the moment of the call. With no type ticked, the extension list comes back
// empty.
CritereNom TFen_SelectionParNom::Critere() const {
    CritereNom c;
    c.texte = ChaineAChercher->text();
    // checkedId gives -1 when no button is checked; that is taken as position 0.
    c.position = static_cast<PositionNom>(std::max(0, Position->checkedId()));
    for (int i = 0; i < LesExtensions->count(); ++i)
        if (LesExtensions->item(i)->checkState() == Qt::Checked)
            c.extensions << LesExtensions->item(i)->text();
    c.respecterCasse = RespecterCasse->isChecked();
    return c;
}

void TFen_SelectionParNom::RestaurerReglages(const vistarel::platform::FormStorage &stockage) {
    const QString section = objectName();
    ChaineAChercher->setText(stockage.readString(section, QStringLiteral("ChaineAChercher_Text")));
    const int position = stockage.readInt(section, QStringLiteral("Position_ItemIndex"), 0);
    // A stored number that matches no button, such as 7, gives a null pointer here and leaves the
    // present choice alone.
    if (QAbstractButton *choix = Position->button(position))
        choix->setChecked(true);
    RespecterCasse->setChecked(
        stockage.readBool(section, QStringLiteral("RespecterCasse_Checked"), false));
}

void TFen_SelectionParNom::EnregistrerReglages(vistarel::platform::FormStorage &stockage) const {
    const QString section = objectName();
    stockage.writeString(section, QStringLiteral("ChaineAChercher_Text"), ChaineAChercher->text());
    // The key names must stay the same as in RestaurerReglages, and the value is again held at 0
    // or above.
    stockage.writeInt(section, QStringLiteral("Position_ItemIndex"),
                      std::max(0, Position->checkedId()));
    stockage.writeBool(section, QStringLiteral("RespecterCasse_Checked"),
                       RespecterCasse->isChecked());
}
