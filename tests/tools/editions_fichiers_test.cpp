// Every edit of a photo in place (the metadata saves, the lossless turn, crop and tag replacing
// their source, the geotag batch), run through the probe on photos under file faults: a
// read-only photo, one behind a symbolic link, one with two hard links, one owned by another
// user, a 255-byte name, a killed run's work files, a full disk. A refused edit leaves the
// photo byte-identical and says why in French; an edit keeps the photo's identity; no work
// file is left.
#include "platform/base/atomic_file.h"
#include "platform/base/work_files.h"
#include "tests/tools/outils_photo_fixture.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

struct Edition {
    std::string nom;
    std::function<std::vector<std::string>(const fs::path &)> commande;
};

const std::vector<Edition> &Editions() {
    static const std::vector<Edition> editions{
        {"set-gps",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "set-gps", p.string(), "45.5", "5.25"};
         }},
        {"clear-gps",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "clear-gps", p.string()};
         }},
        {"set-date",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "set-date", p.string(), "2020:01:02 03:04:05"};
         }},
        {"resave",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "resave", p.string()};
         }},
        {"rotate",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "rotate", p.string(), "90"};
         }},
        {"crop",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "crop",        "--ratio", "1:1",
                     "--in-place",   "--overwrite", p.string()};
         }},
        {"tag",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "tag", "--replace", p.string()};
         }},
        {"geotag",
         [](const fs::path &p) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "geotag", "--fixed", "45.5", "5.25", p.string()};
         }},
    };
    return editions;
}

std::vector<std::string> FichiersTravail(const fs::path &dossier) {
    std::vector<std::string> noms;
    for (const auto &e : fs::directory_iterator(dossier))
        if (vistarel::files::IsWorkFileName(e.path().filename().string()))
            noms.push_back(e.path().filename().string());
    return noms;
}

struct stat Etat(const fs::path &f) {
    struct stat e {};
    ::stat(f.c_str(), &e);
    return e;
}

bool Contient(const CommandResult &r, const std::string &texte) {
    return r.out.find(texte) != std::string::npos || r.err.find(texte) != std::string::npos;
}

// A work file of a run killed while it wrote: made by a child process that dies holding it.
void TravailAbandonne(const fs::path &photo) {
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        vistarel::files::AtomicFileWriter w(photo);
        w.write("moitié", 7);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(enfant, &statut, 0), enfant);
    ASSERT_EQ(FichiersTravail(photo.parent_path()).size(), 1u);
}

class EditionsFichiers : public OutilsPhotoTest {
protected:
    void SetUp() override {
        OutilsPhotoTest::SetUp();
        if (IsSkipped())
            return;
        base = Photo("base.jpg", 64, 48,
                     {"-GPSLatitude=10", "-GPSLatitudeRef=N", "-GPSLongitude=20",
                      "-GPSLongitudeRef=E", "-DateTimeOriginal=2019:01:01 00:00:00"});
    }
    // A fresh copy of the photo in its own folder.
    fs::path Copie(const fs::path &dossierCopie, const std::string &nom = "p.jpg") {
        fs::create_directories(dossierCopie);
        fs::copy_file(base, dossierCopie / nom);
        return dossierCopie / nom;
    }
    fs::path base;
};

TEST_F(EditionsFichiers, ReadOnlyAndHardLinkedPhotosAreRefusedInFrenchAndLeftAsTheyWere) {
    for (const Edition &e : Editions()) {
        SCOPED_TRACE(e.nom);
        const fs::path lecture = Copie(dossier / (e.nom + "_lecture"));
        ::chmod(lecture.c_str(), 0444);
        const auto avant = ReadFileBytes(lecture);
        auto r = RunCommand(e.commande(lecture));
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_TRUE(Contient(r, "lecture seule")) << r.out << r.err;
        EXPECT_EQ(ReadFileBytes(lecture), avant);
        EXPECT_EQ(Etat(lecture).st_mode & 07777, 0444u);
        EXPECT_EQ(EntryCount(lecture.parent_path()), 1u);

        const fs::path liee = Copie(dossier / (e.nom + "_liens"));
        fs::create_hard_link(liee, liee.parent_path() / "autre.jpg");
        r = RunCommand(e.commande(liee));
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_TRUE(Contient(r, "liens physiques")) << r.out << r.err;
        EXPECT_EQ(ReadFileBytes(liee), avant);
        EXPECT_EQ(Etat(liee).st_nlink, 2u);
        EXPECT_EQ(EntryCount(liee.parent_path()), 2u);
    }
}

