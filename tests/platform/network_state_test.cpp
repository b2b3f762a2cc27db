/*
 * Drives TConnectiviteReseaux through a fake source whose state the tests set by hand, and checks
 * the text made from the flags, which changes are announced and that the polling settings are
 * kept. The last test reads the real system source, so it asserts only relations that hold
 * whatever the machine's connection.
 */
#include "platform/network_state.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace vistarel::platform;

TEST(NetworkState, FlagsAsText) {
    EXPECT_EQ(ConnectiviteEnTexte(0), "[]");
    EXPECT_EQ(ConnectiviteEnTexte(Ipv4LocalNetwork), QString::fromUtf8("[Réseau local ipv4]"));
    // An OR keeps no order, so the order of the list is the function's own: no traffic first, then
    // Internet over IPv4, then over IPv6.
    EXPECT_EQ(ConnectiviteEnTexte(Ipv6Internet | Ipv4NoTraffic | Ipv4Internet),
              QString::fromUtf8("[Connecté sans échange ipv4, Internet ipv4, Internet ipv6]"));
}

TEST(NetworkState, InitialStateAnnouncedOnceThenOnlyChanges) {
    FakeNetworkState source;
    source.status = {true, true, Ipv4Internet};
    TConnectiviteReseaux reseau(&source);
    std::vector<std::tuple<bool, bool, QString>> annonces;
    QObject::connect(&reseau, &TConnectiviteReseaux::EtatReseauChange,
                     [&](bool r, bool i, const QString &t) { annonces.emplace_back(r, i, t); });
    // The slot is connected after construction, so the first announcement is seen only if it comes
    // later, through the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(annonces.size(), 1u);
    EXPECT_EQ(
        annonces[0],
        std::make_tuple(true, true, QStringLiteral("Types de Connection  : [Internet ipv4]")));
    EXPECT_TRUE(reseau.ConnecteInternet());

    reseau.LireEtatReseau(); // the same state: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(annonces.size(), 1u);

    source.set({true, false, Ipv4LocalNetwork}, true); // pushed by the source
    // No processEvents() before this: a pushed change must reach the slot before set() returns.
    ASSERT_EQ(annonces.size(), 2u);
    EXPECT_EQ(std::get<1>(annonces[1]), false);
    source.set({true, false, Ipv4LocalNetwork | Ipv6LocalNetwork}, false);
    reseau.LireEtatReseau(); // only the flags changed
    // New flags alone emit nothing, yet the text read below must already follow them.
    EXPECT_EQ(annonces.size(), 2u);
    EXPECT_EQ(reseau.InfosReseaux(),
              QString::fromUtf8("Types de Connection  : [Réseau local ipv4, Réseau local ipv6]"));
}

TEST(NetworkState, PollingSettings) {
    FakeNetworkState source;
    TConnectiviteReseaux reseau(&source);
    EXPECT_FALSE(reseau.SurveillanceActive());
    reseau.SetIntervalRafraichissement(60000);
    reseau.SetSurveillanceActive(true);
    EXPECT_TRUE(reseau.SurveillanceActive());
    EXPECT_EQ(reseau.IntervalRafraichissement(), 60000u);
}

TEST(NetworkState, SystemSourceGivesAConsistentState) {
    SystemNetworkState source;
    const NetworkStatus s = source.read();
    // Two implications: Internet needs a network, and without a network no flag may be set.
    EXPECT_TRUE(!s.internet || s.network);
    EXPECT_TRUE(s.network || s.flags == 0u);
}
