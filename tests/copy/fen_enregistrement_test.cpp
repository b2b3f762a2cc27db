// The copy window offscreen: the example through the name builder, the mask check, presets
// through "Modeles.db", the calculator, the refusals, the free-space question, zip mode, and
// the wheel passing over its number boxes while the options scroll.
#include "copy/fen_enregistrement.h"

#include "app/molette_controles.h"
#include "app/utilitaires.h"
#include "platform/form_storage.h"
#include "tests/browser/horloge_factice.h"
#include "tests/support/legendes.h"
#include "tests/support/molette.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace vistarel::copie;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
using vistarel::test::TournerMolette;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Each test gets a new fixture, hence a new home folder and empty settings. The window under test
// is a local of the test body and talks to the outside through the callbacks of Contexte(), which
// write into the members below; the test sets the answers first, drives the controls, then reads
// what was recorded. The window dies before the fixture does, so the captured this stays valid for
// every callback.
class FenetreCopie : public ::testing::Test {
protected:
    // The members are already built here, so the home folder is in place when
    // InitialiserUtilitaires() runs. ListeThreadsCopie is a global that outlives a test, and an
    // entry left by one test would make the next one's copy be refused, so it is emptied both
    // before and after.
    void SetUp() override {
        InitialiserUtilitaires();
        ListeThreadsCopie.clear();
    }
    void TearDown() override { ListeThreadsCopie.clear(); }

    // Builds the context afresh on each call, but every context points at the same storage, clock
    // and records. Two windows opened one after the other in a test therefore share their
    // settings, which is what the tests on presets and remembered settings need.
    TContexteCopie Contexte() {
        TContexteCopie c;
        c.RawExtensions = {QStringLiteral("RW2"), QStringLiteral("CR2")};
        c.ExtensionsPhotos = {QStringLiteral("JPG"), QStringLiteral("JPEG")};
        c.ExtensionsVideos = {QStringLiteral("MP4")};
        c.TraiterRAW = true;
        c.Message = [this](const QString &t) { messages << t; };
        // Returns the rank of the button pressed, counted from 1: with " Remplacer ce modèle " and
        // " Annuler ", the default 1 replaces and 2 cancels.
        c.Question = [this](const QString &t, const QStringList &b) {
            questions << t;
            boutons << b;
            return reponse;
        };
        // Yes/no questions go into the same list as the others but add nothing to boutons, so an
        // index in questions matches the same index in boutons only while no yes/no question was
        // asked before it.
        c.OuiNon = [this](const QString &, const QString &t) {
            questions << t;
            return oui;
        };
        // Takes ownership of the job and keeps it without starting it, so a test can read its
        // options and no file is copied.
        c.MettreEnFile = [this](QThread *job, const QString &nom) {
            jobs.emplace_back(job);
            noms << nom;
        };
        c.EffacerListe = [this] { ++effacements; };
        c.Stockage = stockage.get();
        // Delays run on the fake clock: an action fires when a test calls horloge.Avancer(), so a
        // ten second wait takes no real time and can be checked to the millisecond.
        c.Planifier = [this](qint64 delai, QObject *contexte, std::function<void()> action) {
            return horloge.Planifier(delai, contexte, std::move(action));
        };
        c.Annuler = [this](int id) { horloge.Annuler(id); };
        return c;
    }

    // Declared before stockage because members are built in this order and the path of the
    // settings file is taken from home. Destruction runs the other way, so the storage goes while
    // its folder is still there.
    ScopedProgramHome home;
    THorlogeFactice horloge;
    std::unique_ptr<vistarel::platform::FormStorage> stockage =
        std::make_unique<vistarel::platform::FormStorage>(Q(home.path() / "VistarelV6.ini"));
    QStringList messages, questions, noms;
    QList<QStringList> boutons;
    int reponse = 1;
    bool oui = true;
    int effacements = 0;
    // Holds the jobs as plain QThread; a test that wants their options has to cast back to
    // TThreadCopierPhotos.
    std::vector<std::unique_ptr<QThread>> jobs;
};

