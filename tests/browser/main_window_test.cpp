/*
 * Runs the main window against a temporary home and checks what it restores, what it saves and how
 * its keys and tools react. Most tests write a settings file or a marked list first, call Ouvrir
 * to build the window from them, act on its controls and, where saving matters, call Fermer and
 * read the files or open a second window. The order counts: files must be in place before Ouvrir,
 * and widget pointers end with the window they came from. Keyboard tests also need the window
 * shown and active. A few globals, such as VisuImageActive, are shared with the window and are set
 * by the tests themselves.
 */
#include "app/styles.h"
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "platform/form_storage.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vistarel::platform::FormStorage;
using vistarel::test::ReadFileText;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

using namespace vistarel::test::fenetre;

namespace {

// An empty editor gives one empty string, not an empty list.
QStringList Lignes(const QPlainTextEdit *m) {
    return m->toPlainText().split(QLatin1Char('\n'));
}

QStringList Ligne(const QTableWidget *g, int r) {
    QStringList cellules;
    // A cell that was never filled has no item, so it reads as empty text and compares equal to a
    // cell holding an empty string.
    for (int c = 0; c < g->columnCount(); ++c)
        cellules << (g->item(r, c) ? g->item(r, c)->text() : QString());
    return cellules;
}

QStringList Entetes(const QTableWidget *g) {
    QStringList cellules;
    // Each column must have a header item, since its text is read without a null check.
    for (int c = 0; c < g->columnCount(); ++c)
        cellules << g->horizontalHeaderItem(c)->text();
    return cellules;
}

// The 16 stored check boxes, in one order for setting and for checking.
QList<QCheckBox *> CasesStockees(TFen_VisuApercus *f) {
    // The round-trip test matches boxes to saved states by position in this list, so both windows
    // must be read through it.
    return {f->AfficheApercuVideo,
            f->DemarreDansCeRepertoire,
            f->TraiterRAW,
            f->AfficherInfos,
            f->AfficheRepertoireDestination,
            f->EnregistrerLog,
            f->AfficherFinRepertoire,
            f->AfficherFichiersVideos,
            f->UtiliserProfilICC,
            f->EffacerCorbeille,
            f->VerifierCopieFichiers,
            f->QuartResolutionFixe,
            f->PasVignetteSiPasExif,
            f->EnregistrerPIV,
            f->AutorefreshShellTreeView,
            f->EnregistrerLogThreadCopieAvancee};
}

TEST_F(FenetrePrincipale, ControlsAndPagesExistUnderTheirNames) {
    Ouvrir();
    // A sample of every area; the pages are selected by index elsewhere.
    const char *noms[] = {
        "PageControl1", "PageUtilisateur", "TabSheet7", "PageListe", "PageControle", "PageFavoris",
        "Panel1", "GB_Favoris", "MonShellTreeView1", "InfosCopiePanel", "Panel3", "Panel2",
        "Panel_Boutons", "PagesBar", "StatusBar1", "Panel_BoutonsSelection", "Tb_Bt_Copier",
        "Bt_Copier", "Bt_DimGroupe", "Btconvertir16x9", "ApercuImage0", "LesFichiersMarques",
        "PopupMenuCopier", "Bt_ResultCopieFermer",
        // every control with a stored property
        "AfficheApercuVideo", "DemarreDansCeRepertoire", "RepertoireDemarrage", "TailleVignettes",
        "TraiterRAW", "AfficherInfos", "AfficheRepertoireDestination", "EnregistrerLog",
        "AfficherFinRepertoire", "DureeDioparama", "AfficherFichiersVideos", "RepertoirePhotoBox",
        "GrilleAppliTraitement", "UtiliserProfilICC", "EffacerCorbeille", "TypePhotosAAfficher",
        "TypeVideosAAfficher", "RawExtensions", "VerifierCopieFichiers",
        "Afficherlaideenversionimprimablepdf1", "QuartResolutionFixe", "PasVignetteSiPasExif",
        "ListeStyles", "EnregistrerPIV", "AutorefreshShellTreeView",
        "EnregistrerLogThreadCopieAvancee", "LesFavorits",
        // timers
        "Timer1", "TimerSauvegarde", "TimerLanceurCopies", "TimerControleCopie", "TimerMouseWheel"};
    // findChild searches all levels by object name. Those names matter beyond this test: the
    // settings keys are built on them, as in DureeDioparama_Value, so a renamed control would lose
    // its stored value.
    for (const char *nom : noms)
        EXPECT_NE(fenetre->findChild<QObject *>(QLatin1String(nom)), nullptr) << nom;
    const QStringList pages = {"PageUtilisateur", "TabSheet7", "PageListe", "PageControle",
                               "PageFavoris"};
    // The count is asserted first because widget(i) returns null past the last page.
    ASSERT_EQ(fenetre->PageControl1->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fenetre->PageControl1->widget(i)->objectName(), pages[i]);

    // Two minutes. Of the five timers only this one runs from the start; the others wait for an
    // event.
    EXPECT_EQ(fenetre->TimerSauvegarde->interval(), 120000);
    EXPECT_TRUE(fenetre->TimerSauvegarde->isActive());
    for (QTimer *t : {fenetre->Timer1, fenetre->TimerLanceurCopies, fenetre->TimerControleCopie,
                      fenetre->TimerMouseWheel})
        EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    EXPECT_EQ(fenetre->Timer1->interval(), 1000);
    EXPECT_EQ(fenetre->TimerLanceurCopies->interval(), 500);
    EXPECT_EQ(fenetre->TimerControleCopie->interval(), 1000);
    EXPECT_EQ(fenetre->TimerMouseWheel->interval(), 50);
    // These two work on marked photos, and nothing is marked yet.
    EXPECT_FALSE(fenetre->Bt_DimGroupe->isEnabled());
    EXPECT_FALSE(fenetre->Btconvertir16x9->isEnabled());
    EXPECT_FALSE(fenetre->CreateEnCours);

    // The first thumbnail frame lives in the thumbnail area and sets the grid pitch.
    ASSERT_NE(fenetre->ApercuImage0, nullptr);
    EXPECT_EQ(fenetre->ApercuImage0->objectName(), QStringLiteral("ApercuImage0"));
    EXPECT_EQ(fenetre->ApercuImage0->parentWidget(), fenetre->Panel2);
    // Before the window is shown there is this one frame and no other.
    EXPECT_EQ(fenetre->ListeDesAppercus, QList<TApercuImage *>{fenetre->ApercuImage0});
    // The pitch is the frame plus one pixel, in both directions. It has to follow the frame
    // whenever the thumbnail size changes.
    EXPECT_EQ(fenetre->LApercu, fenetre->ApercuImage0->width() + 1);
    EXPECT_EQ(fenetre->HApercu, fenetre->ApercuImage0->height() + 1);
}

// A drive arriving or leaving refreshes the tree a second later, unless the viewer is shown.
TEST_F(FenetrePrincipale, DriveChangesAndNetworkState) {
    Ouvrir();
    // This flag is a global, so its starting value is set here rather than assumed.
    VisuImageActive = false;
    fenetre->DisqueUSBChange();
    EXPECT_TRUE(fenetre->Timer1->isActive());
    VisuImageActive = true;
    fenetre->DisqueUSBChange();
    // The timer was running from the first call: a change seen while the viewer is active also
    // stops a refresh already pending.
    EXPECT_FALSE(fenetre->Timer1->isActive());
    // Puts the global back so that later tests start without a viewer.
    VisuImageActive = false;
    for (bool etat : {true, false}) {
        fenetre->ConnecteReseauEtatChange(etat);
        EXPECT_EQ(PCConnecteInternet, etat);
    }
}

// Every stored property set away from its default comes back in the next run.
TEST_F(FenetrePrincipale, StoredPropertiesRoundTrip) {
    Ouvrir();
    auto *f = fenetre.get();
    QList<QCheckBox *> cases = CasesStockees(f);
    std::vector<bool> etats;
    for (QCheckBox *c : cases) {
        // Flipping each box moves it off its default without naming that default here. The state
        // is then read back from the box, so what is compared later is what it really held.
        c->setChecked(!c->isChecked());
        etats.push_back(c->isChecked());
    }
    // The start folder must exist: one that does not answer is kept in the settings but not used
    // as the initial folder.
    const QString demarrage = Q(home.path());
    f->RepertoireDemarrage->setText(demarrage);
    f->RepertoirePhotoBox->setText(QStringLiteral("/srv/Dropbox/Photo Box é"));
    f->GroupeTailleVignettes->button(4)->setChecked(true);
    f->DureeDioparama->setValue(11);
    f->ListeStyles->setCurrentIndex(1);
    f->TypePhotosAAfficher->setPlainText(QStringLiteral("JPG\nHEIC"));
    f->TypeVideosAAfficher->setPlainText(QStringLiteral("MP4"));
    f->RawExtensions->setPlainText(QStringLiteral("CR3\nNEF\nARW"));
    // The splitter is set only once the window is on screen, because its sizes are shared out over
    // the real width when it is laid out.
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    f->SeparateurPanel1->setSizes({260, 900});
    QCoreApplication::processEvents();
    // The cells are filled after the rows exist. The table takes ownership of each item it is
    // given.
    f->GrilleAppliTraitement->setRowCount(2);
    const QStringList appli1 = {"GIMP", "X", "/usr/bin/gimp", ""};
    const QStringList appli2 = {"Darktable", "", "/usr/bin/darktable", "X"};
    for (int c = 0; c < 4; ++c) {
        f->GrilleAppliTraitement->setItem(0, c, new QTableWidgetItem(appli1[c]));
        f->GrilleAppliTraitement->setItem(1, c, new QTableWidgetItem(appli2[c]));
    }
    f->LesFavorits->addItems({"/home/a/Photos", "/media/b"});
    f->LesFavorits->setCurrentIndex(1);
    f->Afficherlaideenversionimprimablepdf1->setChecked(true);
    // Closing writes the settings; the raw file is read before the second window opens.
    Fermer();

    const std::string ini = ReadFileText(Ini());
    EXPECT_NE(ini.find("[Fen_VisuApercus]\r\n"), std::string::npos);
    // The text itself is checked, not just its meaning, since the format with CR LF and TRUE/FALSE
    // is shared with the Windows program.
    EXPECT_NE(ini.find("DureeDioparama_Value=11\r\n"), std::string::npos);
    // This box is off by default and EffacerCorbeille on, so the pair shows both directions of a
    // change.
    EXPECT_NE(ini.find("TraiterRAW_Checked=TRUE\r\n"), std::string::npos);
    EXPECT_NE(ini.find("EffacerCorbeille_Checked=FALSE\r\n"), std::string::npos);

    Ouvrir();
    // The first window is gone, so its pointer and its list of boxes must both be fetched again.
    f = fenetre.get();
    cases = CasesStockees(f);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i]->isChecked(), etats[size_t(i)]) << cases[i]->objectName().toStdString();
    EXPECT_EQ(f->RepertoireDemarrage->text(), demarrage);
    EXPECT_EQ(f->RepertoireInitial(), demarrage);
    EXPECT_EQ(f->RepertoirePhotoBox->text(), QStringLiteral("/srv/Dropbox/Photo Box é"));
    EXPECT_EQ(f->GroupeTailleVignettes->checkedId(), 4);
    // The restored choice must reach the value the thumbnails use, not only the radio button.
    EXPECT_EQ(f->TailleDesApercus, 4);
    EXPECT_EQ(f->DureeDioparama->value(), 11);
    EXPECT_EQ(f->ListeStyles->currentIndex(), 1);
    EXPECT_EQ(Lignes(f->TypePhotosAAfficher), QStringList({"JPG", "HEIC"}));
    EXPECT_EQ(Lignes(f->TypeVideosAAfficher), QStringList({"MP4"}));
    EXPECT_EQ(Lignes(f->RawExtensions), QStringList({"CR3", "NEF", "ARW"}));
    // The list in use is rebuilt from the restored editors, photo types first and video types
    // after; the raw extensions are not part of it.
    EXPECT_EQ(f->TypeFichiersAAfficher, QStringList({"JPG", "HEIC", "MP4"}));
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // The stored width is checked on the shown window, when the splitter has been laid out.
    EXPECT_EQ(f->Panel1->width(), 260);
    ASSERT_EQ(f->GrilleAppliTraitement->rowCount(), 2);
    EXPECT_EQ(Ligne(f->GrilleAppliTraitement, 0), appli1);
    EXPECT_EQ(Ligne(f->GrilleAppliTraitement, 1), appli2);
    EXPECT_EQ(f->LesFavorits->count(), 2);
    // The selected entry can only be restored after the entries themselves, as it is stored as an
    // index.
    EXPECT_EQ(f->LesFavorits->currentText(), QStringLiteral("/media/b"));
    EXPECT_TRUE(f->Afficherlaideenversionimprimablepdf1->isChecked());
}

