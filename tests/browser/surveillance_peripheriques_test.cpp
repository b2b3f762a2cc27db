/*
 * Drives the device watcher with fake USB and network sources and a hand-advanced clock, so delays
 * are exact and no test sleeps. USB events lead to a delayed tree refresh, which the viewer
 * callback can hold back; network changes go out as a signal and into the global
 * PCConnecteInternet.
 */
#include "browser/watchers/surveillance_peripheriques.h"

#include "app/utilitaires.h"
#include "platform/network_state.h"
#include "platform/usb_watch.h"
#include "tests/browser/horloge_factice.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vistarel::browser;
using namespace vistarel::platform;

TEST(SurveillancePeripheriques, OneTreeRefreshASecondAfterABurstOfUsbEvents) {
    auto horloge = std::make_shared<THorlogeFactice>();
    FakeUsbWatch usb;
    bool visionneuse = false;
    TSurveillancePeripheriques s(&usb, nullptr, horloge, [&] { return visionneuse; });
    int rafraichissements = 0;
    QObject::connect(&s, &TSurveillancePeripheriques::rafraichirArbre,
                     [&] { ++rafraichissements; });

    usb.arrive();
    horloge->Avancer(600);
    usb.mount(); // the automount follows the arrival
    // The mount restarts the delay: 1599 ms after the arrival but 999 ms after the mount, nothing
    // has fired yet, and the next millisecond brings the single refresh.
    horloge->Avancer(999);
    EXPECT_EQ(rafraichissements, 0);
    horloge->Avancer(1);
    EXPECT_EQ(rafraichissements, 1);
    horloge->Avancer(5000);
    EXPECT_EQ(rafraichissements, 1);

    usb.remove();
    horloge->Avancer(1000);
    EXPECT_EQ(rafraichissements, 2);

    // While the viewer is shown the refresh waits for it to close.
    visionneuse = true;
    usb.arrive();
    horloge->Avancer(3000);
    EXPECT_EQ(rafraichissements, 2);
    visionneuse = false;
    s.VisionneuseFermee();
    horloge->Avancer(1000);
    EXPECT_EQ(rafraichissements, 3);
    // The held refresh was used up by the first closing, so closing again with no new event brings
    // none.
    s.VisionneuseFermee();
    horloge->Avancer(1000);
    EXPECT_EQ(rafraichissements, 3);
}

TEST(SurveillancePeripheriques, NetworkStateReachesTheGpsFlag) {
    auto horloge = std::make_shared<THorlogeFactice>();
    FakeNetworkState source;
    source.status = {true, true, Ipv4Internet};
    TConnectiviteReseaux reseau(&source);
    TSurveillancePeripheriques s(nullptr, &reseau, horloge, {});
    int annonces = 0;
    QObject::connect(&s, &TSurveillancePeripheriques::etatReseau,
                     [&](bool, bool internet, const QString &) {
                         ++annonces;
                         EXPECT_EQ(internet, source.status.internet);
                     });
    // Cleared after construction, so that finding it true below proves the announcement wrote it.
    PCConnecteInternet = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(annonces, 1);
    EXPECT_TRUE(PCConnecteInternet);
    // No event processing is needed here: the change is announced during the call.
    source.set({false, false, 0}, true);
    EXPECT_EQ(annonces, 2);
    EXPECT_FALSE(PCConnecteInternet);
}
