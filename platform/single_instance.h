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

    enum class Role { Primary, Secondary, Failed };

    // Becomes the running instance, or hands the arguments to the one that runs.
    // Secondary: the running instance took the arguments; this process should end.
    Role start(const QStringList &arguments);

    QString socketPath() const { return socketPath_; }

signals:
    // The command line of a later start, as that start sent it.
    void argumentsReceived(const QStringList &arguments);

private:
    bool sendTo(const QStringList &arguments);
    void readClient(class QLocalSocket *socket);

    QString socketPath_;
    std::unique_ptr<QLockFile> startLock_;
    QLocalServer server_;
};
