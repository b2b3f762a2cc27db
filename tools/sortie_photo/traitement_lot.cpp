/*
 * Runs a batch on a QThread that is itself the first worker and starts plain threads for the
 * others. The finished run is cleared by a call queued to this object's thread, which needs a
 * running event loop: after Attendre alone, EnCours stays true and Lancer still refuses.
 */
#include "tools/sortie_photo/traitement_lot.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace vistarel::outils {

TTraitementLot::TTraitementLot(QObject *parent) : QObject(parent) {}

TTraitementLot::~TTraitementLot() {
    // Raised before the wait, which would otherwise last for all the remaining items.
    arret_ = true;
    if (fil_)
        fil_->wait();
}

bool TTraitementLot::Lancer(int nombre, std::function<void(int)> travail, int paralleles) {
    if (fil_)
        return false;
    arret_ = false;
    fil_.reset(QThread::create([this, nombre, paralleles, travail = std::move(travail)] {
        std::atomic<int> suivant{0};
        std::atomic<int> faits{0};
        const auto ouvrier = [&] {
            while (!arret_) {
                // The atomic increment gives each index to one worker only.
                const int i = suivant++;
                if (i >= nombre)
                    break;
                emit Debut(i);
                travail(i);
                emit Fin(i);
                ++faits;
            }
        };
        std::vector<std::thread> autres;
        // Counts from 1 because this thread works too: 8 workers asked for 3 items start 2 more.
        for (int t = 1; t < std::clamp(paralleles, 1, std::max(1, nombre)); ++t)
            autres.emplace_back(ouvrier);
        ouvrier();
        for (std::thread &t : autres)
            t.join();
        // Judged on finished items, so a stop asked during the last one does not report an
        // interrupted run.
        const bool arrete = faits.load() < nombre;
        // The end is told from the GUI thread once the worker is gone, so that a new run can
        // start from the handler.
        QMetaObject::invokeMethod(
            this,
            [this, arrete] {
                if (fil_)
                    fil_->wait();
                fil_.reset();
                emit Termine(arrete);
            },
            Qt::QueuedConnection);
    }));
    fil_->start();
    return true;
}

void TTraitementLot::Attendre() {
    if (fil_)
        fil_->wait();
}

} // namespace vistarel::outils
