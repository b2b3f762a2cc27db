/*
 * These tests exercise the helpers the program relies on at startup and shutdown: tick arithmetic,
 * migration of the settings file, the shared folders, tools and log, the folder emptier, the file
 * helpers and the French texts of Qt's dialogs. Each test that touches the disk builds its own
 * temporary folder, and the SharedUtilities fixture points the program at such a folder before
 * calling InitialiserUtilitaires. That call fills global variables such as RepertoireAppli,
 * CheminJHead and NomFichierLog, which the tests then read directly, so a test that changes the
 * folder or a switch must call it again or restore the switch itself.
 */
#include "app/demarrage.h"
#include "app/fichiers.h"
#include "app/journal.h"
#include "app/utilitaires.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

using vistarel::test::ReadFileBytes;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Returning a string rather than raw bytes lets EXPECT_EQ compare with a literal and print
// readable text when it fails.
std::string Text(const fs::path &p) {
    auto b = ReadFileBytes(p);
    return {b.begin(), b.end()};
}

} // namespace

// Unsigned 32-bit subtraction gives the right distance even when the counter has restarted from
// zero. From 0xFFFFF000 there are 4096 ticks to the wrap, and 0x388 adds 904, which makes 5000.
// The splash delay is 5000 minus that distance: 512 elapsed leaves 4488.
TEST(Ticks, ElapsedTimeSurvivesTheWrapOfTheCounter) {
    struct Case {
        std::uint32_t start, now, elapsed, splashLeft;
    } cases[] = {
        {1000, 1000, 0, 5000},
        {1000, 3500, 2500, 2500},
        {1000, 6000, 5000, 0},
        {0xFFFFF000u, 0x00000388u, 5000, 0},   // 5 s after a start just before the wrap
        {0xFFFFFF00u, 0x00000100u, 512, 4488}, // across the wrap, still within the splash
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TempsEcoule(c.start, c.now), c.elapsed) << c.start << " " << c.now;
        EXPECT_EQ(DelaiRestantSplash(c.start, c.now), c.splashLeft) << c.start << " " << c.now;
    }
}

// The result tells whether the new file was missing when the call began, not whether it is missing
// afterwards. In the second row the old settings are copied and the call still returns true. An
// existing new file is never overwritten.
TEST(IniMigration, CopiesTheOldFileOnlyWhenTheNewOneIsMissing) {
    struct Case {
        bool oldExists, newExists;
        bool missingReported;
        std::string expectedNew; // empty: no new file
    } cases[] = {
        {false, false, true, ""},
        {true, false, true, "old settings"},
        {true, true, false, "new settings"},
        {false, true, false, "new settings"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        if (c.oldExists)
            WriteFileText(dir / "Vistarel.ini", "old settings");
        if (c.newExists)
            WriteFileText(dir / "VistarelV6.ini", "new settings");
        // The folder is passed with its trailing slash, the same form RepertoireAppli has.
        EXPECT_EQ(MigrerFichierIni(Q(dir.path()) + "/"), c.missingReported);
        if (c.expectedNew.empty()) {
            EXPECT_FALSE(fs::exists(dir / "VistarelV6.ini"));
        } else {
            EXPECT_EQ(Text(dir / "VistarelV6.ini"), c.expectedNew);
        }
        // Migration copies and does not move: the old file must keep its content in both rows that
        // have one.
        if (c.oldExists) {
            EXPECT_EQ(Text(dir / "Vistarel.ini"), "old settings");
        }
    }
}

// The home member is constructed before SetUp runs, so InitialiserUtilitaires already sees the
// temporary program folder. Without that order the tests would write to and empty folders of a
// real installation.
class SharedUtilities : public ::testing::Test {
protected:
    void SetUp() override { InitialiserUtilitaires(); }
    ScopedProgramHome home;
};

// The log opens with a start line followed by one tab-indented line per tool, at fixed positions.
// The size is asserted first because indexing a shorter list would abort the whole test program.
TEST_F(SharedUtilities, ProgramFolderToolsAndLogStart) {
    EXPECT_EQ(RepertoireAppli, Q(home.path()) + "/");
    EXPECT_EQ(RepertoireTmp, RepertoireAppli + "Tmp");
    EXPECT_TRUE(QFileInfo(RepertoireTemponSmartPhones).isDir());
    const QStringList lines = LignesLog();
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("Démarrage " + QCoreApplication::applicationFilePath() + " "));
    EXPECT_TRUE(NomFichierLog.startsWith(RepertoireAppli));
    EXPECT_TRUE(NomFichierLog.endsWith(".log"));
    EXPECT_EQ(lines[1], "\tjhead=" + CheminJHead);
    EXPECT_EQ(lines[4], "\tFFMpeg=" + CheminFFMpeg);
    EXPECT_FALSE(BmpIconeSansExif.isNull());
    EXPECT_FALSE(BmpIconeFilm.isNull());
}

