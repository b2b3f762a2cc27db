// Opening a file or a web address with the desktop's own program, where the Windows program
// called the shell's default verb. Opening a file first asks the desktop whether a program
// handles its type (xdg-mime), because the launcher itself reports success as soon as it
// started, even when it then finds no program.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vistarel::platform {

enum class LaunchResult {
    Opened,
    NoApplication, // the desktop has no program for this type of file
    Failed,        // the launcher could not be started
};

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    virtual LaunchResult openFile(const QString &file) = 0;
    virtual LaunchResult openUrl(const QUrl &url) = 0;
};

// xdg-mime for the file's default program, then QDesktopServices.
class SystemDesktopLauncher final : public DesktopLauncher {
public:
    LaunchResult openFile(const QString &file) override;
    LaunchResult openUrl(const QUrl &url) override;
};

// The desktop file of the program that opens a file's type ("org.gnome.eog.desktop"); empty
// when the desktop names none. Nothing when the desktop cannot be asked (no xdg-mime).
std::optional<QString> DefaultApplicationFor(const QString &file);

} // namespace vistarel::platform
