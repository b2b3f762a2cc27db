// The small dialog of the selection by name: it only collects the text, where it stands in
// the name, the case rule and the file types; the main window does the marking.
#pragma once

#include "browser/marking/selections.h"

#include <QDialog>

namespace vistarel::platform {
class FormStorage;
}

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFen_SelectionParNom : public QDialog {
    Q_OBJECT
public:
    // `extensions`: the photo types offered, all ticked.
    TFen_SelectionParNom(const QStringList &extensions, QWidget *parent = nullptr);

    // The answer as the dialog holds it now.
    vistarel::browser::CritereNom Critere() const;

    // The text, its position and the case rule are kept from one use to the next.
    void RestaurerReglages(const vistarel::platform::FormStorage &stockage);
    void EnregistrerReglages(vistarel::platform::FormStorage &stockage) const;

    QLabel *Lb_repertoire;
    QLineEdit *ChaineAChercher;
    QCheckBox *RespecterCasse;
    QButtonGroup *Position;
    QListWidget *LesExtensions;
    QPushButton *Bt_ToutSelectionner;

private:
    void Bt_ToutSelectionnerClick();
    void MajLegendeToutSelectionner();
    bool TousCoches() const;
};
