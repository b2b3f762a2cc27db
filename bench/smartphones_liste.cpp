// A phone folder of 10,000 photos listed in the smartphone window, against the in-memory
// device: the time until the whole list is shown, and the longest stretch the window's thread
// stayed busy at once ("gel_max_ms" by the clock, "gel_cpu_max_ms" in the thread's CPU time,
// which a busy machine does not lengthen: what a user feels as a freeze). Beside it, the same
// 10,000 objects read and put into a list view on the window's thread, one object at a time,
// as a listing without a worker thread does: there the whole time is a freeze. Each is run
// with an instant device and with one that takes 50 microseconds per object (a phone over
// USB takes that much or more).
#include "copy/fen_smart_phones.h"
#include "platform/portable_devices_fake.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using vistarel::platform::FakePortableDevices;
using vistarel::platform::PortableObject;

constexpr int kObjets = 10000;

// The device's objects, made once (the fake's lookups make building them slow).
const FakePortableDevices::Device &Objets() {
    static const FakePortableDevices::Device d = [] {
        FakePortableDevices::Device d;
        d.info = {QStringLiteral("Téléphone"), QStringLiteral("usb:001,002"), QString(), false};
        d.addFolder(QStringLiteral("/"), QStringLiteral("Camera"));
        for (int i = 0; i < kObjets; ++i) {
            PortableObject o;
            o.originalFileName = o.name = QStringLiteral("IMG_2024%1_%2.jpg")
                                              .arg(i % 365, 4, 10, QLatin1Char('0'))
                                              .arg(i, 6, 10, QLatin1Char('0'));
            o.id = QStringLiteral("/Camera/") + o.originalFileName;
            o.parentId = QStringLiteral("/Camera");
            o.size = 0;
            o.modified = 1700000000 + i;
            d.objects.append({o, {}, {}, -1});
        }
        return d;
    }();
    return d;
}

std::shared_ptr<FakePortableDevices::State> Telephone(int microsecondesParObjet) {
    auto etat = std::make_shared<FakePortableDevices::State>();
    etat->devices << Objets();
    if (microsecondesParObjet > 0)
        etat->beforeChild = [microsecondesParObjet](const PortableObject &) {
            QThread::usleep(microsecondesParObjet);
        };
    return etat;
}

QTreeWidgetItem *Camera(QTreeWidget *liste) {
    for (int i = 0; i < liste->topLevelItemCount(); ++i)
        if (liste->topLevelItem(i)->text(0) == QLatin1String("Camera"))
            return liste->topLevelItem(i);
    return nullptr;
}

// The CPU time of the calling thread, in milliseconds: unlike the clock, not lengthened when
// a busy machine leaves the thread waiting.
double TempsProcesseurMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Gel {
    double horloge = 0;    // longest turn by the clock
    double processeur = 0; // longest turn in CPU time of the window's thread
    void Garder(double h, double p) {
        horloge = std::max(horloge, h);
        processeur = std::max(processeur, p);
    }
};

// Turns of the event loop until `fini`, keeping the longest one.
template <typename F> void Attendre(F fini, Gel *gel = nullptr) {
    QElapsedTimer tour;
    while (!fini()) {
        tour.start();
        const double avant = TempsProcesseurMs();
        QApplication::processEvents(QEventLoop::AllEvents);
        if (gel)
            gel->Garder(tour.nsecsElapsed() / 1e6, TempsProcesseurMs() - avant);
    }
}

void BM_Fenetre_Liste10000(benchmark::State &state) {
    TFen_smartPhones fenetre(
        [e = Telephone(int(state.range(0)))] { return std::make_unique<FakePortableDevices>(e); });
    fenetre.show();
    Attendre([&] { return !fenetre.RechercheEnCours() && !fenetre.ListeEnCours(); });
    Gel gel;
    for (auto _ : state) {
        QTreeWidgetItem *camera = Camera(fenetre.Liste_RepFichiers);
        if (!camera) {
            state.SkipWithError("no Camera folder");
            break;
        }
        fenetre.OuvrirElement(camera);
        Attendre([&] { return !fenetre.ListeEnCours(); }, &gel);
        if (fenetre.Liste_RepFichiers->topLevelItemCount() != kObjets)
            state.SkipWithError("incomplete listing");
        state.PauseTiming();
        fenetre.AfficherDossier(); // back to the root
        Attendre([&] { return !fenetre.ListeEnCours(); });
        state.ResumeTiming();
    }
    state.counters["gel_max_ms"] = gel.horloge;
    state.counters["gel_cpu_max_ms"] = gel.processeur;
}

void BM_FilDeLaFenetre_Liste10000(benchmark::State &state) {
    auto etat = Telephone(int(state.range(0)));
    FakePortableDevices appareils(etat);
    QTreeWidget liste;
    liste.setColumnCount(3);
    liste.setSortingEnabled(true);
    liste.show();
    Gel gel;
    for (auto _ : state) {
        QElapsedTimer chrono;
        chrono.start();
        const double avant = TempsProcesseurMs();
        liste.clear();
        QString erreur;
        auto session = appareils.open(etat->devices.first().info, &erreur);
        session->enumerateChildren(
            QStringLiteral("/Camera"),
            [&](const PortableObject &o) {
                auto *e = new QTreeWidgetItem({o.originalFileName, o.id, o.name});
                liste.addTopLevelItem(e);
                return true;
            },
            {}, &erreur);
        session.reset();
        QApplication::processEvents(QEventLoop::AllEvents);
        gel.Garder(chrono.nsecsElapsed() / 1e6, TempsProcesseurMs() - avant);
        if (liste.topLevelItemCount() != kObjets)
            state.SkipWithError("incomplete listing");
    }
    state.counters["gel_max_ms"] = gel.horloge;
    state.counters["gel_cpu_max_ms"] = gel.processeur;
}

BENCHMARK(BM_Fenetre_Liste10000)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_FilDeLaFenetre_Liste10000)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
