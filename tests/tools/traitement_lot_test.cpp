// The tools' batch runner: every item once, a stop honoured between items, the end told on
// the GUI thread after the workers are gone.
#include "tools/sortie_photo/traitement_lot.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using vistarel::outils::TTraitementLot;

TEST(TraitementLot, EveryItemOnceOnSeveralWorkers) {
    TTraitementLot lot;
    QSignalSpy fin(&lot, &TTraitementLot::Termine);
    std::vector<std::atomic<int>> vus(50);
    ASSERT_TRUE(lot.Lancer(
        50, [&](int i) { ++vus[size_t(i)]; }, 4));
    EXPECT_FALSE(lot.Lancer(1, [](int) {})); // one run at a time
    ASSERT_TRUE(fin.wait(10000));
    EXPECT_FALSE(fin.first().at(0).toBool());
    for (const auto &v : vus)
        EXPECT_EQ(v.load(), 1);
    EXPECT_FALSE(lot.EnCours());
}

TEST(TraitementLot, AStopEndsTheRunBetweenItems) {
    TTraitementLot lot;
    QSignalSpy fin(&lot, &TTraitementLot::Termine);
    std::atomic<int> faits{0};
    QObject::connect(&lot, &TTraitementLot::Fin, &lot, [&](int) { lot.Interrompre(); });
    ASSERT_TRUE(lot.Lancer(20, [&](int) {
        QThread::msleep(20);
        ++faits;
    }));
    ASSERT_TRUE(fin.wait(10000));
    EXPECT_TRUE(fin.first().at(0).toBool());
    EXPECT_LT(faits.load(), 20);
    // A new run after a stop goes through the whole list.
    faits = 0;
    QObject::disconnect(&lot, &TTraitementLot::Fin, nullptr, nullptr);
    ASSERT_TRUE(lot.Lancer(5, [&](int) { ++faits; }));
    ASSERT_TRUE(fin.wait(10000));
    EXPECT_EQ(faits.load(), 5);
}

TEST(TraitementLot, DestroyingWaitsForTheItemUnderWay) {
    std::atomic<bool> commence{false}, termine{false};
    {
        TTraitementLot lot;
        lot.Lancer(3, [&](int) {
            commence = true;
            QThread::msleep(50);
            termine = true;
        });
        // Destroyed only once an item is under way, however slowly the worker starts.
        for (int attente = 0; attente < 5000 && !commence; ++attente)
            QThread::msleep(1);
        ASSERT_TRUE(commence.load());
    }
    EXPECT_TRUE(termine.load());
}
