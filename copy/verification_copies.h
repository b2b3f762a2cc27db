// The check, after an earlier copy, that each marked photo is really in a destination folder:
// under its own name (simple copy) or under the name a renaming mask gives it (advanced copy,
// without counter or day offset), whatever its case and with the characters a drive refused
// replaced by "_". A copy of another size than its photo counts as missing,
// unless the copy may have been turned upright since (a JPEG whose Orientation is not 1, under
// the advanced check). It reads, never writes.
#pragma once

#include "copy/listing_dossiers.h"
#include "copy/nom_destination.h"

#include <QString>
#include <QStringList>

namespace vistarel::copie {

struct TOptionsVerification {
    QStringList ListePhotos;
    QString Dossier;                           // where the copies should be
    bool CopieAvancee = false;                 // false: the photos' own names
    QString Masque;                            // the advanced copy's mask
    QString Racine = QStringLiteral("Photo_"); // what "<Nom>" stood for
};

enum class TEtatCopie { Trouvee, Absente, TailleDifferente, DateIllisible };

struct TVerificationPhoto {
    QString Photo;
    QString Attendu; // the expected path; the copy's own when found under another spelling
    TEtatCopie Etat = TEtatCopie::Absente;
};

// The French words of an outcome, for lists and reports.
QString TexteEtatCopie(TEtatCopie etat);

class TVerificationCopies {
public:
    explicit TVerificationCopies(TOptionsVerification options,
                                 TSourcesNom sources = TSourcesNom::Systeme());

    // Empty when the check can run; else why not, in French (no folder, a mask whose names
    // cannot be rebuilt).
    QString Refus() const;

    // Checks up to `nombre` more photos; true once every photo is checked.
    bool Avancer(int nombre);
    bool Fini() const { return suivant_ >= options_.ListePhotos.size(); }
    int Faits() const { return int(suivant_); }
    int Total() const { return int(options_.ListePhotos.size()); }

    // One photo's expected path and outcome.
    TVerificationPhoto Verifier(const QString &photo) const;

    const QList<TVerificationPhoto> &Resultats() const { return resultats_; }
    // The photos not found (missing, other size, unreadable date), each once, in list order.
    QStringList Absentes() const;
    QStringList Trouvees() const;

private:
    TOptionsVerification options_;
    TNomDestination nom_;
    mutable TListingDossiers listing_; // the folder's names, read at the first miss
    qsizetype suivant_ = 0;
    QList<TVerificationPhoto> resultats_;
};

} // namespace vistarel::copie
