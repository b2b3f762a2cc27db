/*
 * Walks a folder tree or a file list and keeps the files that pass the criteria, in the caller's
 * thread or on the thread pool. Both entry functions build one Parcours, which holds the visited
 * identities, the counts and the result, and end with a forced progress report. In the background
 * case the worker shares two things with the window's side: an atomic stop flag and a
 * mutex-guarded EtatPartage polled by a 50 ms timer. Signals are thus emitted from the object's
 * own thread, one walk at a time.
 */
#include "browser/marking/recherche_selection.h"

#include "browser/marking/fichier_photo.h"
#include "browser/preferences/extensions_fichiers.h"
#include "platform/file_names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <utility>

using vistarel::platform::ListFolder;
using vistarel::platform::PathBytes;

namespace vistarel::browser {

namespace {

using Identite = std::pair<quint64, quint64>; // device, inode

// stat follows symbolic links, so a link and its target give the same pair. A dangling link or an
// unreachable path gives nothing.
std::optional<Identite> IdentiteDe(const QString &chemin) {
    struct stat etat {};
    if (::stat(PathBytes(chemin).constData(), &etat) != 0)
        return std::nullopt;
    return Identite{quint64(etat.st_dev), quint64(etat.st_ino)};
}

// The state of a single run: the visited sets and the counts are never reset. Criteria and
// callbacks are held by reference and must outlive it.
class Parcours {
public:
    Parcours(const QStringList &types, const TCriteresSelection &criteres,
             const TArretRecherche &arreter, const TSuiviRecherche &suivre)
        : types_(NormaliserExtensions(types)), criteres_(criteres), arreter_(arreter),
          suivre_(suivre) {}

    // Once true, the answer is latched in the result: the callback is not asked again and each
    // recursion level unwinds at its next check. Files selected before the stop stay in the
    // result.
    bool Arrete() {
        if (!resultat_.Interrompue && arreter_ && arreter_())
            resultat_.Interrompue = true;
        return resultat_.Interrompue;
    }

    // The extension test comes first, so stat and the reading of facts are spent on shown types
    // only. A file whose stat fails is still counted and tested, just not checked for repeats.
    void Fichier(const QString &chemin) {
        if (!ExtensionDansListe(chemin, types_))
            return;
        // The same file reached by a second path (a link) is tested once.
        if (const auto id = IdentiteDe(chemin)) {
            if (fichiersVus_.contains(*id))
                return;
            fichiersVus_.insert(*id);
        }
        ++resultat_.Bilan.Fichiers;
        photo_.setFichier(chemin);
        if (PhotoSelectionnee(photo_.Faits(), criteres_)) {
            resultat_.Selection.append(chemin);
            ++resultat_.Bilan.Selectionnes;
        }
        Suivre();
    }

    // Depth first, a folder's files before its subfolders. A folder without an identity is
    // skipped, since a cycle through it could not be detected.
    void Dossier(const QString &dossier) {
        if (Arrete())
            return;
        const auto id = IdentiteDe(dossier);
        if (!id || dossiersVus_.contains(*id))
            return;
        // Recorded before descending: if /p/a/lien points to /p, the nested call finds /p in the
        // set and returns.
        dossiersVus_.insert(*id);
        ++resultat_.Bilan.Repertoires;
        resultat_.Bilan.Dossier = dossier;
        Suivre();
        const QDir d(dossier);
        const QDir::SortFlags ordre = QDir::Name | QDir::IgnoreCase;
        for (const QString &nom :
             ListFolder(dossier, QDir::Files | QDir::Hidden | QDir::System, ordre)) {
            if (Arrete())
                return;
            Fichier(d.filePath(nom));
        }
        // QDir::Hidden is absent here, unlike in the file listing above; this is what leaves out
        // the dot folders.
        for (const QString &nom : ListFolder(dossier, QDir::Dirs | QDir::NoDotAndDotDot, ordre)) {
            if (Arrete())
                return;
            Dossier(d.filePath(nom));
        }
    }

    // The first call reports at once because the timer is not yet valid, later ones when 50 ms
    // have passed. `toujours` bypasses the delay so the final counts are delivered.
    void Suivre(bool toujours = false) {
        if (!suivre_)
            return;
        if (toujours || !minuterie_.isValid() || minuterie_.elapsed() >= 50) {
            minuterie_.start();
            suivre_(resultat_.Bilan);
        }
    }

