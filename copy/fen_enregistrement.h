// The "Copie avancée" window: renaming options with their example, the date shift and its
// calculator, turning photos upright, the duplicate policy, the destination and two backup
// folders, the presets of "Modeles.db"; it checks the folders, the mask and the free space on
// every disk written, then queues one copy job. In zip mode it extracts the archive's photos
// itself, off the GUI thread, and stays open.
#pragma once

#include "copy/calcul_decalage.h"
#include "copy/contexte_copie.h"
#include "copy/extraction_zip.h"
#include "copy/modeles_copie.h"
#include "copy/nom_destination.h"
#include "copy/thread_copier_photos.h"

#include <QDialog>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimer;

class TFen_Enregistrement : public QDialog {
    Q_OBJECT
public:
    explicit TFen_Enregistrement(vistarel::copie::TContexteCopie contexte,
                                 QWidget *parent = nullptr);
    ~TFen_Enregistrement() override;

    // Set by the caller before showing the window.
    bool EffacerListeSansDemander = false;
    QStringList LesPhotosACopier;
    void setLaTailleFichiersMarques(std::int64_t taille) { fTailleFichiersMarques = taille; }
    // Zip mode: lists the archive's photos, RAW files and videos; a file that does not exist
    // or cannot be read leaves zip mode.
    void setLeFichierZip(const QString &fichier);
    const QString &LeFichierZip() const { return FLeFichierZip; }
    bool ModeZip() const { return FSourceFichierZip; }
    // The two RAW buttons follow the RAW-handling preference.
    void AfficherBoutonsRaw(bool visibles);
    // Recomputes the example under the mask and the copy buttons' state.
    void EdRacineChange();
    // The text the example label shows.
    QString TexteExemple() const;

    // --- Controls (named as the settings and the tests know them) ---
    QStackedWidget *Pages = nullptr;
    QComboBox *ListeModeles = nullptr;
    QPushButton *Bt_Memoriser = nullptr;
    QPushButton *Bt_SupprimerModele = nullptr;
    QCheckBox *DecDateExif = nullptr;
    QSpinBox *DecAnnee = nullptr;
    QSpinBox *DecJours = nullptr;
    QSpinBox *DecHeures = nullptr;
    QSpinBox *DecMinutes = nullptr;
    QSpinBox *DecSecondes = nullptr;
    QPushButton *Bt_Calcul = nullptr;
    QGroupBox *GroupeOrientation = nullptr;
    QCheckBox *Autorotation = nullptr;
    QGroupBox *GroupBoxRenomme = nullptr;
    QTabWidget *Renommage = nullptr;
    QLineEdit *EdRacine = nullptr;
    QSpinBox *IndiceDepart = nullptr;
    QSpinBox *NbChiffres = nullptr;
    QComboBox *MasqueRenommage = nullptr;
    QDateEdit *DateRef = nullptr;
    QSpinBox *NbChiffres_J0 = nullptr;
    QLabel *Lb_Exemple = nullptr;
    QRadioButton *RB_PasCopie = nullptr;
    QRadioButton *RB_Remplace = nullptr;
    QRadioButton *Rb_Incremente = nullptr;
    QLineEdit *RepDestination = nullptr;
    QCheckBox *FaireCopieSauvegarde = nullptr;
    QLineEdit *RepDestSauvegarde = nullptr;
    QCheckBox *FaireCopieSauvegarde2 = nullptr;
    QLineEdit *RepDestSauvegarde2 = nullptr;
    QPushButton *Bt_CopierTout = nullptr;   // tag 1
    QPushButton *Bt_CopierPhotos = nullptr; // tag 2
    QPushButton *Bt_CopierRaw = nullptr;    // tag 3
    QPushButton *Bt_Interrompre = nullptr;
    QPushButton *Bt_Fermer = nullptr;
    // Under the options page: the extraction's progress and result, and the buttons.
    QWidget *BasOptions = nullptr;
    QProgressBar *ProgressionZip = nullptr;
    QLabel *Lb_ResultatZip = nullptr;
    QScrollArea *DefilementResultatZip = nullptr;
    // Page 1: the marked list after the copy; without an answer it is kept and the copy
    // launched once the seconds the guide gives have passed.
    static constexpr int kSecondesQuestionListe = 10;
    QPushButton *Bt_EffacerListe = nullptr;
    QPushButton *Bt_ConserverListe = nullptr;
    QLabel *Lb_DelaiListe = nullptr;
    static QString TexteDelaiListe(int secondes);
    bool QuestionListeEnCours() const;
    // Page 2: the date-shift calculator.
    QLineEdit *HeureExif = nullptr;
    QLineEdit *HeureAffichee = nullptr;
    QLabel *Lb_ResultatCalcul = nullptr;
    QPushButton *Bt_Utiliser = nullptr;
    QPushButton *Bt_RetourCalcul = nullptr;

