#include "platform/console_runner.h"

#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace vistarel::platform {

namespace {

bool OnGuiThread() {
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// False (errno set) when the output file cannot be opened.
bool Prepare(QProcess &process, const QString &program, const QStringList &arguments,
             const ConsoleOptions &options) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (options.outputFile.isEmpty() && (!options.captureOutput || !options.wait))
        process.setStandardOutputFile(QProcess::nullDevice());
    if (!PassArgumentBytes(process, options.outputFile))
        return false;
    if (!options.captureErrors || !options.wait)
        process.setStandardErrorFile(QProcess::nullDevice());
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    return true;
}

// Waits on the calling thread alone for a started process to end, or kills it at the timeout.
void WaitForEnd(QProcess &process, int timeoutMs, ConsoleResult &result) {
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(-1);
    }
}

// The GUI thread keeps painting and reading the pipes, but takes no user input meanwhile.
void WaitInLocalLoop(QProcess &process, const ConsoleOptions &options, ConsoleResult &result) {
    QEventLoop loop;
    bool over = false;
    bool looped = false;
    QObject::connect(&process, &QProcess::started, &loop, [&] { result.started = true; });
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        over = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            over = true;
            loop.quit();
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    if (options.timeoutMs >= 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            result.timedOut = true;
            process.kill();
        });
        timer.start(options.timeoutMs);
    }
    process.start();
    if (!over && process.state() != QProcess::NotRunning) {
        QTimer::singleShot(0, &loop, [&] { looped = true; });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (process.state() == QProcess::Running)
        result.started = true;
    if (over || process.state() == QProcess::NotRunning)
        return;
    timer.stop();
    if (looped) {
        // The application was asked to quit (close box, end of session) during the wait, and
        // Qt leaves every nested loop: the program is stopped, its work counts as not done.
        result.interrupted = true;
        process.kill();
        process.waitForFinished(-1);
    } else {
        // The application is already quitting, so no local loop runs on this thread any more:
        // this run still goes to its end, waiting without the loop.
        WaitForEnd(process, options.timeoutMs, result);
    }
}

void WaitBlocking(QProcess &process, const ConsoleOptions &options, ConsoleResult &result) {
    process.start();
    if (!process.waitForStarted(-1))
        return;
    result.started = true;
    WaitForEnd(process, options.timeoutMs, result);
}

} // namespace

ConsoleResult RunConsole(const QString &program, const QStringList &arguments,
                         const ConsoleOptions &options) {
    ConsoleResult result;
    if (program.isEmpty()) {
        result.errorText = QStringLiteral("aucun programme");
        return result;
    }
    QProcess process;
    if (!Prepare(process, program, arguments, options)) {
        result.errorText = QString::fromStdString(files::SystemErrorText(errno));
        return result;
    }

    if (!options.wait) {
        result.started = StartDetached(process);
        if (!result.started)
            result.errorText = process.errorString();
        return result;
    }

    if (OnGuiThread())
        WaitInLocalLoop(process, options, result);
    else
        WaitBlocking(process, options, result);

    if (process.error() == QProcess::FailedToStart && !result.started) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    if (options.captureOutput)
        result.output = process.readAllStandardOutput();
    if (options.captureErrors)
        result.errors = process.readAllStandardError();
    if (result.timedOut) {
        result.errorText = QStringLiteral("délai dépassé");
        return result;
    }
    if (result.interrupted) {
        result.errorText = QStringLiteral("interrompu : le programme se ferme");
        return result;
    }
    result.finished = true;
    if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.errorText = process.errorString();
    } else {
        result.exitCode = process.exitCode();
    }
    return result;
}

} // namespace vistarel::platform
