// The copy jobs on the drives photographers plug in, made from loop images as cameras and
// computers make them and mounted by their user-space drivers (exFAT cards and disks, FAT32
// sticks, NTFS disks): vistarel-probe runs the jobs as the windows do; cmp, sha256sum, exiftool
// and Python's zipfile and csv say whether what landed is right. These drivers have neither the
// rename flag that keeps a name from being replaced nor, for exFAT and FAT, hard links; they
// find IMG_0001.JPG when asked for img_0001.jpg and refuse " * : < > ? \ | in names.
// Needs root and /dev/fuse; skipped with the reason elsewhere.
#include "tests/support/folder_snapshot.h"
#include "tests/support/loop_drive.h"
#include "tests/support/test_support.h"
#include "tests/support/work_files_left.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vistarel::test::CommandResult;
using vistarel::test::DriveKind;
using vistarel::test::FolderContents;
using vistarel::test::FolderSnapshot;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

QJsonObject Rapport(const CommandResult &r) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    EXPECT_TRUE(document.isObject()) << r.out << r.err;
    return document.object();
}

// A list of the report, sorted.
std::vector<std::string> Textes(const QJsonValue &valeur) {
    std::vector<std::string> liste;
    for (const QJsonValue &v : valeur.toArray())
        liste.push_back(v.toString().toStdString());
    std::sort(liste.begin(), liste.end());
    return liste;
}

QString Q(const fs::path &chemin) {
    return QString::fromStdString(chemin.string());
}

std::vector<std::string> Chemins(const std::vector<fs::path> &chemins) {
    std::vector<std::string> liste;
    for (const auto &c : chemins)
        liste.push_back(c.string());
    std::sort(liste.begin(), liste.end());
    return liste;
}

bool Identiques(const fs::path &a, const fs::path &b) {
    return RunCommand({"cmp", "-s", a.string(), b.string()}).exitCode == 0;
}

// The shooting date of each photo as exiftool formats it for a name ("2008-10-22_16-28-39"),
// by file name.
std::map<std::string, std::string> DatesPourNom(const std::vector<fs::path> &photos) {
    std::vector<std::string> commande{"exiftool",          "-q", "-d",
                                      "%Y-%m-%d_%H-%M-%S", "-p", "$FileName|$DateTimeOriginal"};
    for (const auto &p : photos)
        commande.push_back(p.string());
    std::map<std::string, std::string> dates;
    std::istringstream lignes(RunCommand(commande).out);
    for (std::string ligne; std::getline(lignes, ligne);)
        if (const auto barre = ligne.find('|'); barre != std::string::npos)
            dates[ligne.substr(0, barre)] = ligne.substr(barre + 1);
    return dates;
}

// A small JPEG made here with its own shooting date.
void PhotoDatee(const fs::path &chemin, int numero) {
    ASSERT_EQ(RunCommand({"convert", "-seed", std::to_string(numero), "-size", "64x48",
                          "plasma:fractal", chemin.string()})
                  .exitCode,
              0);
    const std::string date = "2023:07:14 09:" + std::to_string(10 + numero) + ":07";
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=" + date,
                          chemin.string()})
                  .exitCode,
              0);
}

// A card as a camera fills it: DCIM/100NIKON/DSC_0001.JPG..., the first `raws` photos with a
// NEF companion beside them. The corpus's camera photos when it is there, else photos made
// here. Gives the photos.
std::vector<fs::path> RemplirCarte(const fs::path &carte, int raws) {
    const fs::path dossier = carte / "DCIM/100NIKON";
    fs::create_directories(dossier);
    std::vector<fs::path> photos;
    const auto corpus = vistarel::test::CorpusDir();
    const auto nom = [](int i) {
        char texte[16];
        std::snprintf(texte, sizeof texte, "DSC_%04d", i);
        return std::string(texte);
    };
    if (corpus && fs::exists(*corpus / "photos/jpg/gps/DSCN0010.jpg")) {
        const fs::path jpg = *corpus / "photos/jpg";
        const std::vector<fs::path> sources{
            jpg / "gps/DSCN0010.jpg", jpg / "gps/DSCN0012.jpg", jpg / "gps/DSCN0021.jpg",
            jpg / "gps/DSCN0025.jpg", jpg / "gps/DSCN0027.jpg", jpg / "gps/DSCN0029.jpg",
            jpg / "gps/DSCN0038.jpg", jpg / "gps/DSCN0040.jpg", jpg / "gps/DSCN0042.jpg",
            jpg / "Canon_40D.jpg",    jpg / "Nikon_D70.jpg",    jpg / "Pentax_K10D.jpg"};
        for (std::size_t i = 0; i < sources.size(); ++i) {
            photos.push_back(dossier / (nom(int(i) + 1) + ".JPG"));
            vistarel::test::CopyFileBytes(sources[i], photos.back());
        }
    } else {
        for (int i = 1; i <= 12; ++i) {
            photos.push_back(dossier / (nom(i) + ".JPG"));
            PhotoDatee(photos.back(), i);
        }
    }
    std::mt19937 hasard(7);
    for (int i = 1; i <= raws; ++i) {
        std::vector<unsigned char> raw(300 * 1024);
        for (auto &o : raw)
            o = static_cast<unsigned char>(hasard());
        WriteFileBytes(dossier / (nom(i) + ".NEF"), raw);
    }
    return photos;
}