TEST_F(EditionsFichiers, EditsGoBehindLinksAndKeepOwnerGroupAndMode) {
    const bool root = ::geteuid() == 0;
    for (const Edition &e : Editions()) {
        SCOPED_TRACE(e.nom);
        const fs::path d = dossier / (e.nom + "_lien");
        const fs::path vraie = Copie(d / "vrai");
        fs::create_symlink("vrai/p.jpg", d / "lien.jpg");
        const ino_t avant = Etat(vraie).st_ino;
        auto r = RunCommand(e.commande(d / "lien.jpg"));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(fs::is_symlink(d / "lien.jpg"));
        EXPECT_EQ(fs::read_symlink(d / "lien.jpg"), "vrai/p.jpg");
        // The photo behind the link is the one replaced; nothing new beside the link.
        EXPECT_NE(Etat(vraie).st_ino, avant);
        EXPECT_EQ(EntryCount(d), 2u);
        EXPECT_TRUE(FichiersTravail(d / "vrai").empty());

        if (!root)
            continue;
        const fs::path autre = Copie(dossier / (e.nom + "_proprietaire"));
        ASSERT_EQ(::chown(autre.c_str(), 65534, 65534), 0);
        ::chmod(autre.c_str(), 0640);
        const ino_t inode = Etat(autre).st_ino;
        r = RunCommand(e.commande(autre));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const struct stat apres = Etat(autre);
        EXPECT_NE(apres.st_ino, inode);
        EXPECT_EQ(apres.st_uid, 65534u);
        EXPECT_EQ(apres.st_gid, 65534u);
        EXPECT_EQ(apres.st_mode & 07777, 0640u);
        // The copy the turn keeps is the owner's too.
        if (e.nom == "rotate") {
            EXPECT_EQ(Etat(autre.parent_path() / "p.old").st_uid, 65534u);
            EXPECT_EQ(Etat(autre.parent_path() / "p.old").st_mode & 07777, 0640u);
        }
    }
}

TEST_F(EditionsFichiers, TheLongestNamesAreEditedAndAKilledRunsWorkFilesAreCleanedUp) {
    std::string nom(251, 'n');
    nom += ".jpg";
    ASSERT_EQ(nom.size(), 255u);
    for (const Edition &e : Editions()) {
        SCOPED_TRACE(e.nom);
        const fs::path longue = Copie(dossier / (e.nom + "_long"), nom);
        auto r = RunCommand(e.commande(longue));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(fs::exists(longue));
        EXPECT_TRUE(FichiersTravail(longue.parent_path()).empty());

        const fs::path photo = Copie(dossier / (e.nom + "_tue"));
        TravailAbandonne(photo);
        r = RunCommand(e.commande(photo));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(FichiersTravail(photo.parent_path()).empty());
    }
    // No work file of the tools in the program folder either (only its own folders).
    for (const auto &e : fs::directory_iterator(home.path()))
        if (!e.is_directory())
            ADD_FAILURE() << "in the program folder: " << e.path().filename();
}

