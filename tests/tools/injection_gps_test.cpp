// The GPS window as a user drives it: a fixed position typed in degrees, minutes and seconds
// or in decimal degrees, a pasted position, the track mode on a folder of daily files, the
// stop, the truthful final message, lists imported, the offset in minutes; its entry in the
// main window; and vistarel-probe geotag with RAW companions, read back by exiftool.
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/base/work_files.h"
#include "platform/form_storage.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/geotag/geotag_fixtures.h"
#include "tests/support/choix_fichiers_montres.h"
#include "tools/gps/fen_injecter_gps2exif.h"
#include "tools/gps/spin_decalage.h"
#include "tools/ouverture/ouverture_outils.h"

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace vistarel::test::geotag;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// fromStdString reads the bytes as UTF-8. A Latin-1 name would not survive it, which is why the
// test with such names hands the probe plain strings.
QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Gives each test its own window, settings file and folders. The window's Question and Message
// hooks are replaced by recorders, so no dialog waits for a user: questions get the answer held in
// reponse, and messages are kept for the checks.
class FenetreGPS : public ::testing::Test {
protected:
    void SetUp() override {
        // Missing tools skip the tests on a developer's machine but fail them under CI, where a
        // silent skip would hide that nothing was tested.
        if (!vistarel::test::ToolAvailable("cjpeg") || !vistarel::test::ToolAvailable("exiftool")) {
            if (vistarel::test::RunningInCI())
                GTEST_FAIL() << "cjpeg or exiftool missing under CI";
            GTEST_SKIP() << "cjpeg or exiftool missing";
        }
        InitialiserUtilitaires();
        // The settings file lives in the temporary home, so what a window saves on closing reaches
        // neither the user's own settings nor the next test.
        stockage =
            std::make_unique<vistarel::platform::FormStorage>(Q(home.path() / "VistarelV6.ini"));
        fenetre = std::make_unique<TFen_InjecterGPS2Exif>(stockage.get());
        fenetre->Question = [this](const QString &q) {
            questions << q;
            return reponse;
        };
        fenetre->Message = [this](const QString &t, const QString &d) {
            messages << t;
            details << d;
        };
        fenetre->resize(760, 560);
        fenetre->show();
    }

    // Clicks start and waits for the final message.
    void Lancer() {
        // The spy must exist before the click, or a run that finished early could emit its signal
        // unseen. An ASSERT here only leaves this helper, so the tests check the number of
        // messages again afterwards.
        QSignalSpy fin(fenetre.get(), &TFen_InjecterGPS2Exif::TraitementTermine);
        ASSERT_TRUE(fenetre->Bt_ArreterTraitement->isEnabled());
        fenetre->Bt_ArreterTraitement->click();
        // The click returns while the run is still going on; its result has to be awaited through
        // the signal.
        ASSERT_TRUE(fenetre->TraitementEnCours());
        ASSERT_TRUE(fin.wait(30000));
    }

    // Grabs the window as it stands, so it has to be called once the fields are filled and before
    // the run. The outcome of the save is not checked: a picture that cannot be written does not
    // fail a test.
    void Capture(const char *nom) {
        QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
        fenetre->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/") +
                             QString::fromLatin1(nom));
    }

    ScopedProgramHome home;
    TempDir dir;
    // Declared before the window, which holds a raw pointer to it: members are destroyed in
    // reverse order, so the storage outlives the window.
    std::unique_ptr<vistarel::platform::FormStorage> stockage;
    std::unique_ptr<TFen_InjecterGPS2Exif> fenetre;
    // A text and its details are appended together, so messages[i] and details[i] belong to the
    // same message.
    QStringList questions, messages, details;
    bool reponse = true;
};

TEST_F(FenetreGPS, FixedPositionInDegreesMinutesSeconds) {
    const auto photos = DatedPhotos(dir.path(), {{"a.jpg", ""}, {"b.jpg", ""}, {"lecture.jpg", ""}},
                                    BaseJpeg(dir.path()));
    ::chmod(photos[2].c_str(), 0444);
    // The photo was just made read-only; its bytes are kept to show that a photo reported as
    // failed is left exactly as it was.
    const auto lecture = ReadFileBytes(photos[2]);
    fenetre->AjouterFichiers({Q(photos[0]), Q(photos[1]), Q(photos[2])});
    fenetre->PageControl->setCurrentIndex(0);
    EXPECT_FALSE(fenetre->Bt_ArreterTraitement->isEnabled());
    QTest::keyClicks(fenetre->Ed_LatDegres, "48");
    QTest::keyClicks(fenetre->Ed_LatMinutes, "51");
    QTest::keyClicks(fenetre->Ed_LatSecondes, "24,5x"); // the letter is refused
    QTest::keyClicks(fenetre->Ed_LongDegres, "2");
    QTest::keyClicks(fenetre->Ed_LongMinutes, "17");
    // Five of the six fields are filled, and the missing seconds of longitude are enough to keep
    // the start disabled. Lancer later requires it to be enabled.
    EXPECT_FALSE(fenetre->Bt_ArreterTraitement->isEnabled());
    // A point here and a comma in the latitude: both are taken as the decimal sign.
    QTest::keyClicks(fenetre->Ed_LongSecondes, "40.2");
    // The fields hold no sign. West is what makes the longitude read back below negative, while
    // the latitude stays positive.
    fenetre->RB_W->setChecked(true);
    EXPECT_EQ(fenetre->Ed_LatSecondes->text(), "24,5");
    Capture("gps_position_fixe.png");
    Lancer();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].startsWith("Sur les 3 photos, 1 n'ont pas pu recevoir de position GPS."))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Photos en échec (non modifiées) : 1"));
    EXPECT_TRUE(details[0].contains("lecture.jpg"));
    const auto lu = ExiftoolPositions(photos);
    // 48 + 51/60 + 24.5/3600 = 48.8568056, and for the longitude 2 + 17/60 + 40.2/3600 = 2.2945.
    // The tolerance of 1e-7 degree is about one centimetre on the ground in latitude.
    EXPECT_NEAR(lu.at("a.jpg")->first, 48 + 51 / 60.0 + 24.5 / 3600, 1e-7);
    EXPECT_NEAR(lu.at("b.jpg")->second, -(2 + 17 / 60.0 + 40.2 / 3600), 1e-7);
    EXPECT_FALSE(lu.at("lecture.jpg").has_value());
    EXPECT_EQ(ReadFileBytes(photos[2]), lecture);
}

