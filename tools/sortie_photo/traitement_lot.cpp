#include "tools/sortie_photo/traitement_lot.h"

namespace vistarel::outils {

TTraitementLot::TTraitementLot(QObject *parent) : QObject(parent) {}

TTraitementLot::~TTraitementLot() {
    arret_ = true;
    if (fil_)
        fil_->wait();
}

bool TTraitementLot::Lancer(int nombre, std::function<void(int)> travail) {
    if (fil_)
        return false;
    arret_ = false;
    fil_.reset(QThread::create([this, nombre, travail = std::move(travail)] {
        bool arrete = false;
        for (int i = 0; i < nombre; ++i) {
            if (arret_) {
                arrete = true;
                break;
            }
            emit Debut(i);
            travail(i);
            emit Fin(i);
        }
        // The end is told from the GUI thread once the worker is gone, so that a new run can
        // start from the handler.
        QMetaObject::invokeMethod(
            this,
            [this, arrete] {
                if (fil_)
                    fil_->wait();
                fil_.reset();
                emit Termine(arrete || arret_);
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
