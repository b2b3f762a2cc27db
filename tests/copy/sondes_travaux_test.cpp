// The copying jobs run as processes under faults. On a read-only disk, on a full one and on
// one that fails when the names are flushed, copy, simple-copy, shuffle, zip and fetch list
// the files that failed with a French reason, the files not reached, and never call the job
// completed; no English text of the system or of
// libzip reaches the user (the disks are small tmpfs mounts, which need root). Each job removes
// the work files a killed run left in its folder and leaves none of its own; a zip killed in
// the middle leaves only work files the program knows.
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/base/work_files.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <functional>
#include <random>

using vistarel::test::CommandResult;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

QStringList Textes(const QJsonValue &v) {
    QStringList l;
    for (const QJsonValue &e : v.toArray())
        l << e.toString();
    return l;
}

// A tmpfs of `taille` bytes at `point`, read-only when asked, unmounted at the end.
class PetitDisque {
public:
    PetitDisque(const fs::path &point, const std::string &taille, bool lectureSeule)
        : point_(point) {
        fs::create_directories(point);
        monte_ = ::geteuid() == 0 &&
                 ::mount("tmpfs", point.c_str(), "tmpfs", 0, ("size=" + taille).c_str()) == 0;
        if (monte_) {
            fs::create_directories(point / "dest");
            if (lectureSeule)
                monte_ = ::mount("tmpfs", point.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                                 ("size=" + taille).c_str()) == 0;
        }
    }
    ~PetitDisque() { ::umount2(point_.c_str(), MNT_DETACH); }
    bool Monte() const { return monte_; }

private:
    fs::path point_;
    bool monte_ = false;
};

// Photos of random bytes (nothing compresses them), by default three of 100 KB, 400 KB and
// 10 KB, as files and on a camera shown by libgphoto2's folder driver.
struct Photos {
    explicit Photos(const TempDir &dir)
        : Photos(dir, {{"a.jpg", 100 * 1024}, {"b.jpg", 400 * 1024}, {"c.jpg", 10 * 1024}}) {}
    Photos(const TempDir &dir, const std::vector<std::pair<std::string, std::size_t>> &tailles) {
        std::mt19937 hasard(7);
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "camera/DCIM");
        for (const auto &[nom, taille] : tailles) {
            std::vector<unsigned char> octets(taille);
            for (auto &o : octets)
                o = static_cast<unsigned char>(hasard());
            vistarel::test::WriteFileBytes(dir / "src" / nom, octets);
            vistarel::test::WriteFileBytes(dir / "camera/DCIM" / nom, octets);
            fichiers.push_back((dir / "src" / nom).string());
            appareil.push_back(std::string("/DCIM/") + nom);
        }
        camera = "disk:" + (dir / "camera").string();
    }
    std::vector<std::string> fichiers; // on the disk
    std::vector<std::string> appareil; // the same on the camera
    std::string camera;
};

struct Travail {
    const char *nom;
    // The probe's command line for a destination folder.
    std::function<std::vector<std::string>(const Photos &, const fs::path &dest)> ligne;
    bool surAppareil = false; // the files are named as the camera shows them
};

const Travail kTravaux[] = {
    {"copy",
     [](const Photos &p, const fs::path &d) {
         std::vector<std::string> l{Sonde(), "copy", "--dest", d.string()};
         l.insert(l.end(), p.fichiers.begin(), p.fichiers.end());
         return l;
     }},
    {"simple-copy",
     [](const Photos &p, const fs::path &d) {
         std::vector<std::string> l{Sonde(), "simple-copy", "--dest", d.string()};
         l.insert(l.end(), p.fichiers.begin(), p.fichiers.end());
         return l;
     }},
    {"shuffle",
     [](const Photos &p, const fs::path &d) {
         std::vector<std::string> l{Sonde(),  "shuffle", "--dest", d.string(),
                                    "--base", "P ",      "--seed", "3"};
         l.insert(l.end(), p.fichiers.begin(), p.fichiers.end());
         return l;
     }},
    {"zip",
     [](const Photos &p, const fs::path &d) {
         std::vector<std::string> l{Sonde(), "zip", "--out", (d / "photos.zip").string()};
         l.insert(l.end(), p.fichiers.begin(), p.fichiers.end());
         return l;
     }},
    {"fetch",
     [](const Photos &p, const fs::path &d) {
         std::vector<std::string> l{Sonde(), "fetch", "--port", p.camera, "--dest", d.string()};
         l.insert(l.end(), p.appareil.begin(), p.appareil.end());
         return l;
     },
     true},
};

