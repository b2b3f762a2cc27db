/*
 * Fills the cells of a page from a thread pool while keeping delivery in cell order. Demarrer
 * cancels the previous fill, opens a new generation and queues one task per named file. A task
 * looks in the cache, decodes on a miss and posts its result through Canal to recevoir, which
 * stores it for livrerDansLOrdre to emit. finir closes the fill and queues the next page's files
 * for the cache alone. The fill's state belongs to the job's thread; the tasks work on copies and
 * shared pointers.
 */
#include "browser/thumbnails/remplissage_page.h"
#include "platform/file_names.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

using vistarel::platform::PathInfo;

namespace vistarel::browser {

// The way back from the workers: they post to the job only while it exists. The destructor
// clears the pointer under the mutex, so no worker can post to a job being destroyed, and
// Qt drops the events already posted to it.
struct TRemplissagePage::Canal {
    QMutex mutex;
    TRemplissagePage *job = nullptr;
};

namespace {

// The size and modification time describe the file as it is now; they are read inside the task, so
// the job's thread does not wait on the disk for them.
CleVignette CleDe(const QString &chemin, const OptionsAffichage &options) {
    const PathInfo info(chemin);
    CleVignette cle;
    cle.chemin = chemin;
    cle.tailleFichier = info.size();
    cle.dateModification = info.lastModified().toMSecsSinceEpoch();
    cle.tailleApercu = options.tailleApercu;
    cle.optionsAffichage = options.optionsAffichage;
    return cle;
}

} // namespace

TRemplissagePage::TRemplissagePage(FonctionChargement charger, std::shared_ptr<THorloge> horloge,
                                   std::shared_ptr<TCacheVignettes> cache, QThreadPool *pool,
                                   QObject *parent)
    : QObject(parent), charger_(std::move(charger)), horloge_(std::move(horloge)),
      cache_(std::move(cache)), pool_(pool ? pool : QThreadPool::globalInstance()),
      canal_(std::make_shared<Canal>()), annulation_(std::make_shared<std::atomic<bool>>(false)),
      annulationPrechargement_(std::make_shared<std::atomic<bool>>(false)) {
    qRegisterMetaType<VignetteDecodee>();
    canal_->job = this;
}

// Tasks still in the pool are not waited for: they own what they use, and find either their flag
// raised or a null job pointer.
TRemplissagePage::~TRemplissagePage() {
    annulation_->store(true);
    annulationPrechargement_->store(true);
    QMutexLocker verrou(&canal_->mutex);
    canal_->job = nullptr;
}

void TRemplissagePage::DefinirQuestionLenteur(std::function<void()> poser,
                                              std::function<void()> fermer) {
    poserQuestion_ = std::move(poser);
    fermerQuestion_ = std::move(fermer);
}

quint64 TRemplissagePage::Demarrer(const QStringList &fichiersPage, int nbCases,
                                   const OptionsAffichage &options,
                                   const QStringList &pageSuivante) {
    // The previous fill's workers see their own flag; this fill gets a fresh one.
    annulation_->store(true);
    annulationPrechargement_->store(true);
    annulation_ = std::make_shared<std::atomic<bool>>(false);
    annulationPrechargement_ = std::make_shared<std::atomic<bool>>(false);
    fermerQuestion();

    ++generation_;
    enCours_ = true;
    alerteLenteur_ = true;
    options_ = options;
    pageSuivante_ = pageSuivante;
    prochaineCase_ = 0;
    resultats_.assign(size_t(std::max(0, nbCases)), std::nullopt);
    if (!occupeAnnonce_) {
        occupeAnnonce_ = true;
        emit occupationChangee(true);
    }

    // Kept aside because a receiver of the signals emitted below may start another fill; the
    // caller still gets the number of this one.
    const quint64 generation = generation_;
    chemins_ = fichiersPage;
    // With 6 cells and 4 files, slots 0 to 3 wait for a worker while 4 and 5 are ready at once as
    // empty; an empty path counts as no file.
    for (int i = 0; i < int(resultats_.size()); ++i) {
        if (i < fichiersPage.size() && !fichiersPage.at(i).isEmpty())
            lancer(fichiersPage.at(i), i, false);
        else
            resultats_[size_t(i)] = Resultat{true, {}, {}};
    }
    // A page without files gets no result from a worker, so this call alone ends it: termine is
    // then emitted before Demarrer returns.
    livrerDansLOrdre();
    return generation;
}

void TRemplissagePage::lancer(const QString &chemin, int indexCase, bool prechargement) {
    // Local copies, so that the lambda captures them and not the job, which may be gone when the
    // task runs.
    const auto annulation = prechargement ? annulationPrechargement_ : annulation_;
    const auto canal = canal_;
    const auto cache = cache_;
    const auto horloge = horloge_;
    const auto charger = charger_;
    const OptionsAffichage options = options_;
    const quint64 generation = generation_;
    // Tasks for the next page have priority -1 and so wait behind page tasks, at 0, still queued
    // in the pool.
    pool_->start(
        [=] {
            if (annulation->load())
                return;
            VignetteDecodee v;
            const CleVignette cle = CleDe(chemin, options);
            if (auto trouvee = cache->Trouver(cle)) {
                v = std::move(*trouvee);
            } else {
                const qint64 debut = horloge->MaintenantMs();
                try {
                    v = charger(chemin, options);
                } catch (...) {
                    // A file that cannot be shown leaves its frame empty; the fill goes on.
                    v = VignetteDecodee{};
                }
                // Failures are timed too, so a file that fails slowly can raise the question; they
                // stay out of the cache and are tried again next time.
                v.dureeMs = horloge->MaintenantMs() - debut;
                if (v.ok)
                    cache->Inserer(cle, v);
            }
            if (prechargement || annulation->load())
                return;
            QMutexLocker verrou(&canal->mutex);
            if (TRemplissagePage *job = canal->job)
                QMetaObject::invokeMethod(
                    job,
                    [job, generation, indexCase, v] { job->recevoir(generation, indexCase, v); },
                    Qt::QueuedConnection);
        },
        prechargement ? -1 : 0);
}

void TRemplissagePage::recevoir(quint64 generation, int indexCase,
                                const VignetteDecodee &vignette) {
    // A result of a page the user has left, or of a fill stopped meanwhile.
    if (generation != generation_ || !enCours_ || indexCase < 0 ||
        indexCase >= int(resultats_.size()))
        return;
    resultats_[size_t(indexCase)] = Resultat{false, chemins_.value(indexCase), vignette};
    livrerDansLOrdre();
}

// If cell 2 arrives first it only waits in its slot; cell 0 is emitted when it comes, and the
// arrival of cell 1 then releases both 1 and 2.
void TRemplissagePage::livrerDansLOrdre() {
    const quint64 generation = generation_;
    while (enCours_ && generation == generation_ && prochaineCase_ < int(resultats_.size()) &&
           resultats_[size_t(prochaineCase_)]) {
        // The index moves on and the result is copied before the signal, since a receiver may
        // clear or replace resultats_ or bring control back here.
        const int i = prochaineCase_++;
        const Resultat r = *resultats_[size_t(i)];
        if (r.vide) {
            emit caseVidee(generation, i);
        } else {
            emit caseRemplie(generation, i, r.chemin, r.vignette);
            // A receiver may have stopped this fill or started another one.
            if (!enCours_ || generation != generation_)
                return;
            if (alerteLenteur_ && !questionOuverte_ && r.vignette.dureeMs > SeuilLenteurMs &&
                poserQuestion_) {
                // The flag and the timer are set before the question is shown: an answer given
                // during that call would otherwise be ignored by RepondreQuestion, or leave the
                // timer running.
                questionOuverte_ = true;
                minuterieQuestion_ =
                    horloge_->Planifier(DelaiQuestionLenteurMs, this, [this, generation] {
                        minuterieQuestion_ = 0;
                        if (generation == generation_ && questionOuverte_) {
                            // Unanswered: taken as "go on", and not asked again.
                            fermerQuestion();
                            alerteLenteur_ = false;
                        }
                    });
                poserQuestion_();
                if (!enCours_ || generation != generation_)
                    return;
            }
        }
    }
    // After an interruption resultats_ is empty and the index test would pass by itself; enCours_
    // is what keeps finir from running twice.
    if (enCours_ && generation == generation_ && prochaineCase_ >= int(resultats_.size()))
        finir(false);
}

void TRemplissagePage::fermerQuestion() {
    if (minuterieQuestion_ != 0) {
        horloge_->Annuler(minuterieQuestion_);
        minuterieQuestion_ = 0;
    }
    if (questionOuverte_) {
        // Lowered before the callback, so that an answer sent by the closing question is ignored.
        questionOuverte_ = false;
        if (fermerQuestion_)
            fermerQuestion_();
    }
}

void TRemplissagePage::RepondreQuestion(bool interrompre) {
    if (!questionOuverte_)
        return;
    // The question closes itself when answered; with the flag down, the finir that may follow does
    // not call fermerQuestion_ for it.
    questionOuverte_ = false;
    if (minuterieQuestion_ != 0) {
        horloge_->Annuler(minuterieQuestion_);
        minuterieQuestion_ = 0;
    }
    alerteLenteur_ = false;
    if (interrompre)
        Interrompre();
}

void TRemplissagePage::Interrompre() {
    if (!enCours_)
        return;
    // A decode already running goes on to its end and may still enter the cache, but its result
    // reaches no cell.
    annulation_->store(true);
    finir(true);
}

void TRemplissagePage::finir(bool interrompu) {
    const quint64 generation = generation_;
    enCours_ = false;
    fermerQuestion();
    resultats_.clear();
    if (!interrompu && !pageSuivante_.isEmpty()) {
        // Idle now: decode the next page into the cache, first in line to be dropped when
        // the user goes elsewhere.
        for (const QString &f : std::as_const(pageSuivante_))
            lancer(f, -1, true);
    }
    pageSuivante_.clear();
    emit termine(generation, interrompu);
    // A receiver of termine may have started the next fill; the job then stays busy, with no false
    // and true in between.
    if (!enCours_ && occupeAnnonce_) {
        occupeAnnonce_ = false;
        emit occupationChangee(false);
    }
}

} // namespace vistarel::browser
