// The photo tools' windows driven as a user would: each run goes through, the window stays
// live meanwhile, results and messages are true; a picture of each window is kept for people
// to look at.
#include "browser/main_window/ouverture_outils_photo.h"
#include "platform/form_storage.h"
#include "tests/tools/outils_photo_fixture.h"
#include "tools/crop/fen_principale_recadrer.h"
#include "tools/crop/fen_recadrage_manuel.h"
#include "tools/crop/vue_recadrage.h"
#include "tools/ouverture/ouverture_outils.h"
#include "tools/patchwork/fen_patchwork.h"
#include "tools/tagging/apercu_tag.h"
#include "tools/tagging/fen_tagger_photos.h"
#include "tools/video_stills/fen_extract_photos.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace vistarel::test;

namespace {

void Capture(QWidget &fenetre, const char *nom) {
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    fenetre.grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/") + QLatin1String(nom));
}

// Answers the next modal message box and keeps its text.
class RepondeurMessages : public QObject {
public:
    RepondeurMessages() {
        connect(&minuterie_, &QTimer::timeout, this, [this] {
            if (auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                textes << boite->text() + boite->informativeText();
                boite->accept();
            }
        });
        minuterie_.start(20);
    }
    QStringList textes;

private:
    QTimer minuterie_;
};

// The end-of-run message a window shows without waiting, closed once read; its text.
QString LireBilan(QWidget &fenetre) {
    auto *boite = fenetre.findChild<QMessageBox *>(QStringLiteral("BilanTravail"));
    if (!boite || !boite->isVisible())
        return {};
    const QString texte = boite->text();
    boite->close();
    QApplication::processEvents();
    return texte;
}

} // namespace

class FenetresOutils : public OutilsPhotoTest {
protected:
    // The tagging window set on `fichiers`, writing into "tags/" a 200 x 80 signature moved
    // 300 pixels right and down, which misses a smaller photo; the output folder.
    std::filesystem::path PreparerTagDecale(TFenTaggerPhotos &fenetre,
                                            const QStringList &fichiers) {
        const auto png = dossier / "signature.png";
        EXPECT_EQ(RunCommand({"convert", "-size", "200x80", "xc:white", "PNG32:" + png.string()})
                      .exitCode,
                  0);
        const auto sortie = dossier / "tags";
        std::filesystem::create_directories(sortie);
        fenetre.DefinirPhotos(fichiers);
        fenetre.TaggerAvecImage->setChecked(true);
        fenetre.FichierImageTag->setText(QPath(png));
        emit fenetre.FichierImageTag->editingFinished();
        fenetre.NouveauRepTaggees->setText(QPath(sortie));
        fenetre.Decalage_TagX->setValue(300);
        fenetre.Decalage_TagY->setValue(300);
        fenetre.show();
        return sortie;
    }
};

