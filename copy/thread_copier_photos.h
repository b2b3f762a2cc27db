// The advanced copy job: copies a list of photos and videos into a destination folder and
// up to two backup folders, renamed or not, with their RAW companions, turns JPEG photos
// upright (jpegtran, losslessly) and writes a video's first frame beside it (".piv") with
// ffmpeg. It runs on its own thread, reports its progress and its end through queued signals,
// stops between two chunks of a file when asked, and its report says what was copied, skipped
// and failed. Copies are written nameless and named in batches once their data is on disk, so
// a power cut never leaves a photo's name on an incomplete copy, and a source whose names no
// flush could vouch for has failed. Under "On ne fait pas la copie" a source is skipped only
// when the destination and every backup folder hold its bytes, compared in full; a copy missing
// or cut short there is made again, and a name holding another photo is passed over.
#pragma once

#include "copy/nom_destination.h"
#include "platform/base/copy_batch.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

namespace vistarel::copie {

// Everything the copy window sets before the job starts.
struct TOptionsCopie {
    QString Nom;                 // the job's name (its key in the copy queue)
    QStringList FichiersACopier; // full paths, in order
    QString RepDest1;            // destination folder
    QString RepDest2, RepDest3;  // first and second backup folders
    bool FaireCopieSauvegarde1 = false;
    bool FaireCopieSauvegarde2 = false;
    bool CopierJPG = true;             // photos and videos
    bool CopierRAW = false;            // RAW companions (alone when CopierJPG is false)
    bool Autorotation = false;         // jhead -autorot on copied JPEG photos
    bool CreerPIV = false;             // a video's first frame as "<name>.piv" beside it
    bool IncrementeIndice = false;     // one more counter step after each file
    TOptionsNom Renommage;             // mask, counter, date shift, duplicate policy
    QStringList RawExtensions;         // without dot, any case
    QStringList VideoExtensions;       // without dot, any case
    qint64 fTailleFichiersMarques = 0; // total size, the 100 % of the progress; 0: computed
};

// The end-of-copy report, handed once to the main window at the end of the job (also after a
// stop or an error).
struct TOnFinTraitement {
    QString NomThread;
    bool JPGOk = true;        // every photo and video copy (backups included) succeeded
    bool RAWOk = true;        // every RAW copy succeeded
    bool RAWDemandes = false; // RAW files were requested
    QStringList ListeJPEG;    // destination paths of photos and videos, backups included
    QStringList ListeRAW;     // destination paths of RAW files, backups included
    QStringList FichierLog;   // the job's log lines

    QStringList Copies; // sources copied (every write asked for them succeeded, on disk)
    // Copies made again under "On ne fait pas la copie", in the destination or a backup
    // folder: missing there, or cut short (a crash, a full disk), beside kept complete ones.
    QStringList Repares;
    QStringList Ignores;    // sources not copied: their copies were all there before the job
                            // (policy 1), or no RAW file when only RAW files were asked
    QStringList Echecs;     // sources with a failed copy (backups and the last flush
                            // included), a missing or unreadable source
    QStringList NonTraites; // sources not reached (stop or early end)
    // Why each source of Echecs failed, in French ("Permission refusée", "Disque plein"...).
    QMap<QString, QString> Raisons;
    QMap<QString, QStringList> Destinations; // source -> every path written for it
    QStringList ListePIV;                    // first-frame pictures written
    // Source -> the name it was copied under, when its own name was taken (without renaming)
    // or held another photo (under "On ne fait pas la copie").
    QMap<QString, QString> NomsChanges;
    // Sizes the check can compare: destination path -> bytes (files not changed after copy).
    QHash<QString, qint64> TaillesAttendues;
    // The whole list was gone through and not every file failed.
    bool Termine = false;
    bool Arrete = false; // stopped at the user's request
    QString Erreur;      // French message when the job ended early (disk full...)
};

// One step of the progress.
struct TProgressionCopie {
    int Pourcentage = 0; // of the bytes, 0 to 100
    int Avancement = 0;  // position (from 1) of the file in progress
    int NombreFichiers = 0;
    qint64 OctetsCopies = 0;
    qint64 OctetsTotal = 0;
    QString Texte() const; // "3/10 Copié(s)"
};

class TThreadCopierPhotos : public QThread {
    Q_OBJECT
public:
    // The safe copier into the job's batch (CopyBatch::Stage), replaceable by the tests (a
    // full disk without a full disk).
    using TCopieur = std::function<files::CopyResult(
        files::CopyBatch &lot, const QString &source, const QString &destination,
        files::CopyOptions options, std::string *erreur, const files::CopyControl &controle,
        files::CopyBatch::Id *id)>;

    explicit TThreadCopierPhotos(TOptionsCopie options, QObject *parent = nullptr);
    ~TThreadCopierPhotos() override;

    const TOptionsCopie &Options() const { return options_; }
    QString Name() const { return options_.Nom; }

    // Asks the job to stop; it stops within the file in progress (its partial copy removed),
    // still sends its report and ends. Callable from any thread, never blocks.
    void Arreter();
    bool ArretDemande() const { return arret_.load(); }

    // Before start(): replace the name builder's sources or the copier (tests).
    void DefinirSourcesNom(TSourcesNom sources) { sources_ = std::move(sources); }
    void DefinirCopieur(TCopieur copieur) { copieur_ = std::move(copieur); }
    // Before each flush of a destination disk, told one of its folders: a non-zero error
    // number fails it (tests: a write error found only then).
    using TPanneVidage = std::function<int(const QString &dossier)>;
    void DefinirPanneVidage(TPanneVidage panne) { panneVidage_ = std::move(panne); }
    // Files written before the disk is flushed (0: as many as the open-file limit allows).
    void DefinirFichiersParLot(std::size_t fichiers) { fichiersParLot_ = fichiers; }

signals:
    // Coalesced: at most one per file change or percent change, and not more often than
    // every 50 ms, the last one always sent before FinTraitement.
    void Progression(const vistarel::copie::TProgressionCopie &etat);
    // Once, at the end.
    void FinTraitement(const vistarel::copie::TOnFinTraitement &rapport);

protected:
    void run() override;

private:
    class Travail;

    TOptionsCopie options_;
    TSourcesNom sources_;
    TCopieur copieur_;
    TPanneVidage panneVidage_;
    std::size_t fichiersParLot_ = 0;
    std::atomic<bool> arret_{false};
};

// The result of the free-space check for one disk.
struct TEspaceDisque {
    QString RacineDisque;  // the mount point
    QStringList Dossiers;  // the job's folders on that disk
    qint64 Necessaire = 0; // bytes the job will write there
    qint64 Disponible = 0; // bytes free for the user
    bool Suffisant() const { return Necessaire <= Disponible; }
};

// What the job will really write on each disk: the photos and videos (when CopierJPG), their
// RAW companions (when CopierRAW), once per folder (destination and ticked backups), the
// folders on one disk added together.
QList<TEspaceDisque> EspaceNecessaire(const TOptionsCopie &options);

// The RAW companion of a file: the same name with one of the RAW extensions (the first found
// in their order, names compared without regard to case); empty when there is none.
QString TrouverCompagnonRaw(const QString &fichier, const QStringList &rawExtensions);

} // namespace vistarel::copie

Q_DECLARE_METATYPE(vistarel::copie::TOnFinTraitement)
Q_DECLARE_METATYPE(vistarel::copie::TProgressionCopie)
