/*
 * Runs delayed actions on one-shot timers, kept by id through guarded pointers because the context
 * object is their parent and may destroy them first.
 */
#include "browser/main_window/horloge.h"

#include <algorithm>
#include <climits>

namespace vistarel::browser {

THorlogeSysteme::THorlogeSysteme() {
    depart_.start();
}

qint64 THorlogeSysteme::MaintenantMs() const {
    return depart_.elapsed();
}

int THorlogeSysteme::Planifier(qint64 delaiMs, QObject *contexte, std::function<void()> action) {
    const int id = prochainId_++;
    auto *minuterie = new QTimer(contexte);
    minuterie->setSingleShot(true);
    // QTimer takes an int, so the delay is clamped: -5 becomes 0 and fires on the next pass of the
    // event loop.
    minuterie->setInterval(int(std::clamp<qint64>(delaiMs, 0, INT_MAX)));
    QObject::connect(minuterie, &QTimer::timeout, minuterie, [this, id, minuterie, action] {
        minuteries_.remove(id);
        minuterie->deleteLater();
        action();
    });
    minuteries_.insert(id, minuterie);
    minuterie->start();
    return id;
}

void THorlogeSysteme::Annuler(int id) {
    const QPointer<QTimer> minuterie = minuteries_.take(id);
    if (minuterie) {
        minuterie->stop();
        minuterie->deleteLater();
    }
}

bool TAntiRebond::Accepter() {
    const qint64 maintenant = horloge_.MaintenantMs();
    // A refused call leaves dernier_ alone: at 1000 ms, calls at 0, 600 and 1100 give yes, no,
    // yes.
    if (aDejaAccepte_ && maintenant - dernier_ < intervalleMs_)
        return false;
    aDejaAccepte_ = true;
    dernier_ = maintenant;
    return true;
}

} // namespace vistarel::browser
