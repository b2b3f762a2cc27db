/*
 * Answers the portable-device calls from lists in memory, held in one State that the test, the
 * manager and its sessions share. open() finds a device by its port and hands out a session that
 * keeps only the device's index. The session picks objects out of that device's flat list by
 * parent or identifier, so there is no tree to maintain. The device is looked up again at each
 * call: the list of devices must keep its order while a session is open.
 */
#include "platform/portable_devices_fake.h"

#include "platform/base/system_error_text.h"

#include <QMutexLocker>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vistarel::platform {

namespace {

// write() may take fewer bytes than asked, so the pointer and the remaining count advance by what
// was taken. A signal (EINTR) only repeats the call; on another error errno is left for the
// caller's message.
bool EcrireTout(int fd, const char *octets, std::int64_t taille) {
    while (taille > 0) {
        const ssize_t n = ::write(fd, octets, size_t(taille));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        octets += n;
        taille -= n;
    }
    return true;
}

class FakeSession final : public PortableDeviceSession {
public:
    // The shared pointer keeps the State alive even when the manager is destroyed first. The
    // destructor lowers openSessions again but not sessionsOpened.
    FakeSession(std::shared_ptr<FakePortableDevices::State> state, int device)
        : state_(std::move(state)), device_(device) {
        ++state_->openSessions;
        ++state_->sessionsOpened;
    }
    // Closing counts as device work too, so its thread is recorded.
    ~FakeSession() override {
        state_->recordThread();
        --state_->openSessions;
    }

    QString rootId() const override { return QStringLiteral("/"); }

    bool enumerateChildren(const QString &parentId,
                           const std::function<bool(const PortableObject &)> &each,
                           const CancelCheck &cancel, QString *error) override {
        state_->recordThread();
        const auto &objets = state_->devices.at(device_).objects;
        // The root has no object of its own in the list, so only other parents are looked up.
        if (parentId != rootId()) {
            const auto *parent = state_->devices.at(device_).find(parentId);
            if (!parent || !parent->properties.folder) {
                if (error)
                    *error = QStringLiteral("Dossier introuvable sur l'appareil.");
                return false;
            }
        }
        for (const auto &o : objets) {
            if (o.properties.parentId != parentId)
                continue;
            // The hook runs before the cancel check, so a hook that raises the cancel stops the
            // listing before this very child is given.
            if (state_->beforeChild)
                state_->beforeChild(o.properties);
            if (cancel && cancel()) {
                if (error)
                    error->clear();
                return false;
            }
            // A stop asked for by `each` is a normal end, unlike a cancel, which returns false
            // with an empty reason.
            if (!each(o.properties))
                return true;
        }
        return true;
    }

    std::optional<PortableObject> properties(const QString &id, QString *error) override {
        state_->recordThread();
        if (id == rootId()) {
            PortableObject racine;
            racine.id = racine.originalFileName = racine.name = rootId();
            racine.folder = true;
            return racine;
        }
        if (const auto *o = state_->devices.at(device_).find(id))
            return o->properties;
        if (error)
            *error = QStringLiteral("Introuvable sur l'appareil : %1").arg(id);
        return std::nullopt;
    }

    TransferResult read(const PortableObject &object, ObjectData data, int fd,
                        const TransferProgress &progress, const CancelCheck &cancel) override {
        TransferResult r;
        const FakePortableDevices::Object *o = nullptr;
        const QByteArray *donnees = Donnees(object, data, &o, &r);
        if (!donnees)
            return r;
        const QByteArray &octets = *donnees;
        const std::int64_t taille = octets.size();
        // A block size of 0 would never advance the loop, so at least one byte is taken.
        const std::int64_t bloc = std::max<std::int64_t>(1, state_->blockSize);
        if (progress)
            progress(0, taille);
        // The second condition lets an empty file planned to fail at 0 enter the loop and fail;
        // other empty files skip it and end Ok. With 200 bytes, blocks of 64 and failAfter 100,
        // the blocks are 64 and 36, then the read fails with bytes at 100. For a file with data, a
        // failAfter equal to its size is not reached: the loop ends first.
        while (r.bytes < taille || (taille == 0 && o->failAfter == 0)) {
            if (state_->beforeBlock)
                state_->beforeBlock(object.id, r.bytes);
            if (cancel && cancel()) {
                r.status = TransferResult::Status::Cancelled;
                return r;
            }
            if (o->failAfter >= 0 && r.bytes >= o->failAfter) {
                r.error = QStringLiteral("Erreur de communication avec l'appareil.");
                return r;
            }
            std::int64_t n = std::min(bloc, taille - r.bytes);
            if (o->failAfter >= 0)
                n = std::min(n, o->failAfter - r.bytes);
            // A block that fails adds nothing to bytes, even when part of it was written.
            if (!EcrireTout(fd, octets.constData() + r.bytes, n)) {
                r.error = QStringLiteral("Écriture impossible : %1")
                              .arg(QString::fromStdString(files::SystemErrorText(errno)));
                return r;
            }
            r.bytes += n;
            if (progress)
                progress(r.bytes, taille);
        }
        r.status = TransferResult::Status::Ok;
        return r;
    }

