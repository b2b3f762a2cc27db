// The desktop's launcher without a desktop, for the tests: it records what it was asked to
// open and answers as told.
#pragma once

#include "platform/desktop_launcher.h"

#include <QList>
#include <QStringList>

namespace vistarel::platform {

class FakeDesktopLauncher final : public DesktopLauncher {
public:
    LaunchResult openFile(const QString &file) override {
        files << file;
        return fileResult;
    }
    LaunchResult openUrl(const QUrl &url) override {
        urls << url;
        return urlResult;
    }

    LaunchResult fileResult = LaunchResult::Opened;
    LaunchResult urlResult = LaunchResult::Opened;
    QStringList files;
    QList<QUrl> urls;
};

} // namespace vistarel::platform