// A settings file as the Windows program writes it: CRLF, TRUE/FALSE, Windows-1252 text, a
// three-column applications table from an older version.
TEST_F(FenetrePrincipale, WindowsIniRestoresTheControls) {
    const std::string crlf = "\r\n";
    std::string ini;
    // In Windows-1252, B6 is ¶ and B7 is ·. The table string is cut before each "Chemin" and "C:"
    // because C is a hex digit and would be read as part of the escape. The table starts with
    // 00030002, three columns and two rows, and GrilleAppliTraitement_RowCount counts the header
    // too.
    for (const std::string ligne :
         {"[Fen_VisuApercus]",
          "Left=40",
          "Top=30",
          "Width=1100",
          "Height=700",
          "WindowState=0",
          "AfficheApercuVideo_Checked=TRUE",
          "Panel1_Width=240",
          "TailleVignettes_ItemIndex=0",
          "TraiterRAW_Checked=TRUE",
          "AfficherInfos_Checked=FALSE",
          "EnregistrerLog_Checked=FALSE",
          "DureeDioparama_Value=7",
          "RepertoirePhotoBox_Text=D:\\Dropbox\\PhotoBox \xe9t\xe9",
          "UtiliserProfilICC_Checked=TRUE",
          "EffacerCorbeille_Checked=FALSE",
          "VerifierCopieFichiers_Checked=FALSE",
          "QuartResolutionFixe_Checked=FALSE",
          "PasVignetteSiPasExif_Checked=TRUE",
          "ListeStyles_ItemIndex=-1",
          "EnregistrerPIV_Checked=TRUE",
          "AutorefreshShellTreeView_Checked=FALSE",
          "GrilleAppliTraitement_LeContenu=00030002Nom de l'appli...\xb6Prot.\xb6"
          "Chemin d'acc\xe8s\xb7Photoshop\xb6X\xb6"
          "C:\\Program Files\\Adobe\\Photoshop.exe\xb7",
          "GrilleAppliTraitement_RowCount=2",
          "LesFavorits_ItemIndex=0",
          "",
          "[Fen_VisuApercus\\TypeVideosAAfficher_Lines]",
          "Count=2",
          "Item0=MOV",
          "Item1=AVI",
          "",
          "[Fen_VisuApercus\\LesFavorits_Items]",
          "Count=1",
          "Item0=E:\\Photos",
          ""})
        ini += ligne + crlf;
    WriteFileText(Ini(), ini);

    Ouvrir();
    auto *f = fenetre.get();
    // Left, Top, Width and Height describe the client area, not the outer frame.
    EXPECT_EQ(f->geometry(), QRect(40, 30, 1100, 700));
    EXPECT_TRUE(f->AfficheApercuVideo->isChecked());
    EXPECT_TRUE(f->TraiterRAW->isChecked());
    EXPECT_FALSE(f->AfficherInfos->isChecked());
    EXPECT_TRUE(f->UtiliserProfilICC->isChecked());
    EXPECT_FALSE(f->EffacerCorbeille->isChecked());
    EXPECT_FALSE(f->VerifierCopieFichiers->isChecked());
    EXPECT_FALSE(f->QuartResolutionFixe->isChecked());
    EXPECT_TRUE(f->PasVignetteSiPasExif->isChecked());
    EXPECT_TRUE(f->EnregistrerPIV->isChecked());
    EXPECT_FALSE(f->AutorefreshShellTreeView->isChecked());
    EXPECT_EQ(f->GroupeTailleVignettes->checkedId(), 0);
    EXPECT_EQ(f->DureeDioparama->value(), 7);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_EQ(f->Panel1->width(), 240);
    // The two E9 bytes must come out as "é", which shows the file was decoded as Windows-1252.
    EXPECT_EQ(f->RepertoirePhotoBox->text(), QString::fromUtf8("D:\\Dropbox\\PhotoBox été"));
    // A style the box does not offer: it shows the style in use, never a blank.
    EXPECT_EQ(f->ListeStyles->currentText(), StyleApplique());
    // Lists live in sections of their own, with a Count and numbered items.
    EXPECT_EQ(Lignes(f->TypeVideosAAfficher), QStringList({"MOV", "AVI"}));
    // Keys that are absent keep their defaults.
    EXPECT_EQ(Lignes(f->TypePhotosAAfficher),
              QStringList({"JPG", "JPEG", "PSD", "PNG", "TIF", "TIFF", "AFPHOTO"}));
    // This box has no key in the file above, so its default, ticked, stands.
    EXPECT_TRUE(f->EnregistrerLogThreadCopieAvancee->isChecked());
    EXPECT_EQ(f->LesFavorits->currentText(), QStringLiteral("E:\\Photos"));
    // The older table gained the RAW column.
    ASSERT_EQ(f->GrilleAppliTraitement->columnCount(), 4);
    EXPECT_EQ(
        Entetes(f->GrilleAppliTraitement),
        QStringList({"Nom de l'appli...", "Prot.", QString::fromUtf8("Chemin d'accès"), "Raw"}));
    // Two stored rows become one, because the header row goes to the column titles.
    ASSERT_EQ(f->GrilleAppliTraitement->rowCount(), 1);
    // The three old values keep their places and the added last cell is empty.
    EXPECT_EQ(Ligne(f->GrilleAppliTraitement, 0),
              QStringList({"Photoshop", "X", "C:\\Program Files\\Adobe\\Photoshop.exe", ""}));
    // The flag columns are 32 pixels wide, or as wide as their header when it needs more.
    QHeaderView *entete = f->GrilleAppliTraitement->horizontalHeader();
    for (int c : {1, 3})
        EXPECT_EQ(f->GrilleAppliTraitement->columnWidth(c),
                  std::max(32, entete->sectionSizeHint(c)))
            << c;
}

