// The shuffle window: the marked photos copied in random order into a folder under numbered
// names, with "Correspondance.csv" when asked; the copy runs on a worker, "Interrompre" stops it.
#pragma once

#include "copy/contexte_copie.h"
#include "copy/melange_photos.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TChampDossier;

class TFen_MelangerPhotos : public QDialog {
    Q_OBJECT
public:
    TFen_MelangerPhotos(vistarel::copie::TContexteCopie contexte, const QStringList &photos,
                        QWidget *parent = nullptr);
    ~TFen_MelangerPhotos() override;

    QListWidget *LesPhotos = nullptr;
    TChampDossier *RepertoireDestination = nullptr;
    QLineEdit *BaseNom = nullptr;
    QCheckBox *CreerFichierCorrespondance = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Bt_Copier = nullptr;
    QPushButton *Bt_Quitter = nullptr;

    // "Lancer la copie".
    void Lancer();
    bool EnCours() const { return travail_ != nullptr; }
    const vistarel::copie::TResultatMelange &Resultat() const { return resultat_; }
    // The seed of the next run (tests); none: random.
    std::optional<std::uint64_t> Graine;
    // Asks yes/no before creating a missing folder (replaceable by tests).
    std::function<bool(const QString &texte)> OuiNon;

signals:
    void Termine();

public slots:
    void reject() override;

private:
    void Fin(const vistarel::copie::TResultatMelange &resultat);

    vistarel::copie::TContexteCopie contexte_;
    QStringList photos_;
    QPointer<vistarel::copie::TTravailMelange> travail_;
    vistarel::copie::TResultatMelange resultat_;
};