TEST_F(FenetreGPS, DecimalPageFillsTheEditsAndRefusesAnInvalidPosition) {
    const auto photos = DatedPhotos(dir.path(), {{"a.jpg", ""}}, BaseJpeg(dir.path()));
    const auto avant = ReadFileBytes(photos[0]);
    fenetre->AjouterFichiers({Q(photos[0])});
    fenetre->PageControl->setCurrentIndex(1);
    // The hemisphere buttons stay visible on the decimal page, since they also give the sign of
    // the decimal values.
    EXPECT_TRUE(fenetre->RB_N->isVisible());
    // 95 is beyond the 90 degrees a latitude can reach, yet the start button accepts the click:
    // the range is checked at the start, not while typing.
    fenetre->Ed_LatDecimale->setText("95");
    fenetre->Ed_LongDecimale->setText("2.5");
    fenetre->Bt_ArreterTraitement->click();
    // The refusal is immediate: no run begins, and the message is there without waiting for a
    // signal.
    EXPECT_FALSE(fenetre->TraitementEnCours());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("latitude")) << messages[0].toStdString();
    EXPECT_EQ(ReadFileBytes(photos[0]), avant);

    messages.clear();
    fenetre->Ed_LatDecimale->setText("45,5");
    fenetre->RB_S->setChecked(true);
    Lancer();
    // Starting from the decimal page also fills the other page: 45.5 becomes 45 degrees 30 minutes
    // 0 seconds, and 2.5 gives 30 minutes. South is not shown in the edits but turns the written
    // latitude into -45.5.
    EXPECT_EQ(fenetre->Ed_LatDegres->text(), "45");
    EXPECT_EQ(fenetre->Ed_LatMinutes->text(), "30");
    EXPECT_EQ(fenetre->Ed_LatSecondes->text(), "0");
    EXPECT_EQ(fenetre->Ed_LongMinutes->text(), "30");
    EXPECT_NEAR(ExiftoolPositions(photos).at("a.jpg")->first, -45.5, 1e-7);
}

TEST_F(FenetreGPS, PastedPositionFillsBothPages) {
    // The copied position is global state shared by every window, so the flag is lowered again
    // right after the paste to keep it out of later tests.
    GPSCopieDisponible = true;
    PositionGPSCopiee = {};
    PositionGPSCopiee.LatitudeDegres = {48, 1};
    PositionGPSCopiee.LatitudeMinutes = {51, 1};
    // Each part is a numerator and a denominator: 2456 / 100 is 24.56 seconds.
    PositionGPSCopiee.LatitudeSecondes = {2456, 100};
    PositionGPSCopiee.LatitudeReference = 1;
    // A position whose degrees are a fraction, as some phones write it.
    PositionGPSCopiee.LongitudeDegres = {22525, 10000};
    PositionGPSCopiee.LongitudeMinutes = {0, 1};
    PositionGPSCopiee.LongitudeSecondes = {0, 1};
    PositionGPSCopiee.LongitudeReference = 1;
    // The flag was raised after SetUp had shown the window, so the page is changed and changed
    // back before the paste button is expected to be enabled.
    fenetre->PageControl->setCurrentIndex(1);
    fenetre->PageControl->setCurrentIndex(0);
    ASSERT_TRUE(fenetre->Bt_CollerPosition->isEnabled());
    fenetre->Bt_CollerPosition->click();
    GPSCopieDisponible = false;
    EXPECT_EQ(fenetre->Ed_LatDegres->text(), "48");
    EXPECT_EQ(fenetre->Ed_LatMinutes->text(), "51");
    EXPECT_EQ(fenetre->Ed_LatSecondes->text(), "24.56");
    EXPECT_EQ(fenetre->Ed_LongDegres->text(), "2");
    // The fraction is carried down: 22525 / 10000 = 2.2525 degrees, 0.2525 x 60 = 15.15 minutes,
    // 0.15 x 60 = 9 seconds.
    EXPECT_EQ(fenetre->Ed_LongMinutes->text(), "15");
    EXPECT_EQ(fenetre->Ed_LongSecondes->text(), "9");
    // 48 + 51/60 + 24.56/3600 = 48.856822, written with six decimals and a point.
    EXPECT_EQ(fenetre->Ed_LatDecimale->text(), "48.856822");
    EXPECT_EQ(fenetre->Ed_LongDecimale->text(), "2.252500");
    EXPECT_TRUE(fenetre->RB_N->isChecked());
    // Reference 1 means north for the latitude but west for the longitude, and the longitude text
    // stays positive.
    EXPECT_TRUE(fenetre->RB_W->isChecked());
}

