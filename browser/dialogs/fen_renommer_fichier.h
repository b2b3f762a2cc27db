// The rename window: the new name of a photo without its extension (which is kept), and
// whether its RAW companion is renamed too. "Renommer" stays disabled until the name is
// edited into an acceptable one (see TValidateurNomFichier).
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TValidateurNomFichier;

class TFen_RenommerFichier : public QDialog {
    Q_OBJECT
public:
    explicit TFen_RenommerFichier(QWidget *parent = nullptr);

    // The name the window opens with; its characters stay allowed while editing.
    void setNomDeDepart(const QString &nom);
    int ShowModal() { return exec(); }

    QLabel *Lb_Invite;
    QLineEdit *NouveauNom;
    QCheckBox *RenommerRAW;
    QPushButton *Bt_Renommer;
    QPushButton *Bt_Annuler;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void NouveauNomChange();

    TValidateurNomFichier *validateur_;
    bool modifie_ = false;
};