QJsonObject Rapport(const CommandResult &r) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    EXPECT_TRUE(d.isObject()) << r.out << r.err;
    return d.object();
}

// A job run on a small disk: its output, its report, and the names it was given, as the
// report lists them.
struct Essai {
    CommandResult r;
    QJsonObject rapport;
    std::vector<std::string> noms;
};

void AucunAnglais(const CommandResult &r) {
    for (const char *anglais :
         {"No space", "Read-only file system", "Failure", "Permission denied", "cannot", "error"})
        EXPECT_EQ((r.out + r.err).find(anglais), std::string::npos) << anglais << "\n"
                                                                    << r.out << r.err;
}

// Runs each job on a small disk of its own; false when no disk can be mounted.
bool SurChaqueTravail(
    const std::string &taille, bool lectureSeule,
    const std::function<void(const Travail &, const Essai &, const fs::path &)> &verifier) {
    for (const Travail &t : kTravaux) {
        SCOPED_TRACE(t.nom);
        TempDir dir;
        const Photos photos(dir);
        PetitDisque disque(dir / "disque", taille, lectureSeule);
        if (!disque.Monte())
            return false;
        Essai e;
        e.r = RunCommand(t.ligne(photos, dir / "disque/dest"));
        EXPECT_EQ(e.r.exitCode, 1) << e.r.err;
        e.rapport = Rapport(e.r);
        e.noms = t.surAppareil ? photos.appareil : photos.fichiers;
        verifier(t, e, dir / "disque/dest");
        AucunAnglais(e.r);
    }
    return true;
}

} // namespace

TEST(EchecsDesTravaux, DisqueEnLectureSeule) {
    const bool monte =
        SurChaqueTravail("1m", true, [](const Travail &, const Essai &e, const fs::path &) {
            QStringList tous;
            for (const auto &n : e.noms)
                tous << QString::fromStdString(n);
            QStringList echecs = Textes(e.rapport.value("failed"));
            echecs.sort(); // the shuffle's order is its own
            EXPECT_EQ(echecs, tous);
            for (const QString &f : tous)
                EXPECT_TRUE(e.rapport.value("reasons").toObject().value(f).toString().contains(
                    QStringLiteral("Système de fichiers en lecture seule")))
                    << e.rapport.value("reasons").toObject().value(f).toString().toStdString();
            EXPECT_TRUE(Textes(e.rapport.value("not_reached")).isEmpty());
            EXPECT_FALSE(e.rapport.value("completed").toBool());
        });
    if (!monte)
        GTEST_SKIP() << "il faut être root pour monter un disque";
}

TEST(EchecsDesTravaux, DisquePlein) {
    const bool monte =
        SurChaqueTravail("256k", false, [](const Travail &t, const Essai &e, const fs::path &dest) {
            const QString b = QString::fromStdString(e.noms[1]);
            EXPECT_TRUE(Textes(e.rapport.value("failed")).contains(b));
            EXPECT_EQ(e.rapport.value("reasons").toObject().value(b).toString(),
                      QStringLiteral("Disque plein"));
            EXPECT_FALSE(e.rapport.value("completed").toBool() && QByteArray(t.nom) != "fetch");
            // The copy jobs stop on a full disk: what comes after is not reached.
            if (QByteArray(t.nom) == "copy" || QByteArray(t.nom) == "simple-copy") {
                EXPECT_EQ(Textes(e.rapport.value("not_reached")),
                          QStringList{QString::fromStdString(e.noms[2])});
            }
            // Nothing half-written is left on the disk, under any name.
            for (const auto &f : fs::directory_iterator(dest))
                EXPECT_NE(f.path().filename().string().front(), '.') << f.path();
        });
    if (!monte)
        GTEST_SKIP() << "il faut être root pour monter un disque";
}

