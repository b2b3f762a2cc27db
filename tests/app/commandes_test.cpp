/*
 * Checks how outside programs are run and how their commands are logged. Small shell scripts in a
 * temporary folder play the tools: they exit with a code, crash, write a lot or sleep. RunConsole
 * is tested first, on the GUI thread and on others, through the fields of its result; then come
 * the functions that log a command, return its text or open an editor. The log may already hold
 * lines, so tests remember its length and look at what was added, while command numbers are
 * expected to start at 1 in each test.
 */
#include "app/commandes.h"
#include "app/journal.h"
#include "app/utilitaires.h"
#include "platform/console_runner.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

using vistarel::platform::ConsoleOptions;
using vistarel::platform::ConsoleResult;
using vistarel::platform::RunConsole;
using vistarel::test::Q;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;

namespace {

// An executable shell script in the folder.
QString Script(const TempDir &dossier, const std::string &nom, const std::string &corps) {
    // The file is written without the right to execute, so the permissions have to be set before
    // the path is handed out. The body goes to /bin/sh as it stands, and the script lasts as long
    // as the folder.
    const auto chemin = dossier / nom;
    vistarel::test::WriteFileText(chemin, "#!/bin/sh\n" + corps + "\n");
    std::filesystem::permissions(chemin, std::filesystem::perms::owner_all);
    return Q(chemin);
}

// Both members exist before SetUp runs, so the utilities are initialised with the scoped program
// home already in place, and it stays until the test ends.
class Commandes : public ::testing::Test {
protected:
    void SetUp() override { InitialiserUtilitaires(); }

    ScopedProgramHome home;
    TempDir dossier;
};

} // namespace

TEST_F(Commandes, RunnerReportsStartExitAndCrash) {
    // $$ is the shell's own process number: the script kills itself, so the runner sees a death by
    // signal and not an exit code passed on by a parent shell.
    const QString crash = Script(dossier, "crash.sh", "kill -SEGV $$");
    const QString sortie3 = Script(dossier, "trois.sh", "exit 3");
    struct Cas {
        QString programme;
        bool demarre, crashe;
        int code;
    };
    // Code -1 stands where there is no exit status to report, either because nothing started or
    // because the program crashed; the two flags tell these cases apart.
    const std::vector<Cas> cas{
        {Q(dossier / "absent"), false, false, -1},
        {QStringLiteral("/bin/false"), true, false, 1},
        {QStringLiteral("/bin/true"), true, false, 0},
        {sortie3, true, false, 3},
        {crash, true, true, -1},
    };
    // On the GUI thread (local event loop) and on another thread (blocking wait).
    for (const bool surFil : {false, true})
        for (const auto &c : cas) {
            SCOPED_TRACE(c.programme.toStdString() + (surFil ? " (thread)" : " (GUI)"));
            ConsoleResult r;
            if (surFil) {
                std::thread t([&, programme = c.programme] { r = RunConsole(programme, {}); });
                t.join();
            } else {
                r = RunConsole(c.programme, {});
            }
            EXPECT_EQ(r.started, c.demarre);
            EXPECT_EQ(r.crashed, c.crashe);
            EXPECT_EQ(r.exitCode, c.code);
            // Success needs all three: started, not crashed and code 0. /bin/false starts and ends
            // normally, yet is no success.
            EXPECT_EQ(r.Succeeded(), c.code == 0 && c.demarre && !c.crashe);
            if (!c.demarre || c.crashe) {
                // A text is required only when the system has something to explain; a plain
                // nonzero exit is described by its code.
                EXPECT_FALSE(r.errorText.isEmpty());
            }
        }
}

