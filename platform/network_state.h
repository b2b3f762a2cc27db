// Whether the computer is on a network and on the Internet. The system source follows Qt's
// network information (NetworkManager over the system bus) and, where no backend loads, reads
// the interfaces and the default routes. TConnectiviteReseaux polls a source and announces
// the state: once at first, then on every change.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace vistarel::platform {

// Connectivity flags, numbered as the Windows network list manager numbered them.
enum ConnectivityFlag : unsigned {
    Ipv4NoTraffic = 1,
    Ipv6NoTraffic = 2,
    Ipv4Subnet = 16,
    Ipv4LocalNetwork = 32,
    Ipv4Internet = 64,
    Ipv6Subnet = 256,
    Ipv6LocalNetwork = 512,
    Ipv6Internet = 1024,
};

struct NetworkStatus {
    bool network = false;
    bool internet = false;
    unsigned flags = 0;
    bool operator==(const NetworkStatus &) const = default;
};

// "[Réseau local ipv4, Internet ipv4]"; "[]" without flags.
QString ConnectiviteEnTexte(unsigned flags);

class NetworkStateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual NetworkStatus read() = 0;

signals:
    // The source noticed a change by itself (sources that only poll never say it).
    void changed();
};

class SystemNetworkState final : public NetworkStateSource {
    Q_OBJECT
public:
    explicit SystemNetworkState(QObject *parent = nullptr);
    NetworkStatus read() override;
    // Whether Qt's network information backend answers; else the interfaces are read.
    bool usesNetworkInformation() const { return networkInformation_; }

private:
    bool networkInformation_ = false;
};

// For tests: the state the test sets.
class FakeNetworkState final : public NetworkStateSource {
public:
    using NetworkStateSource::NetworkStateSource;
    NetworkStatus read() override { return status; }
    void set(const NetworkStatus &s, bool announce) {
        status = s;
        if (announce)
            emit changed();
    }
    NetworkStatus status;
};

class TConnectiviteReseaux : public QObject {
    Q_OBJECT
public:
    // The first poll runs as soon as the event loop turns, so a handler connected right after
    // construction hears the initial state.
    explicit TConnectiviteReseaux(NetworkStateSource *source, QObject *parent = nullptr);

    bool ConnecteReseau() const { return etat_.network; }
    bool ConnecteInternet() const { return etat_.internet; }
    QString InfosReseaux() const { return infos_; }
    bool SurveillanceActive() const { return timer_.isActive(); }
    void SetSurveillanceActive(bool active);
    quint32 IntervalRafraichissement() const { return quint32(timer_.interval()); }
    void SetIntervalRafraichissement(quint32 ms);

    // Polls now; announces when a state changed or nothing was announced yet.
    void LireEtatReseau();

signals:
    void EtatReseauChange(bool connecteReseau, bool connecteInternet, const QString &infos);

private:
    NetworkStateSource *source_;
    QTimer timer_;
    NetworkStatus etat_;
    QString infos_;
    bool annonce_ = false;
};

} // namespace vistarel::platform