TEST_F(FenetreCopie, LExempleVientDuConstructeurDeNomsEtLeMasqueEstVerifie) {
    TFen_Enregistrement f(Contexte());
    f.GroupBoxRenomme->setChecked(true);
    f.Renommage->setCurrentIndex(1);
    // A null exemple marks a mask that must be refused; its label text is not compared, just the
    // state of the copy buttons.
    struct Cas {
        const char *masque;
        const char *exemple;
        bool valide;
    } cas[] = {
        {"Photo <d> <t>", "Photo 2024-06-25 13-15-18", true},
        {"<D>_<h>_<DD>", "2024-06-25_13-15-18_J05", true},
        {"Photo_<Idx> <d>", "Photo_01 2024-06-25", true},
        {"Photo <d", nullptr, false},
        {"Photo <> <d>", nullptr, false},
    };
    // The third case reads these two: start 1 on 2 digits makes <Idx> give "01". They are set
    // before the loop because the example is worked out when the mask changes.
    f.IndiceDepart->setValue(1);
    f.NbChiffres->setValue(2);
    // The second case counts days from this date: the sample photo is of 25 June 2024, five days
    // after the 20th, hence "J05".
    f.DateRef->setDate(QDate(2024, 6, 20));
    for (const Cas &c : cas) {
        f.MasqueRenommage->setCurrentText(QString::fromUtf8(c.masque));
        if (c.exemple) {
            EXPECT_EQ(f.Lb_Exemple->text(), QString::fromUtf8(c.exemple)) << c.masque;
        }
        // The last two masks fail for different reasons, a tag left open and a tag with no name.
        // In both cases the copy buttons go grey, so a copy cannot start with a mask that gives no
        // file name.
        EXPECT_EQ(f.Bt_CopierPhotos->isEnabled(), c.valide) << c.masque;
        EXPECT_EQ(f.Bt_CopierTout->isEnabled(), c.valide) << c.masque;
    }
    // The "Simple" page: root name and counter.
    f.Renommage->setCurrentIndex(0);
    f.EdRacine->setText(QStringLiteral("Vacances_"));
    f.IndiceDepart->setValue(7);
    // Start 7 padded to 3 digits gives "007" behind the root name. The label follows at once, with
    // no event loop turned in between.
    f.NbChiffres->setValue(3);
    EXPECT_EQ(f.Lb_Exemple->text(), QStringLiteral("Vacances_007"));
}

// The shift is the displayed time minus the EXIF time, split into years, days, hours, minutes and
// seconds that carry the same sign, so that adding them to the EXIF date gives the displayed one.
TEST_F(FenetreCopie, LeCalculateurDonneUnDecalageSigneEtLeReporte) {
    TFen_Enregistrement f(Contexte());
    f.Bt_Calcul->click();
    // Pages holds the options at 0, the question on the marked list at 1 and the calculator at 2;
    // the other tests rely on the same numbers.
    EXPECT_EQ(f.Pages->currentIndex(), 2);
    // The camera runs ahead by one year and a day across 2024's leap day.
    f.HeureExif->setText(QStringLiteral("01/03/2025 10:30:00"));
    // Worked through: 01/03/2025 10:30 less one year is 01/03/2024, less one day is 29/02/2024
    // because 2024 is a leap year, less one hour and 30 minutes is 09:00. Taking the day off
    // before the year would land on 28 February.
    f.HeureAffichee->setText(QStringLiteral("29/02/2024 09:00:00"));
    EXPECT_EQ(f.Lb_ResultatCalcul->text(),
              QStringLiteral("Années: -1 Jours: -1 Heures: -1 Minutes: -30 Secondes: 0"));
    // Using the result copies the five numbers into the shift boxes, ticks the shift option so
    // that they take effect, and goes back to the options page.
    f.Bt_Utiliser->click();
    EXPECT_EQ(f.Pages->currentIndex(), 0);
    EXPECT_TRUE(f.DecDateExif->isChecked());
    EXPECT_EQ(f.DecAnnee->value(), -1);
    EXPECT_EQ(f.DecJours->value(), -1);
    EXPECT_EQ(f.DecHeures->value(), -1);
    EXPECT_EQ(f.DecMinutes->value(), -30);
    EXPECT_EQ(f.DecSecondes->value(), 0);
    // A text that is not a date gives nothing to use.
    f.HeureExif->setText(QStringLiteral("hier"));
    // The button is disabled as soon as one of the two texts cannot be read, which keeps the
    // previous result from being carried over by mistake.
    EXPECT_FALSE(f.Bt_Utiliser->isEnabled());
}

