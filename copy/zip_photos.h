// Putting the marked files into a new zip archive: each under its bare name (a second file of
// the same name gets a suffix), deflated, streamed from disk, ZIP64 where the sizes or the
// count need it. The archive is written into a work file of ours beside it (never into a
// temporary file of libzip's choosing) and takes its own name only once libzip has closed it
// successfully and it is on disk; a failure or a stop leaves nothing, and a job killed on the
// way leaves only a work file that the next one in the folder removes. An existing file of the
// chosen name is replaced only when the user agreed to it (the window's save dialog asks);
// otherwise the archive takes the first free name ("_01" to "_98" before the extension) and
// Archive says which. A symbolic link under the name is only a name, never written through.
// Every failure, the disk's flush after the rename included, is told in French. Runs on a
// worker thread with progress and a stop.
#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace vistarel::copie {

struct TResultatZip {
    QString Archive; // the name written: the one chosen, or a free one when it was taken
    QMap<QString, QString> Ajoutes; // source -> entry name
    QStringList Echecs;             // sources not in the archive (unreadable, or no archive)
    QMap<QString, QString> Raisons; // source -> why it is not in the archive (French)
    QStringList NonTraites;         // sources not put in an archive because of a stop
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
    // `remplacer`: an existing file of the archive's name may be replaced.
    TTravailZip(QStringList fichiers, QString archive, bool remplacer, QObject *parent = nullptr);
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
    bool remplacer_ = false;
    std::atomic<bool> arret_{false};
    int dernierPourcentage_ = -1;
};

} // namespace vistarel::copie

Q_DECLARE_METATYPE(vistarel::copie::TResultatZip)
