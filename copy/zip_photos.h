// Putting the marked files into a new zip archive: each under its bare name (a second file of
// the same name gets a suffix), deflated, streamed from disk, ZIP64 where the sizes or the
// count need it. The archive is written under a temporary name and takes its own only once
// libzip has closed it successfully and it is on disk; a failure or a stop leaves nothing.
// Runs on a worker thread with progress and a stop.
#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace vistarel::copie {

struct TResultatZip {
    QString Archive;
    QMap<QString, QString> Ajoutes; // source -> entry name
    QStringList Echecs;             // sources that could not be read, not in the archive
    QString Erreur;                 // French, when no archive was made
    bool Arrete = false;
    bool Termine = false; // the archive was made
};

// The entry names of the files: the bare file name, "-2", "-3"... before the extension of a
// name already given.
QStringList NomsEntreesZip(const QStringList &fichiers);

class TTravailZip : public QThread {
    Q_OBJECT
public:
    TTravailZip(QStringList fichiers, QString archive, QObject *parent = nullptr);
    ~TTravailZip() override;

    void Arreter() { arret_.store(true); }

    // The job itself, on the calling thread (the worker and the probe use it).
    TResultatZip Executer();

signals:
    void Progression(int pourcentage);
    void Fin(const vistarel::copie::TResultatZip &resultat);

protected:
    void run() override;

private:
    QStringList fichiers_;
    QString archive_;
    std::atomic<bool> arret_{false};
    int dernierPourcentage_ = -1;
};

} // namespace vistarel::copie

Q_DECLARE_METATYPE(vistarel::copie::TResultatZip)