// A photo that fills its disk: every edit fails with the French reason, the photo stays as
// it was and no work file remains.
TEST_F(EditionsFichiers, AFullDiskFailsEveryEditInFrench) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small disk needs root to be mounted";
    const fs::path disque = dossier / "disque";
    fs::create_directories(disque);
    if (::mount("tmpfs", disque.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Demonter {
        fs::path chemin;
        ~Demonter() { ::umount2(chemin.c_str(), MNT_DETACH); }
    } demonter{disque};
    const fs::path grande = Photo("grande.jpg", 640, 480);
    for (const Edition &e : Editions()) {
        SCOPED_TRACE(e.nom);
        const fs::path photo = disque / "p.jpg";
        fs::remove(photo);
        fs::remove(disque / "plein");
        fs::copy_file(grande, photo);
        // What is left free: less than the photo's new version needs.
        struct statvfs libre {};
        ASSERT_EQ(::statvfs(disque.c_str(), &libre), 0);
        const auto place = std::uint64_t(libre.f_bavail) * libre.f_frsize;
        const auto taille = fs::file_size(photo);
        ASSERT_GT(place, taille / 4);
        std::vector<unsigned char> bourrage(size_t(place - taille / 4), 0);
        WriteFileBytes(disque / "plein", bourrage);
        const auto avant = ReadFileBytes(photo);
        const auto r = RunCommand(e.commande(photo));
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_TRUE(Contient(r, "Disque plein")) << r.out << r.err;
        EXPECT_FALSE(Contient(r, "No space")) << r.out << r.err;
        EXPECT_EQ(ReadFileBytes(photo), avant);
        EXPECT_EQ(FichiersTravail(disque), std::vector<std::string>{});
        EXPECT_EQ(EntryCount(disque), 2u);
    }

    // A batch stops at the full disk: the photos after the one that failed are not reached.
    fs::remove(disque / "plein");
    fs::copy_file(base, disque / "q.jpg");
    const fs::path a = dossier / "a.jpg", b = dossier / "b.jpg";
    fs::copy_file(grande, a);
    fs::copy_file(grande, b);
    struct statvfs libre {};
    ASSERT_EQ(::statvfs(disque.c_str(), &libre), 0);
    WriteFileBytes(disque / "plein",
                   std::vector<unsigned char>(size_t(libre.f_bavail * libre.f_frsize - 1024), 0));
    const std::vector<std::vector<std::string>> lots{
        {VISTAREL_PROBE, "crop", "--ratio", "1:1", "--suffix", "_c", "--dest", disque.string(),
         a.string(), b.string()},
        {VISTAREL_PROBE, "tag", "--suffix", "_t", "--dest", disque.string(), a.string(),
         b.string()},
        {VISTAREL_PROBE, "geotag", "--fixed", "45.5", "5.25", (disque / "p.jpg").string(),
         (disque / "q.jpg").string()},
    };
    for (const auto &lot : lots) {
        SCOPED_TRACE(lot[1]);
        const auto r = RunCommand(lot);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_TRUE(Contient(r, "Disque plein")) << r.out;
        EXPECT_TRUE(Contient(r, "\"not_reached\":[\"" + lot.back() + "\"]")) << r.out;
        EXPECT_TRUE(Contient(r, "\"completed\":false")) << r.out;
        EXPECT_EQ(FichiersTravail(disque), std::vector<std::string>{});
    }
}

// The geotag batch killed while its work files are on the disk: every photo is its old bytes
// or its new complete ones, and the next run removes what the killed one left.
TEST_F(EditionsFichiers, AGeotagBatchKilledMidwayIsCleanedUpByTheNextRun) {
    const fs::path d = dossier / "lot";
    std::vector<std::string> commande{VISTAREL_PROBE, "geotag", "--fixed", "45.5", "5.25"};
    for (int i = 0; i < 400; ++i) {
        const auto p = Copie(d, "p" + std::to_string(i) + ".jpg");
        commande.push_back(p.string());
    }
    const auto original = ReadFileBytes(base);
    std::vector<char *> argv;
    for (auto &a : commande)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        ::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Killed as soon as a work file is seen.
    bool vu = false;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!vu && std::chrono::steady_clock::now() < fin) {
        vu = !FichiersTravail(d).empty();
        if (!vu)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(enfant, SIGKILL);
    int statut = 0;
    ::waitpid(enfant, &statut, 0);
    ASSERT_TRUE(vu) << "the batch ended before a work file was seen";
    EXPECT_FALSE(FichiersTravail(d).empty());
    std::vector<std::string> lecture{"exiftool", "-q", "-s3", "-n", "-GPSLatitude"};
    for (int i = 0; i < 400; ++i) {
        const fs::path p = d / ("p" + std::to_string(i) + ".jpg");
        const auto octets = ReadFileBytes(p);
        if (octets == original)
            continue;
        // A new version is whole: it ends with the JPEG's end marker.
        ASSERT_GT(octets.size(), 2u) << p;
        EXPECT_EQ(octets[octets.size() - 2], 0xFF) << p;
        EXPECT_EQ(octets.back(), 0xD9) << p;
        lecture.push_back(p.string());
    }
    if (lecture.size() > 5) {
        const auto lu = RunCommand(lecture);
        size_t geotaguees = 0;
        for (size_t debut = 0; (debut = lu.out.find("45.5\n", debut)) != std::string::npos; ++debut)
            ++geotaguees;
        EXPECT_EQ(geotaguees, lecture.size() - 5) << lu.out;
    }
    const auto r = RunCommand(commande);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FichiersTravail(d), std::vector<std::string>{});
    EXPECT_EQ(EntryCount(d), 400u);
}

} // namespace

