// "Recadrage des images JPG à un format donné et redimensionnement éventuel": the crop to a
// ratio and resize tool over a list of photos. The automatic run goes file by file on a
// worker (the window stays live, "Interrompre le Traitement" stops it after the current
// file); the manual mode opens the manual crop window on the same list.
#pragma once

#include "tools/crop/recadrage.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vistarel::platform {
class FormStorage;
}
namespace vistarel::outils {
class TTraitementLot;
}

class TFen_PrincipaleRecadrer : public QDialog {
    Q_OBJECT
public:
    explicit TFen_PrincipaleRecadrer(QWidget *parent = nullptr,
                                     vistarel::platform::FormStorage *stockage = nullptr);
    ~TFen_PrincipaleRecadrer() override;

    // The files to process, filled by the caller before showing.
    QListWidget *LesFichiersATraiter = nullptr;
    void AjouterFichiers(const QStringList &fichiers);
    // The mode the user asked for: resizing ("Pas de recadrage") or cropping (a crop format,
    // with its manual crop button).
    void OuvrirPour(bool redimensionner);

    // The options as the controls give them.
    vistarel::recadrage::TOptions Options() const;
    // Starts the automatic run (also the button's action); false when the check refused it.
    bool LancerAuto();
    bool EnCours() const;
    // The results of the last run, one per listed file processed.
    const std::vector<vistarel::recadrage::TResultat> &Resultats() const { return resultats_; }
    // The account the last run ended with (also shown in a message).
    const QString &Bilan() const { return bilan_; }

    QComboBox *FormatRecadrage = nullptr;
    QLineEdit *RapportPersonnalise = nullptr;
    QLineEdit *Suffixe = nullptr;
    QRadioButton *GarderNom = nullptr;
    QRadioButton *AjouterSuffixe = nullptr;
    QCheckBox *ConserverExif = nullptr;
    QCheckBox *ConserverRepertoireOrigine = nullptr;
    QLineEdit *Ed_RepertoireDestination = nullptr;
    QRadioButton *NouveauFichier = nullptr;
    QRadioButton *EcraserFichier = nullptr;
    QRadioButton *RB_PasReDim = nullptr;
    QRadioButton *ModeTailleMAx = nullptr;
    QRadioButton *ModeMaxLargeurHauteur = nullptr;
    QSpinBox *TailleMax = nullptr;
    QSpinBox *MaxW = nullptr;
    QSpinBox *MaxH = nullptr;
    QPushButton *Bt_LancerAuto = nullptr;
    QPushButton *Bt_LancerManu = nullptr;
    QPushButton *Button3 = nullptr;
    QProgressBar *BarreProgress = nullptr;

signals:
    void RunFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ConstruireFenetre();
    void ChoixFormat();
    void MiseAJourListe();
    void ParcourirClick();
    void ImporterListeClick();
    void EffacerListeClick();
    void ChoisirRepertoire();
    void LancerManuClick();
    void FinRun(bool arret);
    void Message(const QString &texte);
    void RestaurerReglages();
    void EnregistrerReglages();

    vistarel::platform::FormStorage *stockage_;
    std::unique_ptr<vistarel::outils::TTraitementLot> lot_;
    std::vector<vistarel::recadrage::TResultat> resultats_;
    std::vector<char> traites_; // 1 for each file the last run reached
    QString bilan_;
    QGroupBox *GroupeFichiers = nullptr;
    QGroupBox *GroupeEnregistrement = nullptr;
    QLabel *LabelRapport = nullptr;
    QLabel *LabelRepertoire = nullptr;
    QPushButton *Bt_EffacerLigne = nullptr;
    QPushButton *Bt_EffacerListe = nullptr;
    QPushButton *Bt_Aide = nullptr;
    QPushButton *Bt_Fermer = nullptr;
    QAction *ActionEffacerListe = nullptr;
};
