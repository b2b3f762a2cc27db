// The viewer: one photo of the thumbnail pages at a time, fitted, zoomed with the wheel and
// panned; previous and next through the main window's pages or through the marked list; a
// slideshow; a memorised photo beside or above it for comparison; marking; rotation and
// mirroring of the display only; the EXIF menu; the outside editors' buttons; the photo's
// colour profile applied to what is shown.
//
// The viewer never writes the photo's pixels: only the EXIF menu changes the file, through
// jhead or exiftool.
#pragma once

#include "tools/viewer/navigation_visionneuse.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;
class QToolButton;
class TApercuImage;
class TBoutonApplication;
class TFen_VisuApercus;
class TVueImage;

namespace lightexif {
class TimgData;
}
namespace vistarel::browser {
class THorloge;
}
class TGestionCouleurs;
class THistogramme;

enum TType2Images { CoteACote, Superposes };

class TFen_Image : public QWidget {
    Q_OBJECT
public:
    explicit TFen_Image(QWidget *parent = nullptr);
    ~TFen_Image() override;

    // The main window the viewer pages through, reads its options from and stores its
    // placement with; the editor buttons are built from its table here.
    void DefinirFenetrePrincipale(TFen_VisuApercus *fenetre);
    // The clock of the step debounce (tests drive it by hand).
    void DefinirHorloge(std::shared_ptr<vistarel::browser::THorloge> horloge);

    // Installs the photo of a thumbnail frame (none clears the view).
    void setObjetApercuDeclencheur(TApercuImage *apercu);
    QString FichierImage() const { return FFichierImage; }
    // Loads and shows a file.
    void setFichierImage(const QString &fichier);

    // The path shown and the path memorised for comparison, as the title shows them.
    QString FichierAffiche;
    QString FichierMemorise;

    // --- controls
    TVueImage *ImgView = nullptr;
    TVueImage *ImgView1 = nullptr;
    QWidget *PanelImage = nullptr;
    QLabel *Label1 = nullptr;
    QWidget *Panel1 = nullptr;
    QWidget *Panel3 = nullptr;
    QPushButton *Bt_Precedent = nullptr;
    QPushButton *Bt_Suivant = nullptr;
    QPushButton *Bt_Marquer = nullptr;
    QPushButton *Bt_Aide = nullptr;
    QPushButton *Bt_Fermer = nullptr;
    QCheckBox *NaviguerDansSelection = nullptr;
    QToolButton *Bt_Histogramme = nullptr;
    QToolButton *Bt_Exif = nullptr;
    QToolButton *Bt_InfosPhotos = nullptr;
    QToolButton *Bt_Diaporama = nullptr;
    QToolButton *BtRotAntihoraire = nullptr;
    QToolButton *BtRotHoraire = nullptr;
    QToolButton *Bt_FilpH = nullptr;
    QToolButton *Bt_FilpV = nullptr;
    QLabel *Lb_Raw = nullptr;
    QFrame *SeparateurRaw = nullptr;
    TBoutonApplication *BtLogicielTraitement[4] = {};
    TBoutonApplication *BtLogicielTraitementR[4] = {};
    QFrame *PaletteDiaporama = nullptr;
    QToolButton *Bt_DiapoArriere = nullptr;
    QToolButton *Bt_DiapoAvant = nullptr;
    QToolButton *Bt_DiapoPause = nullptr;
    QToolButton *Bt_DiapoMarche = nullptr;
    QToolButton *Bt_DiapoFin = nullptr;
    QToolButton *Bt_MarquerPalette = nullptr;
    QToolButton *Bt_RotAntiHoraire = nullptr;
    QToolButton *Bt_RotHoraire = nullptr;
    QMenu *PopupExifs = nullptr;
    QAction *AffichertotaliteExif = nullptr;
    QAction *MettrejourExif = nullptr;
    QAction *SupprimerExif = nullptr;
    QAction *InsererExif = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *MarquerDemarquerImageActive = nullptr;
    QAction *AfficherImageMemorisee = nullptr;
    QMenu *PopupImageMem = nullptr;
    QAction *MarquerDemarquerImageMemorisee = nullptr;
    QTimer *Timer1 = nullptr;
    THistogramme *Histogramme = nullptr;
    // The photo's facts, shown by "Infos".
    QPointer<QMessageBox> InfosPhoto;

    // --- state, read by the tests
    bool DiaporamaEnCours = false;
    bool AffichageEnCours = false;
    bool ImageContientExif = false;
    TType2Images Type2Images = CoteACote;
    // Something was loaded for the path shown: the metadata actions need it.
    bool ChargementReussi() const { return chargementReussi_; }
    int IndexCase() const { return indexCase_; }
    QString FichierRAW() const { return FFichierRAW; }
    // Numbers the loads; a colour conversion started for one load is dropped by the next.
    quint64 GenerationChargement() const { return generation_; }

    // --- handlers
    void PrecedentSuivant(int pas);
    void BasculerMarque();
    void Ajuster();
    void Zoomer(int delta);
    void DemarrerDiaporama();
    void PauseDiaporama();
    void ReprendreDiaporama();
    void FinDiaporama();
    void Timer1Timer();
    void Memoriser(int tag);
    void CacherImageMemorisee();
    void AfficherMemorisee();
    void TransformerAffichage(int tag);
    void MettreAJourExif();
    void SupprimerDonneesExif();
    void AfficherTotaliteExif();
    void OuvrirDansEditeur(TBoutonApplication *bouton, const QString &application);
    void CopierPressePapier();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    void CreerControles();
    void CreerMenus();
    void CreerPalette();
    void ConstruireBoutonsEditeurs();
    void InstallerPhoto(TApercuImage *cadre, const QString &fichier, int indexCase);
    // A file that gives no picture: the view says why, the title and scale are this file's.
    void AfficherIllisible(const QString &fichier, const QString &message,
                           const QString &detail = {});
    void AfficherEtatMarque();
    void SondeExif();
    void MettreAJourActionsExif();
    void AppliquerProfil(const QByteArray &profil);
    void EnregistrerPlacement();
    bool EstMarque(const QString &fichier) const;
    void MarquerFichier(const QString &fichier, bool marque);
    void RafraichirCadre();
    vistarel::visionneuse::ModelePages ModelePagesCourant() const;

    QString FFichierImage;
    QString FFichierRAW;
    QPointer<TApercuImage> FObjetApercuDeclencheur;
    QPointer<TFen_VisuApercus> fenetre_;
    std::shared_ptr<vistarel::browser::THorloge> horloge_;
    std::unique_ptr<lightexif::TimgData> ImgDatas;
    std::shared_ptr<TGestionCouleurs> couleurs_;
    std::optional<qint64> DernierAppui;
    int indexCase_ = -1;
    int SourisX = 0;
    int SourisY = 0;
    bool SourisCliquee = false;
    bool chargementReussi_ = false;
    bool placementRestaure_ = false;
    quint64 generation_ = 0;
    QPixmap CocheVerte;
    QPixmap CocheGrise;
};

extern TFen_Image *Fen_Image;