// The inner block ends the first window before the second opens, so what the second one shows can
// only come from what was stored. The two presets differ by their copy option, RB_PasCopie in one
// and RB_Remplace in the other, which tells them apart on reading back.
TEST_F(FenetreCopie, LesModelesSontEnregistresRechargesEtRemplacesApresQuestion) {
    {
        TFen_Enregistrement f(Contexte());
        f.GroupBoxRenomme->setChecked(true);
        f.Renommage->setCurrentIndex(1);
        f.MasqueRenommage->setCurrentText(QStringLiteral("Mariage <d>"));
        f.RepDestination->setText(QStringLiteral("/srv/photos"));
        f.RB_PasCopie->setChecked(true);
        // A preset is a picture of the controls at the moment of the call, so everything it must
        // hold is set beforehand.
        ASSERT_TRUE(f.MemoriserModele(QStringLiteral("Mariage")));
        f.RB_Remplace->setChecked(true);
        ASSERT_TRUE(f.MemoriserModele(QStringLiteral("Anniversaire")));
        // The same name again asks first; declining changes nothing.
        reponse = 2;
        // Changed so that an overwrite in spite of the refusal would show: the second window would
        // then read "/ailleurs" in place of "/srv/photos".
        f.RepDestination->setText(QStringLiteral("/ailleurs"));
        EXPECT_FALSE(f.MemoriserModele(QStringLiteral("Mariage")));
        // One question in all, so the two first savings under new names asked nothing.
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0], QStringLiteral("Un modèle du même nom : Mariage existe "
                                               "déjà.\n\nVoulez-vous ?"));
        EXPECT_EQ(boutons[0], (QStringList{QStringLiteral(" Remplacer ce modèle "),
                                           QStringLiteral(" Annuler ")}));
        // Row 0 is the invitation to choose, so presets start at row 1. Anniversaire was saved
        // second but stands before Mariage: rows do not follow the order of saving.
        EXPECT_EQ(f.ListeModeles->itemText(0), QStringLiteral("Sélectionner un modèle..."));
        EXPECT_EQ(f.ListeModeles->itemText(1), QStringLiteral("Anniversaire"));
        EXPECT_EQ(f.ListeModeles->itemText(2), QStringLiteral("Mariage"));
        // Leaves Mariage as the current choice, which the next window must find again.
        f.ListeModeles->setCurrentIndex(2);
    }
    // A new window opens on the preset chosen last time, read back from "Modeles.db".
    ASSERT_TRUE(fs::exists(home.path() / "Modeles.db"));
    TFen_Enregistrement f(Contexte());
    // The row alone would not prove that the preset was applied, so the lines below also check the
    // fields it fills.
    EXPECT_EQ(f.ListeModeles->currentIndex(), 2);
    EXPECT_EQ(f.RepDestination->text(), QStringLiteral("/srv/photos"));
    EXPECT_EQ(f.MasqueRenommage->currentText(), QStringLiteral("Mariage <d>"));
    EXPECT_TRUE(f.RB_PasCopie->isChecked());
    // The argument is a row of the list, invitation included: 1 is Anniversaire, saved with
    // RB_Remplace.
    f.AppliquerModele(1);
    EXPECT_TRUE(f.RB_Remplace->isChecked());
}