class CopiesSurDisques : public ::testing::Test {
protected:
    void SetUp() override {
        VISTAREL_REQUIRE_TOOL("exiftool");
        VISTAREL_REQUIRE_TOOL("convert");
    }
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
};

} // namespace

// The card of a camera (exFAT) copied with a renaming mask to an NTFS disk with a backup on an
// exFAT disk: every photo and its NEF companion lands whole in both, under the names the dates
// give; the card is left as it was. The rerun with "skip existing" skips all and adds nothing.
TEST_F(CopiesSurDisques, CarteVersDisqueNtfsAvecSauvegardeExfatPuisRepriseSansDoublon) {
    VISTAREL_REQUIRE_DRIVE(carte, DriveKind::ExFat, dir, 32);
    VISTAREL_REQUIRE_DRIVE(disque, DriveKind::Ntfs, dir, 32);
    VISTAREL_REQUIRE_DRIVE(sauvegarde, DriveKind::ExFat, dir, 32);
    const std::vector<fs::path> photos = RemplirCarte(carte.path(), 3);
    const FolderContents carteAvant = FolderSnapshot(carte.path());
    const auto dates = DatesPourNom(photos);
    ASSERT_EQ(dates.size(), photos.size());
    const fs::path destination = disque / "Photos", copie = sauvegarde / "Sauvegarde";
    fs::create_directories(destination);
    fs::create_directories(copie);

    std::vector<std::string> commande{
        Sonde(),   "copy",  "--dest", destination.string(), "--backup", copie.string(), "--mask",
        "<d>_<t>", "--raw", "--"};
    for (const auto &p : photos)
        commande.push_back(p.string());
    const CommandResult r = RunCommand(commande);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const QJsonObject rapport = Rapport(r);
    EXPECT_TRUE(rapport.value("completed").toBool()) << r.out;
    EXPECT_EQ(Textes(rapport.value("copied")), Chemins(photos)) << r.out;
    EXPECT_EQ(Textes(rapport.value("failed")), std::vector<std::string>()) << r.out;

    for (const auto &photo : photos) {
        SCOPED_TRACE(photo.filename().string());
        const std::string nom = dates.at(photo.filename().string());
        const fs::path raw = fs::path(photo).replace_extension(".NEF");
        std::vector<fs::path> attendues;
        for (const fs::path &dossier : {destination, copie}) {
            EXPECT_TRUE(Identiques(photo, dossier / (nom + ".jpg")));
            attendues.push_back(dossier / (nom + ".jpg"));
            if (fs::exists(raw)) {
                EXPECT_TRUE(Identiques(raw, dossier / (nom + ".NEF")));
                attendues.push_back(dossier / (nom + ".NEF"));
            }
        }
        EXPECT_EQ(Textes(rapport.value("destinations").toObject().value(Q(photo))),
                  Chemins(attendues));
    }
    for (const fs::path &dossier : {destination, copie}) {
        EXPECT_EQ(vistarel::test::EntryCount(dossier), photos.size() + 3) << dossier;
        EXPECT_EQ(vistarel::test::WorkFilesLeft(dossier), std::vector<std::string>()) << dossier;
    }
    EXPECT_TRUE(FolderSnapshot(carte.path()) == carteAvant) << "la carte a changé";

    // "On ne fait pas la copie": every photo is already there, whole, in both folders.
    const FolderContents disqueAvant = FolderSnapshot(destination),
                         copieAvant = FolderSnapshot(copie);
    commande.insert(commande.begin() + 2, {"--policy", "1"});
    const CommandResult reprise = RunCommand(commande);
    EXPECT_EQ(reprise.exitCode, 0) << reprise.out << reprise.err;
    const QJsonObject rapportReprise = Rapport(reprise);
    EXPECT_EQ(Textes(rapportReprise.value("skipped")), Chemins(photos)) << reprise.out;
    EXPECT_EQ(Textes(rapportReprise.value("copied")), std::vector<std::string>()) << reprise.out;
    EXPECT_EQ(Textes(rapportReprise.value("failed")), std::vector<std::string>()) << reprise.out;
    EXPECT_TRUE(rapportReprise.value("repaired").toObject().isEmpty()) << reprise.out;
    EXPECT_TRUE(FolderSnapshot(destination) == disqueAvant) << "la reprise a changé le disque";
    EXPECT_TRUE(FolderSnapshot(copie) == copieAvant) << "la reprise a changé la sauvegarde";
}

