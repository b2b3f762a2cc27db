// Tells when the files of one folder change: a file added, removed, renamed or written to
// the end, by this program or another. Built on inotify (names and "closed after writing"
// come with each event), so the program's own work files (".NAME.vistarel-XXXX.tmp", see
// platform/base/work_files.h) are told apart and never reported: a job writing beside the
// shown photos reports only the photos it names. Bursts of events come as one report, at most
// every `delai` milliseconds. Signals come on the thread that created the watcher; a folder
// that cannot be watched (no inotify, a limit reached) stays silent and never fails the
// program.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace vistarel::platform {

class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject *parent = nullptr, int delai = 500);
    ~FolderWatch() override;

    // Watches this folder only (the previous one is let go); an empty path stops watching.
    // False when the folder cannot be watched.
    bool watch(const QString &folder);
    QString folder() const { return folder_; }
    bool active() const { return watchId_ >= 0; }

signals:
    // The names (without their folder) of the files that changed since the last report; an
    // empty name when events were lost and the whole folder is to be read again.
    void changed(const QSet<QString> &names);
    // The folder itself was removed or renamed; it is no longer watched.
    void folderGone();

private:
    void read();
    void stopWatching();

    int fd_ = -1;
    int watchId_ = -1;
    QString folder_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *delay_ = nullptr;
    QSet<QString> pending_;
};

} // namespace vistarel::platform