// A placement on a screen that is gone keeps the size and brings the window into sight.
TEST_F(FenetrePrincipale, PlacementOffEveryScreenKeepsTheSizeOnly) {
    WriteFileText(Ini(), "[Fen_VisuApercus]\r\nLeft=30000\r\nTop=20000\r\nWidth=900\r\n"
                         "Height=650\r\nWindowState=0\r\n");
    Ouvrir();
    // The size is exact, while the position is left open: the screens differ from one machine to
    // another.
    EXPECT_EQ(fenetre->size(), QSize(900, 650));
    bool visible = false;
    // Touching the usable area of one screen is enough.
    for (const QScreen *ecran : QGuiApplication::screens())
        visible = visible || ecran->availableGeometry().intersects(fenetre->geometry());
    EXPECT_TRUE(visible);
}

TEST_F(FenetrePrincipale, UnreadableIniLeavesTheDefaults) {
    // A folder under the file's name makes reading fail even for a user with full rights, which a
    // permission change would not.
    fs::create_directory(Ini()); // not a file
    Ouvrir();
    auto *f = fenetre.get();
    // Index 2 is the medium size, 120x150.
    EXPECT_EQ(f->GroupeTailleVignettes->checkedId(), 2);
    EXPECT_EQ(f->DureeDioparama->value(), 4);
    EXPECT_TRUE(f->AfficherInfos->isChecked());
    EXPECT_TRUE(f->EffacerCorbeille->isChecked());
    EXPECT_TRUE(f->VerifierCopieFichiers->isChecked());
    EXPECT_TRUE(f->QuartResolutionFixe->isChecked());
    EXPECT_TRUE(f->AutorefreshShellTreeView->isChecked());
    EXPECT_FALSE(f->TraiterRAW->isChecked());
    // With no stored index the box shows the style in use.
    EXPECT_EQ(f->ListeStyles->currentText(), StyleApplique());
    EXPECT_EQ(Lignes(f->RawExtensions),
              QStringList({"RW2", "CR2", "CR3", "DNG", "NEF", "NRW", "RAF", "ORF", "SRW", "X3F"}));
    // The default table still has its four titles, although it holds no application.
    EXPECT_EQ(
        Entetes(f->GrilleAppliTraitement),
        QStringList({"Nom de l'appli...", "Prot.", QString::fromUtf8("Chemin d'accès"), "Raw"}));
    EXPECT_EQ(f->GrilleAppliTraitement->rowCount(), 0);
}