// A source and an existing destination are given so that the busy queue is the one reason left to
// refuse.
TEST_F(FenetreCopie, RefusTantQueLaFileNEstPasVide) {
    TempDir d;
    TFen_Enregistrement f(Contexte());
    f.LesPhotosACopier = {Q(d / "a.jpg")};
    f.RepDestination->setText(Q(d.path()));
    // Never started: the window refuses because the list has an entry, not because a thread is
    // running.
    QThread occupe;
    ListeThreadsCopie << TTravailCopie{QStringLiteral("1"), &occupe};
    // The three copy buttons go through the same refusal, hence three messages, one for each
    // click.
    for (QPushButton *b : {f.Bt_CopierTout, f.Bt_CopierPhotos, f.Bt_CopierRaw}) {
        b->click();
    }
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], QStringLiteral("Une opération de copie de photos est actuellement en "
                                          "cours.\nMerci de l'interrompre ou d'attendre qu'elle "
                                          "soit terminée avant de lancer celle ci."));
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(f.Pages->currentIndex(), 0);
}

// Follows one copy from the missing destination to the queued job: Copier(2) checks the folders,
// puts the question on the marked list, and hands over the job once that question is answered or
// its delay has run out.
TEST_F(FenetreCopie, DossiersVerifiesCreesOuRefuses) {
    TempDir d;
    WriteFileText(d / "a.jpg", "a");
    TFen_Enregistrement f(Contexte());
    f.LesPhotosACopier = {Q(d / "a.jpg")};
    f.Copier(2);
    EXPECT_EQ(
        messages.value(0),
        QStringLiteral("Vous n'avez pas choisi de répertoire de destination pour vos photos."));
    // A missing destination is created on yes; a missing backup declined stops the copy.
    f.RepDestination->setText(Q(d / "nouveau" / "dest"));
    // oui is still true, so the backup folder is created like the destination. The second backup
    // is ticked with an empty path, a state the window has to settle by itself before the copy.
    f.FaireCopieSauvegarde->setChecked(true);
    f.RepDestSauvegarde->setText(Q(d / "sauve"));
    f.RepDestSauvegarde2->clear();
    f.FaireCopieSauvegarde2->setChecked(true);
    // Emptied so that index 0 below is the question about the destination.
    questions.clear();
    f.Copier(2);
    // Neither "nouveau" nor "dest" existed, so the creation makes the parent folders too.
    EXPECT_TRUE(fs::is_directory(d / "nouveau" / "dest"));
    EXPECT_TRUE(fs::is_directory(d / "sauve"));
    // An empty second backup folder unticks its box.
    EXPECT_FALSE(f.FaireCopieSauvegarde2->isChecked());
    EXPECT_EQ(questions.value(0), QStringLiteral("Le répertoire de destination de vos photos "
                                                 "n'existe pas.\nVoulez-vous le créer ? "));
    EXPECT_EQ(f.Pages->currentIndex(), 1); // the list question
    // It waits the 10 seconds the guide gives, saying how long is left; then, without an
    // answer, the list is kept and the copy launched.
    EXPECT_EQ(f.Lb_DelaiListe->text(), QStringLiteral("Sans réponse, la liste sera conservée et "
                                                      "la copie lancée dans 10 secondes."));
    // At 9 seconds one remains, and the text goes to the singular "seconde".
    horloge.Avancer(9000);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(f.QuestionListeEnCours());
    EXPECT_EQ(f.Lb_DelaiListe->text(), QStringLiteral("Sans réponse, la liste sera conservée et "
                                                      "la copie lancée dans 1 seconde."));
    // This makes 9999 ms, one short of the limit: a launch here would mean the delay is rounded.
    // The next single millisecond reaches 10000 and queues the job.
    horloge.Avancer(999);
    EXPECT_TRUE(jobs.empty());
    horloge.Avancer(1);
    ASSERT_EQ(jobs.size(), 1u);
    // Silence keeps the marked list; the callback that empties it must not have been called.
    EXPECT_EQ(effacements, 0);
    auto *job = qobject_cast<TThreadCopierPhotos *>(jobs[0].get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->Name(), noms[0]);
    // Folders reach the job with a closing slash, although the fields were filled without one.
    EXPECT_EQ(job->Options().RepDest1, Q(d / "nouveau" / "dest") + QLatin1Char('/'));
    EXPECT_EQ(job->Options().RepDest2, Q(d / "sauve") + QLatin1Char('/'));
    EXPECT_TRUE(job->Options().FaireCopieSauvegarde1);
    EXPECT_FALSE(job->Options().FaireCopieSauvegarde2);
    // The argument 2 given to Copier becomes this pair of options: photos yes, RAW no.
    EXPECT_TRUE(job->Options().CopierJPG);
    EXPECT_FALSE(job->Options().CopierRAW);
    EXPECT_EQ(job->Options().FichiersACopier, QStringList{Q(d / "a.jpg")});
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST_F(FenetreCopie, PasAssezDePlaceSurUnDisqueDemandeAvantDeCopier) {
    TempDir d;
    // A sparse file far larger than any free space here.
    { std::ofstream o(d / "enorme.jpg"); }
    // 8 << 40 bytes is 8 TiB of apparent size. On a file system with sparse files it takes almost
    // no room, yet its size counts in full against the free space.
    fs::resize_file(d / "enorme.jpg", std::uintmax_t(8) << 40);
    // The destination exists already, so no question about creating it comes before the one on
    // space.
    fs::create_directory(d / "dest");
    TFen_Enregistrement f(Contexte());
    f.LesPhotosACopier = {Q(d / "enorme.jpg")};
    f.RepDestination->setText(Q(d / "dest"));
    reponse = 2; // " Annuler la copie "
    f.Copier(2);
    ASSERT_EQ(questions.size(), 1);
    // The window writes its numbers with the separators of the default locale, so the expected
    // text has to be built with the same one.
    const QLocale l;
    // The free space depends on the machine, so only the text around it is checked. The need is
    // known: 8 << 40 bytes divided by 1024 is 8 << 30 Ko.
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("L'espace libre ")));
    EXPECT_TRUE(questions[0].endsWith(
        QStringLiteral(" Ko sur le disque de destination est insuffisant, %1 Ko nécessaires.")
            .arg(l.toString(qint64(8) << 30))))
        << questions[0].toStdString();
    EXPECT_EQ(boutons[0], (QStringList{QStringLiteral(" Tenter la copie "),
                                       QStringLiteral(" Annuler la copie ")}));
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(f.Pages->currentIndex(), 0);
}