TEST_F(FenetreGPS, TrackModeOnAFolderOfDailyFilesWithAnOffsetInMinutes) {
    const fs::path traces = dir / "traces";
    fs::create_directories(traces);
    // With the offset of 5:30, photo a.jpg taken at 10:00:20 falls at 04:30:20 UTC, twenty seconds
    // after this point.
    WriteGpx(traces / "20240601.gpx", {{{"2024-06-01T04:30:00Z", "43.5", "-1.5"}}});
    // A track named after the walk, not its day: never read, and the message says so.
    WriteGpx(traces / "Randonnée été.gpx", {{{"2024-06-05T06:00:00Z", "44", "-1"}}});
    // b.JPEG falls at 06:00 UTC on 5 June, exactly on the point of the walk's track, so only that
    // file's name keeps it from being located. With c.jpg, which has no date, and d.png, that
    // makes the three ignored photos.
    const auto photos = DatedPhotos(dir.path(),
                                    {{"a.jpg", "2024:06:01 10:00:20"},
                                     {"b.JPEG", "2024:06:05 11:30:00"},
                                     {"c.jpg", ""},
                                     {"d.png", ""}},
                                    BaseJpeg(dir.path()));
    fenetre->AjouterFichiers({Q(photos[0]), Q(photos[1]), Q(photos[2]), Q(photos[3])});
    // How the files must be named is on the page.
    auto *noms = fenetre->findChild<QLabel *>(QStringLiteral("Lb_NomsTraces"));
    // The label is dereferenced on the next line, so a null pointer has to end the test here.
    ASSERT_NE(noms, nullptr);
    EXPECT_TRUE(noms->text().contains(QStringLiteral("AAAAMMJJ.gpx")));
    // The progress counts the photos as a user does, from 1 to their number.
    QStringList etapes;
    // The text is sampled each time the bar moves, because the final state alone would not show a
    // wrong count along the way.
    QObject::connect(fenetre->ProgressBar, &QProgressBar::valueChanged, fenetre.get(),
                     [&] { etapes << fenetre->ProgressBar->format(); });
    fenetre->PageControl->setCurrentIndex(2);
    EXPECT_FALSE(fenetre->RB_N->isVisible());
    fenetre->RepertoireBaseGPS->setText(Q(traces));
    // The text already in the spin box is removed first, or the typed keys would be added to it.
    fenetre->DecalageHoraire->findChild<QLineEdit *>()->clear();
    QTest::keyClicks(fenetre->DecalageHoraire, "5:30");
    // Makes the spin box turn the typed text into its value now, without waiting for it to lose
    // the focus: 5 x 60 + 30 = 330 minutes.
    fenetre->DecalageHoraire->interpretText();
    EXPECT_EQ(fenetre->DecalageHoraire->value(), 330);
    Capture("gps_traces.png");
    Lancer();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Sur les 4 photos, 1 ont été localisées et 3 n'ont pas pu "
                                       "être localisées par GPS."))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Photos ignorées : 3"));
    // Only 5 June is named as expected, since the file for 1 June was found.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Noms attendus : « 20240605.gpx »")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("« Randonnée été.gpx »")));
    EXPECT_TRUE(details[0].contains(QStringLiteral("20240605.kml")));
    // value() returns an empty string for an index out of range, so a bar that never moved fails
    // the comparison and does not crash the test.
    EXPECT_EQ(etapes.value(etapes.size() - 1), QStringLiteral("Photo 4 / 4"));
    EXPECT_FALSE(etapes.contains(QStringLiteral("Photo 4 / 3")));
    EXPECT_NEAR(ExiftoolPositions({photos[0]}).at("a.jpg")->first, 43.5, 1e-7);
    // A run leaves a CSV of the same day beside the GPX it read, so the track folder must be
    // writable for this check to hold.
    EXPECT_TRUE(fs::exists(traces / "20240601.csv"));

    // The settings are kept, the offset with its minutes.
    fenetre->close();
    // The window stores its settings on closing, so these reads must follow close(). The offset is
    // kept as text with its minutes, where a whole number of hours would lose the 30.
    EXPECT_EQ(stockage->readString("FenprincipalePellanor", "DecalageHoraire_Value"), "5:30");
    EXPECT_EQ(stockage->readInt("FenprincipalePellanor", "PageControl_ActivePage", 0), 2);
    // A second window on the same storage shows that what was written can also be read back.
    TFen_InjecterGPS2Exif autre(stockage.get());
    EXPECT_EQ(autre.DecalageHoraire->value(), 330);
    EXPECT_EQ(autre.RepertoireBaseGPS->text(), Q(traces));
}