    // The copy buttons (tag 1, 2 or 3).
    void Copier(int tag);
    // Page 1's answer: launches the queued copy.
    void Lancer(bool effacerListe);
    // "Mémoriser " with the name already chosen; false when the user declined or the file
    // could not be written.
    bool MemoriserModele(const QString &nom);
    void AppliquerModele(int index);
    void CalculerDecalageSaisi();
    // The running zip extraction, if any.
    vistarel::copie::TExtractionZip *ExtractionEnCours() const { return extraction_; }

    // The mask's validity: as many "<" as ">" and no "<>".
    static bool MasqueValide(const QString &masque);

signals:
    // A zip extraction ended (its result is shown in the window).
    void ExtractionTerminee();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreerPageOptions(QWidget *page);
    void CreerPageListe(QWidget *page);
    void CreerPageCalcul(QWidget *page);
    void DemanderListe();
    void PlanifierSecondeListe();
    void ArreterDelaiListe();
    void ChargerModeles();
    void RestaurerProprietes();
    void EnregistrerProprietes();
    void AjouterMasqueALaListe();
    bool VerifierDossier(QLineEdit *champ, const QString &texteQuestion);
    // Bytes a zip extraction writes into each folder.
    std::int64_t OctetsZip() const;
    bool VerifierEspaceLibre(std::int64_t octets);
    void ExtraireZip();
    void FinExtraction();
    void ActiverControles(bool actifs);
    // The mask the job and the example use.
    QString MasqueEffectif() const;
    int ActionSiDoublon() const;
    // The renaming options and the job's options as the controls set them.
    vistarel::copie::TOptionsNom OptionsNom() const;
    vistarel::copie::TOptionsCopie OptionsCopie(const QString &nom) const;
    QThread *CreerTravail(const QString &nom);
    // The name of an extracted zip entry, from its complete temporary file.
    QString NomFichierExtrait(vistarel::copie::TNomDestination &noms, const QString &fichier,
                              const QString &nomEntree) const;

    vistarel::copie::TContexteCopie contexte_;
    TMon_Csv Modeles;
    std::int64_t fTailleFichiersMarques = 0;
    QString FLeFichierZip;
    bool FSourceFichierZip = false;
    QList<vistarel::copie::TEntreeZip> entreesZip_;
    bool CopierJPG = true;
    bool CopierRAW = true;
    bool IncrementeIndice = false;
    vistarel::copie::TDecalageDate ecart_;
    QPointer<vistarel::copie::TExtractionZip> extraction_;
    QWidget *pageOptions_ = nullptr; // inside its scroll area
    bool dejaMontree_ = false;
    bool lancement_ = false;
    QWidget *pageListe_ = nullptr;
    QSize tailleOptions_;
    int secondesListe_ = 0;
    int minuterieListe_ = 0;         // the opener's clock
    QPointer<QTimer> minuteurListe_; // else the window's own
};
