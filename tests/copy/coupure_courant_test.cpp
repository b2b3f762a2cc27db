// A power cut in the middle of a copy. The destination is an ext4 file system on a loop device
// whose journal commits every second; the copy runs under strace, which holds each of its
// disk flushes (syncfs) for a few seconds; while the job waits in one, the file system is shut
// down without writing its log (xfs_io -x -c shutdown), as a power cut does, then mounted
// again. Every file named like a photo must then be complete or absent: a name may never stand
// on data that did not reach the disk. Needs root, a loop device, mkfs.ext4, xfs_io and strace.
#include "tests/support/test_support.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

using vistarel::test::CommandResult;
using vistarel::test::ReadFileBytes;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

std::string SansFinDeLigne(std::string texte) {
    while (!texte.empty() && (texte.back() == '\n' || texte.back() == '\r'))
        texte.pop_back();
    return texte;
}

// An ext4 file system in a file of the test's folder, on a loop device, mounted at `point`.
class DisqueBoucle {
public:
    DisqueBoucle(const fs::path &image, const fs::path &point) : image_(image), point_(point) {
        fs::create_directories(point);
        if (RunCommand({"truncate", "-s", "256M", image.string()}).exitCode != 0 ||
            RunCommand({"mkfs.ext4", "-q", "-F", image.string()}).exitCode != 0)
            return;
        const CommandResult boucle = RunCommand({"losetup", "-f", "--show", image.string()});
        if (boucle.exitCode != 0)
            return;
        peripherique_ = SansFinDeLigne(boucle.out);
        pret_ = Monter();
    }
    ~DisqueBoucle() {
        Demonter();
        if (!peripherique_.empty())
            RunCommand({"losetup", "-d", peripherique_});
    }
    bool Pret() const { return pret_; }
    // The journal commits every second: without a flush from the job, names reach the disk
    // long before the data written behind them (delayed allocation).
    bool Monter() {
        monte_ = ::mount(peripherique_.c_str(), point_.c_str(), "ext4", 0, "commit=1") == 0;
        return monte_;
    }
    void Demonter() {
        if (monte_ && ::umount2(point_.c_str(), 0) != 0)
            ::umount2(point_.c_str(), MNT_DETACH);
        monte_ = false;
    }

private:
    fs::path image_, point_;
    std::string peripherique_;
    bool monte_ = false;
    bool pret_ = false;
};

// How many times the job has entered syncfs, as strace's log says (it writes the call's name
// when the call starts, and holds it there).
int FlushsCommences(const fs::path &journal) {
    const std::string texte = ReadFileText(journal);
    int n = 0;
    for (std::size_t p = texte.find("syncfs("); p != std::string::npos;
         p = texte.find("syncfs(", p + 1))
        ++n;
    return n;
}

struct Cas {
    const char *nom;
    std::vector<std::string> commande; // the probe's command and options before the files
    std::vector<std::string> dossiers; // the destination folders, under the mount point
    int flush;                         // the flush during which the power goes (1: the first)
};

void PrintTo(const Cas &c, std::ostream *os) {
    *os << c.nom;
}

class CoupureDeCourant : public ::testing::TestWithParam<Cas> {};

} // namespace