// A track file that cannot be read is said in the summary, where the photos it left without
// a position are counted; the bar is full when the summary comes.
TEST_F(FenetreGPS, BrokenTrackFileIsToldInTheSummaryAndTheBarEndsFull) {
    const fs::path traces = dir / "traces";
    fs::create_directories(traces);
    // The XML stops inside a tag, so it is not well formed although the file has the name expected
    // for that day.
    WriteFileText(traces / "20240601.gpx", "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt");
    const auto photos = DatedPhotos(dir.path(),
                                    {{"a.jpg", "2024:06:01 10:00:20"},
                                     {"b.jpg", "2024:06:01 10:05:00"},
                                     {"c.jpg", "2024:06:01 10:10:00"},
                                     {"d.jpg", "2024:06:01 10:15:00"}},
                                    BaseJpeg(dir.path()));
    fenetre->AjouterFichiers({Q(photos[0]), Q(photos[1]), Q(photos[2]), Q(photos[3])});
    fenetre->PageControl->setCurrentIndex(2);
    fenetre->RepertoireBaseGPS->setText(Q(traces));
    // Minus one cannot be taken for a real position of the bar, so a summary that never came would
    // show.
    int valeurAuBilan = -1;
    QString formatAuBilan;
    // Replaces the fixture's recorder to read the bar at the very moment the summary is given, as
    // a check made after the run could see a later state. It still fills messages and details,
    // which are used below.
    fenetre->Message = [&](const QString &t, const QString &d) {
        messages << t;
        details << d;
        valeurAuBilan = fenetre->ProgressBar->value();
        formatAuBilan = fenetre->ProgressBar->format();
    };
    Lancer();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Sur les 4 photos, 0 ont été localisées"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Fichiers de trace :")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("20240601.gpx"))) << messages[0].toStdString();
    EXPECT_EQ(valeurAuBilan, fenetre->ProgressBar->maximum());
    EXPECT_EQ(formatAuBilan, QStringLiteral("Photo 4 / 4"));
}

TEST_F(FenetreGPS, StopEndsBeforeTheNextPhotoAndSaysSo) {
    std::vector<std::pair<std::string, std::string>> noms;
    // Enough photos for the second click to come while the run is normally still busy.
    for (int i = 0; i < 300; ++i)
        noms.push_back({"p" + std::to_string(i) + ".jpg", ""});
    const auto photos = DatedPhotos(dir.path(), noms, BaseJpeg(dir.path()));
    QStringList liste;
    for (const auto &p : photos)
        liste << Q(p);
    fenetre->AjouterFichiers(liste);
    fenetre->PageControl->setCurrentIndex(1);
    fenetre->Ed_LatDecimale->setText("1");
    fenetre->Ed_LongDecimale->setText("2");
    // Lancer is not used here because the second click has to come before the wait for the end.
    QSignalSpy fin(fenetre.get(), &TFen_InjecterGPS2Exif::TraitementTermine);
    fenetre->Bt_ArreterTraitement->click();
    EXPECT_EQ(fenetre->Bt_ArreterTraitement->text(), "Arrêter le Traitement");
    // The same button starts and stops, according to its caption at the time of the click.
    fenetre->Bt_ArreterTraitement->click();
    ASSERT_TRUE(fin.wait(30000));
    const auto &b = fenetre->DernierBilan();
    // Each photo is either located or counted as not treated: a stop may leave none out of the
    // report.
    EXPECT_EQ(b.Geolocalisees.size() + b.NonTraitees, photos.size());
    // The stop can still arrive after the last photo has been taken up; nothing is left untreated
    // then and no such sentence is required.
    if (b.NonTraitees > 0) {
        EXPECT_TRUE(messages[0].contains(
            QStringLiteral("Traitement arrêté : %1 photos non traitées").arg(b.NonTraitees)));
    }
    EXPECT_EQ(fenetre->Bt_ArreterTraitement->text(), "Lancer le Traitement");
}

// Escape during a run stops it: the window stays until the photo being written is done, gives
// its report, then closes.
TEST_F(FenetreGPS, EscapeDuringARunStopsItBeforeClosing) {
    std::vector<std::pair<std::string, std::string>> noms;
    for (int i = 0; i < 300; ++i)
        noms.push_back({"p" + std::to_string(i) + ".jpg", ""});
    const auto photos = DatedPhotos(dir.path(), noms, BaseJpeg(dir.path()));
    QStringList liste;
    for (const auto &p : photos)
        liste << Q(p);
    fenetre->AjouterFichiers(liste);
    fenetre->PageControl->setCurrentIndex(1);
    fenetre->Ed_LatDecimale->setText("1");
    fenetre->Ed_LongDecimale->setText("2");
    QSignalSpy fin(fenetre.get(), &TFen_InjecterGPS2Exif::TraitementTermine);
    fenetre->Bt_ArreterTraitement->click();
    // Sent while the run is on: the window must remember the request to close, stay visible for
    // now, and act on it once the report is given.
    QTest::keyClick(fenetre.get(), Qt::Key_Escape);
    EXPECT_TRUE(fenetre->isVisible());
    ASSERT_TRUE(fin.wait(30000));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(fenetre->isVisible());
    const auto &b = fenetre->DernierBilan();
    EXPECT_EQ(b.Geolocalisees.size() + b.NonTraitees, photos.size());
    // Closing by this delayed route must save the settings as an ordinary close does; page 1 is
    // the one chosen above.
    EXPECT_EQ(stockage->readInt("FenprincipalePellanor", "PageControl_ActivePage", 0), 1);
}