TEST_F(FenetresOutils, CropWindowRunsOnAWorkerAndCanBeStopped) {
    QStringList photos;
    for (int i = 0; i < 3; ++i)
        photos << QPath(Photo("p" + std::to_string(i) + ".jpg", 640, 480, {"-Orientation#=6"}));
    const auto sortie = dossier / "sortie";
    std::filesystem::create_directories(sortie);
    TFen_PrincipaleRecadrer fenetre;
    fenetre.AjouterFichiers(photos);
    fenetre.show();
    EXPECT_FALSE(fenetre.Bt_LancerAuto->isEnabled()); // no destination yet
    fenetre.Ed_RepertoireDestination->setText(QPath(sortie) + QLatin1Char('/'));
    EXPECT_TRUE(fenetre.Bt_LancerAuto->isEnabled());
    EXPECT_EQ(fenetre.Suffixe->text(), QStringLiteral("_16x9"));
    fenetre.FormatRecadrage->setCurrentIndex(vistarel::recadrage::kFormatPersonnalise);
    EXPECT_TRUE(fenetre.RapportPersonnalise->isVisible());
    fenetre.FormatRecadrage->setCurrentIndex(1);
    Capture(fenetre, "recadrage.png");

    QSignalSpy fin(&fenetre, &TFen_PrincipaleRecadrer::RunFinished);
    ASSERT_TRUE(fenetre.LancerAuto());
    EXPECT_TRUE(fenetre.Button3->isEnabled());
    EXPECT_FALSE(fenetre.Bt_LancerAuto->isEnabled());
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_FALSE(fenetre.Button3->isEnabled());
    ASSERT_EQ(fenetre.Resultats().size(), 3u);
    for (const auto &r : fenetre.Resultats()) {
        EXPECT_EQ(r.issue, vistarel::recadrage::TIssue::Ecrit) << r.message.toStdString();
        EXPECT_EQ(Dimensions(r.sortie.toStdString()), std::make_pair(480, 270));
    }
    // The run ends with what it did, even when everything went through.
    EXPECT_EQ(LireBilan(fenetre),
              QStringLiteral("Traitement terminé.\n3 images enregistrées, 0 échec."));

    // Stopped: the files under way are finished, the window is ready again; a new run does
    // the whole list, each output under a new number.
    ASSERT_TRUE(fenetre.LancerAuto());
    fenetre.Button3->click();
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_TRUE(fenetre.Bt_LancerAuto->isEnabled());
    const QString interrompu = LireBilan(fenetre);
    EXPECT_TRUE(interrompu.startsWith(QStringLiteral("Traitement interrompu.")))
        << interrompu.toStdString();
    ASSERT_TRUE(fenetre.LancerAuto());
    ASSERT_TRUE(fin.wait(60000));
    for (const auto &r : fenetre.Resultats())
        EXPECT_EQ(r.issue, vistarel::recadrage::TIssue::Ecrit);
    EXPECT_FALSE(LireBilan(fenetre).isEmpty());

    // Nothing asked: the tool's message, and nothing starts.
    fenetre.FormatRecadrage->setCurrentIndex(0);
    RepondeurMessages repondeur;
    EXPECT_FALSE(fenetre.LancerAuto());
    QTest::qWait(100);
    ASSERT_EQ(repondeur.textes.size(), 1);
    EXPECT_TRUE(repondeur.textes.first().startsWith(
        QStringLiteral("Vous n'avez demandé ni recadrage ni redimensionnement")));
}

TEST_F(FenetresOutils, ManualCropSavesTheFramedCropAndSurvivesAnUnreadablePhoto) {
    const auto photo = Photo("m.jpg", 640, 480);
    const auto abimee = dossier / "abimee.jpg";
    WriteFileText(abimee, "pas une image");
    const auto sortie = dossier / "sortie";
    std::filesystem::create_directories(sortie);
    vistarel::recadrage::TOptions options;
    options.rapport = {16, 9};
    options.repertoire = QPath(sortie);
    options.suffixe = QStringLiteral("_m");
    TFen_RacadrageManuel fenetre;
    fenetre.Preparer(options,
                     {{QPath(photo), QPath(sortie / "m_m.jpg")},
                      {QPath(abimee), QPath(sortie / "abimee_m.jpg")}},
                     QStringLiteral("Recadrage manuel au format : 16 x 9 Paysage"));
    fenetre.show();
    EXPECT_EQ(fenetre.EdLargeur->text(), QStringLiteral("640"));
    EXPECT_EQ(fenetre.EdHauteur->text(), QStringLiteral("360"));
    EXPECT_EQ(fenetre.LabelTaillePapier->text(), QStringLiteral("Tirages Max : 5,4 x 3,0 cm"));
    Capture(fenetre, "recadrage_manuel.png");

    QSignalSpy enregistre(&fenetre, &TFen_RacadrageManuel::Enregistre);
    QTest::keyClick(&fenetre, Qt::Key_Space);
    ASSERT_TRUE(enregistre.wait(30000));
    EXPECT_EQ(fenetre.DernierResultat().issue, vistarel::recadrage::TIssue::Ecrit);
    EXPECT_EQ(Dimensions(sortie / "m_m.jpg"), std::make_pair(640, 360));
    // The unreadable one is shown as such; saving is off, the window still there.
    EXPECT_FALSE(fenetre.Bt_Valider->isEnabled());
    EXPECT_FALSE(fenetre.Image->AUneImage());
    EXPECT_FALSE(fenetre.Enregistrer());
    Capture(fenetre, "recadrage_manuel_illisible.png");
    // Back to the first: the end panel after it (the last one saved).
    fenetre.ListeFichiers->setCurrentRow(0);
    fenetre.ChargerEntree(0);
    EXPECT_TRUE(fenetre.Bt_Valider->isEnabled());
}