TEST(EchecsDesTravaux, ChaqueTravailNettoieLesFichiersDeTravailDUnTravailTue) {
    for (const Travail &t : kTravaux) {
        SCOPED_TRACE(t.nom);
        TempDir dir;
        const Photos photos(dir);
        const fs::path dest = dir / "dest";
        fs::create_directories(dest);
        // What a run killed here left: its work file, no longer locked by anyone; and the
        // user's own files, which look alike but are not the program's.
        const vistarel::files::WorkFile reste =
            vistarel::files::CreateWorkFile(dest / "IMG_0001.JPG");
        ::close(reste.fd);
        vistarel::test::WriteFileText(dest / ".mes_notes.tmp", "à garder");
        vistarel::test::WriteFileText(dest / ".photo.jpg.vistarel-brouillon", "à garder aussi");
        const CommandResult r = RunCommand(t.ligne(photos, dest));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(Rapport(r).value("completed").toBool());
        EXPECT_FALSE(fs::exists(reste.path));
        EXPECT_TRUE(fs::exists(dest / ".mes_notes.tmp"));
        EXPECT_TRUE(fs::exists(dest / ".photo.jpg.vistarel-brouillon"));
        for (const auto &e : fs::directory_iterator(dest))
            EXPECT_FALSE(vistarel::files::IsWorkFileName(e.path().filename().string())) << e.path();
    }
}