TEST_F(Commandes, LargeOutputOnBothStreamsNeverBlocks) {
    VISTAREL_REQUIRE_TOOL("python3");
    // 1.25 MiB on each stream, written alternately so either full pipe would block the tool.
    const QString bavard = Script(dossier, "bavard.sh",
                                  "exec python3 -c \"import sys\n"
                                  "for _ in range(20):\n"
                                  "    sys.stdout.write('a' * 65536); sys.stdout.flush()\n"
                                  "    sys.stderr.write('b' * 65536); sys.stderr.flush()\"");
    // 1,310,720 bytes for each stream, far more than a pipe usually holds, so the runner has to
    // empty both while the tool is still writing.
    const qsizetype attendu = 20 * 65536;
    ConsoleOptions capture;
    capture.captureOutput = capture.captureErrors = true;

    // GUI thread (local loop) and a plain thread (blocking wait) while the GUI thread is itself
    // blocked in join(): the worker never needs it.
    ConsoleResult surGui = RunConsole(bavard, {}, capture);
    ConsoleResult surFil;
    std::thread fil([&] { surFil = RunConsole(bavard, {}, capture); });
    fil.join();
    for (const ConsoleResult *r : {&surGui, &surFil}) {
        EXPECT_TRUE(r->Succeeded());
        EXPECT_EQ(r->output.size(), attendu);
        EXPECT_EQ(r->errors.size(), attendu);
        // With the size already checked, a count equal to it means that no byte of the other
        // stream was mixed in.
        EXPECT_EQ(r->output.count('a'), attendu);
        EXPECT_EQ(r->errors.count('b'), attendu);
    }
    // Without capture the same output has to be thrown away, not left in the pipes, or the tool
    // would never end.
    const ConsoleResult jete = RunConsole(bavard, {});
    EXPECT_TRUE(jete.Succeeded());
    EXPECT_TRUE(jete.output.isEmpty());
}

TEST_F(Commandes, GuiThreadWaitKeepsProcessingEvents) {
    const QString pause = Script(dossier, "pause.sh", "sleep 0.3");
    bool minuterieDeclenchee = false;
    // A timer of zero delay fires only from an event loop, and nothing else here runs one: the
    // flag can become true only if RunConsole processes events while it waits.
    QTimer::singleShot(0, [&] { minuterieDeclenchee = true; });
    EXPECT_TRUE(RunConsole(pause, {}).Succeeded());
    EXPECT_TRUE(minuterieDeclenchee);
}

TEST_F(Commandes, TimeoutKillsTheProgram) {
    // exec puts sleep in the place of the shell, so the kill reaches the sleeping process itself
    // and leaves no child behind. Its 30 seconds are far beyond the limit of 100 ms.
    const QString long_ = Script(dossier, "long.sh", "exec sleep 30");
    ConsoleOptions options;
    options.timeoutMs = 100;
    for (bool surFil : {false, true}) {
        ConsoleResult r;
        if (surFil) {
            std::thread t([&] { r = RunConsole(long_, {}, options); });
            t.join();
        } else {
            r = RunConsole(long_, {}, options);
        }
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.timedOut);
        EXPECT_FALSE(r.Succeeded());
    }
}

// Quitting the application (close box, end of session) ends every nested loop: the tool
// that was running is not a success, and a run started afterwards still really runs.
TEST_F(Commandes, QuitDuringAGuiThreadWaitIsNoSuccess) {
    const QString lent = Script(dossier, "lent.sh", "sleep 2; exit 3");
    const QString quatre = Script(dossier, "quatre.sh", "exit 4");
    ConsoleResult interrompu, ensuite;
    // Everything runs from inside exec(), since quit() has no effect before the main loop is
    // running. The 200 ms timer is set before the first run, so it fires within that run's own
    // loop while the script still sleeps for 2 seconds.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        interrompu = RunConsole(lent, {});
        // Starts after the quit was requested. A wait that simply entered another loop could
        // return at once, so code 4 below shows that this program was followed to its end.
        ensuite = RunConsole(quatre, {});
    });
    QCoreApplication::exec();
    EXPECT_TRUE(interrompu.started);
    // Interrupted is a state of its own: the program did start, but its end was not seen, so there
    // is no exit code to trust.
    EXPECT_TRUE(interrompu.interrupted);
    EXPECT_FALSE(interrompu.finished);
    EXPECT_FALSE(interrompu.Succeeded());
    EXPECT_FALSE(interrompu.errorText.isEmpty());
    EXPECT_TRUE(ensuite.finished);
    EXPECT_EQ(ensuite.exitCode, 4);
}

TEST_F(Commandes, LancerCommandeLogsEachCommandAndItsFailure) {
    const QString crash = Script(dossier, "crash.sh", "kill -SEGV $$");
    const qsizetype avant = LignesLog().size();
    EXPECT_TRUE(
        LancerCommande(QStringLiteral("/bin/true"),
                       {QStringLiteral("a b"), QStringLiteral("c\"d"), QStringLiteral("e")}));
    EXPECT_FALSE(LancerCommande(QStringLiteral("/bin/false"), {}));
    EXPECT_FALSE(LancerCommande(Q(dossier / "absent"), {QStringLiteral("x")}));
    EXPECT_FALSE(LancerCommande(crash, {}));
    const QStringList lignes = LignesLog().mid(avant);
    // Logged arguments are quoted only when needed: "a b" for its space, c"d for its quote, which
    // also takes a backslash, while e stays bare. A nonzero exit, a failed start and a crash add
    // the same error line, where the number is not padded: 0002 becomes 2.
    const QStringList attendues{
        QStringLiteral("0001 /bin/true \"a b\" \"c\\\"d\" e"),
        QStringLiteral("0002 /bin/false"),
        QStringLiteral("Erreur d'exécution de la commande 2"),
        QStringLiteral("0003 ") + Q(dossier / "absent") + QStringLiteral(" x"),
        QStringLiteral("Erreur d'exécution de la commande 3"),
        QStringLiteral("0004 ") + crash,
        QStringLiteral("Erreur d'exécution de la commande 4"),
    };
    EXPECT_EQ(lignes, attendues);
}