// IMG_0001.JPG and img_0001.jpg, two different photos, copied into one exFAT folder, where
// they are one name: both land, under distinct names, each whole, and the report says which
// was renamed. The rerun with "skip existing" finds each under the name it really took and
// adds nothing.
TEST_F(CopiesSurDisques, DeuxPhotosQuiNeDifferentQueParLaCasseSurExfat) {
    VISTAREL_REQUIRE_DRIVE(disque, DriveKind::ExFat, dir, 16);
    fs::create_directories(dir / "src");
    const fs::path majuscules = dir / "src/IMG_0001.JPG", minuscules = dir / "src/img_0001.jpg";
    PhotoDatee(majuscules, 1);
    PhotoDatee(minuscules, 2);
    ASSERT_FALSE(Identiques(majuscules, minuscules));
    const fs::path dossier = disque / "Import";
    fs::create_directories(dossier);

    std::vector<std::string> commande{Sonde(),
                                      "copy",
                                      "--dest",
                                      dossier.string(),
                                      "--",
                                      majuscules.string(),
                                      minuscules.string()};
    const CommandResult r = RunCommand(commande);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const QJsonObject rapport = Rapport(r);
    EXPECT_EQ(Textes(rapport.value("copied")), Chemins({majuscules, minuscules})) << r.out;
    std::set<std::string> nomsSansCasse;
    for (const fs::path &source : {majuscules, minuscules}) {
        const auto ecrits = Textes(rapport.value("destinations").toObject().value(Q(source)));
        ASSERT_EQ(ecrits.size(), 1u) << r.out;
        const fs::path copie = ecrits.front();
        EXPECT_TRUE(Identiques(source, copie)) << source << " -> " << copie;
        std::string nom = copie.filename().string();
        std::transform(nom.begin(), nom.end(), nom.begin(), ::tolower);
        nomsSansCasse.insert(nom);
    }
    EXPECT_EQ(nomsSansCasse.size(), 2u) << r.out;
    EXPECT_EQ(vistarel::test::EntryCount(dossier), 2u);
    EXPECT_EQ(rapport.value("renamed").toObject().size(), 1) << r.out;

    const FolderContents avant = FolderSnapshot(dossier);
    commande.insert(commande.begin() + 2, {"--policy", "1"});
    const CommandResult reprise = RunCommand(commande);
    EXPECT_EQ(reprise.exitCode, 0) << reprise.out << reprise.err;
    const QJsonObject rapportReprise = Rapport(reprise);
    EXPECT_EQ(Textes(rapportReprise.value("skipped")), Chemins({majuscules, minuscules}))
        << reprise.out;
    EXPECT_EQ(Textes(rapportReprise.value("copied")), std::vector<std::string>()) << reprise.out;
    EXPECT_TRUE(FolderSnapshot(dossier) == avant) << "la reprise a changé le dossier";
}

namespace {

class NomsRefusesParLeDisque : public CopiesSurDisques,
                               public ::testing::WithParamInterface<DriveKind> {};

} // namespace

