#include "platform/folder_watch.h"

#include "platform/base/work_files.h"
#include "platform/file_names.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;

namespace vistarel::platform {

namespace {

// What makes a folder's page out of date: names coming and going, and files written to the
// end (a copy by another program names its file first and fills it afterwards).
constexpr std::uint32_t kEvenements = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatch::FolderWatch(QObject *parent, int delai) : QObject(parent) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::read);
    delay_ = new QTimer(this);
    delay_->setSingleShot(true);
    delay_->setInterval(delai);
    connect(delay_, &QTimer::timeout, this, [this] {
        if (pending_.isEmpty())
            return;
        QSet<QString> names;
        names.swap(pending_);
        emit changed(names);
    });
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FolderWatch::stopWatching() {
    if (watchId_ >= 0 && fd_ >= 0)
        inotify_rm_watch(fd_, watchId_);
    watchId_ = -1;
    pending_.clear();
    if (delay_)
        delay_->stop();
}

bool FolderWatch::watch(const QString &folder) {
    if (folder == folder_ && watchId_ >= 0)
        return true;
    stopWatching();
    folder_ = folder;
    if (folder.isEmpty() || fd_ < 0)
        return false;
    watchId_ = inotify_add_watch(fd_, PathBytes(folder).constData(), kEvenements);
    return watchId_ >= 0;
}

void FolderWatch::read() {
    // Events are whole records; the buffer holds at least one of the longest.
    alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    bool parti = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: nothing more for now
        for (ssize_t i = 0; i < n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(buffer + i);
            i += ssize_t(sizeof(struct inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: the whole folder is to be read again.
                pending_.insert(QString());
                continue;
            }
            if (e->wd != watchId_)
                continue; // a watch let go, its last events still queued
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                parti = true;
                continue;
            }
            if (e->len == 0 || (e->mask & IN_ISDIR))
                continue;
            const std::string_view nom(e->name);
            if (files::IsWorkFileName(nom))
                continue;
            pending_.insert(PathFromBytes(QByteArray(e->name, int(nom.size()))));
        }
    }
    if (parti) {
        stopWatching();
        emit folderGone();
        return;
    }
    // The first event of a burst arms the report; later ones join it.
    if (!pending_.isEmpty() && !delay_->isActive())
        delay_->start();
}

} // namespace vistarel::platform