// The track mode started before a folder was chosen says what to do, not that a folder named
// "" does not exist.
TEST_F(FenetreGPS, TrackModeWithoutAFolderSaysWhatToChoose) {
    // The photo is never created: the missing folder has to be noticed before any photo is opened.
    fenetre->AjouterFichiers({Q(dir / "a.jpg")});
    fenetre->PageControl->setCurrentIndex(2);
    fenetre->RepertoireBaseGPS->clear();
    fenetre->Bt_ArreterTraitement->click();
    EXPECT_FALSE(fenetre->TraitementEnCours());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Choisissez d'abord le répertoire des fichiers de position (bouton « "
                           "... »).");
}

TEST_F(FenetreGPS, ListsAreImportedAndCleared) {
    // The first line of a list is a number and not a photo, so three lines give two entries. Lines
    // end with CR LF, which must not stay in the names.
    WriteFileText(dir / "liste.lst", "123456\r\n/photos/a.jpg\r\n/photos/b.jpg\r\n");
    WriteFileText(dir / "autre.lst", "99\r\n/photos/c.jpg\r\n");
    fenetre->ImporterListe(Q(dir / "liste.lst"));
    EXPECT_EQ(fenetre->LesFichiersATraiter->count(), 2);
    // Importing into an empty list asks nothing, as there is nothing to add to or replace.
    EXPECT_TRUE(questions.isEmpty());
    reponse = true; // add to the list
    fenetre->ImporterListe(Q(dir / "autre.lst"));
    EXPECT_EQ(fenetre->LesFichiersATraiter->count(), 3);
    EXPECT_EQ(questions.last(),
              "Voulez-vous ajouter cette liste de photos aux photos déjà sélectionnées ?");
    reponse = false; // neither add nor replace
    // Every question is now answered no, so the import must leave the three entries alone.
    fenetre->ImporterListe(Q(dir / "autre.lst"));
    EXPECT_EQ(fenetre->LesFichiersATraiter->count(), 3);
    EXPECT_EQ(fenetre->findChild<QGroupBox *>("GroupeFichiers")->title(),
              "Fichiers à traiter (3) :");
    fenetre->LesFichiersATraiter->item(0)->setSelected(true);
    fenetre->Bt_EffacerLigne->click();
    EXPECT_EQ(fenetre->LesFichiersATraiter->count(), 2);
    reponse = true;
    fenetre->Bt_EffacerListe->click();
    EXPECT_EQ(fenetre->LesFichiersATraiter->count(), 0);
    EXPECT_FALSE(fenetre->Bt_EffacerListe->isEnabled());
}

// "Parcourir..." lists the JPEG photos whatever the case of their extension, ".jpeg" as
// ".jpg", as the pages show them, and adds those chosen.
TEST_F(FenetreGPS, TheChooserListsJpegPhotosInEveryCase) {
    const fs::path photos = dir / "photos";
    fs::create_directories(photos);
    // Five JPEG names in mixed case and two others. A one-letter content is enough, since the
    // chooser selects by name.
    for (const char *nom : {"a.jpg", "B.JPG", "c.jpeg", "D.JPEG", "e.Jpeg", "f.txt", "g.png"})
        WriteFileText(photos / nom, "x");
    // Qt's own dialog is needed because its list, type box and name field can be found as child
    // widgets; the attribute is put back afterwards so that other tests keep the default.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QSet<QString> listes;
    QString filtre;
    // Has to be queued before the click, which does not return until the modal chooser closes: the
    // timer fires inside the chooser's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialogue = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Whatever modal window is open must be closed before leaving, or the click below would
        // never return.
        if (!dialogue) {
            ADD_FAILURE() << "no file chooser";
            if (QWidget *autre = QApplication::activeModalWidget())
                autre->close();
            return;
        }
        // Matching case as the desktop's own choosers do (their patterns are globs), where
        // "*.jpg" leaves "B.JPG" out.
        dialogue->setFilter(dialogue->filter() | QDir::CaseSensitive);
        dialogue->setDirectory(Q(photos));
        // Waits for the five names expected, as the dialog fills its list in the background after
        // the change of folder.
        listes = vistarel::test::FichiersMontres(*dialogue, 5);
        filtre = dialogue->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
        // Two photos chosen, typed as the chooser writes a choice of several.
        dialogue->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"c.jpeg\" \"D.JPEG\""));
        // accept() is protected in QFileDialog but public in QDialog. Being virtual, the call
        // through the base still runs the file dialog's version.
        static_cast<QDialog *>(dialogue)->accept();
        // A dialog that refused the names stays open; rejecting it lets the blocked click return
        // and the test report its failure.
        if (dialogue->isVisible()) {
            ADD_FAILURE() << "the chooser did not take the photos";
            static_cast<QDialog *>(dialogue)->reject();
        }
    });
    fenetre->findChild<QPushButton *>(QStringLiteral("Bt_Parcourir"))->click();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    EXPECT_EQ(listes, (QSet<QString>{"a.jpg", "B.JPG", "c.jpeg", "D.JPEG", "e.Jpeg"}));
    EXPECT_EQ(filtre, "Images JPEG (*.jpg *.jpeg)");
    QStringList ajoutees;
    for (int i = 0; i < fenetre->LesFichiersATraiter->count(); ++i)
        ajoutees << fenetre->LesFichiersATraiter->item(i)->text();
    // Sorted so that the order of adding does not matter; capitals come before small letters,
    // hence "D.JPEG" before "c.jpeg".
    ajoutees.sort();
    EXPECT_EQ(ajoutees.join(' ').toStdString(),
              Q(photos / "D.JPEG").toStdString() + ' ' + Q(photos / "c.jpeg").toStdString());
}

