// The viewer's photo: loading a file, installing a thumbnail frame, previous and next,
// marking, the EXIF menu, the outside editors and the colour profile.
#include "tools/viewer/fen_image.h"

#include "app/chargeur_images_lecteurs.h"
#include "app/chargeurs_images.h"
#include "app/commandes.h"
#include "app/fichiers_modifies.h"
#include "app/messages.h"
#include "app/orientation_photo.h"
#include "app/png_final.h"
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/main_window/horloge.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "metadata/light/img_data.h"
#include "platform/image_codecs.h"
#include "platform/jpeg.h"
#include "tools/viewer/bouton_application.h"
#include "tools/viewer/copie_protection.h"
#include "tools/viewer/textes_visionneuse.h"
#include "tools/viewer/vue_image.h"

#include "platform/file_names.h"
#include "tools/exif_window/fen_exifs.h"
#include "tools/viewer/creer_thumbnail_exif.h"
#include "tools/viewer/gestion_couleurs.h"
#include "tools/viewer/histogramme.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent>

#include <exception>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

namespace vv = vistarel::visionneuse;

namespace {

// Sets the busy flag for the life of the object, and clears it on every way out.
class DrapeauOccupe {
public:
    DrapeauOccupe() { TraitementEnCours = true; }
    ~DrapeauOccupe() { TraitementEnCours = false; }
    // Copying is deleted so that one object owns the flag: a copy going out of scope would clear
    // it while the work was still running.
    DrapeauOccupe(const DrapeauOccupe &) = delete;
    DrapeauOccupe &operator=(const DrapeauOccupe &) = delete;
};

// Turns the lines of an options memo into upper-case extensions without their dot, so they compare
// with the upper-cased suffix of a path. A line " .jpg" gives "JPG"; blank lines and a lone "."
// give nothing, and a null memo gives an empty list.
QStringList LignesTypes(const QPlainTextEdit *memo) {
    QStringList types;
    if (!memo)
        return types;
    for (QString ligne : memo->toPlainText().split(QLatin1Char('\n'))) {
        ligne = ligne.trimmed();
        if (ligne.startsWith(QLatin1Char('.')))
            ligne.remove(0, 1);
        if (!ligne.isEmpty())
            types.append(ligne.toUpper());
    }
    return types;
}

// A check box that does not exist counts as unticked, so callers need not test the pointer first.
bool Coche(const QCheckBox *c) {
    return c && c->isChecked();
}

} // namespace

// Takes a fresh snapshot of the main window's pages for the step calculations, which then work on
// plain values and not on widgets. It is rebuilt at each use because the file list and the bar
// position change between steps. Without a main window the model stays at its defaults.
vv::ModelePages TFen_Image::ModelePagesCourant() const {
    vv::ModelePages m;
    if (!fenetre_)
        return m;
    m.fichiers = fenetre_->FileList;
    m.position = fenetre_->PagesBar->value();
    m.nbPages = fenetre_->PagesBar->maximum();
    m.nbApercus = fenetre_->NbApercus;
    m.nbXApercu = fenetre_->NbXApercu;
    // Kept at 1 or more, so the model never carries a zero or negative sweep count.
    m.nbApercusBalayage = std::max(1, fenetre_->NbApercusBalayage);
    m.typesPhotos = LignesTypes(fenetre_->TypePhotosAAfficher);
    return m;
}

// --- Loading

void TFen_Image::AfficherIllisible(const QString &fichier, const QString &message,
                                   const QString &detail) {
    // The common way out for every load that yields no picture. The callers return right after it,
    // so it must leave the whole window consistent by itself: view, flags, title, hint, menu and
    // histogram.
    ImgView->Effacer();
    ImgView->setMessage(detail.isEmpty() ? message : message + QLatin1Char('\n') + detail);
    ImageContientExif = false;
    // Must be false before MettreAJourActionsExif below reads it; that is what greys the four
    // metadata actions for this file.
    chargementReussi_ = false;
    DiviseurResolution = 1;
    FichierAffiche = fichier;
    // Nothing of the previous photo stays: its title, its scale and its hint go.
    setWindowTitle(vv::TitreSansDimensions(FichierMemorise, FichierAffiche) +
                   QStringLiteral("  -  ") + message);
    Label1->setText(QStringLiteral("Échelle : "));
    Bt_InfosPhotos->setToolTip(QStringLiteral("Photo : ") + fichier + QLatin1Char('\n') + message);
    MettreAJourActionsExif();
    if (Histogramme)
        Histogramme->setBitmap(QImage());
}

