/*
 * Deletes photos, their RAW companions or both, one list entry per call of Avancer, which the
 * caller repeats until it returns true. Avancer settles once whether the trash can be used, then
 * picks what to delete; Supprimer does the deletion and files each path under its outcome. A
 * failure or a stop in Supprimer ends the deleting for the rest of the list. The trash, the
 * permanent deletion and the questions are callbacks, so the code here decides without knowing how
 * they are carried out.
 */
#include "copy/effacement_fichiers.h"

#include "copy/thread_copier_photos.h"
#include "platform/file_names.h"
#include "platform/trash.h"

#include <QFile>

#include <cerrno>
#include <cstring>

using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

TEffacement::TEffacement(TOptionsEffacement options) : options_(std::move(options)) {
    MettreALaCorbeille = [](const QString &chemin, QString *erreur) {
        return vistarel::platform::MoveToTrash(chemin, erreur);
    };
    RaisonSansCorbeille = [] { return vistarel::platform::TrashUnavailableReason(); };
    SupprimerPourDeBon = [](const QString &chemin, QString *erreur) {
        PathFile f(chemin);
        if (f.remove())
            return true;
        *erreur = f.errorString();
        return false;
    };
}

bool TEffacement::Supprimer(const QString &chemin) {
    if (Annoncer)
        Annoncer(chemin);
    QString erreur;
    const PathInfo info(chemin);
    // Removing a file needs write access to its folder, not to the file. Testing it first keeps a
    // protected folder from being taken for a trash failure, which would lead to the question
    // about permanent deletion.
    if (!PathInfo(info.absolutePath()).isWritable()) {
        Echecs << chemin + QStringLiteral(" : Permission refusée (le dossier est protégé en "
                                          "écriture)");
        return false;
    }
    if (!options_.DansLaCorbeille) {
        if (SupprimerPourDeBon(chemin, &erreur)) {
            SupprimesDefinitivement << chemin;
            return true;
        }
        Echecs << chemin + QStringLiteral(" : ") + erreur;
        return false;
    }
    if (MettreALaCorbeille(chemin, &erreur)) {
        MisALaCorbeille << chemin;
        return true;
    }
    if (!PathInfo::exists(chemin) && !info.isSymLink()) {
        // Gone meanwhile, but not into the trash by us: nothing to delete, nothing deleted.
        Echecs << chemin + QStringLiteral(" : le fichier a disparu pendant la suppression");
        return false;
    }
    // Stopping is the default: with no callback to ask and no earlier answer for all, nothing is
    // deleted for good.
    TDecisionSansCorbeille decision = TDecisionSansCorbeille::Arreter;
    if (definitifPourTous_)
        decision = TDecisionSansCorbeille::SupprimerDefinitivement;
    else if (DemanderSansCorbeille)
        decision = DemanderSansCorbeille(chemin, erreur);
    switch (decision) {
    case TDecisionSansCorbeille::SupprimerTousDefinitivement:
        // Later files still try the trash first; only the question is skipped when it fails.
        definitifPourTous_ = true;
        [[fallthrough]];
    case TDecisionSansCorbeille::SupprimerDefinitivement:
        erreur.clear();
        if (SupprimerPourDeBon(chemin, &erreur)) {
            SupprimesDefinitivement << chemin;
            return true;
        }
        Echecs << chemin + QStringLiteral(" : ") + erreur;
        return false;
    case TDecisionSansCorbeille::Garder:
        // Keeping a file on request is not a failure: true lets Avancer go on to the RAW companion
        // and to the next entries.
        Gardes << chemin;
        return true;
    case TDecisionSansCorbeille::Arreter:
        Gardes << chemin;
        arrete_ = true;
        return false;
    }
    return false;
}

bool TEffacement::Avancer() {
    if (Fini())
        return true;
    if (!corbeilleVerifiee_) {
        corbeilleVerifiee_ = true;
        // A trash that cannot be made stops everything before the first file: deleting for
        // good instead is the user's own choice, asked once.
        const QString raison =
            options_.DansLaCorbeille && RaisonSansCorbeille ? RaisonSansCorbeille() : QString();
        if (!raison.isEmpty()) {
            if (DemanderSansAucuneCorbeille && DemanderSansAucuneCorbeille(raison)) {
                // Holds for the rest of the list: from now on Supprimer takes the permanent
                // branch.
                options_.DansLaCorbeille = false;
            } else {
                CorbeilleInutilisable = raison;
                return true;
            }
        }
    }
    const QString fichier = options_.Fichiers.at(suivant_);
    // After a failure nothing more is deleted: the entries are only gone through.
    if (!echec_) {
        bool ok = true;
        const bool existe = PathInfo::exists(fichier) || PathInfo(fichier).isSymLink();
        // The companion is looked up before its photo leaves the folder.
        const QString raw =
            options_.EffacerRaw ? TrouverCompagnonRaw(fichier, options_.RawExtensions) : QString();
        if (options_.EffacerJPG && existe)
            ok = Supprimer(fichier);
        else if (options_.EffacerJPG)
            Absents << fichier;
        // The RAW goes only if its photo raised no failure or stop. A photo already absent leaves
        // ok true, so its companion is still deleted.
        if (ok && !arrete_ && !raw.isEmpty())
            ok = Supprimer(raw);
        else if (!options_.EffacerJPG && raw.isEmpty())
            SansRaw << fichier;
        // A stop also returns false, but it is the user's choice and must not be recorded as a
        // failure.
        if (!ok && !arrete_)
            echec_ = true;
    }
    ++suivant_;
    return Fini();
}

} // namespace vistarel::copie