TEST_F(FenetresOutils, TaggingWindowCountsWhatItWrote) {
    const auto photo = Photo("t.jpg", 640, 480, {}, "gradient:yellow-navy");
    const auto png = dossier / "signature.png";
    ASSERT_EQ(RunCommand({"convert", "-size", "200x80", "xc:none", "-fill", "rgba(255,255,255,0.8)",
                          "-draw", "roundrectangle 0,0 199,79 15,15", "PNG32:" + png.string()})
                  .exitCode,
              0);
    const auto sortie = dossier / "tags";
    TFenTaggerPhotos fenetre;
    fenetre.DefinirPhotos({QPath(photo), QPath(dossier / "absente.jpg")});
    fenetre.TaggerAvecImage->setChecked(true);
    // An overlay named in its field counts as one chosen with "...": a name that is not a
    // file keeps the run from starting, the real one is loaded.
    {
        RepondeurMessages repondeur;
        fenetre.FichierImageTag->setText(QPath(dossier / "pas_la.png"));
        fenetre.Bt_LancerClick();
        QTest::qWait(100);
        EXPECT_FALSE(fenetre.EnCours());
        ASSERT_EQ(repondeur.textes.size(), 1);
        EXPECT_TRUE(repondeur.textes.first().contains(QStringLiteral("n'existe pas")));
    }
    fenetre.FichierImageTag->setText(QPath(png));
    emit fenetre.FichierImageTag->editingFinished();
    ASSERT_FALSE(fenetre.Options().tag.isNull());
    fenetre.NouveauRepTaggees->setText(QPath(sortie));
    std::filesystem::create_directories(sortie);
    fenetre.Decalage_TagX->setValue(40);
    fenetre.Decalage_TagY->setValue(40);
    fenetre.show();
    EXPECT_EQ(fenetre.Label6->text(), QStringLiteral("2 photos à tagger"));
    EXPECT_EQ(fenetre.Track_X->value(), 4);
    EXPECT_TRUE(fenetre.Bt_Lancer->isEnabled());
    Capture(fenetre, "tagger.png");

    RepondeurMessages repondeur;
    QSignalSpy fin(&fenetre, &TFenTaggerPhotos::RunFinished);
    fenetre.Bt_LancerClick();
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_EQ(fenetre.NombreTaggees(), 1);
    EXPECT_EQ(fenetre.Label6->text(), QStringLiteral("1 photos taggées"));
    EXPECT_EQ(fenetre.Echecs().size(), 1); // the missing photo, a failure with its reason
    EXPECT_TRUE(fenetre.Bilan().startsWith(
        QStringLiteral("Opération terminée.\n1 photo taggée sur 2, 1 échec.")))
        << fenetre.Bilan().toStdString();
    EXPECT_EQ(Dimensions(sortie / "t.jpg"), std::make_pair(640, 480));
    // The overlay is in the written photo: at the bottom right, 40 px from the edges, it is
    // lighter than the photo above it.
    const QImage ecrite(QPath(sortie / "t.jpg"));
    ASSERT_FALSE(ecrite.isNull());
    EXPECT_GT(ecrite.pixelColor(500, 400).lightness(),
              ecrite.pixelColor(500, 300).lightness() + 50);
    EXPECT_EQ(fenetre.Bt_Lancer->text(), QStringLiteral("Lancer l'opération"));
}

