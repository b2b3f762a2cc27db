/*
 * Drives the job that fills a page of thumbnails, then the thumbnail cache, the queue of deferred
 * actions and the debounce, with a fake clock instead of real time. In the page tests a loader
 * that can block per file runs on a small thread pool, and its results reach the job when the test
 * thread processes events. A test therefore sets its gates before it starts a fill, waits for a
 * condition, then releases files to choose what finishes next. Deliveries, ends and questions are
 * recorded by the bench and compared with the expected lists.
 */
#include "browser/main_window/actions_differees.h"
#include "browser/thumbnails/remplissage_page.h"

#include "tests/browser/horloge_factice.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QSemaphore>

#include <memory>
#include <vector>

using namespace vistarel::browser;

namespace {

// A loader whose files can be held back until the test lets them through, and some of which
// "take" six seconds of the fake clock. It counts the loads it really did.
class ChargeurFactice {
public:
    explicit ChargeurFactice(std::shared_ptr<THorlogeFactice> horloge)
        : horloge_(std::move(horloge)) {}

    // The semaphore starts with no permits, so a worker that loads this file blocks. Call it
    // before the fill starts: the gate is looked up once, at the start of each load.
    void Retenir(const QString &f) {
        QMutexLocker v(&mutex_);
        portes_.insert(f, std::make_shared<QSemaphore>(0));
    }
    // Far more permits than loads are given, so a later load of the same file passes too. A file
    // that was never held has no gate and is ignored.
    void Liberer(const QString &f) {
        QMutexLocker v(&mutex_);
        if (auto p = portes_.value(f))
            p->release(1000);
    }
    void LibererTout() {
        QMutexLocker v(&mutex_);
        for (auto &p : portes_)
            p->release(1000);
    }
    void Lent(const QString &f) {
        QMutexLocker v(&mutex_);
        lents_.insert(f, true);
    }
    int Chargements() const { return chargements_.load(); }

    // The returned function keeps a bare pointer to this object, so the loader must outlive the
    // workers that call it.
    FonctionChargement Fonction() {
        return [this](const QString &chemin, const OptionsAffichage &) {
            std::shared_ptr<QSemaphore> porte;
            bool lent;
            {
                // The lock covers just the lookups. Held across the acquire below, it would block
                // Liberer, which needs the same mutex, and the worker would never wake.
                QMutexLocker v(&mutex_);
                porte = portes_.value(chemin);
                lent = lents_.value(chemin, false);
            }
            if (porte)
                porte->acquire();
            // The clock moves after the gate, so for a file both held and slow the six seconds
            // pass at its release.
            if (lent)
                horloge_->Ajouter(6000);
            ++chargements_;
            VignetteDecodee r;
            r.ok = true;
            r.image = QImage(4, 4, QImage::Format_RGB32);
            // The path travels with the image, letting the receiver check that a cell got its own
            // file's picture.
            r.infos = chemin;
            return r;
        };
    }

private:
    std::shared_ptr<THorlogeFactice> horloge_;
    QMutex mutex_;
    QHash<QString, std::shared_ptr<QSemaphore>> portes_;
    QHash<QString, bool> lents_;
    std::atomic<int> chargements_{0};
};

struct Livraison {
    quint64 generation;
    int indexCase;
    QString chemin; // empty for an emptied cell
};

// The job, its pool and what it delivered.
struct Banc {
    std::shared_ptr<THorlogeFactice> horloge = std::make_shared<THorlogeFactice>();
    std::shared_ptr<TCacheVignettes> cache = std::make_shared<TCacheVignettes>();
    ChargeurFactice chargeur{horloge};
    // The pool comes after the loader and before the job, so on destruction the job goes first and
    // the loader outlives both.
    QThreadPool pool;
    std::unique_ptr<TRemplissagePage> job;
    std::vector<Livraison> livraisons;
    std::vector<std::pair<quint64, bool>> fins;
    int questions = 0;
    int fermetures = 0;

