// One running instance per program folder: a second start hands its command line to the
// running instance over a local socket and ends. A socket left by a crashed instance is
// removed; a lock file keeps two starts at the same moment from both becoming the server.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // key tells programs apart: instances with the same key are one program.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Busy, Failed };

    // How long a busy running instance gets to take a command line.
    static constexpr int kHandOverMs = 15000;

    // Becomes the running instance, or hands the arguments to the one that runs.
    // Secondary: the running instance took the arguments; this process should end.
    // Busy: an instance runs but did not confirm it took them in time; this process must not
    // run beside it (both would write the same settings and work files) and should end.
    // Failed: this process is the only instance but cannot listen for later starts.
    Role start(const QStringList &arguments);

    QString socketPath() const { return socketPath_; }

signals:
    // The command line of a later start, as that start sent it.
    void argumentsReceived(const QStringList &arguments);

private:
    enum class HandOver { Delivered, Unanswered, NoServer };
    HandOver handOver(const QStringList &arguments, const class QDeadlineTimer &deadline);
    void readClient(class QLocalSocket *socket);

    QString socketPath_;
    std::unique_ptr<QLockFile> startLock_;
    QLocalServer server_;
};
