// What the main window's commands reach outside the program: the printer, the desktop's
// launcher, the removable drives and the runner of udisksctl. The window makes the system
// ones; the tests put fakes in their place.
#pragma once

#include "browser/commands/ejection.h"
#include "platform/desktop_launcher.h"
#include "platform/photo_printing.h"
#include "platform/removable_drives.h"

#include <QString>

#include <functional>
#include <memory>

namespace vistarel::browser {

struct TServicesCommandes {
    std::unique_ptr<vistarel::platform::PhotoPrinting> Impression =
        std::make_unique<vistarel::platform::DialogPhotoPrinting>();
    std::unique_ptr<vistarel::platform::DesktopLauncher> Bureau =
        std::make_unique<vistarel::platform::SystemDesktopLauncher>();
    std::function<QList<vistarel::platform::RemovableDrive>()> DisquesAmovibles = [] {
        return vistarel::platform::RemovableDrives();
    };
    TExecutantConsole Executant = ExecutantSysteme();
    // The last message a command gave the user, title and text (the tests read it).
    QString DernierMessage;
};

} // namespace vistarel::browser
