/*
 * Runs one job on its own thread and shows its progress in a window-modal dialog. The job's Canal
 * emits signals that are queued to this object's thread, while the atomic stop_ carries the stop
 * request the other way. Stopping is cooperative: the job ends only when its function returns.
 * Lancer is meant for one call on an object created with new, since the end handler calls
 * deleteLater().
 */
#include "browser/commands/travail_long.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWidget>

namespace vistarel::browser {

TTravailLong::TTravailLong(QWidget *fenetre, const QString &titre, const QString &texte,
                           bool arretable)
    : QObject(fenetre) {
    setObjectName(QStringLiteral("TravailLong"));
    // A null button text gives a dialog without a stop button. The range 0 to 0 shows a busy bar
    // until a total is known.
    dialogue_ = new QProgressDialog(texte, arretable ? QStringLiteral("Arrêter") : QString(), 0, 0,
                                    fenetre);
    dialogue_->setObjectName(QStringLiteral("ProgressionTravail"));
    dialogue_->setWindowTitle(titre);
    dialogue_->setWindowModality(Qt::WindowModal);
    // Reaching the maximum must not close or reset the dialog, as the job may still have work; the
    // end handler hides it.
    dialogue_->setAutoClose(false);
    dialogue_->setAutoReset(false);
    dialogue_->setMinimumDuration(0);
    dialogue_->setMinimumWidth(420);
    // Closing the window asks to stop, as the button does.
    connect(dialogue_, &QProgressDialog::canceled, this, [this] {
        stop_ = true;
        if (dialogue_)
            dialogue_->setLabelText(QStringLiteral("Arrêt en cours..."));
    });
    connect(this, &TTravailLong::progression, this, [this](int fait, int total, const QString &t) {
        if (!dialogue_)
            return;
        dialogue_->setMaximum(std::max(0, total));
        dialogue_->setValue(std::min(fait, std::max(0, total)));
        // Progress still queued after a stop must not overwrite the stopping text.
        if (!t.isEmpty() && !stop_)
            dialogue_->setLabelText(t);
    });
}

TTravailLong::~TTravailLong() {
    // The window is going away during the job: it is asked to stop and waited for, so
    // nothing it hands over can reach a window that no longer exists.
    if (thread_) {
        stop_ = true;
        thread_->wait();
    }
    delete dialogue_;
}

void TTravailLong::Lancer(Travail travail, std::function<void(const QVariant &)> livraison,
                          std::function<void()> fin) {
    enCours_ = true;
    // Connected before the thread starts, so no early value is lost.
    if (livraison)
        connect(this, &TTravailLong::livree, this, std::move(livraison));
    Canal canal;
    canal.Progression = [this](int fait, int total, const QString &texte) {
        emit progression(fait, total, texte);
        return !stop_;
    };
    canal.Livrer = [this](const QVariant &valeur) { emit livree(valeur); };
    canal.StopDemande = [this] { return bool(stop_); };
    // The channel is copied into the thread but its functions use `this`; the destructor's wait
    // keeps that pointer valid.
    thread_ = QThread::create([travail = std::move(travail), canal] { travail(canal); });
    thread_->setObjectName(QStringLiteral("TravailLong"));
    // Queued behind the job's own signals, so each value is delivered before `fin` runs.
    connect(thread_, &QThread::finished, this, [this, fin = std::move(fin)] {
        thread_->deleteLater();
        thread_ = nullptr;
        enCours_ = false;
        if (dialogue_)
            dialogue_->hide();
        if (fin)
            fin();
        emit termine();
        deleteLater();
    });
    dialogue_->open();
    thread_->start();
}

} // namespace vistarel::browser