namespace {

// The probe's command run under strace, which holds each rename back for 0.4 s: two jobs
// started together both read the photo before either renames its new version, unless the
// second waits for the first.
std::vector<std::string> RenommagesRetenus(std::vector<std::string> commande) {
    std::vector<std::string> avecStrace{"strace",
                                        "-f",
                                        "-qq",
                                        "-o",
                                        "/dev/null",
                                        "-e",
                                        "trace=rename,renameat,renameat2",
                                        "-e",
                                        "inject=rename,renameat,renameat2:delay_enter=400000"};
    avecStrace.insert(avecStrace.end(), commande.begin(), commande.end());
    return avecStrace;
}

// Runs the commands side by side; their results in order.
std::vector<CommandResult> Ensemble(const std::vector<std::vector<std::string>> &commandes) {
    std::vector<CommandResult> resultats(commandes.size());
    std::vector<std::thread> fils;
    for (size_t i = 0; i < commandes.size(); ++i)
        fils.emplace_back([&, i] { resultats[i] = RunCommand(RenommagesRetenus(commandes[i])); });
    for (auto &f : fils)
        f.join();
    return resultats;
}

} // namespace

// Two edits of one photo at the same moment, in two processes: both land, one after the other.
TEST_F(EditionsFichiers, TwoEditsOfOnePhotoAtOnceBothLand) {
    VISTAREL_REQUIRE_TOOL("strace");
    const fs::path d = dossier / "ensemble";
    std::vector<fs::path> photos;
    for (int i = 0; i < 30; ++i)
        photos.push_back(Copie(d, "p" + std::to_string(i) + ".jpg"));
    // set-gps and set-date on 30 photos, ten processes at a time.
    for (size_t debut = 0; debut < photos.size(); debut += 5) {
        std::vector<std::vector<std::string>> commandes;
        for (size_t i = debut; i < debut + 5; ++i) {
            commandes.push_back({VISTAREL_PROBE, "set-gps", photos[i].string(), "33.5", "151.25"});
            commandes.push_back(
                {VISTAREL_PROBE, "set-date", photos[i].string(), "2021:06:07 08:09:10"});
        }
        for (const auto &r : Ensemble(commandes))
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    std::vector<std::string> lecture{"exiftool", "-q",           "-T",
                                     "-n",       "-GPSLatitude", "-DateTimeOriginal"};
    for (const auto &p : photos)
        lecture.push_back(p.string());
    const auto lu = RunCommand(lecture);
    size_t justes = 0;
    for (size_t debut = 0;
         (debut = lu.out.find("33.5\t2021:06:07 08:09:10\n", debut)) != std::string::npos; ++debut)
        ++justes;
    EXPECT_EQ(justes, photos.size()) << lu.out;
    EXPECT_TRUE(FichiersTravail(d).empty());

    // Two turns at once: the photo is turned twice (90 then 270: as it was), never once.
    const fs::path tournee = Copie(dossier / "tours");
    const auto tours = Ensemble({{VISTAREL_PROBE, "rotate", tournee.string(), "90"},
                                 {VISTAREL_PROBE, "rotate", tournee.string(), "270"}});
    for (const auto &r : tours)
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Dimensions(tournee), std::make_pair(64, 48));
    // A turn beside a geotag: turned and geotagged.
    const fs::path deux = Copie(dossier / "tour_et_gps");
    const auto tourEtGps =
        Ensemble({{VISTAREL_PROBE, "rotate", deux.string(), "90"},
                  {VISTAREL_PROBE, "geotag", "--fixed", "33.5", "151.25", deux.string()}});
    for (const auto &r : tourEtGps)
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Dimensions(deux), std::make_pair(48, 64));
    EXPECT_EQ(Exif(deux, "GPSLatitude"), "33.5");
}