// One start-up case: the tools placed for the window to find, then the three capabilities expected
// from them.
struct CasOutils {
    std::vector<std::string> outils;
    bool exifsMAJ;
    bool exifTool;
    bool ffmpeg;
};

class OutilsDemarrage : public FenetrePrincipale, public ::testing::WithParamInterface<CasOutils> {
protected:
    // Takes the place of the fixture's SetUp without calling it, so the tools placed here are
    // those the case names. This must come before Ouvrir, since the window looks for its tools as
    // it starts.
    void SetUp() override {
        for (const auto &outil : GetParam().outils)
            OutilFactice(outil);
    }
};

TEST_P(OutilsDemarrage, FlagsAndWarnings) {
    const CasOutils &cas = GetParam();
    // Stored ticks for the video options: a missing FFmpeg clears and disables them.
    WriteFileText(Ini(), "[Fen_VisuApercus]\r\nAfficheApercuVideo_Checked=TRUE\r\n"
                         "EnregistrerPIV_Checked=TRUE\r\n");
    Ouvrir();
    EXPECT_EQ(fenetre->ExifsMAJPossible, cas.exifsMAJ);
    EXPECT_EQ(fenetre->ExifToolDisponible, cas.exifTool);
    // The warning is tied to the EXIF update alone. With jhead and jpegtran present but neither
    // ExifTool nor FFmpeg, no message appears; otherwise it appears exactly once.
    if (cas.exifsMAJ)
        EXPECT_TRUE(messages.textes.isEmpty());
    else
        EXPECT_EQ(messages.textes, QStringList{kAvertissementOutils});
    for (QCheckBox *c : {fenetre->AfficheApercuVideo, fenetre->EnregistrerPIV}) {
        EXPECT_EQ(c->isEnabled(), cas.ffmpeg);
        // Both ticks are stored as TRUE, so an unticked box here was cleared by the window and not
        // merely left at a default.
        EXPECT_EQ(c->isChecked(), cas.ffmpeg);
    }
}