TEST_F(SharedUtilities, AToolInTheProgramFolderWinsOverPath) {
    const fs::path tool = home.path() / "jhead";
    WriteFileText(tool, "#!/bin/sh\nexit 0\n");
    ::chmod(tool.c_str(), 0755);
    // SetUp has already looked for the tools, before this script existed, so the search has to run
    // again to find it.
    InitialiserUtilitaires();
    EXPECT_EQ(CheminJHead, Q(tool));
    EXPECT_TRUE(LignesLog().contains("\tjhead=" + Q(tool)));
}

// FinaliserUtilitaires returns true in both cases: having nothing to write because the log is off
// counts as success. The lines stay in memory, so switching the log on afterwards still writes
// those added while it was off.
TEST_F(SharedUtilities, LogWrittenAtExitOnlyWhenSwitchedOn) {
    EcrireLog("ligne é");
    LogActif = false;
    EXPECT_TRUE(FinaliserUtilitaires());
    EXPECT_FALSE(QFileInfo::exists(NomFichierLog));
    LogActif = true;
    EXPECT_TRUE(FinaliserUtilitaires());
    // LogActif is global, so it is reset here, before an assertion that could leave the test early
    // with the switch still on.
    LogActif = false;
    QFile file(NomFichierLog);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.startsWith("Démarrage "));
    // This checks three things at once: the file is UTF-8, lines end in CR LF, and EcrireLog puts
    // a tab before the text it is given.
    EXPECT_TRUE(content.contains("\r\n\tligne é\r\n"));
    // completeBaseName removes only the last suffix, leaving the date and time that form the name.
    // They are separated by hyphens and one blank.
    const QString stamp = QFileInfo(NomFichierLog).completeBaseName();
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d$").match(stamp).hasMatch())
        << stamp.toStdString();
}

// Eight threads append 1000 lines each, so the log must grow by exactly 8000. The lines already
// written at startup are counted first and added to the expectation. Only the number is checked,
// since the order between threads is not fixed.
TEST_F(SharedUtilities, ConcurrentLogAppendsLoseNoLine) {
    const int before = LignesLog().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i)
                EcrireLog(QString("t%1 %2").arg(t).arg(i));
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(LignesLog().size(), before + 8000);
}

// Emptying goes down into real subfolders and deletes their files but keeps the subfolders
// themselves. A link is removed as an entry of its own and its target is left alone, whether it
// points to a folder or to a file.
TEST_F(SharedUtilities, FolderEmptierStaysInsideTheWorkFoldersAndNeverFollowsLinks) {
    TempDir outside;
    WriteFileText(outside / "precious.jpg", "only copy");
    const fs::path work = home.path() / "TemponSmartPhones";
    fs::create_directories(work / "sub");
    WriteFileText(work / "a.jpg", "x");
    WriteFileText(work / "sub" / "b.jpg", "x");
    fs::create_symlink(outside.path(), work / "link-to-outside");
    fs::create_symlink(outside / "precious.jpg", work / "sub" / "link.jpg");

    EXPECT_TRUE(ViderRepertoire(Q(work)));
    EXPECT_TRUE(fs::is_directory(work / "sub"));
    EXPECT_FALSE(fs::exists(work / "a.jpg"));
    EXPECT_FALSE(fs::exists(work / "sub" / "b.jpg"));
    EXPECT_FALSE(fs::is_symlink(work / "link-to-outside"));
    EXPECT_EQ(Text(outside / "precious.jpg"), "only copy");

    // Each of these must be refused before anything is deleted. The path ending in ".." starts
    // inside a work folder but resolves to the program folder, so comparing the beginning of the
    // text would not be enough to reject it.
    for (const QString &refused :
         {QString(), QString("  "), QString("/"), QDir::homePath(), Q(outside.path()),
          RepertoireAppli, Q(work / ".."), Q(home.path() / "missing")}) {
        EXPECT_FALSE(ViderRepertoire(refused)) << refused.toStdString();
    }
    EXPECT_EQ(Text(outside / "precious.jpg"), "only copy");

    // A work folder that is itself a link out of the program folder is refused.
    fs::create_symlink(outside.path(), home.path() / "Video2jpeg");
    EXPECT_FALSE(ViderRepertoire(Q(home.path() / "Video2jpeg")));
    EXPECT_TRUE(fs::exists(outside / "precious.jpg"));
}