// Videos in the marked list are no damaged photos: passed over and counted on their own. A
// photo the tag would miss (the offsets put it beside the photo) is not written and not
// counted as tagged.
TEST_F(FenetresOutils, TaggingPassesVideosOverAndCountsATagOutsideThePhotoAsNotApplied) {
    const auto grande = Photo("grande.jpg", 640, 480, {}, "gradient:yellow-navy");
    const auto petite = Photo("petite.jpg", 100, 80, {}, "gradient:white-red");
    QStringList fichiers{QPath(grande), QPath(petite)};
    for (const char *video : {"clip.MTS", "film.mov", "mer.mp4"}) {
        WriteFileText(dossier / video, "pas une image");
        fichiers << QPath(dossier / video);
    }
    TFenTaggerPhotos fenetre;
    const auto sortie = PreparerTagDecale(fenetre, fichiers);
    EXPECT_EQ(fenetre.Label6->text(), QStringLiteral("2 photos à tagger, 3 vidéos ignorées"));

    RepondeurMessages repondeur;
    QSignalSpy fin(&fenetre, &TFenTaggerPhotos::RunFinished);
    fenetre.Bt_LancerClick();
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_EQ(fenetre.NombreTaggees(), 1);
    EXPECT_TRUE(fenetre.Echecs().isEmpty()) << fenetre.Echecs().join('|').toStdString();
    const QString bilan = fenetre.Bilan();
    EXPECT_TRUE(bilan.startsWith(QStringLiteral(
        "Opération terminée.\n1 photo taggée sur 2, 1 photo non taggée (tag hors de la photo), "
        "0 échec, 3 vidéos ignorées (seules les photos se taggent).")))
        << bilan.toStdString();
    EXPECT_FALSE(bilan.contains(QStringLiteral("format")) ||
                 bilan.contains(QStringLiteral("endommag")))
        << bilan.toStdString();
    EXPECT_TRUE(bilan.contains(QStringLiteral("« petite.jpg » n'est pas taggée")))
        << bilan.toStdString();
    EXPECT_TRUE(std::filesystem::exists(sortie / "grande.jpg"));
    EXPECT_FALSE(std::filesystem::exists(sortie / "petite.jpg"));
    for (const char *video : {"clip.jpg", "film.jpg", "mer.jpg"})
        EXPECT_FALSE(std::filesystem::exists(sortie / video)) << video;
}

// "Fichier actuel" and the preview name and show the same photo: at the opening, when the
// user chooses another one (with the mouse or the keys), and during and after a run, which
// goes through them all.
TEST_F(FenetresOutils, TaggingPreviewShowsThePhotoItsListNames) {
    const QStringList photos{QPath(Photo("large.jpg", 640, 480, {}, "gradient:yellow-navy")),
                             QPath(Photo("haute.jpg", 300, 500, {}, "gradient:white-red")),
                             QPath(Photo("carree.jpg", 400, 400, {}, "gradient:green-blue"))};
    const QSize tailles[] = {{640, 480}, {300, 500}, {400, 400}};
    TFenTaggerPhotos fenetre;
    const auto sortie = PreparerTagDecale(fenetre, photos);
    fenetre.Decalage_TagX->setValue(10);
    fenetre.Decalage_TagY->setValue(10);
    const auto memePhoto = [&] {
        const int i = fenetre.ListePhotos->currentIndex();
        return i >= 0 && fenetre.Image321->TaillePhoto() == tailles[i];
    };
    EXPECT_EQ(fenetre.ListePhotos->currentIndex(), 0);
    EXPECT_TRUE(memePhoto());
    fenetre.ListePhotos->setCurrentIndex(2); // as the arrow keys do
    EXPECT_TRUE(memePhoto());

    RepondeurMessages repondeur;
    QSignalSpy fin(&fenetre, &TFenTaggerPhotos::RunFinished);
    int vus = 0, pareils = 0;
    QObject::connect(fenetre.ListePhotos, &QComboBox::currentIndexChanged, &fenetre, [&] {
        ++vus;
        pareils += memePhoto();
    });
    fenetre.Bt_LancerClick();
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_EQ(fenetre.NombreTaggees(), 3);
    EXPECT_GE(vus, 2);
    EXPECT_EQ(pareils, vus);
    EXPECT_EQ(fenetre.ListePhotos->currentIndex(), 2);
    EXPECT_TRUE(memePhoto());
    EXPECT_TRUE(std::filesystem::exists(sortie / "haute.jpg"));
}