// Updating EXIF data needs jhead and jpegtran together: the second and third cases each have one
// of them and expect false. ExifTool and FFmpeg each depend on their own program only.
INSTANTIATE_TEST_SUITE_P(
    FakeTools, OutilsDemarrage,
    ::testing::Values(CasOutils{{"jhead", "jpegtran", "exiftool", "ffmpeg"}, true, true, true},
                      CasOutils{{"jhead"}, false, false, false},
                      CasOutils{{"jpegtran", "ffmpeg"}, false, false, true},
                      CasOutils{{"jhead", "jpegtran"}, true, false, false},
                      CasOutils{{}, false, false, false}));

// Keys are tried on a shown, active window, as a user types them.
class TouchesFenetre : public FenetrePrincipale {
protected:
    void SetUp() override {
        // The fixture's preparation comes first, then the files, then Ouvrir, which reads both of
        // them. The photo has to exist, or the window would drop it from the list as it opens.
        FenetrePrincipale::SetUp();
        const fs::path photo = home.path() / "photo.jpg";
        WriteFileText(photo, "x");
        WriteFileText(home.path() / "LesFichiersMarques.txt", photo.string() + "\r\n");
        // Starting at size 0 makes the F7 test meaningful, since that key chooses 2.
        WriteFileText(Ini(), "[Fen_VisuApercus]\r\nTailleVignettes_ItemIndex=0\r\n");
        Ouvrir();
        fenetre->show();
        // The kept list is asked about as the window shows (the fixture answers).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre->PremierClick; }, 5000));
        fenetre->activateWindow();
        // Without an active window the focus calls in these tests would not take effect.
        ASSERT_TRUE(QTest::qWaitForWindowActive(fenetre.get()));
        // With an empty list the deletion and copy keys do nothing, so one mark has to be there.
        ASSERT_EQ(fenetre->LesFichiersMarques->count(), 1);
    }
};

