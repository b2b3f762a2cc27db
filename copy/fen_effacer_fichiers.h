// The deletion window: states what is about to be deleted and where it goes (trash or for
// good), deletes after the confirmation one file per step with progress and a stop, asks before
// deleting for good a file that cannot go to the trash, and tells what really happened.
#pragma once

#include "copy/effacement_fichiers.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TFen_EffacerFichiers : public QDialog {
    Q_OBJECT
public:
    explicit TFen_EffacerFichiers(QWidget *parent = nullptr);
    ~TFen_EffacerFichiers() override;

    // Set by the caller before showing the window.
    QStringList _ListeFichiers;
    bool EffacerRaw = false;
    bool EffacerJPG = true;
    bool DansLaCorbeille = true;
    QStringList RawExtensions;
    // Read back: every deletion asked for succeeded.
    bool TraitementReussi = false;

    QLabel *Label1 = nullptr;
    QLabel *Lb_Fichier = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Bt_Interrompre = nullptr;
    QPushButton *Bt_Annuler = nullptr;

    // The one button: confirm, then stop, then close.
    void Bt_InterrompreClick();
    // The files really deleted (trash or for good), once the deletion has run.
    QStringList Supprimes() const;
    // The running deletion (tests replace its trash, its deletion or its question).
    vistarel::copie::TEffacement *Effacement() const { return effacement_.get(); }
    // Called on the job made at the confirmation, before its first step (tests).
    std::function<void(vistarel::copie::TEffacement &)> PreparerEffacement;

signals:
    // The user confirmed: the deletion starts.
    void SuppressionConfirmee();
    void SuppressionTerminee();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Etat { NonConfirme, EnCours, Fini };
    void Etape();
    void Terminer();

    Etat etat_ = Etat::NonConfirme;
    std::unique_ptr<vistarel::copie::TEffacement> effacement_;
    QTimer *etapes_ = nullptr;
};