TEST_P(CoupureDeCourant, ChaquePhotoNommeeEstCompleteOuAbsente) {
    const Cas &c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "il faut être root pour monter un disque";
    for (const char *outil : {"xfs_io", "strace", "mkfs.ext4", "losetup"})
        if (!vistarel::test::ToolAvailable(outil))
            GTEST_SKIP() << outil << " est introuvable";
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    const fs::path point = dir / "disque";
    DisqueBoucle disque(dir / "disque.img", point);
    if (!disque.Pret())
        GTEST_SKIP() << "pas de disque en boucle (loop device) disponible";

    // Photos of distinct random bytes, so that any file at the destination names its source.
    fs::create_directories(dir / "src");
    std::mt19937 hasard(42);
    std::map<std::string, std::vector<unsigned char>> photos;
    std::vector<std::string> argv = {
        "strace", "-f",           "-o", (dir / "strace.log").string(),
        "-e",     "trace=syncfs", "-e", "inject=syncfs:delay_enter=4000000",
        Sonde()};
    argv.insert(argv.end(), c.commande.begin(), c.commande.end());
    for (const std::string &d : c.dossiers) {
        fs::create_directories(point / d);
        if (d == c.dossiers.front()) {
            argv.push_back("--dest");
        } else {
            argv.push_back("--backup");
        }
        argv.push_back((point / d).string());
    }
    for (int i = 0; i < 40; ++i) {
        const std::string nom = "IMG_" + std::to_string(1000 + i) + ".JPG";
        std::vector<unsigned char> octets(200 * 1024 + std::size_t(i) * 1000);
        for (auto &o : octets)
            o = static_cast<unsigned char>(hasard());
        vistarel::test::WriteFileBytes(dir / "src" / nom, octets);
        photos.emplace(nom, std::move(octets));
        argv.push_back((dir / "src" / nom).string());
    }

    CommandResult travail;
    std::thread copie([&] { travail = RunCommand(argv); });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (FlushsCommences(dir / "strace.log") < c.flush &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool dansLeFlush = FlushsCommences(dir / "strace.log") >= c.flush;
    // The journal has had time to commit whatever the job did before its flush.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const CommandResult coupure = RunCommand({"xfs_io", "-x", "-c", "shutdown", point.string()});
    copie.join();
    ASSERT_TRUE(dansLeFlush) << "le travail n'a pas atteint son vidage n° " << c.flush << "\n"
                             << travail.out << travail.err;
    ASSERT_EQ(coupure.exitCode, 0) << coupure.err;

    disque.Demonter();
    ASSERT_TRUE(disque.Monter());
    int completes = 0;
    for (const std::string &d : c.dossiers)
        for (const auto &entree : fs::directory_iterator(point / d)) {
            const std::string nom = entree.path().filename().string();
            // The job's own work files, which its next run removes, are not photos.
            if (nom.rfind(".IMG_", 0) == 0 && nom.find(".vistarel-") != std::string::npos)
                continue;
            const auto photo = photos.find(nom);
            ASSERT_NE(photo, photos.end()) << "fichier inattendu : " << entree.path();
            const auto octets = ReadFileBytes(entree.path());
            EXPECT_TRUE(octets == photo->second)
                << entree.path() << " porte le nom d'une photo sans en avoir les octets ("
                << octets.size() << " octets sur " << photo->second.size() << ")";
            ++completes;
        }
    // Cut during the first flush, no copy had its name yet; cut later, the earlier ones may.
    if (c.flush == 1) {
        EXPECT_EQ(completes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CopiesCoupees, CoupureDeCourant,
    ::testing::Values(Cas{"CopieSimplePremierVidage", {"simple-copy"}, {"d"}, 1},
                      Cas{"CopieSimpleDernierVidage", {"simple-copy"}, {"d"}, 2},
                      Cas{"CopieAvanceePremierVidage", {"copy"}, {"d", "k"}, 1},
                      Cas{"CopieAvanceeDernierVidage", {"copy", "--policy", "1"}, {"d", "k"}, 2}),
    [](const ::testing::TestParamInfo<Cas> &info) { return std::string(info.param.nom); });

namespace {

// The inode of each file: a write that renames a new version over a file changes it.
std::map<std::string, ino_t> Inodes(const std::vector<fs::path> &fichiers) {
    std::map<std::string, ino_t> inodes;
    for (const auto &f : fichiers) {
        struct stat e {};
        inodes[f.string()] = ::lstat(f.c_str(), &e) == 0 ? e.st_ino : 0;
    }
    return inodes;
}

} // namespace

// A power cut while geotag gives 60 RAW companions (DNG) their photo's position: every RAW file
// is then its old bytes or its complete new ones, never empty or cut, and the next run leaves
// every RAW geotagged and no file of its own or of exiftool's behind.
TEST(CoupureDeCourantRaw, ChaqueRawEstEntierEtLaReprisePropre) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "il faut être root pour monter un disque";
    for (const char *outil : {"xfs_io", "mkfs.ext4", "losetup", "exiftool", "convert"})
        if (!vistarel::test::ToolAvailable(outil))
            GTEST_SKIP() << outil << " est introuvable";
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    const fs::path point = dir / "disque";
    DisqueBoucle disque(dir / "disque.img", point);
    if (!disque.Pret())
        GTEST_SKIP() << "pas de disque en boucle (loop device) disponible";

    // A small DNG (a TIFF with the DNG tags) and a JPEG, made here; and the DNG as the job must
    // write it, by exiftool itself.
    const fs::path tif = dir / "base.tif", dng = dir / "base.dng", jpg = dir / "base.jpg";
    ASSERT_EQ(
        RunCommand({"convert", "-size", "256x192", "plasma:fractal", "-depth", "8", tif.string()})
            .exitCode,
        0);
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-DNGVersion=1.4.0.0", "-UniqueCameraModel=Essai", "-o",
                          dng.string(), tif.string()})
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand({"convert", "-size", "64x48", "plasma:fractal", jpg.string()}).exitCode,
              0);
    const auto original = ReadFileBytes(dng);
    const CommandResult attendu = RunCommand(
        {"exiftool", "-q", "-exif:gpslatitude=45.50000000", "-exif:gpslatituderef=N",
         "-exif:gpslongitude=5.25000000", "-exif:gpslongituderef=E", "-o", "-", dng.string()});
    ASSERT_EQ(attendu.exitCode, 0);
    const std::vector<unsigned char> nouveau(attendu.out.begin(), attendu.out.end());
    ASSERT_GT(nouveau.size(), original.size());

    const fs::path photos = point / "photos";
    fs::create_directories(photos);
    std::vector<std::string> argv{Sonde(), "geotag", "--fixed", "45.5", "5.25", "--raw", "DNG"};
    std::vector<fs::path> raws;
    for (int i = 0; i < 60; ++i) {
        const std::string nom = "IMG_" + std::to_string(1000 + i);
        fs::copy_file(jpg, photos / (nom + ".jpg"));
        fs::copy_file(dng, photos / (nom + ".dng"));
        argv.push_back((photos / (nom + ".jpg")).string());
        raws.push_back(photos / (nom + ".dng"));
    }
    ::sync();
    const auto avant = Inodes(raws);

    CommandResult travail;
    std::thread geotag([&] { travail = RunCommand(argv); });
    // The power goes once ten RAW files have been given a new version.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int changes = 0;
    while (changes < 10 && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        changes = 0;
        for (const auto &[chemin, inode] : Inodes(raws))
            changes += inode != avant.at(chemin);
    }
    // The journal has had time to commit whatever the job did meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const CommandResult coupure = RunCommand({"xfs_io", "-x", "-c", "shutdown", point.string()});
    geotag.join();
    ASSERT_GE(changes, 10) << travail.out << travail.err;
    ASSERT_EQ(coupure.exitCode, 0) << coupure.err;
    ASSERT_NE(travail.exitCode, 0) << "le travail a fini avant la coupure : " << travail.out;

    disque.Demonter();
    ASSERT_TRUE(disque.Monter());
    int nouveaux = 0;
    for (const auto &raw : raws) {
        const auto octets = ReadFileBytes(raw);
        EXPECT_TRUE(octets == original || octets == nouveau)
            << raw << " n'est ni l'ancien ni le nouveau fichier RAW (" << octets.size()
            << " octets)";
        nouveaux += octets == nouveau;
    }
    EXPECT_GT(nouveaux, 0);

    const CommandResult reprise = RunCommand(argv);
    EXPECT_EQ(reprise.exitCode, 0) << reprise.out << reprise.err;
    for (const auto &raw : raws)
        EXPECT_TRUE(ReadFileBytes(raw) == nouveau) << raw;
    for (const auto &entree : fs::directory_iterator(photos)) {
        const std::string nom = entree.path().filename().string();
        EXPECT_TRUE(nom.ends_with(".jpg") || nom.ends_with(".dng")) << "fichier resté : " << nom;
    }
    EXPECT_EQ(vistarel::test::EntryCount(photos), 120u);
}
