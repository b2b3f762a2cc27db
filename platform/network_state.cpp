/*
 * Works out whether the machine is on a network and on the Internet, and turns the answer into
 * flags, a French text and a signal. SystemNetworkState::read() combines interface addresses, the
 * kernel's default routes and, where its backend loaded, Qt's reachability. TConnectiviteReseaux
 * calls read() on its timer, on the source's changed() signal and once after construction, keeps
 * the last result and emits only when one of the two booleans moved.
 */
#include "platform/network_state.h"

#include <QFile>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace vistarel::platform {

QString ConnectiviteEnTexte(unsigned flags) {
    static const struct {
        unsigned flag;
        const char *texte;
    } phrases[] = {
        {Ipv4NoTraffic, "Connecté sans échange ipv4, "},
        {Ipv6NoTraffic, "Connecté sans échange ipv6, "},
        {Ipv4Subnet, "Sous-réseau ipv4, "},
        {Ipv4LocalNetwork, "Réseau local ipv4, "},
        {Ipv4Internet, "Internet ipv4, "},
        {Ipv6Subnet, "Sous-réseau ipv6, "},
        {Ipv6LocalNetwork, "Réseau local ipv6, "},
        {Ipv6Internet, "Internet ipv6, "},
    };
    // The phrases follow table order and each ends in ", ", so the last separator is cut: 96 (32 +
    // 64) gives "[Réseau local ipv4, Internet ipv4]". With no known flag nothing was appended and
    // the result is "[]".
    QString texte = QStringLiteral("[");
    for (const auto &p : phrases)
        if (flags & p.flag)
            texte += QString::fromUtf8(p.texte);
    if (texte.endsWith(QLatin1String(", ")))
        texte.chop(2);
    return texte + QLatin1Char(']');
}

namespace {

// A default route in one of the kernel's routing tables.
bool DefaultRoute(const char *table, bool ipv6) {
    // Files under /proc report a size of zero, so the text is taken in one readAll() instead of
    // looping until atEnd(). A table that can't be opened counts as no route.
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QList<QByteArray> lignes = f.readAll().split('\n');
    for (const QByteArray &l : lignes) {
        const QList<QByteArray> champs = l.simplified().split(' ');
        // In the IPv4 table the second column is the destination in hexadecimal, all zeros for a
        // default route. The heading line fails this test by itself.
        if (!ipv6 && champs.size() > 2 && champs[1] == "00000000" && champs[0] != "lo")
            return true;
        // In the IPv6 table the destination is 32 hexadecimal digits followed by the prefix
        // length, and the interface name is the tenth column. Routes on "lo" are passed over
        // because the kernel can keep a default entry there without any connection.
        if (ipv6 && champs.size() > 9 && champs[0] == QByteArray(32, '0') && champs[1] == "00" &&
            champs[9] != "lo")
            return true;
    }
    return false;
}

} // namespace

SystemNetworkState::SystemNetworkState(QObject *parent) : NetworkStateSource(parent) {
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation *info = QNetworkInformation::instance()) {
            // Set only once instance() gave an object, since read() dereferences instance() on the
            // strength of this flag.
            networkInformation_ = true;
            connect(info, &QNetworkInformation::reachabilityChanged, this,
                    &NetworkStateSource::changed);
        }
    }
}

NetworkStatus SystemNetworkState::read() {
    bool v4 = false;
    bool v6 = false;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) ||
            (f & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            // A link-local IPv6 address is ignored: an interface gives itself one without any
            // router or network behind it.
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                v4 = true;
            else if (a.protocol() == QAbstractSocket::IPv6Protocol && !a.isLinkLocal())
                v6 = true;
        }
    }
    NetworkStatus s;
    bool internet4 = DefaultRoute("/proc/net/route", false);
    bool internet6 = DefaultRoute("/proc/net/ipv6_route", true);
    if (networkInformation_) {
        const auto r = QNetworkInformation::instance()->reachability();
        const bool online = r == QNetworkInformation::Reachability::Online;
        internet4 = internet4 && online;
        internet6 = internet6 && online;
        // Just one family is credited here: with both kinds of address IPv4 gets it, and IPv6 only
        // when there is no IPv4 address.
        if (online && !internet4 && !internet6) {
            // Online by the backend's word without a route we could read.
            internet4 = v4;
            internet6 = !v4 && v6;
        }
        s.network = r == QNetworkInformation::Reachability::Local ||
                    r == QNetworkInformation::Reachability::Site || online;
    } else {
        s.network = v4 || v6;
    }
    // A route counts only if its family also has an address on a running interface.
    internet4 = internet4 && v4;
    internet6 = internet6 && v6;
    s.internet = internet4 || internet6;
    if (v4)
        s.flags |= internet4 ? Ipv4Internet : Ipv4LocalNetwork;
    if (v6)
        s.flags |= internet6 ? Ipv6Internet : Ipv6LocalNetwork;
    // The backend can report no network while interfaces still hold addresses; the flags then
    // follow the backend. The internet value is already false in that case, as it needed Online.
    if (!s.network)
        s.flags = 0;
    return s;
}

TConnectiviteReseaux::TConnectiviteReseaux(NetworkStateSource *source, QObject *parent)
    : QObject(parent), source_(source), infos_(QStringLiteral("Types de Connection  : []")) {
    timer_.setInterval(15000);
    connect(&timer_, &QTimer::timeout, this, &TConnectiviteReseaux::LireEtatReseau);
    if (source_)
        connect(source_, &NetworkStateSource::changed, this, &TConnectiviteReseaux::LireEtatReseau);
    // Waits for the event loop so that handlers can be connected first, and does nothing if a poll
    // has already announced the state. The periodic timer stays stopped until
    // SetSurveillanceActive(true).
    QTimer::singleShot(0, this, [this] {
        if (!annonce_)
            LireEtatReseau();
    });
}

void TConnectiviteReseaux::SetSurveillanceActive(bool active) {
    if (active)
        timer_.start();
    else
        timer_.stop();
}

void TConnectiviteReseaux::SetIntervalRafraichissement(quint32 ms) {
    // QTimer takes an int, so larger values are capped at 0x7fffffff instead of turning negative.
    timer_.setInterval(int(std::min<quint32>(ms, 0x7fffffff)));
}

void TConnectiviteReseaux::LireEtatReseau() {
    const NetworkStatus s = source_ ? source_->read() : NetworkStatus{};
    // Flags are not compared: a change in them alone refreshes infos_ without a signal. A null
    // source reads as disconnected, which is still announced the first time.
    const bool change = !annonce_ || s.network != etat_.network || s.internet != etat_.internet;
    etat_ = s;
    infos_ = QStringLiteral("Types de Connection  : %1").arg(ConnectiviteEnTexte(s.flags));
    if (change) {
        // State, text and this mark are all updated before the signal, so a slot that reads the
        // getters or polls again sees the new state and causes no repeat.
        annonce_ = true;
        emit EtatReseauChange(s.network, s.internet, infos_);
    }
}

} // namespace vistarel::platform