TEST(SpinDecalage, OffsetsInHoursAndMinutes) {
    // Hours may carry minutes after a colon or decimals after a comma or a point: "5,5" is 330 and
    // "-9.75" is -(9 x 60 + 45) = -585. Empty results are refusals: 15 is past the limit of 14
    // hours, 60 is no minute, and 5.13 hours would be 307.8 minutes.
    const struct {
        const char *texte;
        std::optional<int> minutes;
    } cas[] = {{"2", 120},  {"-3", -180},  {"5:30", 330}, {"+5:45", 345},
               {"14", 840}, {"-14", -840}, {"5,5", 330},  {"-9.75", -585},
               {"15", {}},  {"5:60", {}},  {"5,13", {}},  {"abc", {}}};
    for (const auto &c : cas)
        EXPECT_EQ(TSpinDecalage::Minutes(QString::fromUtf8(c.texte)), c.minutes) << c.texte;
    // The sign stands once before the whole offset: 570 minutes are 9 hours 30.
    EXPECT_EQ(TSpinDecalage::Texte(-570), "-9:30");
    TSpinDecalage spin;
    spin.setValue(60);
    // A step is one hour, although the value is counted in minutes.
    spin.stepUp();
    EXPECT_EQ(spin.value(), 120);
}

// The main window's entry opens the window on the marked list with the RAW extensions of
// the preferences, modal, without a nested event loop.
TEST(EntreeInjectionGPS, MainWindowOpensTheWindowOnTheMarkedList) {
    ScopedProgramHome home;
    vistarel::test::fenetre::CapteurMessages boites;
    InitialiserUtilitaires();
    TFen_VisuApercus principale(QStringList{});
    InstallerOutilsPhoto(&principale.StockageIni());
    // Marked in reverse order on purpose: the window is expected to list the photos sorted by
    // path.
    principale.ListeMarques->AjouterTous({"/photos/b.jpg", "/photos/a.jpg"});
    principale.Tb_Bt_InjecterGPSClick();
    TFen_InjecterGPS2Exif *gps = nullptr;
    // The click returns with the window open and gives no pointer to it, so it is looked for among
    // the application's top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TFen_InjecterGPS2Exif *>(w))
            gps = f;
    ASSERT_NE(gps, nullptr);
    EXPECT_TRUE(gps->isVisible());
    EXPECT_EQ(gps->windowTitle(), "Insertion des Données GPS du lieu de prise de vue");
    QStringList fichiers;
    for (int i = 0; i < gps->LesFichiersATraiter->count(); ++i)
        fichiers << gps->LesFichiersATraiter->item(i)->text();
    EXPECT_EQ(fichiers, (QStringList{"/photos/a.jpg", "/photos/b.jpg"}));
    EXPECT_TRUE(gps->LesExtensionsRaw.contains("NEF"));
    EXPECT_TRUE(gps->LesExtensionsRaw.contains("CR2"));
    gps->close();
}