    TransferResult readToMemory(const PortableObject &object, ObjectData data, QByteArray *out,
                                std::int64_t limit, const CancelCheck &cancel) override {
        TransferResult r;
        out->clear();
        const FakePortableDevices::Object *o = nullptr;
        const QByteArray *donnees = Donnees(object, data, &o, &r);
        if (!donnees)
            return r;
        const QByteArray &octets = *donnees;
        if (octets.size() > limit) {
            r.error = QStringLiteral("Fichier trop volumineux pour un aperçu.");
            return r;
        }
        if (cancel && cancel()) {
            r.status = TransferResult::Status::Cancelled;
            return r;
        }
        // There is no part-way delivery in memory: a planned failure, whatever its byte count,
        // ends a normal read before `out` is filled. Previews are not affected here.
        if (o->failAfter >= 0 && data == ObjectData::Normal) {
            r.error = QStringLiteral("Erreur de communication avec l'appareil.");
            return r;
        }
        *out = octets;
        r.bytes = octets.size();
        r.status = TransferResult::Status::Ok;
        return r;
    }

private:
    // The bytes a read of `data` delivers; none, and the failure in `r`, when there are none.
    const QByteArray *Donnees(const PortableObject &object, ObjectData data,
                              const FakePortableDevices::Object **o, TransferResult *r) {
        // The pointers handed back lead into the State's own lists and last only while those stay
        // unchanged.
        state_->recordThread();
        *o = state_->devices.at(device_).find(object.id);
        if (!*o || (*o)->properties.folder) {
            r->error = QStringLiteral("Fichier introuvable sur l'appareil.");
            return nullptr;
        }
        if (data == ObjectData::Preview && (*o)->preview.isEmpty()) {
            r->error = QStringLiteral("L'appareil ne permet pas cette opération.");
            return nullptr;
        }
        return data == ObjectData::Preview ? &(*o)->preview : &(*o)->data;
    }

    std::shared_ptr<FakePortableDevices::State> state_;
    int device_;
};

QString Joindre(const QString &dossier, const QString &nom) {
    return dossier.endsWith(QLatin1Char('/')) ? dossier + nom : dossier + QLatin1Char('/') + nom;
}

} // namespace

FakePortableDevices::Object &FakePortableDevices::Device::addFolder(const QString &parentId,
                                                                    const QString &name) {
    // A folder starts as a file without data, so its size is 0 rather than absent.
    Object &o = addFile(parentId, name, {});
    o.properties.folder = true;
    return o;
}

FakePortableDevices::Object &
FakePortableDevices::Device::addFile(const QString &parentId, const QString &name,
                                     const QByteArray &data, std::optional<std::int64_t> modified) {
    Object o;
    QString id = Joindre(parentId, name);
    // The fallback uses the object's position in the list: a second "a.jpg" under "/DCIM", added
    // when the list holds 5 objects, becomes "/DCIM/#5", while both its names stay "a.jpg".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || find(id))
        id = Joindre(parentId, QStringLiteral("#%1").arg(objects.size()));
    o.properties.id = id;
    o.properties.parentId = parentId;
    o.properties.originalFileName = name;
    o.properties.name = name;
    o.properties.size = data.size();
    o.properties.modified = modified;
    o.data = data;
    objects.append(o);
    // The reference points into the list: adding another object may move it, so finish with it
    // first.
    return objects.last();
}

const FakePortableDevices::Object *FakePortableDevices::Device::find(const QString &id) const {
    for (const auto &o : objects)
        if (o.properties.id == id)
            return &o;
    return nullptr;
}

void FakePortableDevices::State::recordThread() {
    // A test may ask for threads() while another thread is recording itself.
    QMutexLocker verrou(&mutex_);
    threads_.insert(QThread::currentThread());
}

QSet<QThread *> FakePortableDevices::State::threads() const {
    QMutexLocker verrou(&mutex_);
    return threads_;
}

QList<PortableDeviceInfo> FakePortableDevices::listDevices(QString *error) {
    state_->recordThread();
    // Copied even when empty, which clears an older reason; the devices are returned either way.
    if (error)
        *error = state_->listError;
    QList<PortableDeviceInfo> r;
    for (const auto &d : state_->devices)
        r.append(d.info);
    return r;
}

std::unique_ptr<PortableDeviceSession> FakePortableDevices::open(const PortableDeviceInfo &device,
                                                                 QString *error) {
    state_->recordThread();
    for (int i = 0; i < state_->devices.size(); ++i) {
        const Device &d = state_->devices.at(i);
        // The first device with that port decides; one that refuses to open counts no session.
        if (d.info.port != device.port)
            continue;
        if (!d.openError.isEmpty()) {
            if (error)
                *error = d.openError;
            return nullptr;
        }
        return std::make_unique<FakeSession>(state_, i);
    }
    if (error)
        *error = QStringLiteral("L'appareil n'est plus branché ou n'est pas accessible.");
    return nullptr;
}

} // namespace vistarel::platform
