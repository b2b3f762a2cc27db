// Deleting marked photos and/or their RAW companions, to the trash (freedesktop trash, also
// on removable drives) or for good when the user chose it. A file that cannot go to the trash
// is never deleted for good without the user's answer; where the trash cannot be used at all,
// nothing is deleted unless the user chooses, once, to delete for good. Once a deletion
// failed, no further file is deleted. The counts are what really happened. One marked entry per
// step, so the window stays responsive and a stop takes effect before the next file.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vistarel::copie {

struct TOptionsEffacement {
    QStringList Fichiers;
    bool EffacerJPG = true;  // the marked files themselves
    bool EffacerRaw = false; // their first RAW companion
    bool DansLaCorbeille = true;
    QStringList RawExtensions; // without dot, any case
};

// The user's answer when a file cannot go to the trash.
enum class TDecisionSansCorbeille {
    SupprimerDefinitivement,     // this file
    SupprimerTousDefinitivement, // this one and the next ones that cannot go to the trash
    Garder,                      // keep this file, go on
    Arreter,                     // keep it and stop
};

class TEffacement {
public:
    explicit TEffacement(TOptionsEffacement options);

    // Replaceable by the tests: the trash, the deletion for good and the question.
    std::function<bool(const QString &chemin, QString *erreur)> MettreALaCorbeille;
    std::function<bool(const QString &chemin, QString *erreur)> SupprimerPourDeBon;
    std::function<TDecisionSansCorbeille(const QString &chemin, const QString &raison)>
        DemanderSansCorbeille;
    // Before the first file: why the trash cannot be used at all (empty when it can).
    std::function<QString()> RaisonSansCorbeille;
    // Asked then, with that reason: true deletes every file for good instead; without an
    // answer nothing is deleted.
    std::function<bool(const QString &raison)> DemanderSansAucuneCorbeille;
    // Told the file about to be deleted (the window shows it).
    std::function<void(const QString &chemin)> Annoncer;

    // Handles the next marked entry; true once every entry is handled or the job stopped.
    bool Avancer();
    bool Fini() const {
        return arrete_ || !CorbeilleInutilisable.isEmpty() || suivant_ >= options_.Fichiers.size();
    }
    int Faits() const { return int(suivant_); }
    int Total() const { return int(options_.Fichiers.size()); }
    void Arreter() { arrete_ = true; }
    bool Arrete() const { return arrete_; }

    // Every deletion asked for succeeded (files kept at the user's answer do not count as
    // failures).
    bool Reussi() const { return Echecs.isEmpty() && CorbeilleInutilisable.isEmpty(); }
    // Whether the files go to the trash (false once the user chose deletion for good).
    bool DansLaCorbeille() const { return options_.DansLaCorbeille; }

    // Why nothing was deleted: the trash could not be used and the user did not choose to
    // delete for good.
    QString CorbeilleInutilisable;

    QStringList MisALaCorbeille;
    QStringList SupprimesDefinitivement;
    QStringList Gardes; // kept at the user's answer
    QStringList Echecs; // "path : reason"
    // Marked files that were no longer there (deleted or moved meanwhile): nothing was
    // deleted for them, and the account says so.
    QStringList Absents;
    // When only RAW files were asked: the marked files that have none.
    QStringList SansRaw;

private:
    // False when the deletion failed or the user stopped.
    bool Supprimer(const QString &chemin);

    TOptionsEffacement options_;
    qsizetype suivant_ = 0;
    bool arrete_ = false;
    bool echec_ = false;
    bool definitifPourTous_ = false;
    bool corbeilleVerifiee_ = false;
};

} // namespace vistarel::copie