// Right after an injection each thumbnail of the page shows its photo's "GPS" mark, without
// the folder being opened again, whether the page follows its folder's changes or not.
TEST(BadgeGPS, TheThumbnailsShowTheirMarkRightAfterTheInjection) {
    if (!vistarel::test::ToolAvailable("cjpeg")) {
        if (vistarel::test::RunningInCI())
            GTEST_FAIL() << "cjpeg missing under CI";
        GTEST_SKIP() << "cjpeg missing";
    }
    // Run with and without following the folder, since the marks must not depend on the page
    // noticing the changed files.
    for (const bool suivi : {false, true}) {
        SCOPED_TRACE(suivi ? "dossier suivi" : "dossier non suivi");
        ScopedProgramHome home;
        vistarel::test::fenetre::CapteurMessages boites;
        TempDir dir;
        fs::create_directories(dir / "photos");
        const auto photos = DatedPhotos(
            dir / "photos", {{"a.jpg", ""}, {"b.jpeg", ""}, {"c.JPEG", ""}}, BaseJpeg(dir.path()));
        InitialiserUtilitaires();
        TFen_VisuApercus principale(QStringList{});
        InstallerOutilsPhoto(&principale.StockageIni());
        principale.AutorefreshShellTreeView->setChecked(suivi);
        principale.resize(1100, 700);
        principale.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&principale));
        principale.TrouveFichier(Q(photos[0]), false);
        QList<TApercuImage *> cadres;
        // Waits until the page has finished filling and every photo has its frame. The list is
        // rebuilt at each try, so a null from an earlier try does not linger.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                cadres.clear();
                for (const fs::path &p : photos)
                    cadres << principale.CadreDuFichier(Q(p));
                return !principale.RemplissagePage->EnCours() && !cadres.contains(nullptr);
            },
            5000));
        // No mark may show beforehand, so one seen at the end can only come from the injection.
        for (TApercuImage *cadre : cadres)
            EXPECT_TRUE(cadre->Bt_GPS->isHidden());

        principale.ListeMarques->AjouterTous({Q(photos[0]), Q(photos[1]), Q(photos[2])});
        principale.Tb_Bt_InjecterGPSClick();
        TFen_InjecterGPS2Exif *gps = nullptr;
        // Visibility is part of the test because a window closed in an earlier pass may still
        // exist among the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TFen_InjecterGPS2Exif *>(w); f && f->isVisible())
                gps = f;
        ASSERT_NE(gps, nullptr);
        QStringList messages;
        // Takes the place of the final dialog, which nobody would be there to close, and keeps its
        // text to explain a failure below.
        gps->Message = [&](const QString &t, const QString &) { messages << t; };
        gps->PageControl->setCurrentIndex(1);
        gps->Ed_LatDecimale->setText("45.5");
        gps->Ed_LongDecimale->setText("6.25");
        QSignalSpy fin(gps, &TFen_InjecterGPS2Exif::TraitementTermine);
        gps->Bt_ArreterTraitement->click();
        ASSERT_TRUE(fin.wait(30000));
        ASSERT_EQ(gps->DernierBilan().Geolocalisees.size(), 3u) << messages.join(' ').toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const fs::path &p : photos) {
                    // The frame is looked up again at each try and not taken from cadres, as a
                    // refresh of the page may have put another frame in its place.
                    TApercuImage *cadre = principale.CadreDuFichier(Q(p));
                    if (!cadre || cadre->Bt_GPS->isHidden())
                        return false;
                }
                return true;
            },
            3000));
        gps->close();
    }
}

// The probe's RAW companions: the same position through exiftool, the companion found by its
// extension in any case (".jpeg" photos too), written into a work file of ours and renamed
// over the RAW file with its mode: no "_original" or temporary file of exiftool's stays. A RAW
// file exiftool cannot write (this NEF is cut short) is reported, left as it was, and its
// photo still counts as geotagged. What an earlier, in-place write cut short left is mended:
// exiftool's temporary file goes, an emptied RAW file gets its bytes back from "_original".
TEST(ProbeGeotag, RawCompanionsGetThePositionThroughExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    ScopedProgramHome home;
    TempDir dir;
    const auto photos =
        DatedPhotos(dir.path(), {{"p1.jpg", ""}, {"p2.jpeg", ""}, {"p3.jpg", ""}, {"p4.jpg", ""}},
                    BaseJpeg(dir.path()));
    fs::copy_file(metadata / "CanonRaw.cr2", dir / "p1.CR2");
    // The capital P differs from "p2.jpeg", so the companion has to be found whatever the case of
    // its base name too.
    fs::copy_file(metadata / "Panasonic.rw2", dir / "P2.rw2");
    fs::copy_file(metadata / "Nikon.nef", dir / "p3.nef");
    // Sets up an interrupted write: the good bytes exist only under the "_original" name, and the
    // RAW file itself is empty.
    fs::copy_file(metadata / "DNG.dng", dir / "p4.dng_original");
    WriteFileText(dir / "p4.dng", "");
    WriteFileText(dir / "P2.rw2_exiftool_tmp", "moitié");
    // copy_file also copies permissions, so files from a read-only corpus would arrive read-only;
    // write access is added to keep that from deciding the result.
    for (const char *nom : {"p1.CR2", "P2.rw2", "p3.nef", "p4.dng_original"})
        fs::permissions(dir / nom, fs::perms::owner_write, fs::perm_options::add);
    ::chmod((dir / "p1.CR2").c_str(), 0640);
    // The bytes are kept to show that a RAW file exiftool rejects is not altered.
    const auto nefAvant = ReadFileBytes(dir / "p3.nef");
    const auto r = RunCommand({VISTAREL_PROBE, "geotag", "--fixed", "-12.3456789", "45.6789012",
                               "--raw", "CR2,NEF,RW2,DNG", photos[0].string(), photos[1].string(),
                               photos[2].string(), photos[3].string()});
    // One RAW failure makes the exit code 1 even though all four photos were given a position.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The opening brace is part of the text searched for, so the NEF must be the first entry of
    // the failures.
    EXPECT_NE(r.out.find("\"raw_failed\":{\"" + (dir / "p3.nef").string()), std::string::npos)
        << r.out;
    // p3.jpg is read with the three RAW files to show that its companion's failure did not cost
    // the photo its position.
    const auto lu = ExiftoolPositions({dir / "p1.CR2", dir / "P2.rw2", dir / "p4.dng", photos[2]});
    for (const char *nom : {"p1.CR2", "P2.rw2", "p4.dng", "p3.jpg"}) {
        SCOPED_TRACE(nom);
        ASSERT_TRUE(lu.at(nom).has_value());
        EXPECT_NEAR(lu.at(nom)->first, -12.3456789, 1e-7);
        EXPECT_NEAR(lu.at(nom)->second, 45.6789012, 1e-7);
    }
    // This is the 0640 set above: the renamed work file must take over the mode of the file it
    // replaces.
    EXPECT_EQ(fs::status(dir / "p1.CR2").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFileBytes(dir / "p3.nef"), nefAvant);
    // Looks through the whole folder, so the leftovers set up before the run must be gone as well
    // as those of this run.
    for (const auto &e : fs::directory_iterator(dir.path())) {
        const std::string nom = e.path().filename().string();
        EXPECT_EQ(nom.find("_original"), std::string::npos) << nom;
        EXPECT_EQ(nom.find("_exiftool_tmp"), std::string::npos) << nom;
        EXPECT_FALSE(vistarel::files::IsWorkFileName(nom)) << nom;
    }
}

