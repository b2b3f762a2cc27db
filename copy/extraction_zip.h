// Photos, RAW files and videos taken out of a zip archive into a destination folder and its
// backup folders. An entry is never extracted by its stored path: only the last part of its
// name is used, so nothing lands outside the destination, and an existing file is never
// replaced (the new one is numbered instead), unless it is a copy of the entry cut short.
// Each entry is streamed to a temporary file in
// the destination and renamed into place once complete, so a damaged or truncated entry
// leaves nothing behind. The archive is opened once per listing and once per extraction.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vistarel::copie {

struct TEntreeZip {
    std::uint64_t Index = 0; // position in the archive
    QString Nom;             // the stored name, decoded (UTF-8 flag, else code page 437)
    std::int64_t Taille = 0; // uncompressed size, as the archive states it
};

struct TContenuZip {
    bool Ok = false;
    QString Erreur;            // why the archive could not be read
    QList<TEntreeZip> Entrees; // files only, in archive order
};

TContenuZip ListerZip(const QString &fichierZip);

// The file name an entry may take on disk: the last part of its stored name (either slash),
// without control characters; empty when nothing usable is left ("", ".", "..").
QString NomEntreeSur(const QString &nomStocke);

// The name for the n-th retry (from 1) when a name is taken: "-" and n with the given number
// of digits put just before the extension.
QString NomNumerote(const QString &nom, int n, int chiffres);

struct TOptionsExtraction {
    QString Archive;
    QString Destination;
    QStringList Sauvegardes; // backup folders, each gets a copy of every extracted file
    QList<TEntreeZip> Entrees;
    // The wanted file name of an extracted entry (one path component) from its complete
    // temporary file; empty or unusable falls back to the entry's own name. Runs on the
    // extraction's thread. rang counts the entries taken so far, from 0.
    std::function<QString(const QString &fichierExtrait, const TEntreeZip &entree, int rang)>
        Nommer;
    int ChiffresSuffixe = 4;
    // "On ne fait pas la copie": an entry whose copies (the same bytes, compared in full) are
    // in the destination and every backup folder is left in the archive; a copy missing or
    // cut short there is made again; a name held by another file is passed over for the next
    // numbered one.
    bool IgnorerSiPresent = false;
};

struct TResultatExtraction {
    QStringList Extraits;    // final paths in the destination
    QStringList Sauvegardes; // final paths in the backup folders
    QStringList Ignores;     // entries left because their copies were all there
    QStringList Repares;     // copies made again (missing or cut), destination and backups
    QStringList Echecs;      // one French line per entry or backup that failed
    QString ErreurArchive;   // the archive could not be opened
    bool Arrete = false;     // stopped by the user before the end
    bool DisquePlein = false;
    int Total = 0;

    bool Complet() const {
        return !Arrete && !DisquePlein && ErreurArchive.isEmpty() && Echecs.isEmpty();
    }
};

// The whole extraction on the calling thread; arret is read before each entry and between
// chunks of a large one; progression(done, total) after each entry.
TResultatExtraction ExtraireZip(const TOptionsExtraction &options, const std::atomic<bool> &arret,
                                const std::function<void(int, int)> &progression = {});

// The same off the GUI thread. Progression is delivered queued; Resultat() is valid once
// finished() was emitted.
class TExtractionZip : public QThread {
    Q_OBJECT
public:
    explicit TExtractionZip(TOptionsExtraction options, QObject *parent = nullptr);
    ~TExtractionZip() override;

    void Arreter() { arret_ = true; }
    const TResultatExtraction &Resultat() const { return resultat_; }

signals:
    void Progression(int faits, int total);

protected:
    void run() override;

private:
    TOptionsExtraction options_;
    TResultatExtraction resultat_;
    std::atomic<bool> arret_{false};
};

} // namespace vistarel::copie
