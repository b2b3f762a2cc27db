// A clock the test moves by hand: time only passes when Avancer() is called (or a fake
// loader adds to it from a worker), and delays fire in time order on the calling thread.
#pragma once

#include "browser/main_window/horloge.h"

#include <QPointer>

#include <atomic>
#include <map>

class THorlogeFactice final : public vistarel::browser::THorloge {
public:
    qint64 MaintenantMs() const override { return maintenant_.load(); }
    int Planifier(qint64 delaiMs, QObject *contexte, std::function<void()> action) override {
        const int id = prochainId_++;
        attentes_[id] = Attente{maintenant_.load() + delaiMs, contexte, std::move(action)};
        return id;
    }
    void Annuler(int id) override { attentes_.erase(id); }

    // Time spent by a worker (a slow load).
    void Ajouter(qint64 ms) { maintenant_ += ms; }
    void Avancer(qint64 ms) {
        const qint64 fin = maintenant_.load() + ms;
        for (;;) {
            auto prochaine = attentes_.end();
            for (auto it = attentes_.begin(); it != attentes_.end(); ++it)
                if (it->second.echeance <= fin &&
                    (prochaine == attentes_.end() ||
                     it->second.echeance < prochaine->second.echeance))
                    prochaine = it;
            if (prochaine == attentes_.end())
                break;
            Attente a = std::move(prochaine->second);
            attentes_.erase(prochaine);
            maintenant_ = std::max(maintenant_.load(), a.echeance);
            if (a.contexte)
                a.action();
        }
        maintenant_ = fin;
    }
    size_t NombreEnAttente() const { return attentes_.size(); }

private:
    struct Attente {
        qint64 echeance = 0;
        QPointer<QObject> contexte;
        std::function<void()> action;
    };
    std::atomic<qint64> maintenant_{0};
    std::map<int, Attente> attentes_;
    int prochainId_ = 1;
};