// The archive holds two photos with the same date, one RAW entry and one text file. The first
// entry's name climbs out of the destination with "../", and both photos get the same name from
// the mask, so this covers staying inside the folder as well as resolving name clashes.
TEST_F(FenetreCopie, ModeZipNommeDepuisLaDateExifSansSortirNiRemplacer) {
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir d;
    const fs::path jpeg = d / "src.jpg";
    ASSERT_EQ(RunCommand({"convert", "-size", "8x8", "xc:red", jpeg.string()}).exitCode, 0);
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original",
                          "-DateTimeOriginal=2023:05:04 10:11:12", jpeg.string()})
                  .exitCode,
              0);
    const fs::path zip = d / "photos.zip";
    const auto r = RunCommand({"python3", "-c",
                               "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.write(sys.argv[2],'../IMG_1.JPG')\n"
                               "z.write(sys.argv[2],'/abs/IMG_2.JPG')\n"
                               "z.writestr('notes.txt','pas une photo')\n"
                               "z.writestr('IMG_2.RW2','raw')\n"
                               "z.close()\n",
                               zip.string(), jpeg.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::create_directory(d / "dest");
    // The expected date comes from exiftool reading the same picture, in the layout that <d> and
    // <t> give, so the test compares two independent readings.
    const auto nomAttendu = RunCommand(
        {"exiftool", "-d", "%Y-%m-%d %H-%M-%S", "-DateTimeOriginal", "-s3", jpeg.string()});
    ASSERT_EQ(nomAttendu.exitCode, 0);
    // exiftool ends its output with a line break, which must not get into the file name.
    const std::string date = nomAttendu.out.substr(0, nomAttendu.out.find('\n'));
    // An older file of the first name stays.
    WriteFileText(d / "dest" / ("Photo " + date + ".jpg"), "ancien");

    TFen_Enregistrement f(Contexte());
    f.setLeFichierZip(Q(zip));
    ASSERT_TRUE(f.ModeZip());
    // Three of the four entries count: the two JPEG files and the RW2. The text file matches no
    // list of extensions.
    EXPECT_EQ(f.windowTitle(),
              QStringLiteral("Extraire 3 Photos, Photos RAW et Vidéos du fichier zip."));
    f.Renommage->setCurrentIndex(1);
    f.MasqueRenommage->setCurrentText(QStringLiteral("Photo <d> <t>"));
    // Extracted files take the mask's name even with renaming unticked.
    f.GroupBoxRenomme->setChecked(false);
    f.RepDestination->setText(Q(d / "dest"));
    // Set up before the copy starts, so the end of the extraction cannot be missed.
    QSignalSpy fin(&f, &TFen_Enregistrement::ExtractionTerminee);
    f.Copier(2); // photos and videos only: the RAW entry stays in the archive
    // Copier returns while the extraction still runs; the close button stays disabled until it
    // ends.
    ASSERT_NE(f.ExtractionEnCours(), nullptr);
    EXPECT_FALSE(f.Bt_Fermer->isEnabled());
    EXPECT_TRUE(f.Bt_Interrompre->isVisible() || !f.isVisible());
    ASSERT_TRUE(fin.wait(20000));
    EXPECT_TRUE(f.Bt_Fermer->isEnabled());
    // The whole temporary folder is walked, not just "dest": an entry written through its "../"
    // would turn up beside "dest" and break the comparison.
    std::vector<std::string> ecrits;
    for (const auto &e : fs::recursive_directory_iterator(d.path()))
        if (e.is_regular_file())
            ecrits.push_back(fs::relative(e.path(), d.path()).string());
    // The walk gives files in no fixed order. Sorted by bytes, "-01" comes before ".jpg" because
    // '-' ranks below '.'.
    std::sort(ecrits.begin(), ecrits.end());
    // The plain name is taken by the older file, so the two photos receive -01 and -02. The
    // extension comes out in lower case and no "abs" folder is recreated.
    EXPECT_EQ(ecrits, (std::vector<std::string>{
                          "dest/Photo " + date + "-01.jpg", "dest/Photo " + date + "-02.jpg",
                          "dest/Photo " + date + ".jpg", "photos.zip", "src.jpg"}));
    EXPECT_EQ(vistarel::test::ReadFileText(d / "dest" / ("Photo " + date + ".jpg")), "ancien");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        f.Lb_ResultatZip->text().startsWith(QStringLiteral("2 fichier(s) extrait(s) sur 2.")));
    // The window stays open for another extraction.
    EXPECT_NE(f.result(), QDialog::Accepted);
}

