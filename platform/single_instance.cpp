#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 3000;
constexpr quint32 kMaxMessage = 1 << 20;

QString RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

}  // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent) {
    // The name stays short: a socket path is limited to about 100 bytes.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    socketPath_ = RuntimeFolder() + QStringLiteral("/vistarel-%1-%2")
                                        .arg(::getuid())
                                        .arg(QString::fromLatin1(hash));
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
    if (sendTo(arguments))
        return Role::Secondary;
    startLock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    // A lock whose owner died is taken over by QLockFile itself; age alone never makes it stale.
    startLock_->setStaleLockTime(0);
    if (!startLock_->tryLock(kTimeoutMs)) {
        // Another start holds the lock: it is or is becoming the server.
        return sendTo(arguments) ? Role::Secondary : Role::Failed;
    }
    if (sendTo(arguments)) {
        startLock_->unlock();
        return Role::Secondary;
    }
    // Nobody answers: whatever socket file is there was left by a crash.
    QLocalServer::removeServer(socketPath_);
    // The lock stays held while this instance runs, so that a start racing with ours
    // hands its arguments over instead of removing our socket.
    return server_.listen(socketPath_) ? Role::Primary : Role::Failed;
}

bool SingleInstance::sendTo(const QStringList &arguments) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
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
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    // The running instance answers one byte once it has the whole message.
    if (!socket.waitForReadyRead(kTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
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