// exFAT and FAT refuse " * : < > ? \ | in names: the photo lands with "_" in place of each,
// says so under `renamed`, and is never reported as a missing folder; the same for a name a
// renaming mask makes. simple-copy does the same.
TEST_P(NomsRefusesParLeDisque, LaPhotoArriveAvecDesSoulignesEtLeRapportLeDit) {
    VISTAREL_REQUIRE_DRIVE(disque, GetParam(), dir, 40);
    fs::create_directories(dir / "src");
    const fs::path photo = dir / "src/vue: nuit?.jpg";
    PhotoDatee(photo, 3);
    const std::string date = DatesPourNom({photo}).at(photo.filename().string());

    const struct {
        const char *cas;
        std::vector<std::string> options;
        std::string attendu;
    } cas[] = {
        {"copy", {"copy"}, "vue_ nuit_.jpg"},
        {"copy --mask", {"copy", "--mask", "Vue: <d>?"}, "Vue- " + date.substr(0, 10) + "_.jpg"},
        {"simple-copy", {"simple-copy"}, "vue_ nuit_.jpg"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.cas);
        const fs::path dossier = disque / (std::string("dest ") + c.cas);
        fs::create_directories(dossier);
        std::vector<std::string> commande{Sonde()};
        commande.insert(commande.end(), c.options.begin(), c.options.end());
        commande.insert(commande.end(), {"--dest", dossier.string(), "--", photo.string()});
        const CommandResult r = RunCommand(commande);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("introuvable"), std::string::npos) << r.out;
        const QJsonObject rapport = Rapport(r);
        EXPECT_EQ(Textes(rapport.value("copied")), Chemins({photo})) << r.out;
        EXPECT_EQ(
            fs::path(rapport.value("renamed").toObject().value(Q(photo)).toString().toStdString())
                .filename()
                .string(),
            c.attendu)
            << r.out;
        EXPECT_TRUE(Identiques(photo, dossier / c.attendu));
        EXPECT_EQ(vistarel::test::EntryCount(dossier), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Disques, NomsRefusesParLeDisque,
                         ::testing::Values(DriveKind::ExFat, DriveKind::Fat32),
                         vistarel::test::DriveTestName);

// fusefat writes no Unicode long names: "Été 2023.jpg" cannot take its name on such a stick.
// The photo fails with a French reason that names it, not a bare "Permission refusée" nor a
// missing folder, and the job goes on with the next photo.
TEST_F(CopiesSurDisques, UnNomQueLaCleFatRefusePourUneAutreRaisonEstNommeDansLaRaison) {
    VISTAREL_REQUIRE_DRIVE(cle, DriveKind::Fat32, dir, 40);
    fs::create_directories(dir / "src");
    const fs::path accents = dir / "src/Été 2023.jpg", simple = dir / "src/plage.jpg";
    PhotoDatee(accents, 4);
    PhotoDatee(simple, 5);
    const fs::path dossier = cle / "Photos";
    fs::create_directories(dossier);
    const CommandResult r = RunCommand(
        {Sonde(), "copy", "--dest", dossier.string(), "--", accents.string(), simple.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const QJsonObject rapport = Rapport(r);
    EXPECT_EQ(Textes(rapport.value("copied")), Chemins({simple})) << r.out;
    EXPECT_EQ(Textes(rapport.value("failed")), Chemins({accents})) << r.out;
    const QString raison = rapport.value("reasons").toObject().value(Q(accents)).toString();
    EXPECT_TRUE(raison.contains(QStringLiteral("Été 2023.jpg"))) << raison.toStdString();
    EXPECT_FALSE(raison.contains(QStringLiteral("introuvable"))) << raison.toStdString();
    EXPECT_TRUE(Identiques(simple, dossier / "plage.jpg"));
    EXPECT_EQ(vistarel::test::EntryCount(dossier), 1u);
}

// An exFAT disk that fills up during a copy: what fits is whole; the photo that did not fit
// fails with "Disque plein" and the job stops there, as on any disk, the rest not reached; no
// cut copy nor work file is left.
TEST_F(CopiesSurDisques, UnDisqueExfatQuiSeRemplitPendantLaCopie) {
    VISTAREL_REQUIRE_DRIVE(disque, DriveKind::ExFat, dir, 8);
    fs::create_directories(dir / "src");
    std::mt19937 hasard(11);
    std::vector<fs::path> sources;
    std::map<std::string, fs::path> parNom;
    for (int i = 0; i < 14; ++i) {
        std::vector<unsigned char> octets(700 * 1024 + std::size_t(i) * 999);
        for (auto &o : octets)
            o = static_cast<unsigned char>(hasard());
        sources.push_back(dir / "src" / ("IMG_" + std::to_string(2000 + i) + ".JPG"));
        WriteFileBytes(sources.back(), octets);
        parNom[sources.back().filename().string()] = sources.back();
    }
    const fs::path dossier = disque / "DCIM";
    fs::create_directories(dossier);
    std::vector<std::string> commande{Sonde(), "copy", "--dest", dossier.string(), "--"};
    for (const auto &s : sources)
        commande.push_back(s.string());
    const CommandResult r = RunCommand(commande);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Le disque de destination est plein"), std::string::npos) << r.err;
    const QJsonObject rapport = Rapport(r);
    const auto copiees = Textes(rapport.value("copied")), echecs = Textes(rapport.value("failed")),
               nonAtteintes = Textes(rapport.value("not_reached"));
    EXPECT_GT(copiees.size(), 0u) << r.out;
    EXPECT_EQ(echecs.size(), 1u) << r.out;
    EXPECT_GT(nonAtteintes.size(), 0u) << r.out;
    EXPECT_EQ(copiees.size() + echecs.size() + nonAtteintes.size(), sources.size()) << r.out;
    for (const std::string &echec : echecs)
        EXPECT_EQ(rapport.value("reasons")
                      .toObject()
                      .value(QString::fromStdString(echec))
                      .toString()
                      .toStdString(),
                  "Disque plein")
            << echec;
    for (const std::string &copiee : copiees)
        EXPECT_TRUE(Identiques(copiee, dossier / fs::path(copiee).filename())) << copiee;
    // Every file on the disk is a whole copy of the photo of its name.
    for (const auto &[nom, octets] : FolderSnapshot(dossier)) {
        ASSERT_EQ(parNom.count(nom), 1u) << "fichier inattendu : " << nom;
        EXPECT_TRUE(octets == ReadFileBytes(parNom.at(nom))) << nom << " est coupé";
    }
    EXPECT_EQ(vistarel::test::EntryCount(dossier), copiees.size());
}

// Photos from the computer's disk, with what such drives cannot hold: an extended attribute, a
// mode of their own, and times at odd seconds with a fraction, which FAT rounds to 2 seconds and
// exFAT to 1. Copied to a FAT32 stick, they all land whole; the rerun with "skip existing" takes
// every copy for what it is and adds nothing.
TEST_F(CopiesSurDisques, CeQueLaCleFatNeGardePasNEstPasUnEchec) {
    VISTAREL_REQUIRE_DRIVE(cle, DriveKind::Fat32, dir, 40);
    fs::create_directories(dir / "src");
    std::vector<fs::path> photos;
    for (int i = 1; i <= 4; ++i) {
        photos.push_back(dir / "src" / ("IMG_000" + std::to_string(i) + ".JPG"));
        PhotoDatee(photos.back(), 20 + i);
        ::chmod(photos.back().c_str(), 0640);
        ::setxattr(photos.back().c_str(), "user.vistarel.essai", "1", 1, 0);
        const timespec temps[2] = {{1700000001 + 2 * i, 500000000},
                                   {1700000001 + 2 * i, 500000000}};
        ::utimensat(AT_FDCWD, photos.back().c_str(), temps, 0);
    }
    const fs::path dossier = cle / "Photos";
    fs::create_directories(dossier);
    std::vector<std::string> commande{Sonde(), "copy", "--dest", dossier.string(), "--"};
    for (const auto &p : photos)
        commande.push_back(p.string());
    const CommandResult r = RunCommand(commande);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Textes(Rapport(r).value("copied")), Chemins(photos)) << r.out;
    for (const auto &p : photos) {
        EXPECT_TRUE(Identiques(p, dossier / p.filename())) << p;
        struct stat source {
        }, copie{};
        ASSERT_EQ(::stat(p.c_str(), &source), 0);
        ASSERT_EQ(::stat((dossier / p.filename()).c_str(), &copie), 0);
        // The modification time is kept, as far as the drive can hold it.
        EXPECT_LE(std::abs(copie.st_mtime - source.st_mtime), 2) << p;
    }

    const FolderContents avant = FolderSnapshot(dossier);
    commande.insert(commande.begin() + 2, {"--policy", "1"});
    const CommandResult reprise = RunCommand(commande);
    EXPECT_EQ(reprise.exitCode, 0) << reprise.out << reprise.err;
    EXPECT_EQ(Textes(Rapport(reprise).value("skipped")), Chemins(photos)) << reprise.out;
    EXPECT_TRUE(FolderSnapshot(dossier) == avant) << "la reprise a changé la clé";
}

// The bytes a child process of this test, named `nom`, has read so far (0 until it runs).
std::uint64_t OctetsLusParLEnfant(const char *nom) {
    const std::string parent = std::to_string(::getpid());
    std::error_code ec;
    for (const auto &entree : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entree.path() / "stat");
        std::string ligne;
        if (!std::getline(stat, ligne) ||
            ligne.find(std::string("(") + nom + ")") == std::string::npos)
            continue;
        std::istringstream champs(ligne.substr(ligne.rfind(')') + 2));
        std::string etat, pere;
        champs >> etat >> pere;
        if (pere != parent)
            continue;
        std::ifstream io(entree.path() / "io");
        for (std::string cle; io >> cle;) {
            std::uint64_t valeur = 0;
            io >> valeur;
            if (cle == "rchar:")
                return valeur;
        }
    }
    return 0;
}

// A card pulled out in the middle of a copy (its driver killed): the copies made are whole,
// the photos not copied are said so in French, and no cut file nor work file is left.
TEST_F(CopiesSurDisques, UneCarteRetireePendantLaCopie) {
    VISTAREL_REQUIRE_DRIVE(carte, DriveKind::ExFat, dir, 128);
    const fs::path dcim = carte / "DCIM/100CANON";
    fs::create_directories(dcim);
    std::mt19937 hasard(5);
    std::map<std::string, std::vector<unsigned char>> photos;
    std::vector<std::string> commande{Sonde(), "copy", "--dest", (dir / "d").string(), "--"};
    std::uint64_t total = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string nom = "IMG_" + std::to_string(3000 + i) + ".JPG";
        std::vector<unsigned char> octets(150 * 1024 + std::size_t(i) * 7);
        for (auto &o : octets)
            o = static_cast<unsigned char>(hasard());
        WriteFileBytes(dcim / nom, octets);
        total += octets.size();
        photos.emplace(nom, std::move(octets));
        commande.push_back((dcim / nom).string());
    }
    // The job must read the card through its driver, not from memory.
    const int carteOuverte = ::open(dcim.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(carteOuverte);
    ::close(carteOuverte);
    for (const auto &[nom, octets] : photos) {
        const int fd = ::open((dcim / nom).c_str(), O_RDONLY);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    fs::create_directories(dir / "d");
    CommandResult r;
    std::thread copie([&] { r = RunCommand(commande); });
    // The card goes once a third of it has been read.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (OctetsLusParLEnfant("vistarel-probe") < total / 3 &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    carte.killDriver();
    copie.join();
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const QJsonObject rapport = Rapport(r);
    const auto copiees = Textes(rapport.value("copied")), echecs = Textes(rapport.value("failed")),
               nonAtteintes = Textes(rapport.value("not_reached"));
    EXPECT_GT(echecs.size() + nonAtteintes.size(), 0u) << "la copie a fini avant le retrait";
    EXPECT_EQ(copiees.size() + echecs.size() + nonAtteintes.size(), photos.size());
    for (const std::string &echec : echecs)
        EXPECT_FALSE(rapport.value("reasons")
                         .toObject()
                         .value(QString::fromStdString(echec))
                         .toString()
                         .isEmpty())
            << echec;
    for (const auto &[nom, octets] : FolderSnapshot(dir / "d")) {
        ASSERT_EQ(photos.count(nom), 1u) << "fichier inattendu : " << nom;
        EXPECT_TRUE(octets == photos.at(nom)) << nom << " est coupé";
    }
    EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), copiees.size());
}

