#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kStepMs = 3000;    // one wait for a connection
constexpr int kLockPollMs = 200; // one wait for the start lock
constexpr quint32 kMaxMessage = 1 << 20;

QString RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent) {
    // The name stays short: a socket path is limited to about 100 bytes.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    socketPath_ = RuntimeFolder() +
                  QStringLiteral("/vistarel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
            if (socket->bytesAvailable() > 0)
                readClient(socket);
        }
    });
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QStringList &arguments) {
    const QDeadlineTimer deadline(kHandOverMs);
    startLock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    // A lock whose owner died is taken over by QLockFile itself; age alone never makes it stale.
    startLock_->setStaleLockTime(0);
    for (;;) {
        const HandOver sent = handOver(arguments, deadline);
        if (sent == HandOver::Delivered)
            return Role::Secondary;
        if (sent == HandOver::Unanswered)
            return Role::Busy;
        if (startLock_->tryLock(kLockPollMs))
            break;
        // Another process holds the lock: it runs, or is starting and listens shortly.
        if (deadline.hasExpired())
            return Role::Busy;
    }
    // The lock is ours, so no other instance runs, unless its lock file was removed under it:
    // one that answers still takes the command line.
    switch (handOver(arguments, QDeadlineTimer(kStepMs))) {
    case HandOver::Delivered:
        startLock_->unlock();
        return Role::Secondary;
    case HandOver::Unanswered:
        startLock_->unlock();
        return Role::Busy;
    case HandOver::NoServer:
        break;
    }
    // Nobody answers: whatever socket file is there was left by a crash.
    QLocalServer::removeServer(socketPath_);
    // The lock stays held while this instance runs, so that a start racing with ours
    // hands its arguments over instead of removing our socket.
    return server_.listen(socketPath_) ? Role::Primary : Role::Failed;
}

// One connection per hand-over: a busy instance reads every message queued for it, so a new
// connection per attempt would deliver the same command line several times.
SingleInstance::HandOver SingleInstance::handOver(const QStringList &arguments,
                                                  const QDeadlineTimer &deadline) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(int(std::min<qint64>(kStepMs, deadline.remainingTime()))))
        return HandOver::NoServer;
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << arguments;
    }
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << quint32(payload.size());
    }
    message += payload;
    socket.write(message);
    // The running instance answers one byte once it has the whole message; a connection it
    // drops unanswered (it is closing) counts as no server.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return socket.state() == QLocalSocket::ConnectedState ? HandOver::Unanswered
                                                                  : HandOver::NoServer;
    if (!socket.waitForReadyRead(int(deadline.remainingTime())))
        return socket.state() == QLocalSocket::ConnectedState ? HandOver::Unanswered
                                                              : HandOver::NoServer;
    socket.disconnectFromServer();
    return HandOver::Delivered;
}

void SingleInstance::readClient(QLocalSocket *socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() < 4) {
        socket->setProperty("buffer", buffer);
        return;
    }
    quint32 size = 0;
    {
        QDataStream in(buffer.left(4));
        in >> size;
    }
    if (size > kMaxMessage) {
        socket->abort();
        return;
    }
    if (quint32(buffer.size()) < 4 + size) {
        socket->setProperty("buffer", buffer);
        return;
    }
    QStringList arguments;
    QDataStream in(buffer.mid(4, int(size)));
    in.setVersion(QDataStream::Qt_6_0);
    in >> arguments;
    socket->setProperty("buffer", QByteArray());
    socket->write("1", 1);
    socket->flush();
    // Handed over from the event loop, not from inside the socket's own signal: the receiver
    // may open a modal box, during which this socket can disconnect and be deleted.
    if (in.status() == QDataStream::Ok)
        QMetaObject::invokeMethod(
            this, [this, arguments] { emit argumentsReceived(arguments); }, Qt::QueuedConnection);
}