    Banc() {
        pool.setMaxThreadCount(4);
        job = std::make_unique<TRemplissagePage>(chargeur.Fonction(), horloge, cache, &pool);
        // No context object is given, so Qt calls the lambda directly inside the emission; a test
        // can thus react in the middle of a delivery.
        QObject::connect(job.get(), &TRemplissagePage::caseRemplie,
                         [this](quint64 g, int i, const QString &c, const VignetteDecodee &v) {
                             EXPECT_EQ(v.infos.toString(), c);
                             livraisons.push_back({g, i, c});
                         });
        QObject::connect(job.get(), &TRemplissagePage::caseVidee, [this](quint64 g, int i) {
            livraisons.push_back({g, i, {}});
        });
        QObject::connect(job.get(), &TRemplissagePage::termine, [this](quint64 g, bool interrompu) {
            fins.push_back({g, interrompu});
        });
        job->DefinirQuestionLenteur([this] { ++questions; }, [this] { ++fermetures; });
    }
    ~Banc() {
        // Gates open first: a worker still blocked, for example after an assertion ended the test
        // early, would make waitForDone wait forever.
        chargeur.LibererTout();
        pool.waitForDone();
    }
    // Lets the queued results reach the job until the condition holds (or a generous limit
    // passes, which fails the test rather than hanging it).
    template <class F> bool Attendre(F condition) {
        QDeadlineTimer limite(30000);
        while (!condition() && !limite.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }
    // Every worker finished and every posted result handled.
    void Ecouler() {
        // Waiting comes first so that the results are already posted when events are processed. A
        // file still held would block here.
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
};

QStringList Fichiers(const QString &prefixe, int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l.append(QStringLiteral("/photos/%1%2.jpg").arg(prefixe).arg(i));
    return l;
}

} // namespace

TEST(RemplissagePage, DeliversInCellOrderAndEmptiesCellsPastTheLastFile) {
    Banc b;
    const QStringList f = Fichiers("a", 5);
    b.chargeur.Retenir(f[0]); // the first file arrives last
    const quint64 g = b.job->Demarrer(f, 8, {});
    EXPECT_TRUE(b.job->EnCours());
    // Four loads are done, yet cell 0 has no image, so the finished cells 1 to 4 must be kept
    // back.
    ASSERT_TRUE(b.Attendre([&] { return b.chargeur.Chargements() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.livraisons.empty()); // nothing before cell 0
    b.chargeur.Liberer(f[0]);
    ASSERT_TRUE(b.Attendre([&] { return !b.fins.empty(); }));
    ASSERT_EQ(b.livraisons.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.livraisons[size_t(i)].indexCase, i);
        EXPECT_EQ(b.livraisons[size_t(i)].generation, g);
        EXPECT_EQ(b.livraisons[size_t(i)].chemin, i < 5 ? f[i] : QString());
    }
    EXPECT_EQ(b.fins, (std::vector<std::pair<quint64, bool>>{{g, false}}));
    EXPECT_FALSE(b.job->EnCours());
}

TEST(RemplissagePage, EscapeStopsBeforeTheNextCell) {
    Banc b;
    const QStringList f = Fichiers("a", 6);
    // With 3 to 5 blocked, the fill stalls at exactly three deliveries, whatever the speed of the
    // workers.
    for (int i = 3; i < 6; ++i)
        b.chargeur.Retenir(f[i]);
    const quint64 g = b.job->Demarrer(f, 6, {});
    ASSERT_TRUE(b.Attendre([&] { return b.livraisons.size() == 3; }));
    b.job->Interrompre();
    // Checked without processing events: the end is reported inside Interrompre itself.
    EXPECT_EQ(b.fins, (std::vector<std::pair<quint64, bool>>{{g, true}}));
    b.chargeur.LibererTout();
    b.Ecouler();
    // Cells 3 to 5 keep what they showed: nothing more reached them.
    EXPECT_EQ(b.livraisons.size(), 3u);
    EXPECT_FALSE(b.job->EnCours());
}

TEST(RemplissagePage, SlowLoadQuestionOnceAndItClosesItselfAfterTwentySeconds) {
    Banc b;
    const QStringList f = Fichiers("a", 6);
    // File 1 raises the question; file 2 being held then keeps the fill from finishing while the
    // clock is moved by hand.
    b.chargeur.Lent(f[1]);
    b.chargeur.Lent(f[4]);
    b.chargeur.Retenir(f[2]);
    b.chargeur.Retenir(f[4]); // its six seconds pass after the question closed
    const quint64 g = b.job->Demarrer(f, 6, {});
    ASSERT_TRUE(b.Attendre([&] { return b.livraisons.size() == 2; }));
    EXPECT_EQ(b.questions, 1);
    EXPECT_TRUE(b.job->QuestionOuverte());
    // 19999 ms leaves it open and one more reaches 20000, so the limit itself closes it.
    b.horloge->Avancer(19999);
    EXPECT_TRUE(b.job->QuestionOuverte());
    b.horloge->Avancer(1);
    EXPECT_FALSE(b.job->QuestionOuverte());
    EXPECT_EQ(b.fermetures, 1);
    // Loading goes on, and the second slow file asks nothing.
    b.chargeur.LibererTout();
    ASSERT_TRUE(b.Attendre([&] { return !b.fins.empty(); }));
    EXPECT_EQ(b.questions, 1);
    EXPECT_EQ(b.livraisons.size(), 6u);
    EXPECT_EQ(b.fins, (std::vector<std::pair<quint64, bool>>{{g, false}}));

    // The next fill may ask again; answering yes stops it.
    b.livraisons.clear();
    const QStringList h = Fichiers("b", 4);
    b.chargeur.Lent(h[0]);
    // Holding the second file keeps the fill open until the answer; the one delivery counted below
    // is the slow file's.
    b.chargeur.Retenir(h[1]);
    const quint64 g2 = b.job->Demarrer(h, 4, {});
    ASSERT_TRUE(b.Attendre([&] { return b.questions == 2; }));
    b.job->RepondreQuestion(true);
    EXPECT_EQ(b.fins.back(), std::make_pair(g2, true));
    b.chargeur.LibererTout();
    b.Ecouler();
    EXPECT_EQ(b.livraisons.size(), 1u);
    EXPECT_EQ(b.horloge->NombreEnAttente(), 0u);
}

TEST(RemplissagePage, ResizeInTheMiddleOfAFillDropsTheOldResults) {
    Banc b;
    const QStringList avant = Fichiers("a", 12);
    for (int i = 2; i < 12; ++i)
        b.chargeur.Retenir(avant[i]);
    const quint64 g1 = b.job->Demarrer(avant, 12, {});
    ASSERT_TRUE(b.Attendre([&] { return b.livraisons.size() == 2; }));

    // The area shrank to 6 cells, and the page now starts elsewhere. The new fill is started
    // from inside a delivery, as a frame's repaint could trigger it.
    const QStringList apres = Fichiers("b", 4);
    // Zero means the new fill has not started, so the lambda starts it once, at the first old
    // delivery it sees, cell 2.
    quint64 g2 = 0;
    // Connected after the bench's own lambda, so Qt calls it second and cell 2 is recorded before
    // the new fill begins.
    auto connexion =
        QObject::connect(b.job.get(), &TRemplissagePage::caseRemplie,
                         [&](quint64 g, int, const QString &, const VignetteDecodee &) {
                             if (g == g1 && g2 == 0) {
                                 g2 = b.job->Demarrer(apres, 6, {});
                                 // The old loads finish while the new fill runs.
                                 b.chargeur.LibererTout();
                             }
                         });
    b.chargeur.Liberer(avant[2]);
    ASSERT_TRUE(b.Attendre([&] { return !b.fins.empty(); }));
    // The lambda refers to locals that are destroyed before the bench, so it is cut off first.
    QObject::disconnect(connexion);
    b.chargeur.LibererTout();
    b.Ecouler();

    ASSERT_NE(g2, 0u);
    std::vector<Livraison> nouvelles;
    for (const Livraison &l : b.livraisons)
        if (l.generation == g2)
            nouvelles.push_back(l);
        else
            EXPECT_LT(l.indexCase, 3) << "old fill reached cell " << l.indexCase;
    ASSERT_EQ(nouvelles.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(nouvelles[size_t(i)].indexCase, i);
        EXPECT_EQ(nouvelles[size_t(i)].chemin, i < 4 ? apres[i] : QString());
    }
    // The superseded fill reports no end of its own.
    EXPECT_EQ(b.fins, (std::vector<std::pair<quint64, bool>>{{g2, false}}));
}

TEST(RemplissagePage, JobDestroyedWhileWorkersRun) {
    Banc b;
    const QStringList f = Fichiers("a", 8);
    for (const QString &x : f)
        b.chargeur.Retenir(x);
    b.job->Demarrer(f, 8, {});
    // The files are released after the job is gone, so the workers finish with no receiver left.
    b.job.reset();
    b.chargeur.LibererTout();
    b.Ecouler();
    EXPECT_TRUE(b.livraisons.empty());
}

TEST(RemplissagePage, CacheAndPrefetchOfTheNextPage) {
    // Real files, unlike the other tests, since a change on disk must be noticed; the fake loader
    // itself never opens them.
    vistarel::test::TempDir dir;
    QStringList f;
    for (int i = 0; i < 6; ++i) {
        const auto p = dir / ("p" + std::to_string(i) + ".jpg");
        vistarel::test::WriteFileText(p, "x");
        f.append(QString::fromStdString(p.string()));
    }
    Banc b;
    b.job->Demarrer(f.mid(0, 3), 3, {}, f.mid(3, 3));
    ASSERT_TRUE(b.Attendre([&] { return !b.fins.empty(); }));
    // The end of the page may come before the prefetch is done, so the pool is drained before
    // counting.
    b.Ecouler();
    EXPECT_EQ(b.chargeur.Chargements(), 6); // the page and, idle, the next one
    EXPECT_EQ(b.cache->Nombre(), 6);
    // Showing the next page loads nothing again; other display options do.
    b.job->Demarrer(f.mid(3, 3), 3, {});
    ASSERT_TRUE(b.Attendre([&] { return b.fins.size() == 2; }));
    EXPECT_EQ(b.chargeur.Chargements(), 6);
    b.job->Demarrer(f.mid(3, 3), 3, OptionsAffichage{3, 0});
    ASSERT_TRUE(b.Attendre([&] { return b.fins.size() == 3; }));
    EXPECT_EQ(b.chargeur.Chargements(), 9);
    // A changed file is decoded again.
    vistarel::test::WriteFileText(dir / "p3.jpg", "changed");
    b.job->Demarrer(f.mid(3, 1), 1, {});
    ASSERT_TRUE(b.Attendre([&] { return b.fins.size() == 4; }));
    EXPECT_EQ(b.chargeur.Chargements(), 10);
}

TEST(CacheVignettes, LeastRecentlyUsedGoesFirstWithinTheByteBudget) {
    VignetteDecodee v;
    v.ok = true;
    v.image = QImage(16, 16, QImage::Format_RGB32); // 1024 bytes + 256
    TCacheVignettes cache(3 * 1280);
    auto cle = [](int i) { return CleVignette{QStringLiteral("/p/%1").arg(i), 1, 2, 0, 0}; };
    cache.Inserer(cle(1), v);
    cache.Inserer(cle(2), v);
    cache.Inserer(cle(3), v);
    EXPECT_TRUE(cache.Trouver(cle(1)).has_value()); // 1 is now the most recent
    // A fourth entry would make 4 x 1280 = 5120 bytes against a budget of 3840; key 2 goes because
    // the lookup above refreshed key 1.
    cache.Inserer(cle(4), v);
    EXPECT_FALSE(cache.Trouver(cle(2)).has_value());
    EXPECT_TRUE(cache.Trouver(cle(1)).has_value());
    EXPECT_EQ(cache.Octets(), 3 * 1280);
    // Same path, other modification date: an entry for the earlier state of a file is not served.
    CleVignette autre = cle(1);
    autre.dateModification = 3;
    EXPECT_FALSE(cache.Trouver(autre).has_value());
}

TEST(ActionsDifferees, BusyFlagMakesReloadsSizeChangesAndWheelStepsWait) {
    TActionsDifferees actions;
    std::vector<std::string> journal;
    actions.Demander(ActionDifferee::RechargerDossier, [&] { journal.push_back("recharger"); });
    EXPECT_EQ(journal.size(), 1u);
    actions.DefinirOccupe(true);
    actions.Demander(ActionDifferee::PasMolette, [&] { journal.push_back("molette 1"); });
    // This replaces the first wheel step, so "molette 1" does not run.
    actions.Demander(ActionDifferee::PasMolette, [&] { journal.push_back("molette 2"); });
    actions.Demander(ActionDifferee::ChangerTaille, [&] { journal.push_back("taille"); });
    // Asked for last but run first. Since it sets the busy flag again, the two other actions stay
    // queued until the next release.
    actions.Demander(ActionDifferee::RechargerDossier, [&] {
        journal.push_back("recharger 2");
        actions.DefinirOccupe(true); // the reload fills a page again
    });
    EXPECT_EQ(journal.size(), 1u);
    actions.DefinirOccupe(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"recharger", "recharger 2"}));
    actions.DefinirOccupe(false);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"recharger", "recharger 2", "taille", "molette 2"}));
}

TEST(AntiRebond, OneStepPerSecondOnTheMonotonicClock) {
    THorlogeFactice horloge;
    TAntiRebond antiRebond(horloge);
    EXPECT_TRUE(antiRebond.Accepter());
    horloge.Avancer(999);
    // A refusal does not restart the second: one more millisecond makes 1000 since the accepted
    // step.
    EXPECT_FALSE(antiRebond.Accepter());
    horloge.Avancer(1);
    EXPECT_TRUE(antiRebond.Accepter());
    EXPECT_FALSE(antiRebond.Accepter());
}