TEST_F(Commandes, LancerCommandeWithoutWaitReportsTheStart) {
    const auto marque = dossier / "marque";
    const QString ecrit = Script(dossier, "ecrit.sh", "echo fait > \"$1\"");
    // With false as the last argument the result speaks of the start alone, so the script may
    // still be running when the call returns.
    EXPECT_TRUE(LancerCommande(ecrit, {Q(marque)}, false));
    EXPECT_FALSE(LancerCommande(Q(dossier / "absent"), {}, false));
    // The script's file appears at some later moment; the wait ends as soon as it exists and gives
    // up after 10 seconds.
    QDeadlineTimer limite(10000);
    while (!std::filesystem::exists(marque) && !limite.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(std::filesystem::exists(marque));
}

TEST_F(Commandes, CommandNumbersHaveAtLeastFourDigits) {
    const qsizetype avant = LignesLog().size();
    // The returned number is the one written in the log, and callers can use it to name the
    // command in a later error line.
    for (int i = 1; i <= 10000; ++i)
        EXPECT_EQ(JournaliserCommande(QStringLiteral("c")), i);
    const QStringList lignes = LignesLog().mid(avant);
    ASSERT_EQ(lignes.size(), 10000);
    EXPECT_EQ(lignes[0], QStringLiteral("0001 c"));
    EXPECT_EQ(lignes[9], QStringLiteral("0010 c"));
    EXPECT_EQ(lignes[999], QStringLiteral("1000 c"));
    // Four digits is a minimum, not a limit: the number grows to five and is not cut.
    EXPECT_EQ(lignes[9999], QStringLiteral("10000 c"));
    EXPECT_EQ(CompteurCommandes(), 10000);
}

TEST_F(Commandes, ConcurrentLogAppendsLoseNoLine) {
    const qsizetype avant = LignesLog().size();
    constexpr int fils = 8, parFil = 2000;
    std::vector<std::thread> travailleurs;
    for (int f = 0; f < fils; ++f)
        travailleurs.emplace_back([f] {
            for (int i = 0; i < parFil; ++i) {
                // Even turns log a numbered command and odd turns a plain line, so both ways of
                // writing compete for the same log. With 8 threads of 2000 turns, that makes 16000
                // lines, 8000 of them numbered.
                if (i % 2)
                    EcrireLog(QStringLiteral("fil %1 ligne %2").arg(f).arg(i));
                else
                    JournaliserCommande(QStringLiteral("fil %1 commande %2").arg(f).arg(i));
            }
        });
    for (auto &t : travailleurs)
        t.join();
    const QStringList lignes = LignesLog().mid(avant);
    ASSERT_EQ(lignes.size(), fils * parFil);
    std::set<QString> uniques(lignes.begin(), lignes.end());
    // Each text carries its thread and turn, so a line written twice in place of another would
    // make the set smaller even with the right total.
    EXPECT_EQ(uniques.size(), size_t(fils * parFil));
    std::set<int> numeros;
    // Plain lines are expected to start with a tab; in the others the first word is the number. A
    // plain line without its tab would be read as 0 and break the minimum checked below.
    for (const QString &ligne : lignes)
        if (!ligne.startsWith(QLatin1Char('\t')))
            numeros.insert(ligne.section(QLatin1Char(' '), 0, 0).toInt());
    EXPECT_EQ(numeros.size(), size_t(fils * parFil / 2));
    // 8000 different numbers with 1 as the smallest and 8000 as the largest leave no gap: each
    // number was given exactly once.
    EXPECT_EQ(*numeros.begin(), 1);
    EXPECT_EQ(*numeros.rbegin(), fils * parFil / 2);
}

TEST_F(Commandes, ExecuterConsoleJoinsLinesAndDecodesText) {
    struct Cas {
        std::string corps;
        QString attendu;
    };
    // Lines are joined by CR LF whichever ending the tool used, and the last ending is dropped.
    // Bytes that are valid UTF-8 are read as such; a lone \351 is not, so it is read as
    // Windows-1252. Text on the error stream is neither returned nor counted as an error.
    const std::vector<Cas> cas{
        {"printf 'un\\ndeux\\n'", QStringLiteral("un\r\ndeux")},
        {"printf 'un\\r\\nd\\303\\251j\\303\\240\\n'", QStringLiteral("un\r\ndéjà")},
        {"printf 'caf\\351\\n'", QStringLiteral("café")}, // Windows-1252
        {"printf 'sans fin'; echo erreur >&2", QStringLiteral("sans fin")},
        {"exit 0", QString()},
    };
    int n = 0;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.corps);
        const QString programme = Script(dossier, "s" + std::to_string(n++) + ".sh", c.corps);
        const TReponse reponse = ExecuterConsole(programme, {});
        EXPECT_FALSE(reponse.Erreur);
        EXPECT_EQ(reponse.Retour, c.attendu);
    }
    const TReponse absent = ExecuterConsole(Q(dossier / "absent"), {});
    EXPECT_TRUE(absent.Erreur);
    EXPECT_TRUE(absent.Retour.isEmpty());
    EXPECT_TRUE(ExecuterConsole(Script(dossier, "crash.sh", "kill -SEGV $$"), {}).Erreur);
}

