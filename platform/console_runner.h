// Runs an outside console program (jhead, jpegtran, exiftool, ffmpeg, udisksctl ...) with an
// argument vector, never through a shell, with no standard input. Both output streams are
// drained while the program runs, so a tool that writes a lot on both never blocks.
//
// Waiting: on the GUI thread the wait runs a local event loop that excludes user input, so
// the windows keep repainting and the process pipes are read, but no click or key can start
// a second operation inside the first; on any other thread the wait blocks that thread only
// and never touches the GUI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vistarel::platform {

struct ConsoleOptions {
    bool captureOutput = false; // keep standard output (else it goes to the null device)
    QString outputFile;         // when set, standard output goes into this file (emptied first)
    bool captureErrors = false; // keep standard error (else it goes to the null device)
    bool wait = true;           // false: start detached and report only the start
    QString workingDirectory;   // empty: the caller's current folder
    int timeoutMs = -1;         // -1: wait for the end however long it takes; else kill
};

struct ConsoleResult {
    bool started = false;     // the program could be started
    bool finished = false;    // waited for and ended on its own (not killed by us)
    bool crashed = false;     // ended by a signal
    bool timedOut = false;    // killed because the timeout passed
    bool interrupted = false; // killed because the application quit during the wait
    int exitCode = -1;        // valid when finished and not crashed
    QByteArray output;        // standard output, when captured
    QByteArray errors;        // standard error, when captured
    QString errorText;        // why it could not start or did not end well

    // Started, ran to its end and exited with 0 (always false when not waited for).
    bool Succeeded() const { return started && finished && !crashed && exitCode == 0; }
};

ConsoleResult RunConsole(const QString &program, const QStringList &arguments,
                         const ConsoleOptions &options = {});

} // namespace vistarel::platform
