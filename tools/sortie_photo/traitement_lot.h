// A tool's batch run off the GUI thread: one item after another on a worker, the window told
// of each step through queued signals, a stop honoured between two items. Destroying the
// object stops the run and waits for the item under way.
#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace vistarel::outils {

class TTraitementLot : public QObject {
    Q_OBJECT
public:
    explicit TTraitementLot(QObject *parent = nullptr);
    ~TTraitementLot() override;

    // Runs travail(0) .. travail(nombre - 1) on the worker, or on `paralleles` workers taking
    // the items in order (each item's Debut and Fin still come in pairs). False when a run is
    // under way.
    bool Lancer(int nombre, std::function<void(int)> travail, int paralleles = 1);
    void Interrompre() { arret_ = true; }
    bool EnCours() const { return fil_ != nullptr; }
    bool InterruptionDemandee() const { return arret_; }
    // Waits for the end of the run (for the tests and the probe).
    void Attendre();

signals:
    void Debut(int index);    // before item index
    void Fin(int index);      // after item index; what the item wrote is visible now
    void Termine(bool arret); // after the last item or the stop

private:
    std::unique_ptr<QThread> fil_;
    std::atomic<bool> arret_{false};
};

} // namespace vistarel::outils
