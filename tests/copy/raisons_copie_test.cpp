// Copies say why they failed: each failed file's French reason in the job's report (the real
// copier, with the system's answer injected where a test cannot make it happen), the files
// not reached after a full disk, a job in which everything failed not called completed, the
// copy window refusing a folder that cannot be written, and the probe's JSON on a folder the
// system itself refuses (touch is the oracle).
#include "app/utilitaires.h"
#include "copy/fen_enregistrement.h"
#include "copy/raisons_copie.h"
#include "copy/thread_copier_photos.h"
#include "platform/form_storage.h"
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

using namespace vistarel;
using namespace vistarel::copie;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

// Runs copy jobs that are made to fail and compares their reports with the French reasons
// expected. Options lays out the sources and an empty destination, CopieurEnPanne wraps the real
// copier with a write error, and Lancer runs the job on its thread and hands back the final
// report. TrouverDossierRefuse serves the two tests that need a real refusal, one through the
// probe process and one through the copy window. Each test that touches the disk works in a
// temporary folder of its own.
QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Runs one job to its end and returns the report its signal carried; if no signal came, the report
// is a default-built one.
TOnFinTraitement Lancer(const TOptionsCopie &options, TThreadCopierPhotos::TCopieur copieur) {
    TOnFinTraitement rapport;
    TThreadCopierPhotos travail(options);
    travail.DefinirCopieur(std::move(copieur));
    // This object lives in the calling thread, so a signal emitted by the worker is queued to it
    // and the lambda never writes `rapport` from the worker.
    QObject contexte;
    QObject::connect(&travail, &TThreadCopierPhotos::FinTraitement, &contexte,
                     [&](const TOnFinTraitement &r) { rapport = r; });
    travail.start();
    travail.wait();
    // wait() blocks without running an event loop, so the queued report is delivered only here;
    // without this call the empty report would be returned.
    QCoreApplication::processEvents();
    return rapport;
}

// The real copier, whose writes of the files named fail as the system would fail them.
TThreadCopierPhotos::TCopieur CopieurEnPanne(const QStringList &noms, int code) {
    // Both values are captured by copy, so the returned function does not depend on the caller's
    // list staying alive.
    return [noms, code](files::CopyBatch &lot, const QString &source, const QString &destination,
                        files::CopyOptions copie, std::string *erreur,
                        const files::CopyControl &controle, files::CopyBatch::Id *id) {
        // The fault goes into a copy of the control, so it touches this file alone and the others
        // pass through with the caller's settings.
        files::CopyControl panne = controle;
        // Matched on the bare file name, whatever the folder.
        if (noms.contains(QFileInfo(source).fileName()))
            panne.writeFault = [code](std::uint64_t) { return code; };
        return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur, panne, id);
    };
}

// Writes one small source per name under src and lists them in the order given, which the tests
// rely on when they index FichiersACopier.
TOptionsCopie Options(const TempDir &dir, const QStringList &noms) {
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    TOptionsCopie o;
    o.Nom = QStringLiteral("1");
    for (const QString &nom : noms) {
        // The text contains the name, so no two sources have the same content.
        WriteFileText(dir / "src" / nom.toStdString(), "photo " + nom.toStdString());
        o.FichiersACopier << Q(dir / "src" / nom.toStdString());
    }
    o.RepDest1 = Q(dir / "d");
    o.VideoExtensions = {QStringLiteral("MP4")};
    return o;
}

TEST(RaisonsDeCopie, ChaqueEchecDitPourquoiEnFrancais) {
    const struct {
        int code;
        const char *raison;
        bool arrete; // the job cannot go on: the files after it are not reached
    } cas[] = {
        {EACCES, "Permission refusée", false},
        {EPERM, "Permission refusée", false},
        {EROFS, "Système de fichiers en lecture seule", false},
        {ENOSPC, "Disque plein", true},
        {EDQUOT, "Disque plein", true},
        {EIO, "Erreur de lecture ou d'écriture du disque", false},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.raison);
        TempDir dir;
        const TOptionsCopie o = Options(dir, {"a.jpg", "b.jpg", "c.jpg"});
        // The middle file fails, so there is one file before it and one after it to tell a job
        // that goes on from one that stops.
        const TOnFinTraitement r = Lancer(o, CopieurEnPanne({"b.jpg"}, c.code));
        EXPECT_EQ(r.Copies.first(), o.FichiersACopier[0]);
        EXPECT_EQ(r.Echecs, QStringList{o.FichiersACopier[1]});
        EXPECT_EQ(r.Raisons.value(o.FichiersACopier[1]), QString::fromUtf8(c.raison));
        // With ENOSPC, a.jpg is copied, b.jpg fails and c.jpg is not reached: one copy. With
        // EACCES, c.jpg is still copied: two copies and nothing left over.
        EXPECT_EQ(r.NonTraites, c.arrete ? QStringList{o.FichiersACopier[2]} : QStringList());
        EXPECT_EQ(r.Copies.size(), c.arrete ? 1 : 2);
        // Constrains Termine only for the errors that stop the job.
        EXPECT_FALSE(r.Termine && c.arrete);
        EXPECT_FALSE(r.JPGOk);
        EXPECT_FALSE(fs::exists(dir / "d/b.jpg")); // nothing half-written is left
    }

    // A source that cannot be read, and one that has gone.
    TempDir dir;
    TOptionsCopie o = Options(dir, {"a.jpg", "b.jpg"});
    // This path is listed but never created, so the real copier meets a missing source.
    o.FichiersACopier << Q(dir / "src/parti.jpg");
    const TOnFinTraitement r =
        Lancer(o, [](files::CopyBatch &lot, const QString &source, const QString &destination,
                     files::CopyOptions copie, std::string *erreur,
                     const files::CopyControl &controle, files::CopyBatch::Id *id) {
            // b.jpg never reaches the batch: the answer is given in its place, with EIO as the
            // system's code. The other two go through the real Stage.
            if (source.endsWith(QLatin1String("b.jpg"))) {
                if (controle.errorCode)
                    *controle.errorCode = EIO;
                return files::CopyResult::SourceUnreadable;
            }
            return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur,
                             controle, id);
        });
    EXPECT_EQ(r.Raisons.value(o.FichiersACopier[1]), QStringLiteral("Fichier source illisible"));
    EXPECT_EQ(r.Raisons.value(o.FichiersACopier[2]), QStringLiteral("Fichier source introuvable"));
    EXPECT_TRUE(r.Termine); // the list was gone through and one file was copied
}