TEST_F(TouchesFenetre, F7ChoosesMediumThumbnailsOnPageZeroOnly) {
    fenetre->PageControl1->setCurrentIndex(1);
    // The key goes to a widget of page 1, and neither the button nor the size in use moves.
    QTest::keyClick(fenetre->ListePreferences, Qt::Key_F7);
    EXPECT_EQ(fenetre->GroupeTailleVignettes->checkedId(), 0);
    EXPECT_EQ(fenetre->TailleDesApercus, 0);

    fenetre->PageControl1->setCurrentIndex(0);
    fenetre->MonShellTreeView1->setFocus();
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_F7);
    // A key must change three things together: the checked button, TailleDesApercus and the frames
    // themselves.
    EXPECT_EQ(fenetre->GroupeTailleVignettes->checkedId(), 2);
    EXPECT_EQ(fenetre->TailleDesApercus, 2);
    EXPECT_EQ(fenetre->GroupeTailleVignettes->checkedButton()->text(),
              QStringLiteral("Moyennes (120x150)"));
    EXPECT_EQ(fenetre->ApercuImage0->TailleApercu(), ApMoyen);
    const int largeurMoyenne = fenetre->LApercu;
    // The pitch has followed the new frame. It is kept to compare with the larger size below.
    EXPECT_EQ(largeurMoyenne, fenetre->ApercuImage0->width() + 1);
    // F7 gives 2 and F10 gives 5: the size index is the key's number minus five.
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_F10);
    EXPECT_EQ(fenetre->TailleDesApercus, 5);
    EXPECT_EQ(fenetre->ApercuImage0->TailleApercu(), ApSuperGrand);
    EXPECT_GT(fenetre->LApercu, largeurMoyenne);
    // A modifier makes it another key.
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_F5, Qt::ControlModifier);
    // The size was 5 before, so an F5 taken without regard to Ctrl would show here.
    EXPECT_EQ(fenetre->TailleDesApercus, 5);
}

TEST_F(TouchesFenetre, DeletionAndCopyKeysOnlyOutsideTextFields) {
    QSignalSpy suppression(fenetre.get(), &TFen_VisuApercus::DemandeSuppressionMarques);
    // The deletion's questions are answered "cancel": only the keys are tested here.
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreOperationOuverte,
                     [](QDialog *d) { QTimer::singleShot(0, d, &QDialog::reject); });
    QSignalSpy copie(fenetre.get(), &TFen_VisuApercus::DemandeMenuCopie);

    // A text field on the thumbnail page, as an inline editor would be.
    auto *champ = new QLineEdit(QStringLiteral("abc"), fenetre->Panel1);
    champ->show();
    champ->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), champ);
    // The cursor starts at the end. Backspace leaves "ab", Delete finds nothing after the cursor
    // and C types "c", so the text is "abc" again. The field has received all three keys.
    QTest::keyClick(champ, Qt::Key_Backspace);
    QTest::keyClick(champ, Qt::Key_Delete);
    QTest::keyClick(champ, Qt::Key_C);
    EXPECT_EQ(champ->text(), QStringLiteral("abc")); // Delete at the end removes nothing
    EXPECT_EQ(suppression.count(), 0);
    EXPECT_EQ(copie.count(), 0);
    EXPECT_EQ(fenetre->LesFichiersMarques->count(), 1);

    fenetre->MonShellTreeView1->setFocus();
    // With Ctrl or Shift held, these keys ask for neither a copy nor a deletion.
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(suppression.count(), 0);
    EXPECT_EQ(copie.count(), 0);

    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_C);
    EXPECT_EQ(copie.count(), 1);
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_Backspace);
    // The keypad modifier only tells where the key sits, so the Delete of the numeric pad counts
    // like the other one.
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_Delete, Qt::KeypadModifier);
    // Cancelling the first deletion left the mark in place; with an empty list the second key
    // would have done nothing.
    EXPECT_EQ(suppression.count(), 2);

    // Not on another page.
    fenetre->PageControl1->setCurrentIndex(2);
    fenetre->LesFichiersMarques->setFocus();
    // This page does hold the marked list and has the focus, yet the shortcut stays tied to page
    // 0.
    QTest::keyClick(fenetre->LesFichiersMarques, Qt::Key_Delete);
    EXPECT_EQ(suppression.count(), 2);

    fenetre->PageControl1->setCurrentIndex(0);
    fenetre->MonShellTreeView1->setFocus();
    // Cleared first, so that the true seen below can only come from Escape.
    fenetre->Interrompre = false;
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_Escape);
    EXPECT_TRUE(fenetre->Interrompre);
}

