// The three-choice window: three worded choices answering ReponseModale::Choix1, Choix3 or
// Choix5, and "Annuler". The caller replaces the three captions; an empty second or third
// caption hides that choice, and a lone first choice is drawn taller and bold.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TFen_ChoixGestion : public QDialog {
    Q_OBJECT
public:
    explicit TFen_ChoixGestion(QWidget *parent = nullptr);

    int ShowModal() { return exec(); }

    QLabel *Titre;
    QPushButton *BtCopierLesDeux;
    QPushButton *BtJPG;
    QPushButton *BtRaw;
    QPushButton *Bt_Annuler;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};