namespace {

// What the copy jobs are given on a drive: photos of a card folder of that drive (one with a
// NEF companion) and an empty folder of the same drive for the job's outputs.
struct Lieux {
    std::vector<fs::path> photos;
    fs::path raw;    // the companion of the first photo
    fs::path sortie; // the job's folder
    fs::path carte;  // the card's root, for fetch
};

struct EcrivainDeCopie {
    const char *nom;
    std::function<std::vector<std::string>(const Lieux &)> commande;
    // What landed, judged by outside means.
    std::function<void(const Lieux &, const QJsonObject &)> verifier;
    bool seulementSansCasse = false; // a case of the drives that compare names without case
};

// The lines of a tab-separated table, read by Python's csv.
std::vector<std::vector<std::string>> LignesTsv(const fs::path &table) {
    const CommandResult r =
        RunCommand({"python3", "-c",
                    "import csv,sys\n"
                    "for l in csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'):\n"
                    "    print('|'.join(l))",
                    table.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> lignes;
    std::istringstream texte(r.out);
    for (std::string ligne; std::getline(texte, ligne);) {
        std::vector<std::string> champs;
        std::istringstream morceaux(ligne);
        for (std::string champ; std::getline(morceaux, champ, '|');)
            champs.push_back(champ);
        lignes.push_back(champs);
    }
    return lignes;
}

// sha256 of each file, by sha256sum.
std::string Empreinte(const fs::path &fichier) {
    const std::string sortie = RunCommand({"sha256sum", fichier.string()}).out;
    return sortie.substr(0, sortie.find(' '));
}

const std::vector<EcrivainDeCopie> &EcrivainsDeCopie() {
    static const std::vector<EcrivainDeCopie> ecrivains{
        {"copy",
         [](const Lieux &l) {
             std::vector<std::string> c{Sonde(),    "copy",
                                        "--dest",   (l.sortie / "d").string(),
                                        "--backup", (l.sortie / "k").string(),
                                        "--mask",   "<d>_<t>",
                                        "--raw",    "--"};
             for (const auto &p : l.photos)
                 c.push_back(p.string());
             fs::create_directories(l.sortie / "d");
             fs::create_directories(l.sortie / "k");
             return c;
         },
         [](const Lieux &l, const QJsonObject &rapport) {
             const auto dates = DatesPourNom(l.photos);
             EXPECT_EQ(Textes(rapport.value("copied")), Chemins(l.photos));
             for (const auto &p : l.photos)
                 for (const char *d : {"d", "k"}) {
                     const fs::path copie =
                         l.sortie / d / (dates.at(p.filename().string()) + ".jpg");
                     EXPECT_TRUE(Identiques(p, copie)) << copie;
                 }
             const std::string nomRaw = dates.at(l.photos.front().filename().string()) + ".NEF";
             EXPECT_TRUE(Identiques(l.raw, l.sortie / "d" / nomRaw));
             EXPECT_TRUE(Identiques(l.raw, l.sortie / "k" / nomRaw));
             EXPECT_EQ(vistarel::test::EntryCount(l.sortie / "d"), l.photos.size() + 1);
         }},
        {"simple-copy",
         [](const Lieux &l) {
             std::vector<std::string> c{Sonde(),           "simple-copy", "--dest",
                                        l.sortie.string(), "--raw",       "--"};
             for (const auto &p : l.photos)
                 c.push_back(p.string());
             return c;
         },
         [](const Lieux &l, const QJsonObject &rapport) {
             EXPECT_EQ(Textes(rapport.value("copied")), Chemins(l.photos));
             for (const auto &p : l.photos)
                 EXPECT_TRUE(Identiques(p, l.sortie / p.filename())) << p;
             EXPECT_TRUE(Identiques(l.raw, l.sortie / l.raw.filename()));
             EXPECT_EQ(vistarel::test::EntryCount(l.sortie), l.photos.size() + 1);
         }},
        {"shuffle",
         [](const Lieux &l) {
             std::vector<std::string> c{Sonde(),  "shuffle", "--dest", l.sortie.string(),
                                        "--base", "Photo ",  "--csv",  "--"};
             for (const auto &p : l.photos)
                 c.push_back(p.string());
             return c;
         },
         [](const Lieux &l, const QJsonObject &) {
             const auto lignes = LignesTsv(l.sortie / "Correspondance.csv");
             ASSERT_EQ(lignes.size(), l.photos.size());
             std::set<std::string> sources;
             for (const auto &ligne : lignes) {
                 ASSERT_EQ(ligne.size(), 3u);
                 EXPECT_TRUE(Identiques(ligne[2], l.sortie / ligne[1])) << ligne[1];
                 sources.insert(ligne[2]);
             }
             EXPECT_EQ(sources.size(), l.photos.size());
             EXPECT_EQ(vistarel::test::EntryCount(l.sortie), l.photos.size() + 1);
         }},
        {"zip",
         [](const Lieux &l) {
             std::vector<std::string> c{Sonde(), "zip", "--out", (l.sortie / "photos.zip").string(),
                                        "--"};
             for (const auto &p : l.photos)
                 c.push_back(p.string());
             return c;
         },
         [](const Lieux &l, const QJsonObject &) {
             const CommandResult r =
                 RunCommand({"python3", "-c",
                             "import hashlib,sys,zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "for n in sorted(z.namelist()):\n"
                             "    print(n, hashlib.sha256(z.read(n)).hexdigest())",
                             (l.sortie / "photos.zip").string()});
             ASSERT_EQ(r.exitCode, 0) << r.err;
             std::vector<fs::path> tries = l.photos;
             std::sort(tries.begin(), tries.end());
             std::string attendu;
             for (const auto &p : tries)
                 attendu += p.filename().string() + " " + Empreinte(p) + "\n";
             EXPECT_EQ(r.out, attendu);
             EXPECT_EQ(vistarel::test::EntryCount(l.sortie), 1u);
         }},
        {"fetch",
         [](const Lieux &l) {
             std::vector<std::string> c{
                 Sonde(),  "fetch",           "--port", "disk:" + l.carte.string(),
                 "--dest", l.sortie.string(), "--"};
             for (const auto &p : l.photos)
                 c.push_back("/" + fs::relative(p, l.carte).string());
             return c;
         },
         [](const Lieux &l, const QJsonObject &rapport) {
             EXPECT_EQ(rapport.value("fetched").toObject().size(), qsizetype(l.photos.size()));
             for (const auto &p : l.photos)
                 EXPECT_TRUE(Identiques(p, l.sortie / p.filename())) << p;
             EXPECT_EQ(vistarel::test::EntryCount(l.sortie), l.photos.size());
         }},
        // Copies another program made, with upper-case extensions, are found by the check.
        {"verify",
         [](const Lieux &l) {
             const auto dates = DatesPourNom(l.photos);
             for (const auto &p : l.photos)
                 vistarel::test::CopyFileBytes(p, l.sortie /
                                                      (dates.at(p.filename().string()) + ".JPG"));
             std::vector<std::string> c{Sonde(),  "verify",  "--dest", l.sortie.string(),
                                        "--mask", "<d>_<t>", "--"};
             for (const auto &p : l.photos)
                 c.push_back(p.string());
             return c;
         },
         [](const Lieux &l, const QJsonObject &rapport) {
             EXPECT_EQ(Textes(rapport.value("found")), Chemins(l.photos));
             EXPECT_EQ(Textes(rapport.value("missing")), std::vector<std::string>());
         },
         true},
    };
    return ecrivains;
}

class EcrivainsDeCopieSurDisque : public CopiesSurDisques,
                                  public ::testing::WithParamInterface<DriveKind> {};

} // namespace

// Every copy job, from a card folder of the drive to another folder of it: it ends well, what
// landed is what the outside tools expect, and no work file is left.
TEST_P(EcrivainsDeCopieSurDisque, ChaqueTravailEcritCeQuIlDoit) {
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_DRIVE(disque, GetParam(), dir, 40);
    Lieux lieux;
    lieux.carte = disque / "carte";
    const fs::path dcim = lieux.carte / "DCIM/100TEST";
    fs::create_directories(dcim);
    for (int i = 1; i <= 3; ++i) {
        lieux.photos.push_back(dcim / ("IMG_000" + std::to_string(i) + ".JPG"));
        PhotoDatee(lieux.photos.back(), 10 + i);
    }
    lieux.raw = dcim / "IMG_0001.NEF";
    vistarel::test::WriteFileText(lieux.raw, std::string(100000, 'r'));

    for (const EcrivainDeCopie &e : EcrivainsDeCopie()) {
        if (e.seulementSansCasse && GetParam() == DriveKind::Ntfs)
            continue; // ntfs-3g compares names with their case
        SCOPED_TRACE(e.nom);
        lieux.sortie = disque / (std::string("sortie ") + e.nom);
        fs::create_directories(lieux.sortie);
        const CommandResult r = RunCommand(e.commande(lieux));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        if (r.exitCode != 0)
            continue; // what landed says no more than the report
        const QJsonObject rapport = Rapport(r);
        EXPECT_EQ(Textes(rapport.value("failed")), std::vector<std::string>()) << r.out;
        e.verifier(lieux, rapport);
        EXPECT_EQ(vistarel::test::WorkFilesLeft(lieux.sortie), std::vector<std::string>());
    }
    EXPECT_EQ(vistarel::test::WorkFilesLeft(lieux.carte), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Disques, EcrivainsDeCopieSurDisque,
                         ::testing::Values(DriveKind::ExFat, DriveKind::Fat32),
                         vistarel::test::DriveTestName);
