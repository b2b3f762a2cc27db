// The single-instance hand-over between two real processes of the program.
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>

using vistarel::test::TempDir;
namespace fs = std::filesystem;

namespace {

QString Program() {
    return QStringLiteral(VISTAREL_BUILD_DIR "/bin/vistarel");
}

class RunningInstance {
public:
    explicit RunningInstance(const fs::path &home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VISTAREL_HOME", QString::fromStdString(home.string()));
        env.insert("VISTAREL_TRACE", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env_ = env;
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~RunningInstance() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool start() {
        process_.start(Program(), {});
        return waitForTrace("Instance prête");
    }

    // Waits until the running instance traced a line containing the text.
    bool waitForTrace(const QString &text, int timeoutMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            stderr_ += QString::fromUtf8(process_.readAllStandardError());
            if (stderr_.contains(text))
                return true;
            process_.waitForReadyRead(100);
        }
        return false;
    }

    // Runs a second start with these arguments from a folder; gives its exit code.
    int secondStart(const QStringList &arguments, const QString &folder = QDir::tempPath(),
                    QString *errors = nullptr) {
        QProcess second;
        second.setProcessEnvironment(env_);
        second.setWorkingDirectory(folder);
        second.start(Program(), arguments);
        if (!second.waitForFinished(60000))
            return -1;
        if (errors)
            *errors = QString::fromUtf8(second.readAllStandardError());
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    QProcess &process() { return process_; }
    const QString &traces() const { return stderr_; }

private:
    QProcess process_;
    QProcessEnvironment env_;
    QString stderr_;
};

} // namespace

TEST(SingleInstance, SecondStartHandsItsCommandLineOverAndExitsZero) {
    TempDir home;
    // Settings of the older name, with the log switched on: migrated at start.
    vistarel::test::WriteFileText(home / "Vistarel.ini",
                                  "[Fen_VisuApercus]\r\nEnregistrerLog_Checked=TRUE\r\n");
    TempDir photos;
    fs::create_directory(photos / "Mes photos");
    RunningInstance first(home.path());
    ASSERT_TRUE(first.start()) << first.traces().toStdString();

    // No arguments: the running instance only comes to the front.
    EXPECT_EQ(first.secondStart({}), 0);

    // A name with blanks given as several unquoted arguments arrives joined, and a
    // relative name is taken from the second start's folder.
    EXPECT_EQ(first.secondStart({"Mes", "photos/IMG", "1.jpg"},
                                QString::fromStdString(photos.path().string())),
              0);
    const QString expected = QString::fromStdString((photos / "Mes photos" / "IMG 1.jpg").string());
    EXPECT_TRUE(first.waitForTrace("Ligne de commande reçue : " + expected))
        << first.traces().toStdString();

    EXPECT_EQ(first.secondStart({"/nulle/part/photo.jpg"}), 0);
    EXPECT_TRUE(first.waitForTrace(
        "Message : Le répertoire : /nulle/part/ n'existe pas sur cette machine."))
        << first.traces().toStdString();

    // The end of the session closes the program normally.
    ::kill(pid_t(first.process().processId()), SIGTERM);
    ASSERT_TRUE(first.process().waitForFinished(10000));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);

    // One log, the first instance's: a rejected second start writes none.
    std::vector<fs::path> logs;
    for (const auto &entry : fs::directory_iterator(home.path()))
        if (entry.path().extension() == ".log")
            logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.log$")
                    .match(QString::fromStdString(logs[0].filename().string()))
                    .hasMatch());
    const QString log = QString::fromStdString(vistarel::test::ReadFileText(logs[0]));
    EXPECT_TRUE(log.startsWith("Démarrage " + QFileInfo(Program()).canonicalFilePath() + " "))
        << log.left(200).toStdString();
    EXPECT_TRUE(log.contains("\tLigne de commande reçue : " + expected));
    EXPECT_TRUE(fs::exists(home / "VistarelV6.ini"));
}

TEST(SingleInstance, SocketLeftByACrashDoesNotStopTheNextStart) {
    TempDir home;
    {
        RunningInstance crashed(home.path());
        ASSERT_TRUE(crashed.start()) << crashed.traces().toStdString();
        ::kill(pid_t(crashed.process().processId()), SIGKILL);
        crashed.process().waitForFinished(5000);
    }
    RunningInstance next(home.path());
    ASSERT_TRUE(next.start()) << next.traces().toStdString();
    EXPECT_EQ(next.secondStart({}), 0);
}

// A running instance that cannot answer (here: stopped) keeps the program folder to itself:
// the second start gives up with a message and an error code instead of running beside it,
// and the command line it sent arrives once when the instance answers again.
TEST(SingleInstance, SecondStartGivesUpWhenTheRunningInstanceDoesNotAnswer) {
    TempDir home;
    RunningInstance first(home.path());
    ASSERT_TRUE(first.start()) << first.traces().toStdString();
    const pid_t pid = pid_t(first.process().processId());
    ::kill(pid, SIGSTOP);
    QString errors;
    const int code = first.secondStart({"/nulle/part/a.jpg"}, QDir::tempPath(), &errors);
    ::kill(pid, SIGCONT);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(errors.contains("Vistarel est déjà ouvert mais ne répond pas"))
        << errors.toStdString();

    EXPECT_EQ(first.secondStart({"/nulle/part/b.jpg"}), 0);
    ASSERT_TRUE(first.waitForTrace("Ligne de commande reçue : /nulle/part/b.jpg"))
        << first.traces().toStdString();
    EXPECT_EQ(first.traces().count("Ligne de commande reçue : /nulle/part/a.jpg"), 1)
        << first.traces().toStdString();
}
