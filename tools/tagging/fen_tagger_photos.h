// "Tagger les photos sélectionnées": stamps an overlay picture onto each photo of the list at
// a corner, offset, scale and transparency, previewed on the current photo. The run goes on
// a worker, photo after photo, and can be stopped between two photos.
#pragma once

#include "tools/tagging/tag_photos.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace vistarel::platform {
class FormStorage;
}
namespace vistarel::outils {
class TTraitementLot;
}

class TApercuTag;

class TFenTaggerPhotos : public QDialog {
    Q_OBJECT
public:
    explicit TFenTaggerPhotos(QWidget *parent = nullptr,
                              vistarel::platform::FormStorage *stockage = nullptr);
    ~TFenTaggerPhotos() override;

    void DefinirPhotos(const QStringList &photos);
    // Whether a listed file is a video (the preferences' video types): never tagged.
    static bool EstVideo(const QString &fichier);
    // Loads the overlay picture (after the file dialog, or at showing); false with the
    // message shown.
    bool ChargerImageTag(const QString &fichier);
    vistarel::tag::TOptions Options() const;
    // "Lancer l'opération" (tag 1) or the stop request (tag 2).
    void Bt_LancerClick();
    bool EnCours() const;
    int NombreTaggees() const { return taggees_; }
    const QStringList &Echecs() const { return echecs_; }
    // The account the last run ended with (also shown in a message).
    const QString &Bilan() const { return bilan_; }

    TApercuTag *Image321 = nullptr;
    QComboBox *ListePhotos = nullptr;
    QLabel *Label6 = nullptr;
    QProgressBar *Barre = nullptr;
    QPushButton *Bt_Lancer = nullptr;
    QPushButton *Bt_Quitter = nullptr;
    QCheckBox *TaggerAvecImage = nullptr;
    QLineEdit *FichierImageTag = nullptr;
    QLabel *ImageTag = nullptr;
    QSlider *TrackEchelle = nullptr;
    QComboBox *Position_Tag = nullptr;
    QSpinBox *Decalage_TagX = nullptr;
    QSpinBox *Decalage_TagY = nullptr;
    QSlider *Track_X = nullptr;
    QSlider *Track_Y = nullptr;
    QSpinBox *_TransparenceTag = nullptr;
    QSlider *Track_T = nullptr;
    QCheckBox *AjouterSuffixe = nullptr;
    QLineEdit *Suffixe = nullptr;
    QLabel *Lb_ExempleSuffixe = nullptr;
    QCheckBox *ConserverExif = nullptr;
    QRadioButton *_TaggeesRemplacentSource = nullptr;
    QRadioButton *TaggeesDansRepertoire = nullptr;
    QLineEdit *NouveauRepTaggees = nullptr;

signals:
    void RunFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Construire();
    void EtatBoutonLancer();
    void MiseAJourExemple();
    void ChargerPhoto(int index);
    void PlacerTag();
    // The overlay named in its field, loaded when it is not the one shown; false when there
    // is none to use (said why).
    bool ChargerTagSaisi();
    void FinRun(bool arret);
    void RestaurerReglages();
    void EnregistrerReglages();

    vistarel::platform::FormStorage *stockage_;
    std::unique_ptr<vistarel::outils::TTraitementLot> lot_;
    QImage tag_;
    QString fichierTag_;       // the file tag_ was loaded from
    QString fichierTagRefuse_; // the last typed name that could not be loaded, said once
    QStringList photos_;
    std::vector<vistarel::tag::TResultat> resultats_;
    std::vector<char> traites_; // 1 for each photo the last run reached
    std::vector<char> videos_;  // 1 for each video of the last run, passed over
    QString bilan_;
    int taggees_ = 0;
    QStringList echecs_;
    bool montre_ = false;
};