TEST_F(FenetreCopie, LeMasqueNAccepteQueSesCaracteresEtEntreeLAjouteALaListe) {
    TFen_Enregistrement f(Contexte());
    f.GroupBoxRenomme->setChecked(true);
    f.Renommage->setCurrentIndex(1);
    f.MasqueRenommage->setCurrentText(QString());
    // The key events go to the inner edit field, where typing in an editable combo box lands.
    QLineEdit *saisie = f.MasqueRenommage->lineEdit();
    for (QChar c : QStringLiteral("Été/../<d>:é_1")) {
        // One event for each character: the key code is taken from the upper case letter, as Qt
        // does for Latin letters, while the text carries the character really typed.
        QKeyEvent appui(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(saisie, &appui);
    }
    // From "Été/../<d>:é_1" the capital É, the slashes, the dots and the colon are dropped. Lower
    // case é, letters, digits, '<', '>' and '_' remain.
    EXPECT_EQ(saisie->text(), QStringLiteral("té<d>é_1"));
    const int avant = f.MasqueRenommage->count();
    QKeyEvent entree(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(saisie, &entree);
    EXPECT_EQ(f.MasqueRenommage->count(), avant + 1);
    EXPECT_GE(f.MasqueRenommage->findText(QStringLiteral("té<d>é_1")), 0);
}

// No copy is made and no preset is saved here: closing the first window is enough for its fields
// to reach the storage that the second one reads. Root and mask are both set although only the
// mask page is in front, so each is kept whatever the page shown.
TEST_F(FenetreCopie, LesReglagesDeLaFenetreSontRetrouves) {
    {
        TFen_Enregistrement f(Contexte());
        f.GroupBoxRenomme->setChecked(true);
        f.Renommage->setCurrentIndex(1);
        f.EdRacine->setText(QStringLiteral("Noël_"));
        f.MasqueRenommage->setCurrentText(QStringLiteral("Noël <d> <t>"));
        f.NbChiffres_J0->setValue(3);
        f.DateRef->setDate(QDate(2024, 12, 24));
        f.RepDestination->setText(QStringLiteral("/srv/noel"));
        f.RepDestSauvegarde->setText(QStringLiteral("/srv/sauve"));
        f.RB_Remplace->setChecked(true);
    }
    TFen_Enregistrement f(Contexte());
    EXPECT_TRUE(f.GroupBoxRenomme->isChecked());
    EXPECT_EQ(f.Renommage->currentIndex(), 1);
    EXPECT_EQ(f.EdRacine->text(), QStringLiteral("Noël_"));
    EXPECT_EQ(f.MasqueRenommage->currentText(), QStringLiteral("Noël <d> <t>"));
    EXPECT_EQ(f.NbChiffres_J0->value(), 3);
    EXPECT_EQ(f.DateRef->date(), QDate(2024, 12, 24));
    EXPECT_EQ(f.RepDestination->text(), QStringLiteral("/srv/noel"));
    EXPECT_EQ(f.RepDestSauvegarde->text(), QStringLiteral("/srv/sauve"));
    EXPECT_TRUE(f.RB_Remplace->isChecked());
}

TEST_F(FenetreCopie, UneArchiveTronqueeEstSignaleeEtLaisseLeModeZip) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir d;
    const fs::path zip = d / "coupe.zip";
    // The entry is stored uncompressed, about 5000 bytes of data. Keeping the first half of the
    // file removes the zip directory, which is at the end and without which the entries cannot be
    // listed.
    ASSERT_EQ(RunCommand({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('a.jpg','x'*5000)\n"
                          "z.close()\n"
                          "b=open(sys.argv[1],'rb').read()\n"
                          "open(sys.argv[1],'wb').write(b[:len(b)//2])\n",
                          zip.string()})
                  .exitCode,
              0);
    TFen_Enregistrement f(Contexte());
    f.setLeFichierZip(Q(zip));
    // The window has left zip mode after the failure, and the single message names the archive.
    EXPECT_FALSE(f.ModeZip());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Le fichier zip ") + Q(zip) +
                                       QStringLiteral(" ne peut pas être lu")))
        << messages[0].toStdString();
}