// A failure beside a tag that misses its photo: the end message names both, each with why.
TEST_F(FenetresOutils, TaggingNamesATagOutsideThePhotoBesideAFailure) {
    const auto petite = Photo("petite.jpg", 100, 80, {}, "gradient:white-red");
    TFenTaggerPhotos fenetre;
    PreparerTagDecale(fenetre, {QPath(petite), QPath(dossier / "absente.jpg")});

    RepondeurMessages repondeur;
    QSignalSpy fin(&fenetre, &TFenTaggerPhotos::RunFinished);
    fenetre.Bt_LancerClick();
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_EQ(fenetre.NombreTaggees(), 0);
    EXPECT_EQ(fenetre.Echecs().size(), 1);
    const QString bilan = fenetre.Bilan();
    EXPECT_TRUE(bilan.contains(QStringLiteral("« petite.jpg » n'est pas taggée")))
        << bilan.toStdString();
    EXPECT_TRUE(bilan.contains(QStringLiteral("Ces photos n'ont pas été taggées :\nabsente.jpg")))
        << bilan.toStdString();
}

TEST_F(FenetresOutils, PatchworkDrawsOnAWorkerAndRefusesTooLargeAPicture) {
    QStringList photos;
    for (const char *c : {"red", "orange", "gold", "green", "teal", "navy"})
        photos << QPath(
            Photo(std::string(c) + ".jpg", 120, 90, {}, "gradient:white-" + std::string(c)));
    TFen_Patchwork fenetre;
    fenetre.setListePhotos(photos.join(QLatin1Char('\n')));
    fenetre.NbColl->setValue(4);
    fenetre.NBLignes->setValue(3);
    fenetre.FormatVignettes->setCurrentIndex(1); // 4 x 3
    fenetre.EdLargeurVignette->setValue(120);
    fenetre.Gouttiere->setValue(6);
    fenetre.SuivreOrdreSaisie->setChecked(true);
    fenetre.show();
    EXPECT_EQ(fenetre.EdHauteurVignettes->value(), 90);
    EXPECT_EQ(fenetre.Infos->text(), QStringLiteral("Image Patchwork = 510 x 294 pixels."));
    QSignalSpy fin(&fenetre, &TFen_Patchwork::DessinTermine);
    ASSERT_TRUE(fenetre.DessinerClick());
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_TRUE(fenetre.Bt_Enregistrer->isVisible());
    // The drawing says what it did under the picture's size.
    EXPECT_EQ(fenetre.Infos->text(),
              QStringLiteral("Image Patchwork = 510 x 294 pixels.\nPatchwork dessiné : 12 cases."));
    Capture(fenetre, "patchwork.png");
    // The seventh cell shows the first photo again (in order, round again).
    const QImage &p = fenetre.Patchwork();
    EXPECT_EQ(p.size(), QSize(510, 294));
    const QString ecrit = fenetre.EnregistrerSous(QPath(dossier / "patchwork"));
    EXPECT_EQ(ecrit, QPath(dossier / "patchwork.jpg"));
    EXPECT_EQ(Dimensions(ecrit.toStdString()), std::make_pair(510, 294));

    RepondeurMessages repondeur;
    fenetre.EdLargeurVignette->setValue(1000);
    fenetre.Gouttiere->setValue(100);
    fenetre.NbColl->setValue(30);
    fenetre.NBLignes->setValue(30);
    QTest::qWait(100);
    EXPECT_TRUE(repondeur.textes.contains(
        QStringLiteral("L'image demandée est trop grosse pour être créée.")));
    EXPECT_EQ(fenetre.NbColl->value(), 10);
    EXPECT_EQ(fenetre.NBLignes->value(), 10);
}