TEST(RaisonsDeCopie, UnNomRefuseParLeDisqueEstNommeEtUnFichierTropGrosDitLaLimite) {
    EXPECT_EQ(RaisonNomRefuse(EILSEQ, QStringLiteral("Été 2023.jpg")),
              QStringLiteral("Nom refusé par ce disque : « Été 2023.jpg »"));
    EXPECT_EQ(RaisonNomRefuse(ENAMETOOLONG, QStringLiteral("long.jpg")),
              QStringLiteral("Nom trop long pour ce disque : « long.jpg »"));
    // An error that has nothing to do with the name falls back to the general reason, without
    // quoting the file.
    EXPECT_EQ(RaisonNomRefuse(ENOSPC, QStringLiteral("a.jpg")), QStringLiteral("Disque plein"));
    EXPECT_EQ(RaisonEchecCopie(files::CopyResult::WriteFailed, EFBIG),
              QStringLiteral("Fichier trop gros pour ce disque : 4 Go au plus par fichier"));
}

// EACCES does not stop the job, so both files are tried and none is left unreached; Termine is
// still false because nothing was copied.
TEST(RaisonsDeCopie, UnTravailOuToutEchoueNEstPasTermine) {
    TempDir dir;
    const TOptionsCopie o = Options(dir, {"a.jpg", "b.jpg"});
    const TOnFinTraitement r = Lancer(o, CopieurEnPanne({"a.jpg", "b.jpg"}, EACCES));
    EXPECT_TRUE(r.Copies.isEmpty());
    EXPECT_EQ(r.Echecs, o.FichiersACopier);
    EXPECT_TRUE(r.NonTraites.isEmpty());
    EXPECT_FALSE(r.Termine);
}

// A folder this process cannot write into, as the system says: one made read-only for a
// user, /sys for root. The French reason expected from touch's own words.
struct DossierRefuse {
    fs::path chemin;
    QString raison;
};

// Gives the first candidate that touch cannot write into, or nothing when neither is refused in
// words known here; callers then skip. The folder may lie inside `dir`, which must outlive its
// use.
std::optional<DossierRefuse> TrouverDossierRefuse(const TempDir &dir) {
    fs::create_directories(dir / "lecture_seule");
    ::chmod((dir / "lecture_seule").c_str(), 0555);
    // Root is not held back by mode 0555, so for root the first candidate normally accepts the
    // file and /sys is tried next.
    for (const fs::path &candidat : {dir / "lecture_seule", fs::path("/sys")}) {
        const auto r = RunCommand({"touch", (candidat / "vistarel-essai").string()});
        if (r.exitCode == 0) {
            // The folder accepted the trial file, so it is removed before moving on.
            fs::remove(candidat / "vistarel-essai");
            continue;
        }
        // EACCES and EPERM have different words in touch's output but share one French reason, as
        // in the table of codes above.
        if (r.err.find("Permission denied") != std::string::npos ||
            r.err.find("Operation not permitted") != std::string::npos)
            return DossierRefuse{candidat, QStringLiteral("Permission refusée")};
        if (r.err.find("Read-only file system") != std::string::npos)
            return DossierRefuse{candidat, QStringLiteral("Système de fichiers en lecture seule")};
    }
    return std::nullopt;
}