TEST_F(FenetreCopie, CaptureDEcran) {
    TFen_Enregistrement f(Contexte());
    f.GroupBoxRenomme->setChecked(true);
    f.Renommage->setCurrentIndex(1);
    f.RepDestination->setText(QStringLiteral("/home/utilisateur/Images/2024"));
    f.setWindowTitle(QStringLiteral("Copier 12 fichiers, Photos ou Vidéos."));
    f.show();
    // Lets the layout and first painting happen before the picture is taken.
    QCoreApplication::processEvents();
    const QString dossier =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dossier);
    EXPECT_TRUE(f.grab().save(dossier + QStringLiteral("/fen_enregistrement.png")));

    // The question on the marked list, in a window of its own size, its captions whole.
    TempDir d;
    WriteFileText(d / "a.jpg", "a");
    f.LesPhotosACopier = {Q(d / "a.jpg")};
    f.RepDestination->setText(Q(d.path()));
    f.Copier(2);
    ASSERT_TRUE(f.QuestionListeEnCours());
    // The window takes the size of the question page through pending events, so they are run
    // before it is measured.
    QCoreApplication::processEvents();
    EXPECT_LT(f.height(), 300) << f.width() << " x " << f.height();
    EXPECT_LT(f.width(), 700) << f.width() << " x " << f.height();
    // Each shortened caption is reported by itself, and the test goes on to save the picture that
    // shows it.
    for (const QString &p : vistarel::test::LegendesTronquees(&f))
        ADD_FAILURE() << p.toStdString();
    EXPECT_TRUE(f.grab().save(dossier + QStringLiteral("/fen_enregistrement_question.png")));
    // Answers the question at once. The fake clock has not moved, so the job can only come from
    // this click.
    f.Bt_ConserverListe->click();
    EXPECT_EQ(jobs.size(), 1u);
    f.hide();
}

