// Time for the browser's jobs: a monotonic millisecond clock and one-shot delays, behind an
// interface so the tests drive time by hand. Never the wall clock: a clock change must not
// swallow or repeat a page step.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace vistarel::browser {

class THorloge {
public:
    virtual ~THorloge() = default;
    // Monotonic milliseconds; callable from any thread.
    virtual qint64 MaintenantMs() const = 0;
    // Runs action on the context's thread after the delay, unless Annuler(id) came first or
    // the context object was destroyed. Ids are never 0.
    virtual int Planifier(qint64 delaiMs, QObject *contexte, std::function<void()> action) = 0;
    virtual void Annuler(int id) = 0;
};

class THorlogeSysteme final : public THorloge {
public:
    THorlogeSysteme();
    qint64 MaintenantMs() const override;
    int Planifier(qint64 delaiMs, QObject *contexte, std::function<void()> action) override;
    void Annuler(int id) override;

private:
    QElapsedTimer depart_;
    QHash<int, QPointer<QTimer>> minuteries_;
    int prochainId_ = 1;
};

// Accepts a page step only when at least the interval has passed since the last accepted one.
class TAntiRebond {
public:
    TAntiRebond(const THorloge &horloge, qint64 intervalleMs = 1000)
        : horloge_(horloge), intervalleMs_(intervalleMs) {}
    bool Accepter();

private:
    const THorloge &horloge_;
    qint64 intervalleMs_;
    qint64 dernier_ = 0;
    bool aDejaAccepte_ = false;
};

} // namespace vistarel::browser
