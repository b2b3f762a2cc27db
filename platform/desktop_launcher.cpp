/*
 * Opens files and addresses through the desktop, after asking xdg-mime whether a program is
 * declared for a file's type. The answer has three states: a program's name, an empty string when
 * xdg-mime replied but named none, and no value when it gave no usable reply. Only the empty
 * string makes openFile give up; without a value it still tries.
 */
#include "platform/desktop_launcher.h"

#include "platform/console_runner.h"
#include "platform/file_names.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace vistarel::platform {

namespace {

// xdg-mime reads a few small files; a desktop that takes longer is not answering.
constexpr int kDelaiXdgMimeMs = 5000;

} // namespace

std::optional<QString> DefaultApplicationFor(const QString &file) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    // A program declared for a parent type (text/plain for a log) opens the file as well.
    QStringList types{type.name()};
    types += type.allAncestors();
    ConsoleOptions options;
    options.captureOutput = true;
    // The limit applies to each query, so three types may take about 15 seconds.
    options.timeoutMs = kDelaiXdgMimeMs;
    bool repondu = false;
    // The file's own type comes first, so its program wins over a parent type's.
    for (const QString &nom : types) {
        const ConsoleResult r =
            RunConsole(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), nom}, options);
        if (!r.Succeeded())
            continue;
        repondu = true;
        const QString programme = QString::fromUtf8(r.output).trimmed();
        if (!programme.isEmpty())
            return programme;
    }
    if (!repondu)
        return std::nullopt;
    return QString();
}

LaunchResult SystemDesktopLauncher::openFile(const QString &file) {
    const std::optional<QString> programme = DefaultApplicationFor(file);
    if (programme && programme->isEmpty())
        return LaunchResult::NoApplication;
    return QDesktopServices::openUrl(UrlFromPath(file)) ? LaunchResult::Opened
                                                        : LaunchResult::Failed;
}

LaunchResult SystemDesktopLauncher::openUrl(const QUrl &url) {
    return QDesktopServices::openUrl(url) ? LaunchResult::Opened : LaunchResult::Failed;
}

} // namespace vistarel::platform
