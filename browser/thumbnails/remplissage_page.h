// The fill of a page of thumbnails as a job: the files are decoded on a thread pool through
// the frames' load function, and the results reach the page in cell order as they arrive.
// Nothing here pumps messages or touches a frame: the job speaks of cells by index and of
// fills by generation, so a resize or a page step that starts a new fill can never let an
// old result reach a new page, and a frame freed meanwhile is never named.
//
// The load function runs on worker threads: it must not touch widgets or shared state.
#pragma once

#include "browser/thumbnails/cache_vignettes.h"
#include "browser/main_window/horloge.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vistarel::browser {

struct OptionsAffichage {
    int tailleApercu = 0;         // size value of the frames (0 to 5)
    quint32 optionsAffichage = 0; // the frames' display options as bits, for the cache key
};

using FonctionChargement =
    std::function<VignetteDecodee(const QString &chemin, const OptionsAffichage &options)>;

inline constexpr qint64 SeuilLenteurMs = 5000;
inline constexpr qint64 DelaiQuestionLenteurMs = 20000;

class TRemplissagePage : public QObject {
    Q_OBJECT
public:
    TRemplissagePage(FonctionChargement charger, std::shared_ptr<THorloge> horloge,
                     std::shared_ptr<TCacheVignettes> cache, QThreadPool *pool = nullptr,
                     QObject *parent = nullptr);
    ~TRemplissagePage() override;

    // The slow-load question: poser shows it without waiting, fermer takes it away unanswered;
    // the answer comes back through RepondreQuestion.
    void DefinirQuestionLenteur(std::function<void()> poser, std::function<void()> fermer);

    // Fills cells 0..nbCases-1 with the page's files in order (cells past the last file are
    // emptied) and, once done without interruption, decodes pageSuivante into the cache.
    // A fill in progress is superseded. Returns the new fill's generation.
    quint64 Demarrer(const QStringList &fichiersPage, int nbCases, const OptionsAffichage &options,
                     const QStringList &pageSuivante = {});
    // Escape: no cell is given anything more; those not reached keep what they showed.
    void Interrompre();
    // True: stop the fill. False: go on, and do not ask again during this fill.
    void RepondreQuestion(bool interrompre);

    bool EnCours() const { return enCours_; }
    bool QuestionOuverte() const { return questionOuverte_; }
    quint64 Generation() const { return generation_; }

signals:
    // Also for a file that could not be loaded (vignette.ok false): the frame decides.
    void caseRemplie(quint64 generation, int indexCase, const QString &chemin,
                     const vistarel::browser::VignetteDecodee &vignette);
    void caseVidee(quint64 generation, int indexCase);
    // interrompu: stopped by Escape or by the slow-load question; not raised for a fill
    // superseded by another.
    void termine(quint64 generation, bool interrompu);
    void occupationChangee(bool occupe);

private:
    struct Canal;
    struct Resultat {
        bool vide = false;
        QString chemin;
        VignetteDecodee vignette;
    };

    void recevoir(quint64 generation, int indexCase, const VignetteDecodee &vignette);
    void livrerDansLOrdre();
    void finir(bool interrompu);
    void fermerQuestion();
    void lancer(const QString &chemin, int indexCase, bool prechargement);

    FonctionChargement charger_;
    std::shared_ptr<THorloge> horloge_;
    std::shared_ptr<TCacheVignettes> cache_;
    QThreadPool *pool_;
    std::shared_ptr<Canal> canal_;
    std::shared_ptr<std::atomic<bool>> annulation_;
    std::shared_ptr<std::atomic<bool>> annulationPrechargement_;
    std::function<void()> poserQuestion_;
    std::function<void()> fermerQuestion_;

    quint64 generation_ = 0;
    bool enCours_ = false;
    bool occupeAnnonce_ = false;
    bool alerteLenteur_ = true;
    bool questionOuverte_ = false;
    int minuterieQuestion_ = 0;
    int prochaineCase_ = 0;
    OptionsAffichage options_;
    QStringList pageSuivante_;
    QStringList chemins_;
    std::vector<std::optional<Resultat>> resultats_;
};

} // namespace vistarel::browser

Q_DECLARE_METATYPE(vistarel::browser::VignetteDecodee)
