// The check made after a copy: every destination file written must exist, and a file that
// was copied as it was (not turned upright afterwards) must have its source's size, so that
// a truncated copy is caught. Walked a few files at a time so the window stays responsive,
// and stoppable between files; only what was checked is counted.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace vistarel::copie {

struct TFichierAControler {
    QString Chemin;
    // The size the file must have; −1 when only its presence can be checked (a photo turned
    // upright after the copy, a source gone since).
    std::int64_t TailleAttendue = -1;
};

enum class EtatCopie { Presente, Absente, TailleDifferente };

// Follows links, as opening the file would.
EtatCopie ControlerFichier(const TFichierAControler &fichier);

class TControleCopie {
public:
    TControleCopie(QList<TFichierAControler> photos, QList<TFichierAControler> raws)
        : photos_(std::move(photos)), raws_(std::move(raws)) {}

    // Checks up to n more files (photos first, then RAW files); true once every file was
    // checked or the check was stopped.
    bool Avancer(int n);
    void Interrompre() { interrompu_ = true; }

    bool Termine() const { return interrompu_ || faits_ >= Total(); }
    bool Interrompu() const { return interrompu_; }
    int Total() const { return int(photos_.size() + raws_.size()); }
    int Faits() const { return faits_; }
    int PhotosTotal() const { return int(photos_.size()); }
    int RawTotal() const { return int(raws_.size()); }
    int PhotosControlees() const { return std::min(faits_, PhotosTotal()); }
    int RawControles() const { return std::max(0, faits_ - PhotosTotal()); }

    // Paths found missing or of the wrong size.
    const QStringList &PhotosEnErreur() const { return photosErreur_; }
    const QStringList &RawEnErreur() const { return rawErreur_; }

private:
    QList<TFichierAControler> photos_;
    QList<TFichierAControler> raws_;
    QStringList photosErreur_;
    QStringList rawErreur_;
    int faits_ = 0;
    bool interrompu_ = false;
};

// The files a copy wrote, ready for the check: each destination with the size it must have.
// That size is its source's (the source itself, or its companion of the destination's
// extension, such as the RAW file beside a photo), except for a JPEG the job turned upright
// afterwards and for a destination without such a source (a video's first-frame picture):
// those are checked for presence only. Destinations whose extension is in extensionsRaw
// (without dot, any case) form the RAW list.
struct TListesControle {
    QList<TFichierAControler> Photos;
    QList<TFichierAControler> Raws;
};
TListesControle ListesAControler(const QList<QPair<QString, QStringList>> &destinations,
                                 const QStringList &extensionsRaw, bool autorotation);

// What the main window keeps of a copy job's end report for its messages and its check.
struct TBilanCopie {
    QList<QPair<QString, QStringList>> Destinations; // source → paths written
    QStringList Copies, Ignores, Echecs;             // source paths
    bool Complete = false;                           // ran to the end (not stopped)
    bool RawDemandes = false;
    bool Autorotation = false;
};

// Whether a path's extension is one of the list's (without dot, any case).
bool ExtensionParmi(const QString &chemin, const QStringList &extensions);

} // namespace vistarel::copie