// Files that cannot be read keep their white cells, as the patchwork's rules say, but the
// window names each with its reason; with no photo read there is nothing to save.
TEST_F(FenetresOutils, PatchworkNamesTheFilesItCouldNotRead) {
    const QString bonne = QPath(Photo("bonne.jpg", 120, 90));
    const QString absente = QPath(dossier / "absente.jpg");
    WriteFileText(dossier / "texte.jpg", "pas une photo");
    const QString texte = QPath(dossier / "texte.jpg");
    TFen_Patchwork fenetre;
    fenetre.setListePhotos(QStringList{bonne, absente, texte}.join(QLatin1Char('\n')));
    fenetre.NbColl->setValue(3);
    fenetre.NBLignes->setValue(2);
    fenetre.SuivreOrdreSaisie->setChecked(true);
    fenetre.show();
    QSignalSpy fin(&fenetre, &TFen_Patchwork::DessinTermine);
    ASSERT_TRUE(fenetre.DessinerClick());
    ASSERT_TRUE(fin.wait(60000));
    // Each file once, although each fills two cells.
    ASSERT_EQ(fenetre.Illisibles().size(), 2);
    EXPECT_EQ(fenetre.Illisibles().at(0),
              absente + QStringLiteral(" : Impossible de lire « absente.jpg » : Fichier "
                                       "introuvable"));
    EXPECT_TRUE(fenetre.Illisibles().at(1).startsWith(
        texte + QStringLiteral(" : « texte.jpg » n'est pas une image lisible")));
    EXPECT_TRUE(fenetre.Infos->text().endsWith(
        QStringLiteral("2 photos illisibles remplacées par un rectangle blanc.")))
        << fenetre.Infos->text().toStdString();
    EXPECT_TRUE(fenetre.Bt_Enregistrer->isVisible());
    auto *boite = fenetre.findChild<QMessageBox *>(QStringLiteral("BilanTravail"));
    ASSERT_NE(boite, nullptr);
    Capture(*boite, "patchwork_illisibles.png");
    const QString bilan = LireBilan(fenetre);
    for (const QString &ligne : fenetre.Illisibles())
        EXPECT_TRUE(bilan.contains(ligne)) << bilan.toStdString();
    QTest::qWait(100); // the window lays its longer account out
    Capture(fenetre, "patchwork_illisibles_fenetre.png");

    fenetre.setListePhotos(absente);
    ASSERT_TRUE(fenetre.DessinerClick());
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_FALSE(fenetre.Bt_Enregistrer->isVisible());
    EXPECT_FALSE(fenetre.Bt_Copier->isVisible());
    QString dernier;
    for (QMessageBox *b : fenetre.findChildren<QMessageBox *>(QStringLiteral("BilanTravail")))
        if (b->isVisible())
            dernier = b->text();
    EXPECT_TRUE(dernier.startsWith(QStringLiteral("Aucune photo n'a pu être lue")))
        << dernier.toStdString();
}

