// A long job of the main window (a transfer, the sheets of a folder, turning or printing many
// photos, ejecting a drive): the work runs on a thread of its own while a progress window
// with a stop button shows how far it is; the window's thread never waits for it and no
// event loop is nested. What the job hands over on the way, and its end, reach the window's
// thread through queued signals, in the order the job sent them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

class QThread;
class QWidget;

namespace vistarel::browser {

class TTravailLong : public QObject {
    Q_OBJECT
public:
    // What the job may do from its thread: report its progress (false once a stop was asked)
    // and hand something over to the window's thread.
    struct Canal {
        std::function<bool(int fait, int total, const QString &texte)> Progression;
        std::function<void(const QVariant &valeur)> Livrer;
        std::function<bool()> StopDemande;
    };
    using Travail = std::function<void(const Canal &canal)>;

    // The progress window belongs to `fenetre` and blocks its input until the end; without a
    // stop button when `arretable` is false.
    TTravailLong(QWidget *fenetre, const QString &titre, const QString &texte,
                 bool arretable = true);
    ~TTravailLong() override;

    // Starts the job. `livraison` receives each handed-over value and `fin` runs once the job
    // has ended, both on the window's thread; the object then deletes itself.
    void Lancer(Travail travail, std::function<void(const QVariant &)> livraison,
                std::function<void()> fin);

    QProgressDialog *Dialogue() const { return dialogue_; }
    void Arreter() { stop_ = true; }
    bool EnCours() const { return enCours_; }

signals:
    void progression(int fait, int total, const QString &texte);
    void livree(const QVariant &valeur);
    void termine();

private:
    QPointer<QProgressDialog> dialogue_;
    QThread *thread_ = nullptr;
    std::atomic<bool> stop_{false};
    bool enCours_ = false;
};

} // namespace vistarel::browser