// The list page's tools follow the marks, as the toolbar's do: off with no photo marked,
// on with one ("Tagger les photos" included).
TEST_F(FenetrePrincipale, ListPageToolsFollowTheMarks) {
    Ouvrir();
    TempDir dossier;
    WriteFileText(dossier / "a.jpg", "x");
    const QList<QPushButton *> outils{
        fenetre->Bt_Copier,      fenetre->Bt_Supprimer,    fenetre->Bt_Zipper,
        fenetre->Bt_DimGroupe,   fenetre->Btconvertir16x9, fenetre->Bt_TagPhotos,
        fenetre->Bt_InjecterGPS, fenetre->Bt_Patchwork,    fenetre->Bt_Random};
    for (QPushButton *b : outils)
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // The mark is added to the list object, not through a click: the buttons must react to the
    // list's own change.
    fenetre->ListeMarques->Ajouter(Q(dossier / "a.jpg"));
    for (QPushButton *b : outils)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // Both copies of the button must agree, since they offer the same action.
    EXPECT_EQ(fenetre->Bt_TagPhotos->isEnabled(), fenetre->Tb_Bt_TagPhotos->isEnabled());
}

TEST_F(FenetrePrincipale, EmptyMarkedListMakesTheKeysDoNothing) {
    Ouvrir();
    fenetre->show();
    fenetre->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fenetre.get()));
    QSignalSpy suppression(fenetre.get(), &TFen_VisuApercus::DemandeSuppressionMarques);
    QSignalSpy copie(fenetre.get(), &TFen_VisuApercus::DemandeMenuCopie);
    // Page, focus and modifiers are all as the shortcuts need them, so the empty list is the only
    // thing that holds them back.
    fenetre->MonShellTreeView1->setFocus();
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_Delete);
    QTest::keyClick(fenetre->MonShellTreeView1, Qt::Key_C);
    EXPECT_EQ(suppression.count(), 0);
    EXPECT_EQ(copie.count(), 0);
}

// At start only the files that are surely gone leave the list: their folder answers and
// they are not in it. A folder that is not there (an unplugged drive, an offline share)
// keeps its entries.
TEST_F(FenetrePrincipale, MarkedListKeepsFilesOfUnreachableFolders) {
    const fs::path present = home.path() / "présente.jpg";
    const fs::path supprimee = home.path() / "supprimée.JPG";
    // This folder does not exist, so nothing can be said about the file and its mark stays.
    // "supprimée.JPG" sits in a folder that answers, which proves it gone.
    const std::string horsLigne = "/nonexistent-vistarel-drive/DCIM/IMG_0001.JPG";
    WriteFileText(present, "x");
    WriteFileText(home.path() / "LesFichiersMarques.txt",
                  present.string() + "\r\n" + supprimee.string() + "\r\n" + horsLigne + "\r\n");
    Ouvrir();
    // The two that remain keep their order.
    EXPECT_EQ(fenetre->FichiersMarques(),
              QStringList({Q(present), QString::fromStdString(horsLigne)}));
    // Marks are left from the last run and the window has not been shown, so the question about
    // keeping them is still to come.
    EXPECT_TRUE(fenetre->PremierClick);
    Fermer();
    // Closing writes the shortened list, with the entry of the missing folder still in it.
    EXPECT_EQ(ReadFileText(home.path() / "LesFichiersMarques.txt"),
              present.string() + "\r\n" + horsLigne + "\r\n");
}

// A list written by the Windows program is in its 8-bit code page.
TEST_F(FenetrePrincipale, MarkedListInWindows1252Reads) {
    // The file on disk has a UTF-8 name while the list spells it in Windows-1252. The mark
    // survives the start only if the line is decoded to the right name.
    const fs::path photo = home.path() / "\xc3\xa9t\xc3\xa9.jpg"; // "été.jpg" in UTF-8
    WriteFileText(photo, "x");
    WriteFileText(home.path() / "LesFichiersMarques.txt",
                  home.path().string() + "/\xe9t\xe9.jpg\r\n"); // the same name in Windows-1252
    Ouvrir();
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{Q(photo)});
}

