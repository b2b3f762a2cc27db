// The device work of the smartphone window, on a thread of its own: the device search, a
// folder's listing, a photo's preview and the fetch of the selected files. Each use opens the
// device and closes it again, all on this thread, so no session is ever shared between
// threads; the window only sends requests and reads queued answers. A newer listing or
// preview makes an older one stop, and the window's stop request stops a fetch within a file.
#pragma once

#include "copy/transfert_appareil.h"
#include "platform/portable_devices.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace vistarel::copie {

class TTravailleurAppareil : public QObject {
    Q_OBJECT
public:
    // Makes the device manager; called on the worker's thread, once.
    using TFabrique = std::function<std::unique_ptr<platform::PortableDevices>()>;

    explicit TTravailleurAppareil(TFabrique fabrique, QObject *parent = nullptr);
    ~TTravailleurAppareil() override;

    // Set from the window's thread. A listing or preview goes on only while it is the latest
    // one asked for.
    std::atomic<quint64> ListeCourante{0};
    std::atomic<quint64> ApercuCourant{0};
    std::atomic<bool> AnnulerCopie{false};
    // The window is closing: whatever runs stops.
    std::atomic<bool> Fermeture{false};

    // Photos up to this size are read whole for their preview; larger ones show the device's
    // own preview when it has one.
    static constexpr std::int64_t kTailleApercuMax = std::int64_t(64) << 20;
    // A listing hands its objects over in lots of this many, or sooner when it is slow.
    static constexpr int kLot = 256;

public slots:
    // The phones and cameras plugged in (those the window shows), each opened once.
    void Rechercher();
    // The children of a folder; an empty folder means the device's root.
    void Lister(const vistarel::platform::PortableDeviceInfo &appareil, const QString &dossier,
                quint64 demande);
    void Apercu(const vistarel::platform::PortableDeviceInfo &appareil,
                const vistarel::platform::PortableObject &objet, quint64 demande);
    void Copier(const vistarel::platform::PortableDeviceInfo &appareil,
                const QList<vistarel::platform::PortableObject> &objets,
                const QString &dossierLocal);

signals:
    // `erreurs`: what went wrong during the search, French, empty when nothing did.
    void AppareilsTrouves(const QList<vistarel::platform::PortableDeviceInfo> &appareils,
                          const QString &erreurs);
    void ObjetsLus(quint64 demande, const QList<vistarel::platform::PortableObject> &lot);
    // The last of a listing; `erreur` empty when it went through (or was superseded).
    void ListeTerminee(quint64 demande, const QString &erreur);
    void ApercuPret(quint64 demande, const QImage &image, const QString &erreur);
    // Coalesced: at most every 50 ms, and always at each new file.
    void ProgressionCopie(const vistarel::copie::TEtatTransfert &etat);
    void CopieTerminee(const vistarel::copie::TRapportTransfert &rapport);

private:
    platform::PortableDevices *Appareils(QString *erreur);
    std::unique_ptr<platform::PortableDeviceSession>
    OuvrirPeripherique(const platform::PortableDeviceInfo &appareil, QString *erreur);

    TFabrique fabrique_;
    std::unique_ptr<platform::PortableDevices> appareils_;
};

} // namespace vistarel::copie
