// The about box: the program's name and version, a picture and "Fermer".
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TFen_Apropos : public QDialog {
    Q_OBJECT
public:
    explicit TFen_Apropos(QWidget *parent = nullptr);

    int ShowModal() { return exec(); }

    QLabel *Lb_Titre;
    QLabel *Image1;
    QPushButton *Bt_Fermer;
};
