// The advanced selection window ("Sélection de photos... "): marks the photos that meet
// criteria (camera, size, format, name, shooting date) in the page shown, in the whole shown
// folder or in a folder tree, adding them to the marked list or replacing it. The folder and
// tree walks run on the thread pool with their progress shown and a stop between two files;
// the marks are set on the window's thread. The window reaches the main window through
// TCibleSelection only.
#pragma once

#include "browser/marking/criteres_selection.h"
#include "browser/marking/recherche_selection.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <cstdint>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TFileNameLabel;

namespace vistarel::platform {
class FormStorage;
}

// What the window reads and changes in the main window.
class TCibleSelection {
public:
    virtual ~TCibleSelection() = default;
    // The facts of the frames of the page that show a file.
    virtual QList<vistarel::browser::TFaitsPhoto> FaitsPage() const = 0;
    // Every file of the shown folder (the shown types), in its order.
    virtual QStringList FichiersDossier() const = 0;
    virtual QStringList TypesAffiches() const = 0;
    // Empties the marked list; false when it is not empty afterwards.
    virtual bool ViderMarques() = 0;
    // Marks the files not marked yet, in order; the sizes of those it marked.
    virtual std::int64_t Marquer(const QStringList &fichiers, int *nombre) = 0;
};

// The facts of a photo copied from a thumbnail ("Copier les données de cette photo pour
// faire une recherche avancée"); the date as EXIF text "yyyy:MM:dd HH:mm:ss".
struct TElementsCopies {
    QString Appareil;
    QString Date;
    QString Nom;
    int L = 0;
    int H = 0;
};

class TFen_SelectionAvancee : public QDialog {
    Q_OBJECT
public:
    TFen_SelectionAvancee(TCibleSelection &cible, QWidget *parent = nullptr);
    ~TFen_SelectionAvancee() override;

    int ShowModal() { return exec(); }

    // The criteria as the controls hold them now.
    vistarel::browser::TCriteresSelection Criteres() const;
    // The elements copied from a thumbnail, for "Copier les éléments de recherche".
    void setElementsCopies(const TElementsCopies &elements) { elements_ = elements; }
    // The folder of the tree search and the folder shown.
    void setRepertoire(const QString &dossier);

    void RestaurerReglages(const vistarel::platform::FormStorage &stockage);
    void EnregistrerReglages(vistarel::platform::FormStorage &stockage) const;

    // The photos found by the last tree search.
    const QStringList &LaSelection() const { return LaSelection_; }
    bool RechercheEnCours() const { return enCours_; }

    // Criteria
    QComboBox *LesTypesdAppareils;
    QRadioButton *SelectParAppareil;
    QRadioButton *SelectParAutresAppareil;
    QPushButton *Bt_RazAppareils;
    QRadioButton *PasHauteur;
    QRadioButton *HauteurSupEgal;
    QComboBox *TestHauteur;
    QSpinBox *RefHauteur;
    QRadioButton *PasLargeur;
    QRadioButton *LargeurSupEgal;
    QComboBox *TestLargeur;
    QSpinBox *RefLargeur;
    QComboBox *TestFormat;
    QComboBox *TestNom;
    QLineEdit *RefNom;
    QCheckBox *SensibleCase;
    QComboBox *TestDate;
    QDateEdit *Date1;
    QLineEdit *Heure1;
    QDateEdit *Date2;
    QLineEdit *Heure2;
    QPushButton *Bt_RazDates;
    QRadioButton *ChercheDansPhotos;
    QRadioButton *ChercheDansRepertoire;
    QRadioButton *ChecheRepertoireetSousRepertoires;
    QLineEdit *Repertoire;
    QPushButton *Bt_ChoisirRepertoire;
    // Buttons
    QPushButton *Bt_Ajouter;       // tag 0
    QPushButton *Bt_NouvelleListe; // tag 1
    QPushButton *Bt_Fermer;
    QAction *CopierElements;
    // Progress
    QFrame *PanelRechercheEnCours;
    QLabel *Label11;
    QLabel *Label12;
    TFileNameLabel *Lb_Dossier;
    QLabel *Label13;
    QLabel *Label17;
    QPushButton *Bt_Interrompre;

signals:
    // A search has ended and its marks are set ("Recherche Terminée" is shown).
    void rechercheTerminee(int selectionnees);

public slots:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Rechercher(bool nouvelleListe);
    // The search's end: its photos are marked (or replace the marked list).
    void FinRecherche(const QStringList &selection, int vus, bool tailles, bool interrompue);
    void Bt_InterrompreClick();
    void CopierElementsClick();
    void MettreAJourEtats();
    void Occupe(bool occupe);
    void PlacerPanneau();
    // The time of a field: nothing when empty, false when it holds an impossible time.
    bool LireHeure(const QLineEdit *champ, std::optional<QTime> &heure) const;

    TCibleSelection &cible_;
    vistarel::browser::TRechercheSelection *recherche_;
    TElementsCopies elements_;
    QStringList LaSelection_;
    QList<QWidget *> groupes_;
    bool enCours_ = false;
    QString dossierAffiche_; // the folder shown when the window opened
    bool attenteFermeture_ = false;
    bool nouvelleListe_ = false;
    std::int64_t compteur_ = 0;
    int CompteurRepertoires = 0;
};