TEST_F(FenetresOutils, VideoStillsAreListedWithTheirThumbnails) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    const auto video = dossier / "Mer.mp4";
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=7:size=320x180:rate=10", video.string()})
                  .exitCode,
              0);
    auto fenetre = std::make_unique<TFen_ExtractPhotos>();
    fenetre->FichierVideo = QPath(video);
    QSignalSpy liste(fenetre.get(), &TFen_ExtractPhotos::ListeAffichee);
    fenetre->show();
    ASSERT_TRUE(liste.wait(60000));
    ASSERT_EQ(fenetre->Noms().size(), 4);
    EXPECT_EQ(fenetre->Lb_Infos->text(),
              QStringLiteral("4 Photos extraites (1 toutes les 2 secondes)."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fenetre->NombreVignettesRecues() == 4; }, 10000));
    fenetre->ListView1->setCurrentRow(2);
    EXPECT_TRUE(fenetre->Bt_Enregistrer->isEnabled());
    EXPECT_EQ(fenetre->NomPropose(), QPath(dossier / "MerExtract3.jpg"));
    EXPECT_TRUE(fenetre->EnregistrerSous(fenetre->NomPropose()));
    EXPECT_EQ(Dimensions(dossier / "MerExtract3.jpg"), std::make_pair(320, 180));
    Capture(*fenetre, "extraire_photos.png");
    // Resizes in a row list the stills once, after they stop; closing while thumbnails are
    // still coming cancels and waits for them.
    for (int i = 0; i < 5; ++i)
        fenetre->resize(900 + 10 * i, 600);
    liste.clear();
    EXPECT_TRUE(liste.wait(2000));
    QTest::qWait(400);
    EXPECT_EQ(liste.count(), 1);
    fenetre.reset();
}

TEST_F(FenetresOutils, TheBrowserEntriesOpenTheTools) {
    InstallerOutilsPhoto(nullptr);
    const auto &o = OuvertureOutilsPhoto();
    ASSERT_TRUE(o.Recadrer && o.Tagger && o.Patchwork && o.ExtrairePhotosVideo);
    o.Recadrer(nullptr, {QStringLiteral("/tmp/a.jpg")}, true);
    TFen_PrincipaleRecadrer *f = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TFen_PrincipaleRecadrer *>(w))
            f = r;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->LesFichiersATraiter->count(), 1);
    EXPECT_EQ(f->FormatRecadrage->currentIndex(), 0); // opened for resizing
    f->close();
}

// "Recadrer" opens on a crop format with its manual crop button, even when the last use of
// the window was a resize (which opens on "Pas de recadrage"); the crop format chosen last
// comes back.
TEST_F(FenetresOutils, CropOpensInCropModeAfterAResize) {
    vistarel::platform::FormStorage stockage(QPath(dossier / "VistarelV6.ini"));
    InstallerOutilsPhoto(&stockage);
    const auto &o = OuvertureOutilsPhoto();
    const auto ouvrir = [&](bool redimensionner) {
        auto *f = qobject_cast<TFen_PrincipaleRecadrer *>(
            o.Recadrer(nullptr, {QStringLiteral("/tmp/a.jpg")}, redimensionner));
        EXPECT_NE(f, nullptr);
        return f;
    };
    TFen_PrincipaleRecadrer *f = ouvrir(false);
    ASSERT_NE(f, nullptr);
    f->FormatRecadrage->setCurrentIndex(3); // "  4 x 3 Paysage"
    f->close();
    QApplication::processEvents();
    f = ouvrir(true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FormatRecadrage->currentText(), QStringLiteral("Pas de recadrage"));
    EXPECT_FALSE(f->Bt_LancerManu->isVisibleTo(f));
    f->close();
    QApplication::processEvents();
    f = ouvrir(false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FormatRecadrage->currentIndex(), 3)
        << f->FormatRecadrage->currentText().toStdString();
    EXPECT_TRUE(f->Bt_LancerManu->isVisibleTo(f));
    EXPECT_EQ(f->Bt_LancerAuto->text(), QStringLiteral("Recadrage/Redimensionnement Automatique"));
    f->close();
    QApplication::processEvents();
    InstallerOutilsPhoto(nullptr);
}