    TResultatRecherche resultat_;

private:
    QStringList types_;
    const TCriteresSelection &criteres_;
    const TArretRecherche &arreter_;
    const TSuiviRecherche &suivre_;
    TFichierPhoto photo_;
    QSet<Identite> dossiersVus_;
    QSet<Identite> fichiersVus_;
    QElapsedTimer minuterie_;
};

} // namespace

TResultatRecherche RechercherDansRepertoire(const QString &racine, const QStringList &types,
                                            const TCriteresSelection &criteres,
                                            const TArretRecherche &arreter,
                                            const TSuiviRecherche &suivre) {
    Parcours parcours(types, criteres, arreter, suivre);
    parcours.Dossier(QDir::cleanPath(racine));
    parcours.Suivre(true);
    return parcours.resultat_;
}

// No folder is entered, so Bilan.Dossier stays empty and Repertoires stays 0.
TResultatRecherche RechercherDansFichiers(const QStringList &fichiers, const QStringList &types,
                                          const TCriteresSelection &criteres,
                                          const TArretRecherche &arreter,
                                          const TSuiviRecherche &suivre) {
    Parcours parcours(types, criteres, arreter, suivre);
    for (const QString &f : fichiers) {
        if (parcours.Arrete())
            break;
        parcours.Fichier(f);
    }
    parcours.Suivre(true);
    return parcours.resultat_;
}

namespace {

// The last progress of a walk, left by the worker and picked up by the window's timer.
struct EtatPartage {
    // Guards both fields below. A state may be overwritten before it is read; nothing is lost, as
    // each one carries the full running counts.
    QMutex mutex;
    TProgressionRecherche etat;
    bool nouveau = false;
};

} // namespace

TRechercheSelection::TRechercheSelection(QObject *parent) : QObject(parent) {
    qRegisterMetaType<TProgressionRecherche>();
    qRegisterMetaType<TResultatRecherche>();
}

TRechercheSelection::~TRechercheSelection() {
    // A walk still running ends at its next file; nothing of it reaches this object.
    arret_->store(true);
}

void TRechercheSelection::Demarrer(const QString &racine, const QStringList &fichiers,
                                   const QStringList &types, const TCriteresSelection &criteres) {
    if (enCours_)
        return;
    enCours_ = true;
    // A fresh flag for each walk, so an earlier Interrompre does not stop this one. Shared
    // ownership keeps it alive for a worker that outlives this object.
    arret_ = std::make_shared<std::atomic_bool>(false);
    auto partage = std::make_shared<EtatPartage>();
    auto *releve = new QTimer(this);
    releve->setInterval(50);
    const auto relever = [this, partage] {
        TProgressionRecherche etat;
        {
            // Copied under the lock but emitted after it, so a slow slot does not hold up the
            // worker.
            QMutexLocker verrou(&partage->mutex);
            if (!partage->nouveau)
                return;
            partage->nouveau = false;
            etat = partage->etat;
        }
        emit progression(etat);
    };
    connect(releve, &QTimer::timeout, this, relever);
    releve->start();

    auto *attente = new QFutureWatcher<TResultatRecherche>(this);
    // The last pick-up comes first, so the final counts precede terminee. enCours_ falls before
    // that signal, which lets a slot call Demarrer again. Deletion is deferred because this runs
    // inside the watcher's own signal.
    connect(attente, &QFutureWatcher<TResultatRecherche>::finished, this,
            [this, attente, releve, relever] {
                relever();
                releve->deleteLater();
                const TResultatRecherche resultat = attente->result();
                attente->deleteLater();
                enCours_ = false;
                emit terminee(resultat);
            });
    const auto arret = arret_;
    // Set after the connection, so that even a very short walk is noticed. The lambda holds copies
    // of the arguments and shared pointers, not `this`.
    attente->setFuture(QtConcurrent::run([=] {
        const TArretRecherche arreter = [arret] { return arret->load(); };
        const TSuiviRecherche suivre = [partage](const TProgressionRecherche &etat) {
            QMutexLocker verrou(&partage->mutex);
            partage->etat = etat;
            partage->nouveau = true;
        };
        return racine.isEmpty()
                   ? RechercherDansFichiers(fichiers, types, criteres, arreter, suivre)
                   : RechercherDansRepertoire(racine, types, criteres, arreter, suivre);
    }));
}

} // namespace vistarel::browser