TEST_F(Commandes, ExecuterProgrammeStartsTheEditorInTheFileFolder) {
    // The script notes its working folder first and its argument second, so once the argument file
    // has content the folder file is complete. Both are written beside the photo, whose path has
    // spaces and accents and must arrive as one argument.
    const QString editeur =
        Script(dossier, "editeur.sh", "pwd > \"$1.dossier\"; echo \"$1\" > \"$1.argument\"");
    std::filesystem::create_directories(dossier / "photos à voir");
    std::filesystem::create_directories(dossier / "travail");
    const auto photo = dossier / "photos à voir" / "une photo.jpg";
    vistarel::test::WriteFileText(photo, "x");

    // An empty working folder means the folder of the photo; a given one takes its place.
    struct Cas {
        QString travail;
        std::filesystem::path attendu;
    };
    for (const Cas &c : {Cas{QString(), dossier / "photos à voir"},
                         Cas{Q(dossier / "travail"), dossier / "travail"}}) {
        const auto marque = photo.string() + ".argument";
        // The file left by the first case would end the wait of the second at once, before its
        // editor had written anything.
        std::filesystem::remove(marque);
        QString message;
        EXPECT_TRUE(ExecuterProgramme(nullptr, editeur, Q(photo), c.travail, true, &message));
        EXPECT_TRUE(message.isEmpty());
        QDeadlineTimer limite(10000);
        while (!limite.hasExpired() &&
               (!std::filesystem::exists(marque) || std::filesystem::file_size(marque) == 0))
            QThread::msleep(10);
        QFile lu(Q(photo) + QStringLiteral(".dossier"));
        ASSERT_TRUE(lu.open(QIODevice::ReadOnly));
        // Trimming removes the newline that pwd adds.
        EXPECT_EQ(QString::fromUtf8(lu.readAll()).trimmed(), Q(c.attendu));
        QFile argument(Q(photo) + QStringLiteral(".argument"));
        ASSERT_TRUE(argument.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(argument.readAll()).trimmed(), Q(photo));
    }
}

TEST_F(Commandes, ExecuterProgrammeReportsAFailure) {
    const auto photo = dossier / "photo.jpg";
    vistarel::test::WriteFileText(photo, "x");
    const QString absent = Q(dossier / "editeur absent");
    QString message;
    EXPECT_FALSE(ExecuterProgramme(nullptr, absent, Q(photo), QString(), false, &message));
    EXPECT_TRUE(message.contains(absent));
    const QStringList lignes = LignesLog();
    // Stops here when there are too few lines, since the next check counts back from the end.
    ASSERT_GE(lignes.size(), 2);
    // The program's path is quoted for the space in its name. The command is logged even though
    // the start fails, and the error line follows it with the same number.
    EXPECT_EQ(lignes[lignes.size() - 2],
              QStringLiteral("0001 \"") + absent + QStringLiteral("\" ") + Q(photo));
    EXPECT_EQ(lignes.last(), QStringLiteral("Erreur d'exécution de la commande 1"));
}