// The user scrolls the options with the wheel, the pointer passing over the number boxes:
// the options scroll and every box keeps its value, "Indice de départ" its 1, so the next
// copy numbers its photos from 1. A box clicked into takes the wheel.
TEST_F(FenetreCopie, LaMoletteQuiFaitDefilerLesOptionsNeChangeAucunNombre) {
    ReserverMoletteAuxControlesChoisis(qApp);
    TFen_Enregistrement f(Contexte());
    f.GroupBoxRenomme->setChecked(true);
    // Both groups are ticked so that their boxes are in use: counter and digits from the first,
    // the five shift values from the second.
    f.DecDateExif->setChecked(true);
    f.LesPhotosACopier = {QStringLiteral("/tmp/IMG_1.jpg")};
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Lower than its options, as on a small screen.
    f.resize(f.width(), 420);
    QCoreApplication::processEvents();
    auto *defilement = f.findChild<QScrollArea *>(QStringLiteral("DefilementOptions"));
    ASSERT_NE(defilement, nullptr);
    QScrollBar *barre = defilement->verticalScrollBar();
    // Without a scroll range the wheel would have nothing to move, and the checks below would say
    // nothing.
    ASSERT_GT(barre->maximum(), 0);
    ASSERT_EQ(f.IndiceDepart->value(), 1);

    QList<QAbstractSpinBox *> boites;
    // The base class covers the date field as well as the number boxes. isVisibleTo keeps boxes
    // that are merely scrolled out of sight and leaves out those on a page that is not in front.
    for (QAbstractSpinBox *b : defilement->widget()->findChildren<QAbstractSpinBox *>())
        if (b->isVisibleTo(&f))
            boites << b;
    // One line of name=value pairs for all the boxes, so that a wheel turn that changes a
    // neighbour is noticed too, and the failure text says which box moved.
    const auto valeurs = [&boites] {
        QStringList v;
        for (QAbstractSpinBox *b : boites)
            v << b->objectName() + QLatin1Char('=') + b->text();
        return v.join(QLatin1Char(' ')).toStdString();
    };
    // The counter and its digits, the five parts of the date shift.
    ASSERT_GE(boites.size(), 7) << valeurs();
    ASSERT_TRUE(boites.contains(f.IndiceDepart));
    const std::string avant = valeurs();
    for (QAbstractSpinBox *boite : boites) {
        SCOPED_TRACE(boite->objectName().toStdString());
        for (int tour = 0; tour < 2; ++tour) {
            defilement->ensureWidgetVisible(boite, 20, 60);
            QCoreApplication::processEvents();
            // Read after the box was brought into view, since that scrolling moves the bar by
            // itself.
            const int position = barre->value();
            // Towards the user while the options can go down, else away.
            TournerMolette(boite, position < barre->maximum() ? -120 : 120);
            EXPECT_NE(barre->value(), position);
            EXPECT_EQ(valeurs(), avant);
        }
    }
    EXPECT_EQ(f.IndiceDepart->value(), 1);

    // Clicked into, the start number follows the wheel.
    defilement->ensureWidgetVisible(f.IndiceDepart, 20, 60);
    // The click goes to the text field inside the box: on the arrows it would change the value and
    // spoil the count.
    QLineEdit *champ = f.IndiceDepart->findChild<QLineEdit *>();
    QTest::mouseClick(champ, Qt::LeftButton, {}, champ->rect().center());
    // 120 is one notch of the wheel, so the value goes up by one step, from 1 to 2.
    TournerMolette(f.IndiceDepart, 120);
    EXPECT_EQ(f.IndiceDepart->value(), 2);
    f.hide();
}

} // namespace