// Seventy nested folders exceed the depth the emptier accepts, so it reports failure. It must
// still close every folder it opened on the way down.
TEST_F(SharedUtilities, FolderEmptierTooDeepLeaksNoDescriptor) {
    // On Linux this folder has one entry per open descriptor of the process, so equal counts
    // before and after mean that none was left open.
    const auto openDescriptors = [] { return vistarel::test::EntryCount("/proc/self/fd"); };
    const fs::path work = home.path() / "TemponSmartPhones";
    fs::path deep = work;
    for (int i = 0; i < 70; ++i)
        deep /= "d";
    fs::create_directories(deep);
    WriteFileText(work / "a.jpg", "x");
    const size_t before = openDescriptors();
    EXPECT_FALSE(ViderRepertoire(Q(work)));
    EXPECT_EQ(openDescriptors(), before);
    // A false result does not mean that nothing was touched: the file at the top level is deleted
    // even though the deep branch fails.
    EXPECT_FALSE(fs::exists(work / "a.jpg"));
}

// The name "*.jpg" does not exist merely because a.jpg would match it as a pattern. It exists once
// a file bearing that literal name has been created. An empty path does not exist, while a folder
// does.
TEST(FileHelpers, ExistenceTakesWildcardsLiterally) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "x");
    EXPECT_TRUE(CheminExiste(Q(dir / "a.jpg")));
    EXPECT_TRUE(CheminExiste(Q(dir.path())));
    EXPECT_FALSE(CheminExiste(Q(dir / "*.jpg")));
    EXPECT_FALSE(CheminExiste(Q(dir / "?.jpg")));
    EXPECT_FALSE(CheminExiste(QString()));
    WriteFileText(dir / "*.jpg", "x");
    EXPECT_TRUE(CheminExiste(Q(dir / "*.jpg")));
}

