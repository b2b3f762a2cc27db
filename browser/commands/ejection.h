// Ejecting a removable drive: every mounted volume of its disk is unmounted, then the disk is
// powered off, through udisksctl and never forced (a forced unmount during a copy leaves a
// damaged card). Runs on a worker thread: the flush of a slow card may take a while.
#pragma once

#include "platform/console_runner.h"
#include "platform/removable_drives.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vistarel::browser {

// Runs an outside program with its arguments and gives what it did (tests give a fake).
using TExecutantConsole = std::function<vistarel::platform::ConsoleResult(
    const QString &programme, const QStringList &arguments)>;

// The foundation's runner, the command logged, both outputs kept for the message.
TExecutantConsole ExecutantSysteme();

struct TResultatEjection {
    bool Reussi = false;
    QString Message; // French, for the user: success or why it failed
};

// `udisksctl` is the tool's path, empty when it is missing.
TResultatEjection EjecterDisque(const vistarel::platform::RemovableDrive &disque,
                                const QString &udisksctl, const TExecutantConsole &executer);

} // namespace vistarel::browser