TEST_F(FenetrePrincipale, MarkedListWhoseFilesAreAllGoneLeavesNoFile) {
    // The last line has no line end and must still count as a path.
    WriteFileText(home.path() / "LesFichiersMarques.txt",
                  (home.path() / "a.jpg").string() + "\r\n" + (home.path() / "b.jpg").string());
    Ouvrir();
    EXPECT_TRUE(fenetre->FichiersMarques().isEmpty());
    // Nothing is left to ask about, so the question is already settled.
    EXPECT_FALSE(fenetre->PremierClick);
    Fermer();
    // Closing with no marks removes the file.
    EXPECT_FALSE(fs::exists(home.path() / "LesFichiersMarques.txt"));
}

TEST_F(FenetrePrincipale, AutosaveWritesSettingsAndMarkedList) {
    Ouvrir();
    // Neither adding nor saving requires the file to exist; only the check at start drops marks.
    fenetre->ListeMarques->Ajouter(QStringLiteral("/x/y.jpg"));
    fenetre->DureeDioparama->setValue(9);
    fenetre->TimerSauvegardeTimer(); // as when the 120 s elapse
    EXPECT_EQ(ReadFileText(home.path() / "LesFichiersMarques.txt"), "/x/y.jpg\r\n");
    // A fresh FormStorage reads what is on disk. The fallback of 0 cannot be mistaken for the 9
    // that was set.
    EXPECT_EQ(FormStorage(Q(Ini())).readInt("Fen_VisuApercus", "DureeDioparama_Value", 0), 9);
    fenetre->ListeMarques->Vider();
    fenetre->TimerSauvegardeTimer();
    // The automatic save empties the file but leaves it there, unlike closing the window.
    EXPECT_EQ(ReadFileText(home.path() / "LesFichiersMarques.txt"), "");
}

// A start folder that does not answer stays in the settings; this run shows Pictures.
TEST_F(FenetrePrincipale, UnreachableStartFolderIsKept) {
    const std::string absent = "/nonexistent-vistarel-drive/Photos";
    WriteFileText(Ini(), "[Fen_VisuApercus]\r\nDemarreDansCeRepertoire_Checked=TRUE\r\n"
                         "RepertoireDemarrage_Text=" +
                             absent + "\r\n");
    Ouvrir();
    EXPECT_TRUE(fenetre->DemarreDansCeRepertoire->isChecked());
    // The field keeps the stored folder, so it will serve again once the drive is back.
    EXPECT_EQ(fenetre->RepertoireDemarrage->text(), QString::fromStdString(absent));
    EXPECT_NE(fenetre->RepertoireInitial(), QString::fromStdString(absent));
    const QString images = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Either folder is accepted, because it depends on the machine whether Pictures exists.
    EXPECT_TRUE(fenetre->RepertoireInitial() == images ||
                fenetre->RepertoireInitial() == QDir::homePath());
    Fermer();
    FormStorage relu(Q(Ini()));
    // The fallback was for this run only. Had it been written on closing, the user's choice would
    // be lost after one start without the drive.
    EXPECT_EQ(relu.readString("Fen_VisuApercus", "RepertoireDemarrage_Text"),
              QString::fromStdString(absent));
    // The fallback is false, so a missing key would fail here as well.
    EXPECT_TRUE(relu.readBool("Fen_VisuApercus", "DemarreDansCeRepertoire_Checked", false));
}

// Not compared: a picture of the window for people to look at.
TEST_F(FenetrePrincipale, Screenshot) {
    Ouvrir();
    fenetre->resize(1280, 860);
    fenetre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    // Beside the test program, in the build tree, unless the run names a folder.
    const char *dossier = std::getenv("VISTAREL_TEST_OUTPUT");
    // The environment variable wins when it is set.
    const fs::path sortie =
        dossier ? fs::path(dossier)
                : fs::path(QCoreApplication::applicationDirPath().toStdString()) / "captures";
    // Creates missing parents too and accepts a folder that is already there.
    fs::create_directories(sortie);
    for (int page : {0, 1, 2}) {
        fenetre->PageControl1->setCurrentIndex(page);
        // Lets the newly chosen page be laid out before it is grabbed.
        QCoreApplication::processEvents();
        const fs::path png = sortie / ("fenetre_principale_page" + std::to_string(page) + ".png");
        ASSERT_TRUE(fenetre->grab().save(Q(png), "PNG"));
        // Only checks that something was written.
        EXPECT_GT(fs::file_size(png), 0u);
    }
}

} // namespace