TEST(FileHelpers, FileFactsAndJpegList) {
    TempDir dir;
    WriteFileText(dir / "b c.jpg", "12345");
    WriteFileText(dir / "a.JPG", "1");
    WriteFileText(dir / "x.png", "1");
    fs::create_directory(dir / "d.jpg");
    // The first entry is the access time and the second the modification time. Giving them
    // different values shows which one the date is taken from.
    struct timespec times[2] = {{0, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, (dir / "b c.jpg").c_str(), times, 0);

    TFichierInfos infos;
    LireInfosFichier(Q(dir / "b c.jpg"), infos);
    EXPECT_EQ(infos.Taille, 5);
    // The expected text is built in local time, so the test holds in any time zone.
    EXPECT_EQ(infos.CreateDateFormatExif,
              QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy:MM:dd HH:mm:ss"));
    EXPECT_FALSE(infos.CreateDateOs.isEmpty());
    // The same structure is used again on purpose: reading a missing file must clear the values
    // left by the previous call. The Exif-style date then becomes "::", not an empty string.
    LireInfosFichier(Q(dir / "none.jpg"), infos);
    EXPECT_EQ(infos.CreateDateFormatExif, "::");
    EXPECT_TRUE(infos.CreateDateOs.isEmpty());
    EXPECT_EQ(infos.Taille, 0);

    const QString base = Q(dir.path());
    // The list is comma-separated and sorted, and a path containing a blank is put in quotes. The
    // extension matches in either case, so a.JPG is listed, while the PNG file and the folder
    // named d.jpg are left out.
    EXPECT_EQ(ListerJpeg(base), base + "/a.JPG,\"" + base + "/b c.jpg\"");
}

namespace {

// Qt speaks French once the program has started: standard buttons, the details button of a
// message box and the title of a save dialog.
TEST(Demarrage, StandardDialogsSpeakFrench) {
    ASSERT_TRUE(ChargerTraductionsQt()) << "qt6-translations-l10n manque";
    EXPECT_TRUE(ChargerTraductionsQt()); // once per process, asked twice
    // Button texts carry an ampersand marking the keyboard shortcut, so it is removed before
    // comparing: "&Oui" becomes "Oui".
    const auto sansMnemonique = [](QString t) { return t.remove(QLatin1Char('&')); };
    QMessageBox boite;
    boite.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Close |
                             QMessageBox::Cancel);
    // Setting a detailed text is what makes Qt add the details button examined below.
    boite.setDetailedText(QStringLiteral("détails"));
    EXPECT_EQ(sansMnemonique(boite.button(QMessageBox::Yes)->text()), QStringLiteral("Oui"));
    EXPECT_EQ(sansMnemonique(boite.button(QMessageBox::No)->text()), QStringLiteral("Non"));
    EXPECT_EQ(sansMnemonique(boite.button(QMessageBox::Close)->text()), QStringLiteral("Fermer"));
    EXPECT_EQ(sansMnemonique(boite.button(QMessageBox::Cancel)->text()), QStringLiteral("Annuler"));
    boite.show();
    QStringList textes;
    for (const QAbstractButton *b : boite.buttons())
        textes << sansMnemonique(b->text());
    EXPECT_FALSE(textes.contains(QStringLiteral("Show Details...")))
        << textes.join('|').toStdString();
    boite.hide();

    QFileDialog enregistrer;
    // A native dialog would take its texts from the desktop, not from the Qt translations under
    // test.
    enregistrer.setOption(QFileDialog::DontUseNativeDialog);
    enregistrer.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(enregistrer.windowTitle(), QStringLiteral("Enregistrer sous"));
    // A word Qt's translation lacks, shown in the type column of the file dialogs.
    EXPECT_EQ(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        QStringLiteral("Dossier"));
}

// Every text of a window a user can read: captions, group titles, tab titles and tool tips.
QStringList TextesVisibles(QWidget *fenetre) {
    QStringList textes{fenetre->windowTitle()};
    // The search is recursive and does not look at visibility, so texts on tab pages that are not
    // in front are collected too.
    for (QWidget *w : fenetre->findChildren<QWidget *>()) {
        if (!w->toolTip().isEmpty())
            textes << w->toolTip();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            textes << b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            textes << l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            textes << g->title();
        else if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                textes << t->tabText(i);
    }
    for (QString &t : textes)
        t.remove(QLatin1Char('&'));
    return textes;
}

// The print dialog and its printer properties, where Qt's translation has gaps: the two-sided
// printing of the options page, the properties window's title and its "Advanced" page.
TEST(Demarrage, PrintDialogAndItsPropertiesSpeakFrench) {
    ASSERT_TRUE(ChargerTraductionsQt()) << "qt6-translations-l10n manque";
    QPrinter imprimante(QPrinter::HighResolution);
    QPrintDialog dialogue(&imprimante);
    dialogue.show();
    const QStringList textes = TextesVisibles(&dialogue);
    for (const char *francais : {"Impression recto verso", "Recto seul", "Reliure sur le bord long",
                                 "Reliure sur le bord court"})
        EXPECT_TRUE(textes.contains(QString::fromUtf8(francais)))
            << francais << " : " << textes.join(QLatin1Char('|')).toStdString();

    // The button is found by its object name, which does not change with the language.
    auto *proprietes = dialogue.findChild<QAbstractButton *>(QStringLiteral("properties"));
    ASSERT_NE(proprietes, nullptr);
    QStringList textesProprietes;
    // The click below opens a modal window and returns only once that window closes. The timer
    // must therefore be armed first: it fires inside the modal window's event loop, gathers the
    // texts and rejects the dialog so that the click can return.
    QTimer::singleShot(0, [&textesProprietes] {
        QWidget *fenetre = QApplication::activeModalWidget();
        // With no modal window the list stays empty, and the checks after the click fail with a
        // clear message.
        if (!fenetre)
            return;
        textesProprietes = TextesVisibles(fenetre);
        if (auto *d = qobject_cast<QDialog *>(fenetre))
            d->reject();
    });
    proprietes->click();
    EXPECT_TRUE(textesProprietes.contains(QStringLiteral("Propriétés de l'imprimante")))
        << textesProprietes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(textesProprietes.contains(QStringLiteral("Avancé")))
        << textesProprietes.join(QLatin1Char('|')).toStdString();

    // No English word of these gaps is left in either window.
    const QRegularExpression anglais(
        QStringLiteral("\\b(Double Sided|Off|binding|Printer Properties|Advanced|conflicts|"
                       "Specify pages)\\b"));
    // The pattern matches whole words and respects case, so "Off" is not found inside a longer
    // word.
    for (const QString &t : textes + textesProprietes)
        EXPECT_FALSE(anglais.match(t).hasMatch()) << t.toStdString();
    dialogue.reject();
}

} // namespace
