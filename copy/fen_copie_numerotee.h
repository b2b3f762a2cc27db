// The "Copie avec Numérotation" window: the corner, start value, font and colour of the number,
// the destination folder and the suffix option, with a preview; the copy runs on a worker,
// Escape or "Fermer" stops it before the next photo.
#pragma once

#include "copy/contexte_copie.h"
#include "copy/copie_numerotee.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TChampDossier;

class TFen_CopieSpeciale : public QDialog {
    Q_OBJECT
public:
    TFen_CopieSpeciale(vistarel::copie::TContexteCopie contexte, QStringList fichiers,
                       QWidget *parent = nullptr);
    ~TFen_CopieSpeciale() override;

    QRadioButton *HG = nullptr, *HD = nullptr, *BG = nullptr, *BD = nullptr;
    QLabel *LHG = nullptr, *LHD = nullptr, *LBG = nullptr, *LBD = nullptr;
    QSpinBox *IndiceDepart = nullptr;
    QFontComboBox *FontComboBox1 = nullptr;
    QComboBox *ColorComboBox1 = nullptr;
    QLabel *Exemple = nullptr;
    TChampDossier *RepertoireDestination = nullptr;
    QCheckBox *AjouterSuffixe = nullptr;
    QPushButton *Bt_Lancer = nullptr;
    QPushButton *Bt_Fermer = nullptr;
    QGroupBox *GroupeTraitement = nullptr;
    QLabel *Lb_Infos = nullptr;

    // "Lancer": starts the numbered copy (nothing with an empty list).
    void Lancer();
    bool EnCours() const { return travail_ != nullptr; }
    // The result of the last run.
    const vistarel::copie::TResultatNumerotation &Resultat() const { return resultat_; }
    vistarel::copie::TOptionsNumerotation Options() const;

signals:
    void Termine();

public slots:
    void reject() override;

private:
    void ActualiserApercu();
    void Fin(const vistarel::copie::TResultatNumerotation &resultat);
    void Restaurer();
    void Enregistrer();

    vistarel::copie::TContexteCopie contexte_;
    QStringList fichiers_;
    QList<QGroupBox *> groupes_;
    QPointer<vistarel::copie::TTravailNumerotation> travail_;
    vistarel::copie::TResultatNumerotation resultat_;
};
