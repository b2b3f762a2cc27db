// The window that declares an outside photo application: its name, its program, whether the
// photo is protected before the launch and whether it can open RAW files. The preferences
// page reads the four fields after "Valider".
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The name offered for a chosen program: its file name without the extension, when it has
// one: a suffix of 1 to 8 letters ("AffinityPhoto2.exe" gives "AffinityPhoto2",
// "krita.appimage" gives "krita"; "gimp-2.10" and "gimp" stay whole).
QString NomAppliDepuisProgramme(const QString &programme);

class TFen_AjouterAppli : public QDialog {
    Q_OBJECT
public:
    explicit TFen_AjouterAppli(QWidget *parent = nullptr);

    int ShowModal() { return exec(); }

    QLineEdit *FichierExe;
    QPushButton *Bt_ChoisirExe;
    QLineEdit *NomAppli;
    QCheckBox *ProtegerOriginal;
    QCheckBox *AppliTraiteRAW;
    QPushButton *Bt_Valider;
    QPushButton *Bt_Annuler;
    QPushButton *Bt_AffinityPhotoV2;

    // Fills FichierExe with a chosen program and NomAppli with its name.
    void ProgrammeChoisi(const QString &programme);

private:
    void Bt_ChoisirExeClick();
    void Bt_AffinityPhotoV2Click();
};