namespace {

struct TravailDisque {
    std::string nom;
    // The command, given the photo and a folder for new outputs.
    std::function<std::vector<std::string>(const fs::path &photo, const fs::path &sorties)>
        commande;
    bool dansSorties; // writes into the outputs' folder, else beside the photo
    // Which of the folder's flushes fail: the one after the job's first rename and those
    // after it (a turn first names the copy of the original; the geotag batch flushes its
    // new files before it renames them).
    std::string aPartirDe = "1+";
};

const std::vector<TravailDisque> &TravauxDisque() {
    using V = std::vector<std::string>;
    static const std::vector<TravailDisque> travaux{
        {"set-gps",
         [](auto p, auto) {
             return V{VISTAREL_PROBE, "set-gps", p, "45.5", "5.25"};
         },
         false},
        {"set-date",
         [](auto p, auto) {
             return V{VISTAREL_PROBE, "set-date", p, "2020:01:02 03:04:05"};
         },
         false},
        {"clear-gps",
         [](auto p, auto) {
             return V{VISTAREL_PROBE, "clear-gps", p};
         },
         false},
        {"rotate",
         [](auto p, auto) {
             return V{VISTAREL_PROBE, "rotate", p, "90"};
         },
         false, "2+"},
        {"crop-in-place",
         [](auto p, auto) {
             return V{VISTAREL_PROBE, "crop", "--ratio", "1:1", "--in-place", "--overwrite", p};
         },
         false},
        {"crop-to-folder",
         [](auto p, auto s) {
             return V{VISTAREL_PROBE, "crop", "--ratio", "1:1", "--suffix", "_c", "--dest", s, p};
         },
         true},
        {"tag-in-place",
         [](auto p, auto) {
             return V{VISTAREL_PROBE, "tag", "--replace", p};
         },
         false},
        {"tag-to-folder",
         [](auto p, auto s) { return V{VISTAREL_PROBE, "tag", "--suffix", "_t", "--dest", s, p}; },
         true},
        {"geotag",
         [](auto p, auto) { return V{VISTAREL_PROBE, "geotag", "--fixed", "45.5", "5.25", p}; },
         false, "2+"},
        {"zip",
         [](auto p, auto s) {
             return V{VISTAREL_PROBE, "zip", "--out", s / "a.zip", p};
         },
         true},
        {"patchwork",
         [](auto p, auto s) {
             return V{VISTAREL_PROBE, "patchwork", "--cols", "1",          "--rows", "1",
                      "--cell",       "40x30",     "--out",  s / "pw.jpg", p};
         },
         true},
    };
    return travaux;
}

} // namespace

// The disk fails just after a job renamed its new file (strace makes each flush of that
// folder fail with EIO): every job fails the file, in French, and exits non-zero.
TEST_F(EditionsFichiers, EveryJobFailsTheFileWhenTheDiskCannotConfirmItsRename) {
    VISTAREL_REQUIRE_TOOL("strace");
    for (const TravailDisque &t : TravauxDisque()) {
        SCOPED_TRACE(t.nom);
        const fs::path photo = Copie(dossier / ("confirmation_" + t.nom));
        const fs::path sorties = photo.parent_path() / "sorties";
        fs::create_directories(sorties);
        const fs::path surveille = fs::canonical(t.dansSorties ? sorties : photo.parent_path());
        std::vector<std::string> commande{"strace",
                                          "-f",
                                          "-qq",
                                          "-o",
                                          "/dev/null",
                                          "-P",
                                          surveille.string(),
                                          "-e",
                                          "trace=fsync,fdatasync,syncfs",
                                          "-e",
                                          "inject=fsync,fdatasync,syncfs:error=EIO:when=" +
                                              t.aPartirDe};
        const auto travail = t.commande(photo, sorties);
        commande.insert(commande.end(), travail.begin(), travail.end());
        const auto r = RunCommand(commande);
        EXPECT_NE(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(Contient(r, "Erreur de lecture ou d'écriture du disque")) << r.out << r.err;
        EXPECT_FALSE(Contient(r, "\"failed\":[]") || Contient(r, "\"failed\": []")) << r.out;
        EXPECT_FALSE(Contient(r, "\"ok\": true")) << r.out;
        EXPECT_TRUE(FichiersTravail(surveille).empty());
    }
}

// A full disk met while the turn saves the EXIF thumbnail says so, in French.
TEST_F(EditionsFichiers, AFullDiskWhileTurningTheThumbnailIsToldAsSuch) {
    VISTAREL_REQUIRE_TOOL("strace");
    const fs::path photo = Copie(dossier / "vignette");
    const fs::path miniature = Photo("miniature.jpg", 32, 24);
    const auto e = RunCommand({"exiftool", "-q", "-overwrite_original",
                               "-ThumbnailImage<=" + miniature.string(), photo.string()});
    ASSERT_EQ(e.exitCode, 0) << e.err;
    const auto avant = ReadFileBytes(photo);
    // The first write of the probe itself (jpegtran is not traced) is the thumbnail's.
    const auto r = RunCommand({"strace", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                               "inject=pwrite64:error=ENOSPC:when=1", VISTAREL_PROBE, "rotate",
                               photo.string(), "90"});
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Contient(r, "Disque plein")) << r.out << r.err;
    EXPECT_EQ(ReadFileBytes(photo), avant);
    EXPECT_TRUE(FichiersTravail(photo.parent_path()).empty());
}