TEST(EchecsDesTravaux, UnZipTueNeLaisseQueSesFichiersDeTravail) {
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dest");
    std::mt19937 hasard(11);
    std::vector<std::string> ligne{Sonde(), "zip", "--out", (dir / "dest/photos.zip").string()};
    for (int i = 0; i < 4; ++i) {
        std::vector<unsigned char> octets(24 << 20);
        for (auto &o : octets)
            o = static_cast<unsigned char>(hasard());
        const fs::path f = dir / "src" / ("p" + std::to_string(i) + ".jpg");
        vistarel::test::WriteFileBytes(f, octets);
        ligne.push_back(f.string());
    }
    std::vector<char *> argv;
    for (auto &a : ligne)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Killed as soon as the archive is being written.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ecrit = false;
    while (!ecrit && std::chrono::steady_clock::now() < limite) {
        for (const auto &e : fs::directory_iterator(dir / "dest"))
            ecrit = ecrit || fs::file_size(e.path()) > (1 << 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int etat = 0;
    ::waitpid(pid, &etat, 0);
    ASSERT_TRUE(ecrit);
    ASSERT_FALSE(fs::exists(dir / "dest/photos.zip"));
    for (const auto &e : fs::directory_iterator(dir / "dest"))
        EXPECT_TRUE(vistarel::files::IsWorkFileName(e.path().filename().string())) << e.path();

    // The next zip there removes them, and leaves only its archive.
    ligne.resize(5);
    const CommandResult r = RunCommand(ligne);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(vistarel::test::EntryCount(dir / "dest"), 1u);
    EXPECT_TRUE(fs::exists(dir / "dest/photos.zip"));
}

// The disk fails when the names are flushed, once every copy's data is on it: strace makes
// each flush made through the destination folder itself answer EIO, and the names are flushed
// that way (the data through the copies' own files). copy, simple-copy, shuffle and fetch then
// list each file under "failed" with a French reason, never as copied, written or fetched,
// and exit non-zero.
TEST(EchecsDesTravaux, UnVidageDesNomsEnEchecFaitEchouerChaqueFichier) {
    VISTAREL_REQUIRE_TOOL("strace");
    for (const Travail &t : kTravaux) {
        if (QByteArray(t.nom) == "zip")
            continue; // one archive, written by the in-place writer
        SCOPED_TRACE(t.nom);
        TempDir dir;
        const Photos photos(dir);
        const fs::path dest = dir / "dest";
        fs::create_directories(dest);
        std::vector<std::string> ligne{
            "strace", "-f",           "-o", (dir / "strace.log").string(), "-P", dest.string(),
            "-e",     "trace=syncfs", "-e", "inject=syncfs:error=EIO"};
        const auto sonde = t.ligne(photos, dest);
        ligne.insert(ligne.end(), sonde.begin(), sonde.end());
        const CommandResult r = RunCommand(ligne);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const QJsonObject rapport = Rapport(r);
        QStringList tous;
        for (const auto &n : t.surAppareil ? photos.appareil : photos.fichiers)
            tous << QString::fromStdString(n);
        QStringList echecs = Textes(rapport.value("failed"));
        echecs.sort();
        EXPECT_EQ(echecs, tous);
        for (const QString &f : tous)
            EXPECT_EQ(rapport.value("reasons").toObject().value(f).toString(),
                      QStringLiteral("Erreur de lecture ou d'écriture du disque"));
        for (const char *cle : {"copied", "written", "fetched"}) {
            const QJsonValue v = rapport.value(cle);
            EXPECT_TRUE(v.isUndefined() ||
                        (v.isArray() ? v.toArray().isEmpty() : v.toObject().isEmpty()))
                << cle;
        }
        EXPECT_FALSE(rapport.value("completed").toBool());
        EXPECT_NE(vistarel::test::ReadFileText(dir / "strace.log").find("(INJECTED)"),
                  std::string::npos);
        AucunAnglais(r);
    }
}

// The kernel tells a failed write to the disk only once: after a flush that failed, a later one
// that ends well says nothing of the names given before the failure. 40 photos go in batches
// of 16 (the process may hold few files open); the disk fails the second flush, which holds
// the second batch's data and the first batch's names, and the later flushes end well.
// copy, simple-copy, shuffle and fetch then fail the first two batches' files, never copied,
// and copy the third's. (strace counts each thread's calls, and each batch is flushed from a
// thread of its own: the failing disk is a small library loaded into the job.)
TEST(EchecsDesTravaux, UnVidageEnEchecPuisUnBonNeConfirmeRienDAvantLEchec) {
    VISTAREL_REQUIRE_TOOL("prlimit");
    std::vector<std::pair<std::string, std::size_t>> tailles;
    for (int i = 0; i < 40; ++i)
        tailles.emplace_back((i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg", 4096);
    for (const Travail &t : kTravaux) {
        if (QByteArray(t.nom) == "zip")
            continue;
        SCOPED_TRACE(t.nom);
        TempDir dir;
        const Photos photos(dir, tailles);
        const fs::path dest = dir / "dest";
        fs::create_directories(dest);
        // Another photo under the first one's name: that one is copied under another name,
        // which the report must not give once its copy failed.
        const bool renommee = !t.surAppareil && QByteArray(t.nom) != "shuffle";
        if (renommee)
            vistarel::test::WriteFileText(dest / "p00.jpg", "une autre photo");
        const fs::path journal = dir / "vidages.log";
        std::vector<std::string> ligne{"env",
                                       std::string("LD_PRELOAD=") + VISTAREL_VIDAGES_EN_ECHEC,
                                       "VISTAREL_SYNCFS_EIO=2",
                                       "VISTAREL_SYNCFS_LOG=" + journal.string(),
                                       "prlimit",
                                       "--nofile=300:300"};
        const auto sonde = t.ligne(photos, dest);
        ligne.insert(ligne.end(), sonde.begin(), sonde.end());
        const CommandResult r = RunCommand(ligne);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        // The second flush failed, the later ones ended well.
        const std::string vidages = vistarel::test::ReadFileText(journal);
        EXPECT_EQ(vidages.substr(0, vidages.find("\n3 ") + 1),
                  "1 0\n2 " + std::to_string(EIO) + "\n")
            << vidages;
        EXPECT_NE(vidages.find("3 0\n"), std::string::npos) << vidages;
        const QJsonObject rapport = Rapport(r);
        const auto &noms = t.surAppareil ? photos.appareil : photos.fichiers;
        QStringList echecs = Textes(rapport.value("failed"));
        for (const QString &f : echecs)
            EXPECT_EQ(rapport.value("reasons").toObject().value(f).toString(),
                      QStringLiteral("Erreur de lecture ou d'écriture du disque"))
                << f.toStdString();
        EXPECT_FALSE(rapport.value("completed").toBool());
        if (QByteArray(t.nom) == "shuffle") {
            // In the shuffled order: the first 32 copies failed, the last 8 were written.
            EXPECT_EQ(echecs.size(), 32);
            QStringList ecrits;
            for (const QJsonValue v : rapport.value("written").toObject())
                ecrits << v.toString();
            ecrits.sort();
            QStringList attendus;
            for (int i = 32; i < 40; ++i)
                attendus << QStringLiteral("P %1.jpg").arg(i);
            EXPECT_EQ(ecrits, attendus);
            continue;
        }
        QStringList attendus, copies;
        for (std::size_t i = 0; i < noms.size(); ++i)
            (i < 32 ? attendus : copies) << QString::fromStdString(noms[i]);
        echecs.sort();
        EXPECT_EQ(echecs, attendus);
        const QJsonValue v = rapport.value(t.surAppareil ? "fetched" : "copied");
        QStringList faits =
            v.isArray() ? Textes(v) : QStringList(v.toObject().keys()); // fetch: device -> local
        faits.sort();
        EXPECT_EQ(faits, copies);
        if (renommee) {
            EXPECT_TRUE(rapport.value("renamed").toObject().isEmpty()) << r.out;
            EXPECT_EQ(vistarel::test::ReadFileText(dest / "p00.jpg"), "une autre photo");
        }
        AucunAnglais(r);
    }
}

// The backup is part of the copy: when only the backup disk (another file system) fails as
// its names are flushed, each source fails with a French reason, none is listed as copied,
// and the rerun with "skip existing" makes the backups again instead of skipping them.
TEST(EchecsDesTravaux, UnVidageEnEchecDeLaSauvegardeFaitEchouerLaCopie) {
    VISTAREL_REQUIRE_TOOL("strace");
    TempDir dir;
    PetitDisque disque(dir / "sauvegarde", "8m", false);
    if (!disque.Monte())
        GTEST_SKIP() << "il faut être root pour monter un disque";
    const Photos photos(dir);
    const fs::path dest = dir / "dest", sauvegarde = dir / "sauvegarde/dest";
    fs::create_directories(dest);
    std::vector<std::string> copie{
        Sonde(), "copy", "--dest", dest.string(), "--backup", sauvegarde.string(), "--policy", "1"};
    copie.insert(copie.end(), photos.fichiers.begin(), photos.fichiers.end());
    std::vector<std::string> ligne{
        "strace", "-f",           "-o", (dir / "strace.log").string(), "-P", sauvegarde.string(),
        "-e",     "trace=syncfs", "-e", "inject=syncfs:error=EIO"};
    ligne.insert(ligne.end(), copie.begin(), copie.end());
    const CommandResult r = RunCommand(ligne);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ASSERT_NE(vistarel::test::ReadFileText(dir / "strace.log").find("(INJECTED)"),
              std::string::npos);
    const QJsonObject rapport = Rapport(r);
    QStringList tous;
    for (const auto &n : photos.fichiers)
        tous << QString::fromStdString(n);
    QStringList echecs = Textes(rapport.value("failed"));
    echecs.sort();
    EXPECT_EQ(echecs, tous);
    EXPECT_TRUE(Textes(rapport.value("copied")).isEmpty());
    for (const QString &f : tous)
        EXPECT_FALSE(rapport.value("reasons").toObject().value(f).toString().isEmpty())
            << f.toStdString();
    EXPECT_FALSE(rapport.value("completed").toBool());
    AucunAnglais(r);

    // The backup's copies lost (as a power cut would leave them), the rerun repairs them.
    for (const auto &entree : fs::directory_iterator(sauvegarde))
        fs::resize_file(entree.path(), 0);
    const CommandResult encore = RunCommand(copie);
    EXPECT_EQ(encore.exitCode, 0) << encore.out << encore.err;
    const QJsonObject reprise = Rapport(encore);
    EXPECT_TRUE(Textes(reprise.value("skipped")).isEmpty());
    EXPECT_EQ(reprise.value("repaired")
                  .toObject()
                  .value(QString::fromStdString(sauvegarde.string()))
                  .toArray()
                  .size(),
              qsizetype(tous.size()));
    for (const auto &n : photos.fichiers)
        EXPECT_EQ(vistarel::test::ReadFileBytes(sauvegarde / fs::path(n).filename()),
                  vistarel::test::ReadFileBytes(n));
}

// Zip extraction under "On ne fait pas la copie" replaces a copy cut short only by renaming
// the complete one over it: when the disk fails that commit (strace makes every fsync answer
// EIO), the cut copy is as it was and the failure is told. Without the fault, the same run
// makes the copy whole.
TEST(EchecsDesTravaux, UnEchecEnRemplacantUneCopieCoupeeDuZipLaLaisseCommeElleEtait) {
    VISTAREL_REQUIRE_TOOL("strace");
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dir;
    const fs::path dest = dir / "dest", archive = dir / "photos.zip";
    fs::create_directories(dest);
    ASSERT_EQ(RunCommand({"python3", "-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('a.jpg', 'la photo entiere')\n",
                          archive.string()})
                  .exitCode,
              0);
    vistarel::test::WriteFileText(dest / "a.jpg", "la photo"); // cut short
    const std::vector<std::string> extraire{Sonde(),    "unzip", "--dest",        dest.string(),
                                            "--policy", "1",     archive.string()};
    std::vector<std::string> ligne{"strace", "-f",          "-o", (dir / "strace.log").string(),
                                   "-e",     "trace=fsync", "-e", "inject=fsync:error=EIO"};
    ligne.insert(ligne.end(), extraire.begin(), extraire.end());
    const CommandResult r = RunCommand(ligne);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ASSERT_NE(vistarel::test::ReadFileText(dir / "strace.log").find("(INJECTED)"),
              std::string::npos);
    const QJsonObject rapport = Rapport(r);
    const QStringList echecs = Textes(rapport.value("failed"));
    ASSERT_EQ(echecs.size(), 1) << r.out;
    EXPECT_TRUE(echecs.front().startsWith(QStringLiteral("a.jpg : "))) << r.out;
    EXPECT_TRUE(Textes(rapport.value("repaired")).isEmpty());
    EXPECT_FALSE(rapport.value("completed").toBool());
    EXPECT_EQ(vistarel::test::ReadFileText(dest / "a.jpg"), "la photo");
    EXPECT_EQ(vistarel::test::EntryCount(dest), 1u);
    AucunAnglais(r);

    const CommandResult encore = RunCommand(extraire);
    EXPECT_EQ(encore.exitCode, 0) << encore.out << encore.err;
    EXPECT_EQ(Textes(Rapport(encore).value("repaired")),
              QStringList{QString::fromStdString((dest / "a.jpg").string())});
    EXPECT_EQ(vistarel::test::ReadFileText(dest / "a.jpg"), "la photo entiere");
    EXPECT_EQ(vistarel::test::EntryCount(dest), 1u);
}

// What a copier says of a source that is not a file it can copy: a folder given to copy is
// a folder, a file gone before the shuffle is missing.
TEST(EchecsDesTravaux, UnDossierEtUnFichierAbsentSontNommesCommeTels) {
    TempDir dir;
    const Photos photos(dir);
    fs::create_directories(dir / "dest");
    fs::create_directories(dir / "src/vacances");
    const std::string dossier = (dir / "src/vacances").string();
    const std::string absent = (dir / "src/absente.jpg").string();
    const struct {
        std::vector<std::string> ligne;
        std::string source, raison;
    } cas[] = {
        {{Sonde(), "copy", "--dest", (dir / "dest").string(), photos.fichiers[0], dossier},
         dossier,
         "C'est un dossier, pas un fichier"},
        {{Sonde(), "simple-copy", "--dest", (dir / "dest").string(), photos.fichiers[0], dossier},
         dossier,
         "C'est un dossier, pas un fichier"},
        {{Sonde(), "shuffle", "--dest", (dir / "dest").string(), "--base", "P ", photos.fichiers[0],
          absent},
         absent,
         "Fichier source introuvable"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ligne[1]);
        fs::remove_all(dir / "dest");
        fs::create_directories(dir / "dest");
        const CommandResult r = RunCommand(c.ligne);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const QJsonObject rapport = Rapport(r);
        EXPECT_EQ(Textes(rapport.value("failed")), QStringList{QString::fromStdString(c.source)});
        EXPECT_EQ(rapport.value("reasons").toObject().value(QString::fromStdString(c.source)),
                  QString::fromStdString(c.raison));
    }
}

// A name of 255 bytes taken in the destination: its copy gets the numbered name, its stem cut
// on a character boundary so that the whole name fits, rather than failing as too long.
TEST(EchecsDesTravaux, UnNomDe255OctetsPrisEstRaccourciPourEtreNumerote) {
    TempDir dir;
    fs::create_directories(dir / "src");
    std::string stem = "a";
    for (int i = 0; i < 125; ++i)
        stem += "é"; // two bytes each
    const std::string nom = stem + ".JPG";
    ASSERT_EQ(nom.size(), 255u);
    vistarel::test::WriteFileText(dir / "src" / nom, "la photo");
    // Numbered, "-0001.JPG" leaves 246 bytes to the stem: "a" and 122 "é".
    const std::string numerote = stem.substr(0, 1 + 2 * 122) + "-0001.JPG";
    for (const char *commande : {"simple-copy", "copy"}) {
        SCOPED_TRACE(commande);
        fs::remove_all(dir / "dest");
        fs::create_directories(dir / "dest");
        vistarel::test::WriteFileText(dir / "dest" / nom, "une autre photo");
        const CommandResult r = RunCommand(
            {Sonde(), commande, "--dest", (dir / "dest").string(), (dir / "src" / nom).string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const QJsonObject rapport = Rapport(r);
        const QString source = QString::fromStdString((dir / "src" / nom).string());
        EXPECT_EQ(Textes(rapport.value("copied")), QStringList{source});
        EXPECT_EQ(rapport.value("renamed").toObject().value(source).toString(),
                  QString::fromStdString(numerote));
        EXPECT_EQ(vistarel::test::ReadFileText(dir / "dest" / numerote), "la photo");
        EXPECT_EQ(vistarel::test::ReadFileText(dir / "dest" / nom), "une autre photo");
    }
}