// A RAW companion whose name is not UTF-8 (an old card's Latin-1 "photo été") gets the position
// under its own name: never replaced by an empty file, no work file left under another name.
TEST(ProbeGeotag, ALatin1RawCompanionGetsThePositionUnderItsOwnName) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    VISTAREL_REQUIRE_TOOL("convert");
    ScopedProgramHome home;
    TempDir dir;
    const auto photos = DatedPhotos(dir.path(), {{"ete.jpg", ""}}, BaseJpeg(dir.path()));
    // Byte E9 is "é" in Latin-1 but does not form valid UTF-8 here. Any passage through a QString
    // decoded as UTF-8 would change the name.
    const fs::path photo = dir / std::string("\xe9t\xe9.jpg");
    const fs::path raw = dir / std::string("\xe9t\xe9.tif");
    fs::rename(photos[0], photo);
    // A small TIFF plays the RAW companion; it counts as one because the probe is given TIF as a
    // RAW extension.
    ASSERT_EQ(RunCommand({"convert", "-size", "32x24", "xc:teal", raw.string()}).exitCode, 0);
    const auto r = RunCommand(
        {VISTAREL_PROBE, "geotag", "--fixed", "12.5", "-3.25", "--raw", "TIF", photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Checked before reading the position, to tell an emptied file from one that merely has no
    // position.
    ASSERT_GT(fs::file_size(raw), 0u);
    // With -n exiftool prints signed decimal degrees, so west appears as a minus sign and no
    // hemisphere letter has to be parsed.
    const auto lu =
        RunCommand({"exiftool", "-n", "-p", "$GPSLatitude $GPSLongitude", raw.string()});
    EXPECT_EQ(lu.out, "12.5 -3.25\n") << lu.err;
    EXPECT_EQ(EntryCount(dir.path()), 3u); // the base photo, the photo and its RAW file
}

// A folder holding a walk's track under its own name: the report names the daily files it
// looked for and the track it did not read.
TEST(ProbeGeotag, FolderModeNamesTheTrackFilesItExpected) {
    VISTAREL_REQUIRE_TOOL("cjpeg");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("python3");
    ScopedProgramHome home;
    TempDir dir;
    const fs::path traces = dir / "traces";
    fs::create_directories(traces);
    // The photo's 10:00 less 120 minutes is 08:00 UTC, the exact time of this point: nothing but
    // the file name prevents a match.
    WriteGpx(traces / "Randonnée été.gpx", {{{"2024-07-14T08:00:00Z", "45", "6"}}});
    const auto photos =
        DatedPhotos(dir.path(), {{"a.jpg", "2024:07:14 10:00:00"}}, BaseJpeg(dir.path()));
    const auto r = RunCommand({VISTAREL_PROBE, "geotag", "--folder", traces.string(),
                               "--offset-min", "120", photos[0].string()});
    // Finding no track for a photo is not an error for the probe; the report says so and the exit
    // code stays 0.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Python reads the report as real JSON, so the check depends on neither spacing nor the order
    // of keys, and a malformed report fails on the exit code.
    const auto lu = RunCommand({"python3", "-c",
                                "import json,sys; d=json.load(sys.stdin); "
                                "print(len(d['tagged']), ' '.join(d['expected_track_names']), "
                                "'|'.join(d['misnamed_tracks']))"},
                               r.out);
    ASSERT_EQ(lu.exitCode, 0) << r.out << lu.err;
    // No photo tagged, then the three names tried for the day in the order GPX, KML, CSV, then the
    // track left unread.
    EXPECT_EQ(lu.out, "0 20240714.gpx 20240714.kml 20240714.csv Randonnée été.gpx\n");
}

TEST(ProbeGeotag, CommandLineMistakesAreRefused) {
    // In turn: no source of position, a latitude above 90, an offset that is not a number, and a
    // negative gap. None of the files named exists here, so the refusal must come from the
    // arguments alone.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"geotag", "a.jpg"},
          {"geotag", "--fixed", "91", "0", "a.jpg"},
          {"geotag", "--track", "t.gpx", "--offset-min", "x", "a.jpg"},
          {"geotag", "--folder", "d", "--max-gap-s", "-1", "a.jpg"}}) {
        std::vector<std::string> argv{VISTAREL_PROBE};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = RunCommand(argv);
        // Code 2 is for a wrong command line, apart from the 1 given when a RAW file could not be
        // written.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("Utilisation"), std::string::npos);
    }
}

} // namespace
