// One cell of a thumbnail page: the preview of a photo or a video, its file name (a click
// toggles the mark), the RAW and GPS buttons, the search marker, the hint of its facts and
// the context menu of the per-photo actions.
//
// The main window creates the cells of a page, sets their size and options, assigns their
// events and then sets FichierImage. Loading and showing are apart: setFichierImage loads in
// the calling thread (or, with ChargementAsynchrone, on the global thread pool), while a page
// fill that loads its cells itself with ChargerApercu hands each result to
// setFichierImageCharge. Events are plain callables, raised only when assigned.
#pragma once

#include "browser/thumbnails/chargement_apercu.h"

#include <QFrame>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class TSourceGlisserFichiers;
class TVueApercu;

enum TTailleApercu { ApTresPetit, ApPetit, ApMoyen, ApGrand, ApTresGrand, ApSuperGrand };

// The look saved while the printing look is on.
struct TEtatPourImpression {
    QColor CouleurImage;
    QColor CouleurPanelNom;
    QColor CouleurFont;
    bool VisuBtRaw = false;
    bool VisuBtGPS = false;
    bool VisuBtPano = false;
};

class TApercuImage : public QFrame {
    Q_OBJECT
public:
    using TBasculeMarquage = std::function<void(TApercuImage *, const QString &, bool &)>;
    using TAssigneMarquage = std::function<void(TApercuImage *, const QString &, bool)>;
    using TOnDemandeAction = std::function<void(TApercuImage *, const QString &)>;
    using TOnDemandeGPS =
        std::function<void(TApercuImage *, const QString &, const QString &, const QString &)>;
    using TNotification = std::function<void(TApercuImage *)>;
    using TOnRenommage =
        std::function<void(TApercuImage *, const QString &ancien, const QString &nouveau)>;

    explicit TApercuImage(QWidget *parent = nullptr);
    ~TApercuImage() override;

    // --- published properties
    QString FichierImage() const { return FFichierImage; }
    void setFichierImage(const QString &chemin);
    // As setFichierImage, with the preview and facts already loaded by ChargerApercu; for the
    // file already shown, what was loaded replaces what is shown (the file has changed).
    void setFichierImageCharge(const TApercuCharge &charge);
    TTailleApercu TailleApercu() const { return FTailleApercu; }
    void setTailleApercu(TTailleApercu taille);
    bool AfficheQueSiApercu() const { return FAfficheQueSiApercu; }
    void setAfficheQueSiApercu(bool valeur) { FAfficheQueSiApercu = valeur; }
    bool ApercuVideo() const { return FApercuVideo; }
    void setApercuVideo(bool valeur) { FApercuVideo = valeur; }
    std::uint32_t DureeLecture() const { return FDureeDernierChargement; }
    bool PhotoMarquee() const { return FStatutMArquage; }
    void setPhotoMarquee(bool valeur);

    // --- public properties
    void setExifsMAJPossible(bool valeur);
    void setExtensionRaw(const QString &texte); // one extension a line, without the dot
    int Hauteur() const { return FHauteur; }
    int Largeur() const { return FLargeur; }
    QString Appareil() const { return FAppareil; }
    std::int64_t TailleFichier() const { return FTailleFichier; }
    QString Date() const { return FDate; }
    bool RAWExiste() const { return FFichierRawExiste; }
    QString LeFichierRAW() const { return FNomFichierRaw; }
    bool CestUneVideo() const { return FCestUneVideo; }
    // The file gave no picture (the cell shows the damaged-file picture).
    bool FichierIllisible() const { return FFichierIllisible; }
    QString Latitude() const { return FLatitude; }
    // The whole name the label shows (shortened in its middle when wider than the cell).
    QString NomAffiche() const { return nom_; }
    QString Longitude() const { return Flongitude; }
    void setVisuelImpression(bool valeur);
    void setMarquerIdentification(bool valeur);
    bool UtiliserPIV() const { return FUtiliserPIV; }
    void setUtiliserPIV(bool valeur) { FUtiliserPIV = valeur; }
    // Load on the global thread pool instead of the calling thread.
    bool ChargementAsynchrone = false;

    // The photo's metadata as last loaded: empty for a video or a file without metadata.
    orvex::TExifData &ExifData() { return *FExifData; }

    // --- public methods
    // Reloads the preview, the facts and the hint of the shown file.
    void MAJ_Apercu();
    void TournerDroite();
    void TournerGauche();
    // The options a load of this cell uses (its settings and the shared preferences).
    TOptionsApercu OptionsChargement() const;

