// "Insertion des Données GPS du lieu de prise de vue": writes a GPS position into the EXIF
// data of a list of photos, either one fixed position (degrees-minutes-seconds, decimal, or
// pasted from a thumbnail) or per photo the logger's position at its shooting time, taken
// from the day's track files; RAW companions get the same position through exiftool.
//
// The injection runs on a worker thread (tools/gps/geotag/geotag_batch.h); the window shows
// its progress, stops it before the next photo on request, and reports the true counts of
// photos geotagged, passed over and failed. Nothing is written for an invalid position.
#pragma once

#include "tools/gps/geotag/geotag_batch.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QThread;
class QWidget;
class TSpinDecalage;

namespace vistarel::platform {
class FormStorage;
}

class TFen_InjecterGPS2Exif : public QDialog {
    Q_OBJECT
public:
    // The settings are kept in the storage when one is given.
    explicit TFen_InjecterGPS2Exif(vistarel::platform::FormStorage *stockage,
                                   QWidget *parent = nullptr);
    ~TFen_InjecterGPS2Exif() override;

    // Set by the caller before the window is shown.
    QListWidget *LesFichiersATraiter = nullptr;
    QStringList LesExtensionsRaw;

    // Adds files to the list (no duplicates); the group title and buttons follow.
    void AjouterFichiers(const QStringList &fichiers);

    // The user's answers and the messages, replaceable by the tests: a question answered yes
    // or no, a message with its details.
    std::function<bool(const QString &question)> Question;
    std::function<void(const QString &texte, const QString &details)> Message;

    // Controls, named as the settings and the tests know them.
    QTabWidget *PageControl = nullptr;
    QLineEdit *Ed_LatDegres = nullptr, *Ed_LatMinutes = nullptr, *Ed_LatSecondes = nullptr;
    QLineEdit *Ed_LongDegres = nullptr, *Ed_LongMinutes = nullptr, *Ed_LongSecondes = nullptr;
    QLineEdit *Ed_LatDecimale = nullptr, *Ed_LongDecimale = nullptr;
    QLineEdit *RepertoireBaseGPS = nullptr;
    TSpinDecalage *DecalageHoraire = nullptr;
    QRadioButton *RB_N = nullptr, *RB_S = nullptr, *RB_E = nullptr, *RB_W = nullptr;
    QCheckBox *GeolocRaw = nullptr;
    QLineEdit *Ed_Sujet = nullptr, *Ed_Auteur = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *Bt_ArreterTraitement = nullptr;
    QPushButton *Bt_CollerPosition = nullptr;
    QPushButton *Bt_EffacerListe = nullptr, *Bt_EffacerLigne = nullptr;

    bool TraitementEnCours() const { return travail_ != nullptr; }
    // The report of the last run.
    const vistarel::gps::TBilanInjection &DernierBilan() const { return bilan_; }

signals:
    // The worker has finished and the final message was given.
    void TraitementTermine();

public slots:
    void Bt_ArreterTraitementClick();
    void Bt_CollerPositionClick();
    void Bt_EffacerListeClick();
    void Bt_EffacerLigneClick();
    void Bt_ParcourirClick();
    void Bt_ImporterListeClick();
    // Loads a ".lst" file (first line the total size, then one path a line).
    void ImporterListe(const QString &fichier);
    void PageControlChange();

public slots:
    // Escape: as the close box, the running injection is stopped first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    QWidget *CreerPageDMS();
    QWidget *CreerPageDecimale();
    QWidget *CreerPageTraces();
    void EtatBoutons();
    void MettreAJourListe();
    void LancerTraitement();
    void Terminer();
    void RestaurerProprietes();
    void EnregistrerProprietes();

    vistarel::platform::FormStorage *stockage_;
    QGroupBox *GroupeFichiers = nullptr;
    QWidget *Hemispheres = nullptr;
    QThread *travail_ = nullptr;
    std::atomic<bool> arret_{false};
    vistarel::gps::TBilanInjection bilan_;
    std::size_t nombrePhotos_ = 0;
    bool fixe_ = true;
    bool fermerApres_ = false;
};