TEST(RaisonsDeCopie, LaSondeDitLesRaisonsEtLesFichiersNonAtteints) {
    TempDir dir;
    const TOptionsCopie o = Options(dir, {"a.jpg", "b.jpg"});
    std::error_code ec;
    // The probe is looked for beside the running test binary, so the current directory does not
    // matter.
    const std::string sonde =
        (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
    // Output that is not JSON gives an empty object, in which "completed" reads as false; the list
    // comparisons are what catch that case.
    const auto json = [](const vistarel::test::CommandResult &r) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    };
    const auto textes = [](const QJsonValue &v) {
        QStringList l;
        for (const QJsonValue &e : v.toArray())
            l << e.toString();
        return l;
    };
    const std::vector<std::string> fichiers = {o.FichiersACopier[0].toStdString(),
                                               o.FichiersACopier[1].toStdString()};

    // A destination gone before the job starts: nothing is reached, nothing completed.
    std::vector<std::string> argv = {sonde, "copy", "--dest", (dir / "absent").string()};
    argv.insert(argv.end(), fichiers.begin(), fichiers.end());
    const QJsonObject absent = json(RunCommand(argv));
    EXPECT_EQ(textes(absent.value(QStringLiteral("not_reached"))), o.FichiersACopier);
    EXPECT_FALSE(absent.value(QStringLiteral("completed")).toBool());

    const auto refuse = TrouverDossierRefuse(dir);
    // The checks on the absent destination have already run; skipping drops only those that need a
    // refused folder.
    if (!refuse)
        GTEST_SKIP() << "aucun dossier refusé en écriture à ce processus";
    argv = {sonde, "copy", "--dest", refuse->chemin.string()};
    argv.insert(argv.end(), fichiers.begin(), fichiers.end());
    const auto resultat = RunCommand(argv);
    EXPECT_EQ(resultat.exitCode, 1);
    const QJsonObject rapport = json(resultat);
    // Here the folder exists, so each file is tried and fails, whereas with the absent destination
    // the files were listed as not reached.
    EXPECT_EQ(textes(rapport.value(QStringLiteral("failed"))), o.FichiersACopier);
    for (const QString &f : o.FichiersACopier)
        EXPECT_EQ(rapport.value(QStringLiteral("reasons")).toObject().value(f).toString(),
                  refuse->raison);
    EXPECT_TRUE(textes(rapport.value(QStringLiteral("not_reached"))).isEmpty());
    EXPECT_FALSE(rapport.value(QStringLiteral("completed")).toBool());

    // The check called directly must give the same reason as the probe's report, and an empty
    // string for a folder that can be written.
    EXPECT_EQ(RaisonDossierNonInscriptible(Q(refuse->chemin)), refuse->raison);
    EXPECT_TRUE(RaisonDossierNonInscriptible(Q(dir / "d")).isEmpty());
    EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), 0u); // the try leaves nothing behind
}

TEST(RaisonsDeCopie, LaFenetreRefuseUnDossierQuiNePeutPasEtreEcrit) {
    vistarel::test::ScopedProgramHome home;
    InitialiserUtilitaires();
    // This list is global, so jobs left by an earlier test in the same process are dropped first.
    ListeThreadsCopie.clear();
    TempDir dir;
    const auto refuse = TrouverDossierRefuse(dir);
    if (!refuse)
        GTEST_SKIP() << "aucun dossier refusé en écriture à ce processus";
    const TOptionsCopie o = Options(dir, {"a.jpg"});
    vistarel::platform::FormStorage stockage(Q(home.path() / "VistarelV6.ini"));
    QStringList messages;
    int files = 0;
    TContexteCopie c;
    c.ExtensionsPhotos = {QStringLiteral("JPG")};
    c.Stockage = &stockage;
    c.Message = [&](const QString &t) { messages << t; };
    // The questions get fixed answers, so no dialog waits for a user.
    c.Question = [](const QString &, const QStringList &) { return 1; };
    c.OuiNon = [](const QString &, const QString &) { return true; };
    // The job is owned here once queued: it is counted and deleted, never started.
    c.MettreEnFile = [&](QThread *job, const QString &) {
        ++files;
        delete job;
    };
    // First the main destination is refused, then only the backup, with a good destination beside
    // it, so the second message can come only from the backup folder.
    for (const bool sauvegarde : {false, true}) {
        SCOPED_TRACE(sauvegarde ? "sauvegarde" : "destination");
        messages.clear();
        TFen_Enregistrement f(c);
        f.LesPhotosACopier = o.FichiersACopier;
        f.EffacerListeSansDemander = true;
        f.RepDestination->setText(sauvegarde ? o.RepDest1 : Q(refuse->chemin));
        f.FaireCopieSauvegarde->setChecked(sauvegarde);
        f.RepDestSauvegarde->setText(sauvegarde ? Q(refuse->chemin) : QString());
        f.Bt_CopierPhotos->click();
        // Stops the test here if no message came, since messages[0] is read next.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(Q(refuse->chemin)));
        EXPECT_TRUE(messages[0].contains(refuse->raison));
        // Not reset between rounds: neither round may queue a job.
        EXPECT_EQ(files, 0);
    }
}

} // namespace