    // --- events, in the order of the class
    TBasculeMarquage OnBasculeMarquage;
    TBasculeMarquage OnCallBackMarquage;
    TAssigneMarquage OnAssigneMarquage;
    TNotification OnChangeTailleApercu;
    TNotification OnCopiePourRecherche;
    TOnDemandeAction OnDemandeSelection;
    TNotification OnDebutTraitement;
    TNotification OnFinTraitement;
    TNotification OnMarqueGroupe;
    TOnDemandeAction OnDemandeAffichage;
    TOnDemandeAction OnDemandeSupprimer;
    TOnDemandeAction onDrag;
    TOnDemandeAction OnDemandeTraiteRaW;
    TOnDemandeAction OnDemandeAjoutPano;
    TOnDemandeGPS OnDemandeAfficheGPS;
    TNotification OnClick;
    // The shown file was renamed (the menu's "Renommer ce fichier..."): the marked list and
    // the folder's list follow it.
    TOnRenommage OnFichierRenomme;

signals:
    // A turn of the shown photo has ended (its message, if any, was shown).
    void rotationTerminee(bool reussie);

public:
    // --- controls
    TVueApercu *Image;
    QLabel *_PanelNomFichier;
    QLabel *MarqueurRecherche;
    QPushButton *Bt_RAW;
    QPushButton *Bt_GPS;
    // Built at the first "Enregistrer sous": a file dialog watches its folder (one inotify
    // instance, of the user's 128), and a page holds a cell per thumbnail.
    QFileDialog *SavePictureDialog1 = nullptr;
    QFileDialog *DialogueEnregistrer();
    QMenu *PopupMenu2;
    TSourceGlisserFichiers *DropFileSource1;

    // --- context menu items
    QAction *Ouvrirlimage2;
    QAction *Slectionnercefichierettouslessuivantsdurpertoire1;
    QAction *ExtraireUnepPhotodelaVideo;
    QAction *CopierlesdonnesGPSdelaphoto1;
    QAction *CollerlesdonnesGPSdelaphoto1;
    QAction *SupprimerlesdonnesGPSdelaphoto1;
    QAction *N1;
    QAction *Enregistrersous2;
    QAction *Supprimercefichier1;
    QAction *Rotationde90droite1;
    QAction *Rotationde90gauche1;
    QAction *Copierlesdonnesdecettephotospourfaireunerechercheavance2;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreerMenu();
    // The actions of the context menu (actions_vignette.cpp).
    void BrancherActions();
    void RotationClick(int angle, bool rognageAccepte = false);
    void CopierGPSClick();
    void CollerGPSClick();
    void SupprimerGPSClick();
    void RenommerClick();
    void EnregistrerSousClick();
    void PopupMenu2Popup();
    void Recolorer();
    void ViderCadre();
    void DemanderMarquage();
    void AppliquerCharge(const TApercuCharge &charge);
    void ChangerFichier(const QString &chemin, const TApercuCharge *charge);
    void DemarrerGlisser();
    void Disposer();
    // The name in its label, shortened in the middle with "…" when wider than the cell.
    void AfficherNom(const QString &nom);

    QString FFichierImage;
    QString FNomFichierRaw;
    bool FStatutMArquage = false;
    bool FCestUneVideo = false;
    bool FFichierIllisible = false;
    TTailleApercu FTailleApercu = ApMoyen;
    bool FAfficheQueSiApercu = false;
    bool FExifsMAJPossible = false;
    bool FFichierRawExiste = false;
    bool FApercuVideo = false;
    std::shared_ptr<orvex::TExifData> FExifData;
    int FHauteur = 0;
    int FLargeur = 0;
    QString FAppareil;
    QString FDate;
    std::int64_t FTailleFichier = 0;
    QStringList FExtensionRaw;
    QString Flongitude;
    QString FLatitude;
    TEtatPourImpression MemEtatPourImpression;
    bool FVisuelImpression = false;
    bool FUtiliserPIV = false;
    std::uint32_t FDureeDernierChargement = 0;

    int hauteurApercu_ = 120;
    QString nom_; // the whole name the label shows

    QPoint pointAppui_;
    bool glisserPossible_ = false;
    // Numbers each asynchronous load; a result for an older one is dropped.
    std::uint64_t generation_ = 0;
    // A turn of this frame's photo runs on the thread pool.
    bool rotationEnCours_ = false;
};
