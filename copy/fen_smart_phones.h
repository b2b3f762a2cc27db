// "Accès aux photos et vidéos des SmartPhones": the phones and cameras plugged in by USB, the
// folders of the chosen one, a preview of its JPEG, PNG and TIFF files, and the fetch of the
// selected files into the staging folder, after which the main window opens the copy window
// on them. All device work runs on the window's worker thread; the window stays responsive
// with a slow device, and a fetch stops within a file when asked.
#pragma once

#include "copy/transfert_appareil.h"
#include "copy/travailleur_appareil.h"
#include "platform/portable_devices.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QSet>

#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TVueApercuAppareil;

class TFen_smartPhones : public QDialog {
    Q_OBJECT
public:
    using TFabrique = vistarel::copie::TTravailleurAppareil::TFabrique;

    // `fabrique` makes the device manager on the worker thread.
    explicit TFen_smartPhones(TFabrique fabrique, QWidget *parent = nullptr);
    ~TFen_smartPhones() override;

    // Messages to the user; a warning box unless replaced (tests).
    std::function<void(const QString &)> Message;
    // The pause between the end of a fetch and the window's closing.
    int PauseFermetureMs = 1000;

    // --- Controls ---
    QListWidget *Liste_Materiels = nullptr;
    QPushButton *Bt_ListPortableDevices = nullptr;
    QProgressBar *ActivityIndicator1 = nullptr;
    QTreeWidget *Liste_RepFichiers = nullptr;
    // Up one folder, and the folder listed.
    QPushButton *Bt_DossierParent = nullptr;
    QLabel *Lb_Dossier = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Bt_ToutSelectionner = nullptr;
    QPushButton *Bt_SelectionnerJpeg = nullptr;
    QPushButton *Bt_SelectionnerPasJpeg = nullptr;
    QPushButton *Bt_ToutDeselectionner = nullptr;
    QPushButton *Bt_CopierFichiers = nullptr;
    TVueApercuAppareil *ImgView1 = nullptr;
    QLabel *Lb_PhotoAffichee = nullptr;
    QLabel *Lb_Etat = nullptr; // what went wrong with the device, when something did
    QPushButton *Bt_Fermer = nullptr;
    QWidget *Panel_Patienter = nullptr;
    QLabel *Label2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Bt_Annule = nullptr;

    bool AnnulerCopie = false;

    // "Rechercher les SmartPhones connectés" (also when the window is first shown).
    void RechercherAppareils();
    // Lists the selected folder item, or the device's root when no item is selected.
    void AfficherDossier();
    // A double click: a folder item is listed, anything else is left alone.
    void OuvrirElement(QTreeWidgetItem *element);
    // "Dossier parent" (and Backspace in the list): the folder above the one listed.
    void RemonterDossier();
    // The folder listed ("" for the device's root).
    QString DossierAffiche() const { return chemin_.isEmpty() ? QString() : chemin_.last(); }
    // "Copier les fichiers sélectionnés".
    void CopierFichiersSelectionnes();
    // "Interrompre la copie".
    void Bt_AnnuleClick();
    // The selection buttons.
    void ToutSelectionner();
    void SelectionnerJpeg(bool jpeg);
    void ToutDeselectionner();

    bool RechercheEnCours() const { return recherche_; }
    bool ListeEnCours() const { return listeDemande_ != 0; }
    bool ApercuEnCours() const { return apercuDemande_ != 0; }
    bool CopieEnCours() const { return copie_; }
    // The object an item of the file list stands for.
    const vistarel::platform::PortableObject &Objet(const QTreeWidgetItem *element) const;
    static bool EstDossier(const QTreeWidgetItem *element);

    // Whether a copy job queued or running reads files of the staging folder.
    static bool CopieLitDossierTampon();
    // The waiting panel's progress for a state of the fetch: a thousand steps per file.
    static int ValeurProgression(const vistarel::copie::TEtatTransfert &etat);

signals:
    void RechercheTerminee();
    void ListeTerminee();
    void ApercuTermine();
    // The fetch ended and its outcome was told; the window closes after the pause.
    void CopieTerminee(const vistarel::copie::TRapportTransfert &rapport);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    void CreerControles();
    void PlacerPanneau();
    void ActiverControles(bool actifs);
    const vistarel::platform::PortableDeviceInfo *AppareilChoisi() const;
    void Lister(QString dossier);
    void SelectionChangee();
    void DemanderApercu(const QTreeWidgetItem *element);
    void EffacerApercu();
    QIcon Icone(const vistarel::platform::PortableObject &objet) const;

    void AppareilsTrouves(const QList<vistarel::platform::PortableDeviceInfo> &appareils,
                          const QString &erreurs);
    void ObjetsLus(quint64 demande, const QList<vistarel::platform::PortableObject> &lot);
    void FinListe(quint64 demande, const QString &erreur);
    void AjouterEnAttente();
    void TerminerListe();
    void AbandonnerListe();
    void ApercuPret(quint64 demande, const QImage &image, const QString &erreur);
    void Progression(const vistarel::copie::TEtatTransfert &etat);
    void FinCopie(const vistarel::copie::TRapportTransfert &rapport);

    QIcon iconeTelephone_, iconeDossier_, iconePhoto_, iconePng_, iconeVideo_;
    // The preferences' photo and video types, upper case, as the window was opened.
    QSet<QString> extensionsPhotos_, extensionsVideos_;
    QThread *fil_ = nullptr;
    vistarel::copie::TTravailleurAppareil *travailleur_ = nullptr;
    QList<vistarel::platform::PortableDeviceInfo> appareils_;
    QList<vistarel::platform::PortableObject> objets_;
    // What the last search could not do; shown until the next search.
    QString erreursRecherche_;
    bool recherche_ = false;
    bool premierAffichage_ = true;
    quint64 listeDemande_ = 0;
    // The folders opened from the root down to the one listed (empty at the root).
    QStringList chemin_;
    // Objects of the listing not yet in the list view, and what the device said at its end.
    QList<vistarel::platform::PortableObject> enAttente_;
    QTimer *minuterieAjout_ = nullptr;
    bool listeFinie_ = false;
    QString erreurListe_;
    quint64 apercuDemande_ = 0;
    quint64 compteurDemandes_ = 0;
    bool selectionParBouton_ = false;
    bool copie_ = false;
    int fichiersACopier_ = 0;
};