// Picks a reader by the extension alone, in upper case: PSD, then the editor documents that carry
// a PNG, then JPEG, TIFF and PNG; anything else ends in AfficherIllisible. Each branch sets the
// divisor and the bitmap before Ajuster, and chargementReussi_ before the EXIF actions are
// refreshed, since these steps read what the earlier ones stored.
void TFen_Image::setFichierImage(const QString &fichier) {
    // Raised before anything else, even for a load that then fails, so a colour conversion still
    // running for the previous photo finds a different number and is dropped.
    ++generation_;
    FFichierImage = fichier;
    chargementReussi_ = false;
    // Clears the text an unreadable or incomplete photo left over the view; the branches below set
    // a new one only if this file needs it.
    ImgView->setMessage(QString());
    const QString ext = PathInfo(fichier).suffix().toUpper();
    const bool quartFixe = fenetre_ && Coche(fenetre_->QuartResolutionFixe);
    const bool profilICC = fenetre_ && Coche(fenetre_->UtiliserProfilICC);
    const QString illisible = QString::fromUtf8(TexteFichierIllisible);

    if (ext == QStringLiteral("PSD")) {
        QImage image;
        QString erreur;
        if (!vistarel::images::ChargerImage(fichier, image, &erreur)) {
            AfficherIllisible(fichier, illisible, erreur);
            return;
        }
        DiviseurResolution = 1;
        ImgView->setBitmap(image);
        chargementReussi_ = true;
        Bt_Exif->setEnabled(false);
        Ajuster();
        // Comes after chargementReussi_ is set, because the probe ends by refreshing the menu
        // actions from that flag.
        SondeExif();
        FichierAffiche = fichier;
        setWindowTitle(vv::TitreAvecDimensions(FichierMemorise, FichierAffiche, image.width(),
                                               image.height(), false));
        Bt_InfosPhotos->setToolTip(vv::IndicationPhoto(fichier, image.width(), image.height())
                                       .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    } else if (ext == QStringLiteral("AFPHOTO") || ext == QStringLiteral("AF")) {
        QByteArray png;
        QImage image;
        // The PNG is decoded from memory. A failed extraction and a failed decode both leave the
        // image null, so the single test below handles the two.
        if (ExtrairePngFinal(png, fichier)) {
            QBuffer tampon(&png);
            tampon.open(QIODevice::ReadOnly);
            vistarel::image_codecs::ReadImageDevice(tampon, "png", image);
        }
        // No EXIF probe is run for these documents, so the flag is reset here by hand; otherwise
        // the value found for the previous photo would stay.
        ImageContientExif = false;
        if (image.isNull()) {
            AfficherIllisible(fichier, QStringLiteral("Pas d'aperçu dans ce document"),
                              QStringLiteral("Cliquez sur le bouton de son application pour "
                                             "l'afficher."));
            return;
        }
        DiviseurResolution = 1;
        ImgView->setBitmap(image);
        chargementReussi_ = true;
        Ajuster();
        FichierAffiche = fichier;
        setWindowTitle(vv::TitreDocumentEditeur(fichier));
        Bt_InfosPhotos->setToolTip(
            vv::IndicationDocumentEditeur(fichier).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        MettreAJourActionsExif();
    } else {
        const bool jpeg = ext == QStringLiteral("JPG") || ext == QStringLiteral("JPEG");
        const bool wic = ext == QStringLiteral("TIF") || ext == QStringLiteral("TIFF") ||
                         ext == QStringLiteral("PNG");
        if (!jpeg && !wic) {
            AfficherIllisible(fichier, QStringLiteral("Pas de visualiseur intégré pour ce type "
                                                      "d'image"));
            return;
        }
        // The photo upright, as its EXIF Orientation says; the display turns go on top.
        const OrientationPhoto orientation = LireOrientationPhoto(fichier);
        QByteArray profil;
        bool tronque = false;
        if (wic) {
            QImage image;
            QString erreur;
            try {
                ChargerImageWIC(fichier, image);
            } catch (const std::exception &e) {
                // An exception may leave the image partly set, so it is emptied; a throw and a
                // null result then follow the same path to the unreadable message.
                image = QImage();
                erreur = QString::fromUtf8(e.what());
            }
            if (image.isNull()) {
                AfficherIllisible(fichier, illisible);
                return;
            }
            DiviseurResolution = 1;
            ImgView->setBitmap(orientation.Appliquer(image));
            chargementReussi_ = true;
        } else {
            vistarel::jpeg::Decoded demi;
            vistarel::jpeg::DecodeOptions options;
            // The first decode asks for half the width and half the height, a quarter of the
            // pixels, which is enough for a photo larger than the view. The profile is read only
            // when the option is ticked, and a truncated file is accepted so that the part that
            // decoded can be shown.
            options.divisor = 2;
            options.readIccProfile = profilICC;
            options.acceptTruncated = true;
            if (!vistarel::jpeg::DecodeFile(fichier, demi, options)) {
                AfficherIllisible(fichier, illisible);
                return;
            }
            // The divisor is taken from the decoder's answer and not from the request, as the full
            // size below is computed from it.
            DiviseurResolution = std::uint8_t(demi.divisor);
            ImgView->setBitmap(orientation.Appliquer(demi.image));
            profil = demi.iccProfile;
            tronque = demi.truncated;
            chargementReussi_ = true;
        }
        Bt_Exif->setEnabled(true);
        ImageContientExif = false;
        FichierAffiche = fichier;
        const QString incomplet = QString::fromUtf8(TexteFichierIncomplet);
        // The size of the photo, not of the bitmap held: a 3000 x 2000 bitmap with a divisor of 2
        // is announced as 6000 x 4000. It is measured after the orientation was applied, so a
        // photo turned by a quarter has its width and height swapped here.
        const QSize taille = ImgView->Bitmap().size() * DiviseurResolution;
        setWindowTitle(vv::TitreAvecDimensions(FichierMemorise, FichierAffiche, taille.width(),
                                               taille.height(), jpeg) +
                       (tronque ? QStringLiteral("  -  ") + incomplet : QString()));
        Bt_InfosPhotos->setToolTip(vv::IndicationPhoto(fichier, taille.width(), taille.height())
                                       .replace(QLatin1Char('\r'), QLatin1Char('\n')));
        if (tronque)
            ImgView->setMessage(incomplet);
        Ajuster();
        SondeExif();
        // Echelle is tested after Ajuster has fitted the half-size picture: a 3000-pixel-wide
        // photo halved to 1500 in a view 1800 wide gives 1.2, so the file is decoded again whole.
        // This is skipped for a truncated file, when the fixed-resolution option is ticked, and
        // during a slideshow. If the second decode fails, the half-size picture simply stays.
        if (jpeg && !tronque && !quartFixe && !DiaporamaEnCours && ImgView->Echelle() > 1.0) {
            // The half-size picture is smaller than the view: the whole one is worth it.
            vistarel::jpeg::Decoded entier;
            if (vistarel::jpeg::DecodeFile(fichier, entier, {})) {
                ImgView->setBitmap(orientation.Appliquer(entier.image));
                // Set before Ajuster, so that the fit and the scale work on the whole picture and
                // no longer on the halved one.
                DiviseurResolution = 1;
                Ajuster();
                Bt_InfosPhotos->setToolTip(vv::IndicationPhoto(fichier, ImgView->Bitmap().width(),
                                                               ImgView->Bitmap().height())
                                               .replace(QLatin1Char('\r'), QLatin1Char('\n')));
                setWindowTitle(vv::TitreSansDimensions(FichierMemorise, FichierAffiche));
            }
        }
        // Left until the final bitmap is in place, because the conversion copies what the view
        // holds at that moment. The profile still comes from the first decode; the second one does
        // not ask for it.
        if (profilICC && chargementReussi_ && !profil.isEmpty())
            AppliquerProfil(profil);
    }
    // Fed once, with the picture finally kept. A profile conversion started above delivers its
    // result later through the event loop, so the histogram receives the unconverted colours.
    if (Histogramme && !ImgView->Vide())
        Histogramme->setBitmap(ImgView->Bitmap().convertToFormat(QImage::Format_ARGB32));
}

void TFen_Image::AppliquerProfil(const QByteArray &profil) {
    if (!couleurs_)
        return;
    // The conversion runs off the window's thread; its result is taken only by the load that
    // asked for it, so one photo's profile never reaches the next.
    const quint64 generation = generation_;
    // The path is compared as well as the number: emptying the viewer clears FFichierImage without
    // raising the generation, and a late result must not bring the old photo back.
    const QString fichier = FFichierImage;
    auto *observateur = new QFutureWatcher<QImage>(this);
    TGestionCouleurs *couleurs = couleurs_.get();
    // Copied on the window's thread before the work starts, so the worker never touches the view.
    const QImage source = ImgView->Bitmap().convertToFormat(QImage::Format_ARGB32);
    connect(observateur, &QFutureWatcher<QImage>::finished, this,
            [this, observateur, generation, fichier] {
                // Released before the tests below, so a result that is dropped frees its watcher
                // too.
                observateur->deleteLater();
                const QImage converti = observateur->result();
                if (generation != generation_ || fichier != FFichierImage || converti.isNull())
                    return;
                // The user may have zoomed while the conversion ran; the scale is read just before
                // the swap and put back after it, so the photo changes colour without being fitted
                // again.
                const double echelle = ImgView->Echelle();
                ImgView->setBitmap(converti);
                ImgView->setEchelle(echelle, 0);
            });
    observateur->setFuture(QtConcurrent::run([couleurs, source, profil]() -> QImage {
        QImage image = source;
        // A null image is the failure signal: the handler above then keeps the unconverted
        // picture.
        if (!couleurs->Appliquer(image, profil))
            return QImage();
        return image;
    }));
}

// --- The EXIF probe and menu

void TFen_Image::SondeExif() {
    // The data of the previous file is dropped first, since ImgDatas is reused from one photo to
    // the next. An empty path or a file that cannot be parsed counts as having no EXIF. Call it
    // again after each change to the file, so that the menu follows what is now on disk.
    ImgDatas->reset();
    ImageContientExif = !FFichierImage.isEmpty() &&
                        ImgDatas->ProcessFile(PathBytes(FFichierImage).toStdString()) &&
                        ImgDatas->HasEXIF();
    MettreAJourActionsExif();
}

// Inserting and updating exclude each other: with a photo loaded, exactly one of them is enabled,
// according to ImageContientExif. Only the full EXIF listing depends on exiftool here; deleting
// stays enabled without it, and SupprimerDonneesExif then tells the user that the tool is not
// found.
void TFen_Image::MettreAJourActionsExif() {
    const bool exifToolPresent =
        fenetre_ ? fenetre_->ExifToolDisponible : !CheminExifTool.isEmpty();
    const bool charge = chargementReussi_;
    AffichertotaliteExif->setEnabled(charge && ImageContientExif && exifToolPresent);
    MettrejourExif->setEnabled(charge && ImageContientExif);
    InsererExif->setEnabled(charge && !ImageContientExif);
    SupprimerExif->setEnabled(charge && ImageContientExif);
}

void TFen_Image::RafraichirCadre() {
    // The frame is redrawn only if it still shows this file, as it may have been given another one
    // since the viewer was opened from it.
    if (FObjetApercuDeclencheur && FObjetApercuDeclencheur->FichierImage() == FFichierImage)
        FObjetApercuDeclencheur->MAJ_Apercu();
    // Whichever cell of the page shows it now.
    AnnoncerFichiersModifies({FFichierImage});
}

// The busy flag and the wait cursor cover only the write. The inner block ends before the refresh
// and the message box, so the user never answers a message while the program is still marked busy.
void TFen_Image::MettreAJourExif() {
    if (!chargementReussi_ || FFichierImage.isEmpty())
        return;
    bool reussi = false;
    {
        DrapeauOccupe occupe;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The exception is stopped here so that the override cursor is restored in every case; Qt
        // stacks these cursors, and a missing restore would leave the wait cursor for the whole
        // application.
        try {
            reussi = CreerThumbnailExif(FFichierImage);
        } catch (const std::exception &) {
            reussi = false;
        }
        QApplication::restoreOverrideCursor();
    }
    // Done even after a failure: the thumbnail and the menu are read back from the file instead of
    // being deduced from the result.
    RafraichirCadre();
    SondeExif();
    if (!reussi)
        AfficherMessage(this, QStringLiteral("Les données Exif de la photo n'ont pas pu être "
                                             "mises à jour."));
}

void TFen_Image::SupprimerDonneesExif() {
    if (!chargementReussi_ || FFichierImage.isEmpty())
        return;
    if (CheminExifTool.isEmpty()) {
        AfficherMessage(this, QStringLiteral("exiftool est introuvable : les données Exif ne "
                                             "peuvent pas être supprimées."));
        return;
    }
    // No is the default button, so pressing Enter by reflex deletes nothing.
    const auto reponse = QMessageBox::question(
        this, QStringLiteral("Vistarel"),
        QStringLiteral("Toutes les métadonnées de la photo seront supprimées, y compris son "
                       "profil de couleur et son orientation.\nContinuer ?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (reponse != QMessageBox::Yes)
        return;
    bool reussi = false;
    {
        DrapeauOccupe occupe;
        // "-all=" gives every tag an empty value, which is how exiftool deletes metadata. As
        // -overwrite_original is not passed, exiftool keeps the previous file beside the photo,
        // with "_original" added to its name.
        reussi = LancerCommande(CheminExifTool, {QStringLiteral("-all="), FFichierImage});
    }
    RafraichirCadre();
    SondeExif();
    if (!reussi)
        AfficherMessage(this, QStringLiteral("exiftool n'a pas pu supprimer les données Exif de "
                                             "la photo."));
}

void TFen_Image::AfficherTotaliteExif() {
    // The window is modal and lives on the stack: it is destroyed when exec returns. Without a
    // main window it gets no settings storage.
    TFen_Exifs fenetre(this, fenetre_ ? &fenetre_->StockageIni() : nullptr, RepertoireAppli);
    fenetre.setFichierImage(FFichierImage);
    fenetre.exec();
}

// --- Installing a frame, stepping, marking

void TFen_Image::setObjetApercuDeclencheur(TApercuImage *apercu) {
    // The frame's "tag" property is its cell index in the page. No frame becomes an empty path and
    // index -1, which InstallerPhoto treats as a request to clear the view.
    InstallerPhoto(apercu, apercu ? apercu->FichierImage() : QString(),
                   apercu ? apercu->property("tag").toInt() : -1);
}

// Every change of photo through a frame or a step ends here. The path is passed apart from the
// frame because the frame may be null, or not yet filled with that file; indexCase is -1 when no
// cell is known. The RAW controls are settled first, then the file is loaded, then the step
// buttons and the mark follow it.
void TFen_Image::InstallerPhoto(TApercuImage *cadre, const QString &fichier, int indexCase) {
    FObjetApercuDeclencheur = cadre;
    indexCase_ = indexCase;
    // The RAW companion: the frame knows it once filled; before that it is looked for here.
    QString raw;
    // A frame that already holds this file has the last word: if it says there is no RAW, no
    // search is made. The search by extension serves only a missing or not yet filled frame, and
    // only with the RAW option ticked.
    if (cadre && cadre->FichierImage() == fichier)
        raw = cadre->RAWExiste() ? cadre->LeFichierRAW() : QString();
    else if (fenetre_ && Coche(fenetre_->TraiterRAW) && !fichier.isEmpty())
        raw = TrouverCompagnon(fichier, LignesTypes(fenetre_->RawExtensions));
    FFichierRAW = raw;
    SeparateurRaw->setVisible(!raw.isEmpty());
    Lb_Raw->setVisible(!raw.isEmpty());
    // A tag above 9 means that ConstruireBoutonsEditeurs found the program and a RAW entry in its
    // row; the other buttons stay hidden even when the photo has a RAW.
    for (TBoutonApplication *b : BtLogicielTraitementR)
        b->setVisible(!raw.isEmpty() && b->property("tag").toInt() > 9);

    if (fichier.isEmpty()) {
        ImgView->Effacer();
        // Besides marking the viewer as empty, this makes a colour conversion still running fail
        // its path comparison.
        FFichierImage.clear();
        chargementReussi_ = false;
        MettreAJourActionsExif();
        Bt_Precedent->setEnabled(false);
        Bt_Suivant->setEnabled(false);
        Bt_Marquer->setEnabled(false);
        Bt_Marquer->setText(QString());
        return;
    }
    AffichageEnCours = true;
    setFichierImage(fichier);
    // A known cell takes its limits from the pages.
    if (fenetre_ && indexCase >= 0) {
        const vv::EtatBoutonsPas etat = vv::BoutonsPourCase(ModelePagesCourant(), indexCase);
        Bt_Precedent->setEnabled(etat.precedent);
        Bt_Suivant->setEnabled(etat.suivant);
    } else if (fenetre_ && NaviguerDansSelection->isChecked() && EstMarque(fichier)) {
        // Reached through the marked list while its page was not ready: the list's own ends.
        const int i = fenetre_->ListeMarques->IndexDe(fichier);
        // In a list of five marked photos, index 0 disables Previous and index 4 disables Next.
        // EstMarque was tested just before, so the photo has a place in the list.
        Bt_Precedent->setEnabled(i > 0);
        Bt_Suivant->setEnabled(i + 1 < fenetre_->ListeMarques->Nombre());
    } else {
        Bt_Precedent->setEnabled(false);
        Bt_Suivant->setEnabled(false);
    }
    // The palette's forward button copies the state of Next, so it has to come after the three
    // cases above.
    if (DiaporamaEnCours && Bt_DiapoMarche->isVisible())
        Bt_DiapoAvant->setEnabled(Bt_Suivant->isEnabled());
    AfficherEtatMarque();
    AffichageEnCours = false;
}

// Moves by pas photos, forward when positive. The request gathers the time, the current place and
// the marked list; vv::CalculerPas decides from it whether the step is accepted and where it
// leads, and the rest of the method carries that out.
void TFen_Image::PrecedentSuivant(int pas) {
    if (!fenetre_ || FFichierImage.isEmpty())
        return;
    vv::DemandePas d;
    d.pas = pas;
    d.indexCase = indexCase_;
    d.maintenantMs = horloge_->MaintenantMs();
    d.dernierPasMs = DernierAppui;
    // isHidden is used and not isVisible, which would also be false when only a parent is not
    // shown. AfficherEtatMarque hides the box on an unmarked photo, so a box that is still ticked
    // but hidden makes the step go through the pages.
    d.dansListeMarques = !NaviguerDansSelection->isHidden() && NaviguerDansSelection->isChecked();
    d.marques = fenetre_->ListeMarques->Chemins();
    d.fichierCourant = FFichierImage;
    if (!d.dansListeMarques && indexCase_ < 0) {
        // Reached through the marked list before its page was ready: its cell, if it has one.
        const TApercuImage *cadre = fenetre_->CadreDuFichier(FFichierImage);
        if (!cadre)
            return;
        // Stepping through the pages needs a starting cell. It is kept in indexCase_ as well as in
        // the request; if the page shows no frame for this photo, there is nothing to count from
        // and the step is given up.
        indexCase_ = int(fenetre_->ListeDesAppercus.indexOf(const_cast<TApercuImage *>(cadre)));
        d.indexCase = indexCase_;
    }
    const vv::ResultatPas r = vv::CalculerPas(ModelePagesCourant(), d);
    if (!r.accepte)
        return;
    // Only an accepted step moves the reference time, even if it then finds no photo. A refused
    // one leaves it alone, so repeated refusals do not push the next accepted step further away.
    DernierAppui = d.maintenantMs;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (r.trouve) {
        if (d.dansListeMarques) {
            // The main window must reach the file first, as the frame is looked up in the page it
            // then shows. The frame can still be missing; the photo is then installed by its path
            // alone with index -1.
            if (fenetre_->TrouveFichier(r.fichier, false)) {
                TApercuImage *cadre = fenetre_->CadreDuFichier(r.fichier);
                InstallerPhoto(cadre, r.fichier, cadre ? cadre->property("tag").toInt() : -1);
            }
        } else {
            // The page is changed before ListeDesAppercus is read, so that the cell belongs to the
            // new page. The path comes from the calculation, since the frame there may not be
            // filled yet, and value() gives null for an index outside the list.
            if (r.position != fenetre_->PagesBar->value())
                fenetre_->AfficherPage(r.position);
            InstallerPhoto(fenetre_->ListeDesAppercus.value(r.indexCase), r.fichier, r.indexCase);
        }
    }
    QApplication::restoreOverrideCursor();
    // A running slideshow, recognised by its visible Pause button, ends when a forward step finds
    // no further photo. Returning here keeps the timer from being started again.
    if (DiaporamaEnCours && !r.trouve && pas > 0 && Bt_DiapoPause->isVisible()) {
        FinDiaporama();
        return;
    }
    // Restarted once the photo is loaded, so a slow load does not eat into its display time, and a
    // step made by hand also gives the new photo a full interval.
    if (Bt_Diaporama->isChecked() && Bt_DiapoPause->isVisible())
        Timer1->start();
}

bool TFen_Image::EstMarque(const QString &fichier) const {
    return fenetre_ && !fichier.isEmpty() && fenetre_->ListeMarques->Contient(fichier);
}

// Marks through the frame when the page shows the file, and directly in the list otherwise.
// Changing the list alone for a visible photo would leave its thumbnail with the old look.
void TFen_Image::MarquerFichier(const QString &fichier, bool marque) {
    if (!fenetre_ || fichier.isEmpty())
        return;
    TApercuImage *cadre = fenetre_->CadreDuFichier(fichier);
    if (cadre && cadre->FichierImage() == fichier) {
        // The frame keeps its look and the marked list in step.
        cadre->setPhotoMarquee(marque);
    } else if (marque) {
        fenetre_->ListeMarques->Ajouter(fichier);
    } else {
        fenetre_->ListeMarques->Retirer(fichier);
    }
}

void TFen_Image::BasculerMarque() {
    if (FFichierImage.isEmpty())
        return;
    MarquerFichier(FFichierImage, !EstMarque(FFichierImage));
    AfficherEtatMarque();
}

void TFen_Image::AfficherEtatMarque() {
    // Called after each load and each toggle. The box for moving within the marked photos is
    // offered only while the current photo is itself marked, because such a step starts from its
    // place in the list.
    Bt_Marquer->setEnabled(!FFichierImage.isEmpty() && fenetre_);
    if (EstMarque(FFichierImage)) {
        Bt_Marquer->setText(QStringLiteral("Démarquer"));
        Bt_MarquerPalette->setIcon(CocheVerte);
        NaviguerDansSelection->setVisible(fenetre_ && fenetre_->ListeMarques->Nombre() > 0);
    } else {
        Bt_Marquer->setText(QStringLiteral("Marquer"));
        Bt_MarquerPalette->setIcon(CocheGrise);
        NaviguerDansSelection->hide();
    }
}

// --- Outside editors

void TFen_Image::ConstruireBoutonsEditeurs() {
    // All eight buttons are emptied first, so a row that was removed or is now incomplete leaves
    // no old program behind. Row r always feeds button r: a skipped row leaves a gap and does not
    // shift the following ones.
    for (int i = 0; i < 4; ++i) {
        for (TBoutonApplication *b : {BtLogicielTraitement[i], BtLogicielTraitementR[i]}) {
            b->setApplication(QString());
            b->hide();
            b->setProperty("tag", 0);
        }
    }
    if (!fenetre_ || !fenetre_->GrilleAppliTraitement)
        return;
    const QTableWidget *grille = fenetre_->GrilleAppliTraitement;
    // An absent cell reads as empty text. The columns are the name, the protection mark, the
    // program's path and the RAW mark; any non-blank text counts as a mark.
    const auto cellule = [grille](int r, int c) {
        const QTableWidgetItem *item = grille->item(r, c);
        return item ? item->text().trimmed() : QString();
    };
    // Four buttons of each kind: rows past the fourth have none.
    for (int r = 0; r < grille->rowCount() && r < 4; ++r) {
        const QString nom = cellule(r, 0);
        const QString protection = cellule(r, 1);
        const QString chemin = cellule(r, 2);
        const QString raw = cellule(r, 3);
        if (nom.isEmpty() || chemin.isEmpty())
            continue;
        const bool existe = PathInfo::exists(chemin);
        TBoutonApplication *photo = BtLogicielTraitement[r];
        photo->setApplication(chemin);
        photo->setToolTip(nom);
        // The tag carries the button's kind to OuvrirDansEditeur: 0 opens the photo, 1 opens a
        // protection copy of it, 10 opens the RAW and 11 the RAW with protection. A protected row
        // with a RAW mark thus gives 1 here and 1 + 10 = 11 below.
        photo->setProperty("tag", existe && !protection.isEmpty() ? 1 : 0);
        photo->setVisible(existe);
        TBoutonApplication *brut = BtLogicielTraitementR[r];
        brut->setApplication(chemin);
        if (existe && !raw.isEmpty()) {
            brut->setToolTip(nom);
            brut->setProperty("tag", (protection.isEmpty() ? 0 : 1) + 10);
        } else {
            brut->setProperty("tag", 0);
        }
        // Hidden for now whatever its tag: InstallerPhoto shows it once a photo with a RAW
        // companion is installed.
        brut->hide();
    }
}

void TFen_Image::OuvrirDansEditeur(TBoutonApplication *bouton, const QString &application) {
    const int tag = bouton->property("tag").toInt();
    QString fichier = tag > 9 ? FFichierRAW : FFichierImage;
    if (fichier.isEmpty())
        return;
    // The copy is made only for the photo; a RAW with tag 11 is opened itself, and its protection
    // goes no further than the flag given to ExecuterProgramme. A copy that fails with an error
    // stops the opening, so the editor does not get the original in its place. An empty path
    // without an error continues with the photo.
    if (tag == 1) {
        QString erreur;
        const QString copie = vv::CreerCopieProtection(fichier, &erreur);
        if (!copie.isEmpty()) {
            AfficherMessage(this, QStringLiteral("Si la photo est modifiée elle sera enregistrée "
                                                 "sous : ") +
                                      copie);
            fichier = copie;
        } else if (!erreur.isEmpty()) {
            AfficherMessage(
                this, QStringLiteral("La copie de protection n'a pas pu être faite : ") + erreur);
            return;
        }
    }
    QString message;
    // A failure is reported only when ExecuterProgramme supplied a text for it, which avoids an
    // empty message box.
    if (!ExecuterProgramme(this, application, fichier, QString(), tag == 1 || tag == 11,
                           &message) &&
        !message.isEmpty())
        AfficherMessage(this, message);
}
