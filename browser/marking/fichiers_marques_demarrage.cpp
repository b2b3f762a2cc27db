/*
 * Checks files on disk from detached threads while the caller waits for a limited time. Verifier
 * groups the files by folder, and each worker takes the next free folder, tests it and records the
 * answers under the lock. The caller then reads whatever has been answered; an entry still
 * EnAttente means nothing is known about it.
 */
#include "browser/marking/fichiers_marques_demarrage.h"
#include "platform/file_names.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

using vistarel::platform::PathInfo;

namespace {

enum class Etat { EnAttente, Present, Absent };

struct Dossier {
    QString chemin;
    std::vector<int> fichiers; // indexes into Verification::fichiers
    Etat etat = Etat::EnAttente;
};

// Shared with worker threads that may outlive the caller when a mount hangs.
struct Verification {
    // Guards the fields below once the workers have started, including after the caller stopped
    // waiting.
    std::mutex verrou;
    std::condition_variable fini;
    std::vector<Dossier> dossiers;
    QStringList fichiers;
    // Runs parallel to fichiers: the same index gives the file and its state.
    std::vector<Etat> etatsFichiers;
    // Next folder that no worker has taken yet.
    size_t prochain = 0;
    // Folders without an answer so far; the wait ends when it reaches 0.
    size_t restants = 0;
};

void Travailler(const std::shared_ptr<Verification> &v) {
    for (;;) {
        QString dossier;
        std::vector<QString> fichiers;
        size_t index = 0;
        {
            std::lock_guard verrou(v->verrou);
            if (v->prochain >= v->dossiers.size())
                return;
            index = v->prochain++;
            dossier = v->dossiers[index].chemin;
            for (int i : v->dossiers[index].fichiers)
                fichiers.push_back(v->fichiers[i]);
        }
        // The disk is queried without the lock, on copies. A hung call holding it would block the
        // other workers and the caller, whose timed wait must retake the lock to return.
        const bool present = PathInfo(dossier).isDir();
        std::vector<Etat> etats;
        if (present)
            for (const QString &f : fichiers)
                etats.push_back(PathInfo::exists(f) ? Etat::Present : Etat::Absent);
        std::lock_guard verrou(v->verrou);
        Dossier &d = v->dossiers[index];
        d.etat = present ? Etat::Present : Etat::Absent;
        // For an absent folder etats is empty, so its files stay EnAttente and are kept.
        for (size_t k = 0; k < etats.size(); ++k)
            v->etatsFichiers[d.fichiers[k]] = etats[k];
        if (--v->restants == 0)
            v->fini.notify_all();
    }
}

std::shared_ptr<Verification> Verifier(const QStringList &fichiers, const QStringList &dossiers,
                                       std::chrono::milliseconds delai) {
    auto v = std::make_shared<Verification>();
    v->fichiers = fichiers;
    v->etatsFichiers.assign(size_t(fichiers.size()), Etat::EnAttente);
    QHash<QString, size_t> indexDossiers;
    for (int i = 0; i < dossiers.size(); ++i) {
        if (dossiers[i].isEmpty())
            continue;
        // Files "/a/1", "/b/2", "/a/3" give two folders, "/a" with indexes 0 and 2 and "/b" with
        // index 1, so each folder is tested once.
        auto it = indexDossiers.find(dossiers[i]);
        if (it == indexDossiers.end()) {
            it = indexDossiers.insert(dossiers[i], v->dossiers.size());
            v->dossiers.push_back({dossiers[i], {}, Etat::EnAttente});
        }
        v->dossiers[*it].fichiers.push_back(i);
    }
    v->restants = v->dossiers.size();
    if (v->restants == 0)
        return v;
    // A few workers: one hung mount blocks one of them, the others go on.
    const size_t nombre = std::min<size_t>(v->dossiers.size(), 8);
    size_t lances = 0;
    for (size_t i = 0; i < nombre; ++i) {
        try {
            std::thread([v] { Travailler(v); }).detach();
            ++lances;
        } catch (const std::system_error &) {
            break; // no thread to spare: what is not checked is kept
        }
    }
    // With no worker running, nothing would ever signal, and the wait would last the full delay
    // for no result.
    if (lances == 0)
        return v;
    std::unique_lock verrou(v->verrou);
    v->fini.wait_for(verrou, delai, [&] { return v->restants == 0; });
    return v;
}

} // namespace

QStringList FichiersMarquesConserves(const QStringList &fichiers, std::chrono::milliseconds delai) {
    QStringList dossiers;
    for (const QString &f : fichiers) {
        const PathInfo info(f);
        // An empty folder name makes Verifier skip the entry, which leaves a relative path
        // EnAttente.
        dossiers << (info.isAbsolute() ? info.absolutePath() : QString());
    }
    const auto v = Verifier(fichiers, dossiers, delai);
    // Late workers may still be writing their answers.
    std::lock_guard verrou(v->verrou);
    QStringList conserves;
    for (int i = 0; i < fichiers.size(); ++i)
        if (v->etatsFichiers[size_t(i)] != Etat::Absent)
            conserves << fichiers[i];
    return conserves;
}

bool DossierAccessible(const QString &dossier, std::chrono::milliseconds delai) {
    if (dossier.isEmpty() || !PathInfo(dossier).isAbsolute())
        return false;
    // The folder is passed as its own single file, so there is exactly one folder entry and
    // front() is valid.
    const auto v = Verifier({dossier}, {dossier}, delai);
    std::lock_guard verrou(v->verrou);
    return v->dossiers.front().etat == Etat::Present;
}
