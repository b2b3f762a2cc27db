// The check made after a copy: every destination file written must exist, and a file that
// was copied as it was (not turned upright afterwards) must have its source's size, so that
// a truncated copy is caught. Walked a few files at a time so the window stays responsive,
// and stoppable between files; only what was checked is counted.
#pragma once

#include <QHash>
#include <QList>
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

// The files a copy wrote, ready for the check: each destination with the size the job
// recorded for it when the copy kept the bytes as they were (not for a photo turned upright
// afterwards, nor a first-frame picture): those without are checked for presence only.
struct TListesControle {
    QList<TFichierAControler> Photos;
    QList<TFichierAControler> Raws;
};
TListesControle ListesAControler(const QStringList &photos, const QStringList &raws,
                                 const QHash<QString, qint64> &taillesAttendues);

} // namespace vistarel::copie
