// The "Copie simple" window: the marked files under their own names, with their RAW files when
// asked, into one folder, queued as a job of the copy queue (one job at a time).
#pragma once

#include "copy/contexte_copie.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TChampDossier;

class TFen_CopieSimple : public QDialog {
    Q_OBJECT
public:
    explicit TFen_CopieSimple(vistarel::copie::TContexteCopie contexte, QWidget *parent = nullptr);
    ~TFen_CopieSimple() override;

    // The files to copy; sets the count label, the progress range and the copy button.
    void setFichiers(const QStringList &fichiers);

    QLabel *Lb_NbFichiers = nullptr;
    TChampDossier *RepDestination = nullptr;
    QCheckBox *CopierAussiRaw = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Bt_Copier = nullptr;
    QPushButton *Bt_Annuler = nullptr;

    // "Copier les photos".
    void Copier();

private:
    void ActualiserBouton();

    vistarel::copie::TContexteCopie contexte_;
    QStringList fichiers_;
};
