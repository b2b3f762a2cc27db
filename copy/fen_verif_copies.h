// The "Vérification de copie" window: after an earlier copy, finds each marked photo in the
// folder of the copies (under its own name, or the name a date mask gave it), lists those not
// found (a copy of another size counts as not found) and can make them the marked list.
#pragma once

#include "copy/contexte_copie.h"
#include "copy/verification_copies.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class TChampDossier;

class TFen_VerifCopies : public QDialog {
    Q_OBJECT
public:
    TFen_VerifCopies(vistarel::copie::TContexteCopie contexte, QStringList photos,
                     QWidget *parent = nullptr);
    ~TFen_VerifCopies() override;

    QStringList ListePhotos;
    // Keep only the photos not found as marked (the user said yes).
    bool GarderNonCopiees = false;
    QStringList PhotosNonRetrouvees() const;

    QLabel *lb_NbPhotoAVerifier = nullptr;
    QRadioButton *Rb_CopieAvancee = nullptr;
    QRadioButton *Rb_CopieSimple = nullptr;
    QLabel *Lb_FormatNom = nullptr;
    QComboBox *MasqueRenommage = nullptr;
    TChampDossier *EdRacine = nullptr;
    QPushButton *Bt_Verifier = nullptr;
    QPushButton *Bt_Interrompre = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QLabel *Label3 = nullptr;
    QListWidget *PhotosAbsentes = nullptr;
    QPushButton *Bt_Fermer = nullptr;

    // "Lancer la vérification".
    void Verifier();
    bool EnCours() const { return verification_ != nullptr; }

    // The question asked when photos are missing; true keeps only them (replaceable by tests).
    std::function<bool()> DemanderGarder;

signals:
    void VerificationTerminee();

private:
    void Etape();
    void Terminer();

    vistarel::copie::TContexteCopie contexte_;
    std::unique_ptr<vistarel::copie::TVerificationCopies> verification_;
    QTimer *etapes_ = nullptr;
    bool interrompre_ = false;
    QStringList absentes_;
};
