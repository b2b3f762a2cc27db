// Every writer of the program on the drives photographers plug in, as their user-space drivers
// answer (the seam of tests/support: exFAT and FAT32 without rename flags, links, owners or
// case, refusing " * : < > ? \ |; NTFS without rename flags), through the probe's commands as
// processes: each writes what it was asked to, whole, under a name the drive holds (a refused
// character replaced by "_" and reported under "renamed"), leaves no work file, and a rerun of
// a copy adds nothing. In-place writers keep working there.
#include "tests/support/drive_seam.h"
#include "tests/tools/outils_photo_fixture.h"

#include "platform/base/work_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <functional>
#include <set>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// Finds the probe next to the running test binary through the Linux link /proc/self/exe, so the
// result does not depend on the working directory. If the link cannot be read, the path comes back
// empty and the result is the bare relative name "vistarel-probe".
std::string SondeDisques() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

// Takes the text from the last line that opens with a brace: in "bruit\n{...}" the match is on the
// newline, and debut + 1 starts the parse at the brace. Without such a newline the whole output is
// parsed. Text that is not a JSON object gives an empty object, whose arrays all read as size 0,
// so callers also check the exit code.
QJsonObject RapportSonde(const std::string &sortie) {
    // The report is the last line; ffmpeg or jhead may speak before it.
    const auto debut = sortie.rfind("\n{");
    return QJsonDocument::fromJson(QByteArray::fromStdString(debut == std::string::npos
                                                                 ? sortie
                                                                 : sortie.substr(debut + 1)))
        .object();
}

// Lists the direct entries only, folders and work files included, so comparing the set with the
// expected names also catches anything left over. A missing folder gives an empty set instead of
// an exception.
std::set<std::string> NomsDans(const fs::path &dossier) {
    std::set<std::string> noms;
    if (fs::exists(dossier))
        for (const auto &e : fs::directory_iterator(dossier))
            noms.insert(e.path().filename().string());
    return noms;
}

// Walks every level below the folder and returns full paths, so one call on the card covers the
// folders of all writers. The folder must exist, otherwise the iterator throws.
std::vector<std::string> TravauxSurLaCarte(const fs::path &dossier) {
    std::vector<std::string> noms;
    for (const auto &e : fs::recursive_directory_iterator(dossier))
        if (vistarel::files::IsWorkFileName(e.path().filename().string()))
            noms.push_back(e.path().string());
    return noms;
}

// Picks which expected names apply. Ntfs alone keeps the characters; a kind added to the
// enumeration would count as refusing them until it is handled here.
bool RefuseDesCaracteres(DriveKind kind) {
    return kind != DriveKind::Ntfs;
}

// What a writer is asked and what it must leave on the drive.
struct Ecrivain {
    // Also names the writer's own folder on the card, so it must be unique in the table and hold
    // no character a drive refuses. The checks after the loop open "crop", "resize", "copy" and
    // "zip" by these names.
    std::string nom;
    // The command, given the sources and the folder on the drive it writes into.
    std::function<std::vector<std::string>(const fs::path &dossier)> commande;
    // The names the folder must hold afterwards, by whether the drive refuses characters.
    std::set<std::string> attendus;
    // The same files once refused characters are replaced. When this set equals attendus, nothing
    // had to be renamed and the report is not searched for cleRenomme.
    std::set<std::string> attendusSurDisqueQuiRefuse;
    // The report's key that lists a renamed file (empty: none is checked).
    std::string cleRenomme = "renamed";
};

// Photos on the machine's own disk, and the card: a folder that answers as the drive `kind`.
class SurUneCarte : public OutilsPhotoTest {
protected:
    // Builds the sources outside the card, so their names may hold characters the drive would
    // refuse. A skip raised in the parent's SetUp only leaves that function, hence the test for it
    // before any photo is made.
    void SetUp() override {
        OutilsPhotoTest::SetUp();
        if (IsSkipped())
            return;
        a = Photo("a.jpg", 320, 240);
        b = Photo("b.jpg", 240, 320, {}, "gradient:red-blue");
        // The name carries two refused characters, a colon and a question mark, and the date is
        // what the "copy-masque" writer turns into a file name.
        nuit = Photo("vue: nuit?.jpg", 200, 150, {"-DateTimeOriginal=2024:06:25 21:15:18"},
                     "gradient:navy-black");
        fs::create_directories(dossier / "s1");
        fs::create_directories(dossier / "s2");
        // Two names equal but for case, kept in separate source folders and given different
        // pictures, so that a copy which overwrote or skipped one of them would show in the
        // contents.
        majuscules = dossier / "s1" / "IMG_0001.JPG";
        minuscules = dossier / "s2" / "img_0001.jpg";
        fs::copy_file(a, majuscules);
        fs::copy_file(b, minuscules);
        carte = dossier / "carte";
        fs::create_directories(carte);
    }
    // Only the command sees the card as a drive of this kind. The test's own reads and writes go
    // straight to the folder, with the machine's usual file rules.
    CommandResult Lancer(const std::vector<std::string> &commande) {
        return RunOnDrive(DriveSeam{kind, carte}, commande);
    }
    DriveKind kind = DriveKind::ExFat;
    fs::path a, b, nuit, majuscules, minuscules, carte;
};

// Takes WithParamInterface rather than TestWithParam because the photo fixture already brings in
// the test base class, which must not be inherited twice.
class DisquesAmovibles : public SurUneCarte, public ::testing::WithParamInterface<DriveKind> {
protected:
    void SetUp() override {
        kind = GetParam();
        SurUneCarte::SetUp();
    }
};

class CleFat32 : public SurUneCarte {
protected:
    void SetUp() override {
        kind = DriveKind::Fat32;
        SurUneCarte::SetUp();
    }
};

// The last argument names each instance after its drive, so a failure shows the kind instead of an
// index. GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Disques, DisquesAmovibles,
                         ::testing::Values(DriveKind::ExFat, DriveKind::Fat32, DriveKind::Ntfs),
                         [](const auto &info) { return std::string(DriveKindName(info.param)); });

} // namespace

TEST_P(DisquesAmovibles, ChaqueEcrivainEcritCeQuOnLuiDemandeSousUnNomQueLeDisqueGarde) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    const auto video = dossier / "clip.mp4";
    ASSERT_EQ(
        RunCommand({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=5:duration=3", "-pix_fmt", "yuv420p", video.string()})
            .exitCode,
        0);
    const auto png = dossier / "signature.png";
    ASSERT_EQ(RunCommand({"convert", "-size", "20x10", "xc:red", "PNG32:" + png.string()}).exitCode,
              0);
    const std::string s = SondeDisques();
    // Each entry gives the name, the command, the names expected on Ntfs, those expected on a
    // drive that refuses characters, and optionally the report key. The lambdas capture the locals
    // by reference, so they must not outlive this test.
    const std::vector<Ecrivain> ecrivains{
        {"copy",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s, "copy", "--dest", d.string(), "--policy", "1", a.string(), nuit.string()};
         },
         {"a.jpg", "vue: nuit?.jpg"},
         {"a.jpg", "vue_ nuit_.jpg"}},
        {"copy-masque",
         [&](const fs::path &d) -> std::vector<std::string> {
             // The mask yields the name from the photo's date: 2024:06:25 21:15:18 becomes
             // "2024-06-25 a 21-15-18", and the literal question mark stays at the end until the
             // drive refuses it.
             return {s, "copy", "--dest", d.string(), "--mask", "<d> a <t>?", nuit.string()};
         },
         {"2024-06-25 a 21-15-18?.jpg"},
         {"2024-06-25 a 21-15-18_.jpg"}},
        {"simple-copy",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s, "simple-copy", "--dest", d.string(), a.string(), nuit.string()};
         },
         {"a.jpg", "vue: nuit?.jpg"},
         {"a.jpg", "vue_ nuit_.jpg"}},
        {"shuffle",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s,        "shuffle", "--dest", d.string(), "--base",  "Vue?",
                     "--seed", "3",       "--csv",  a.string(), b.string()};
         },
         {"Vue?00.jpg", "Vue?01.jpg", "Correspondance.csv"},
         {"Vue_00.jpg", "Vue_01.jpg", "Correspondance.csv"}},
        {"zip",
         [&](const fs::path &d) -> std::vector<std::string> {
             // Here the refused character is in the output path given by the caller, not in a
             // source's name; patchwork, contact-sheet and print are tested the same way.
             return {s, "zip", "--out", (d / "archive?.zip").string(), a.string(), b.string()};
         },
         {"archive?.zip"},
         {"archive_.zip"}},
        {"crop",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s, "crop", "--ratio", "1:1", "--dest", d.string(), a.string(), nuit.string()};
         },
         {"a.jpg", "vue: nuit?.jpg"},
         {"a.jpg", "vue_ nuit_.jpg"}},
        {"resize",
         [&](const fs::path &d) -> std::vector<std::string> {
             // A ratio of 0 leaves the shape alone, so only the resize acts: 320x240 becomes
             // 100x75, which is checked after the loop.
             return {s,     "crop",   "--ratio",  "0",       "--resize",
                     "100", "--dest", d.string(), a.string()};
         },
         {"a.jpg"},
         {"a.jpg"}},
        {"tag",
         [&](const fs::path &d) -> std::vector<std::string> {
             // The suffix goes before the extension, after the replaced character: "vue: nuit?"
             // becomes "vue_ nuit_" and then "vue_ nuit__t", where the second of the two
             // underscores belongs to the suffix.
             return {s,        "tag",      "--overlay", png.string(), "--corner",
                     "3",      "--offset", "10,10",     "--suffix",   "_t",
                     "--dest", d.string(), a.string(),  nuit.string()};
         },
         {"a_t.jpg", "vue: nuit?_t.jpg"},
         {"a_t.jpg", "vue_ nuit__t.jpg"}},
        {"patchwork",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s,          "patchwork", "--cols", "2",     "--rows",
                     "1",        "--cell",    "40x30",  "--out", (d / "pw?.jpg").string(),
                     a.string(), b.string()};
         },
         {"pw?.jpg"},
         {"pw_.jpg"}},
        {"contact-sheet",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s,          "contact-sheet",
                     "--out",    (d / "planche?.jpg").string(),
                     "--cols",   "2",
                     "--rows",   "1",
                     a.string(), b.string()};
         },
         {"planche?.jpg"},
         {"planche_.jpg"}},
        {"print",
         [&](const fs::path &d) -> std::vector<std::string> {
             return {s, "print", "--pdf", (d / "tirage?.pdf").string(), a.string()};
         },
         {"tirage?.pdf"},
         {"tirage_.pdf"}},
        {"stills",
         [&](const fs::path &d) -> std::vector<std::string> {
             // The clip lasts 3 seconds, so a still every 2 seconds gives two, at 0 and 2. Their
             // names are plain numbers that every drive accepts, hence the empty report key.
             return {s, "stills", "--every", "2", video.string(), d.string()};
         },
         {"0000.jpg", "0001.jpg"},
         {"0000.jpg", "0001.jpg"},
         ""},
    };
    for (const Ecrivain &e : ecrivains) {
        SCOPED_TRACE(e.nom);
        const fs::path d = carte / e.nom;
        fs::create_directories(d);
        const auto r = Lancer(e.commande(d));
        // The checks in this loop do not stop the test, so one failing writer does not hide the
        // results of those after it.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const QJsonObject rapport = RapportSonde(r.out);
        EXPECT_TRUE(rapport.value(QStringLiteral("failed")).toArray().isEmpty()) << r.out;
        const auto &attendus =
            RefuseDesCaracteres(GetParam()) ? e.attendusSurDisqueQuiRefuse : e.attendus;
        EXPECT_EQ(NomsDans(d), attendus) << r.out << r.err;
        // A name the drive refused is told, with the name it took.
        if (RefuseDesCaracteres(GetParam()) && !e.cleRenomme.empty() && attendus != e.attendus) {
            // The key and the new names are searched in the raw output, so the check holds
            // whatever shape a writer gives its list of renamed files.
            const QString texte = QString::fromStdString(r.out);
            EXPECT_TRUE(
                texte.contains(QStringLiteral("\"%1\"").arg(QString::fromStdString(e.cleRenomme))))
                << r.out;
            for (const auto &nom : attendus) {
                // Only names that changed must be told: "a.jpg" is in both sets and is passed
                // over, while "vue_ nuit_.jpg" is not.
                if (!e.attendus.count(nom) && nom != "Correspondance.csv") {
                    EXPECT_TRUE(texte.contains(QString::fromStdString(nom))) << nom << r.out;
                }
            }
        }
        EXPECT_FALSE(QString::fromStdString(r.out).contains(QStringLiteral("introuvable")))
            << r.out;
    }
    // The pictures written are whole pictures.
    for (const auto &nom : NomsDans(carte / "crop"))
        EXPECT_EQ(Dimensions(carte / "crop" / nom).first, Dimensions(carte / "crop" / nom).second)
            << nom;
    EXPECT_EQ(Dimensions(carte / "resize" / "a.jpg"), std::make_pair(100, 75));
    EXPECT_EQ(ReadFileBytes(carte / "copy" / "a.jpg"), ReadFileBytes(a));
    EXPECT_EQ(
        ReadFileBytes(carte / "copy" /
                      (RefuseDesCaracteres(GetParam()) ? "vue_ nuit_.jpg" : "vue: nuit?.jpg")),
        ReadFileBytes(nuit));
    const auto archive =
        carte / "zip" / (RefuseDesCaracteres(GetParam()) ? "archive_.zip" : "archive?.zip");
    // testzip returns None when every entry's checksum matches. The entries keep their sources'
    // names even where the archive itself had to be renamed.
    const auto zip = RunCommand({"python3", "-c",
                                 "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                 "print(z.testzip() is None, sorted(z.namelist()))",
                                 archive.string()});
    EXPECT_EQ(zip.out, "True ['a.jpg', 'b.jpg']\n") << zip.err;
    EXPECT_TRUE(TravauxSurLaCarte(carte).empty());
}

TEST_P(DisquesAmovibles, UneCopieRefaiteNAjouteRienEtLaVerificationRetrouveTout) {
    const std::string s = SondeDisques();
    const fs::path d = carte / "copie";
    fs::create_directories(d);
    // Two photos whose names differ only by case, and a name the drive refuses.
    const std::vector<std::string> copie{s,
                                         "copy",
                                         "--dest",
                                         d.string(),
                                         "--policy",
                                         "1",
                                         majuscules.string(),
                                         minuscules.string(),
                                         nuit.string()};
    // Stops the test on failure, because the names and contents left by this first run are the
    // reference for the reruns.
    auto r = Lancer(copie);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    QJsonObject rapport = RapportSonde(r.out);
    EXPECT_EQ(rapport.value(QStringLiteral("copied")).toArray().size(), 3) << r.out;
    const std::set<std::string> apres = NomsDans(d);
    ASSERT_EQ(apres.size(), 3u);
    // A set drops duplicates, so equality with the three sources proves that each photo arrived
    // once, without fixing the name the second one took. The rename is expected on Ntfs too.
    std::set<std::vector<unsigned char>> contenus;
    for (const auto &nom : apres)
        contenus.insert(ReadFileBytes(d / nom));
    EXPECT_EQ(contenus,
              (std::set<std::vector<unsigned char>>{
                  ReadFileBytes(majuscules), ReadFileBytes(minuscules), ReadFileBytes(nuit)}));
    // The second photo took a name of its own, and the report says which.
    EXPECT_TRUE(rapport.value(QStringLiteral("renamed"))
                    .toObject()
                    .contains(QString::fromStdString(minuscules.string())))
        << r.out;

    // Again: everything is there already, nothing is added; so a third time.
    for (int fois = 0; fois < 2; ++fois) {
        r = Lancer(copie);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        rapport = RapportSonde(r.out);
        EXPECT_EQ(rapport.value(QStringLiteral("copied")).toArray().size(), 0) << r.out;
        // All three must be recognised, including the two stored under a name other than their
        // source's; otherwise each rerun would add another copy.
        EXPECT_EQ(rapport.value(QStringLiteral("skipped")).toArray().size(), 3) << r.out;
        EXPECT_EQ(NomsDans(d), apres);
    }

    // The check finds each copy, whatever the case or the characters the drive changed.
    r = Lancer({s, "verify", "--dest", d.string(), majuscules.string(), nuit.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(RapportSonde(r.out).value(QStringLiteral("found")).toArray().size(), 2) << r.out;
    // Even read where case counts, once a drive changed a name's case.
    if (RefuseDesCaracteres(GetParam())) {
        fs::rename(d / "IMG_0001.JPG", d / "img_0001.JPG");
        // Run without the seam, so the exact name IMG_0001.JPG no longer exists in the folder and
        // the check has to match it regardless of case.
        r = RunCommand({s, "verify", "--dest", d.string(), majuscules.string(), nuit.string()});
        EXPECT_EQ(RapportSonde(r.out).value(QStringLiteral("found")).toArray().size(), 2) << r.out;
    }
    EXPECT_TRUE(TravauxSurLaCarte(carte).empty());
}

TEST_P(DisquesAmovibles, LesEcrivainsEnPlaceTravaillentSurLeDisque) {
    const std::string s = SondeDisques();
    const fs::path d = carte / "edition";
    fs::create_directories(d);
    const fs::path p = d / "DSC_0003.jpg";
    fs::copy_file(a, p);
    struct Edition {
        std::string nom;
        std::vector<std::string> commande;
    };
    // The order matters, as all the edits pile up on one photo: the crop makes 320x240 into
    // 240x240, and geotag comes after set-gps so that its position replaces the first.
    const std::vector<Edition> editions{
        {"crop", {s, "crop", "--ratio", "1:1", "--in-place", "--overwrite", p.string()}},
        {"rotate", {s, "rotate", p.string(), "90"}},
        {"set-gps", {s, "set-gps", p.string(), "45.5", "5.25"}},
        {"set-date", {s, "set-date", p.string(), "2020:01:02 03:04:05"}},
        {"geotag", {s, "geotag", "--fixed", "44.25", "6.5", p.string()}},
    };
    for (const Edition &e : editions) {
        SCOPED_TRACE(e.nom);
        const auto r = Lancer(e.commande);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    const auto valeurs = Exifs(p, {"GPSLatitude", "GPSLongitude", "DateTimeOriginal"});
    // 44.25 and not 45.5 shows that geotag wrote last; the date below shows that it kept what
    // set-date had written.
    EXPECT_EQ(valeurs.at("GPSLatitude"), "44.25");
    EXPECT_EQ(valeurs.at("GPSLongitude"), "6.5");
    EXPECT_EQ(valeurs.at("DateTimeOriginal"), "2020:01:02 03:04:05");
    // Cropped square, then turned: still square; the turn kept its copy of the original.
    EXPECT_EQ(Dimensions(p), std::make_pair(240, 240));
    // Of the five edits, only the turn leaves a second file.
    EXPECT_EQ(NomsDans(d), (std::set<std::string>{"DSC_0003.jpg", "DSC_0003.old"}));
    EXPECT_TRUE(TravauxSurLaCarte(carte).empty());
}

// FAT32 through fusefat refuses every name outside ASCII.
TEST_F(CleFat32, UnNomQueLeDisqueRefusePourUneAutreRaisonEstNommeDansLaRaison) {
    const fs::path d = carte / "ete";
    fs::create_directories(d);
    const fs::path ete = dossier / "Été 2023.jpg";
    fs::copy_file(a, ete);
    // The refused photo comes first, so finding b.jpg copied shows that the batch went on after
    // the failure. The exit code is still 1.
    const auto r = Lancer({SondeDisques(), "copy", "--dest", d.string(), ete.string(), b.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const QJsonObject rapport = RapportSonde(r.out);
    EXPECT_EQ(rapport.value(QStringLiteral("copied")).toArray(),
              QJsonArray{QString::fromStdString(b.string())});
    // Reasons are keyed by the full source path, while the message quotes the file name alone.
    EXPECT_EQ(rapport.value(QStringLiteral("reasons"))
                  .toObject()
                  .value(QString::fromStdString(ete.string()))
                  .toString(),
              QStringLiteral("Nom refusé par ce disque : « Été 2023.jpg »"))
        << r.out;
    // Unlike a colon or a question mark, the accented letter is not replaced by "_": the file
    // fails and nothing is written for it.
    EXPECT_EQ(NomsDans(d), std::set<std::string>{"b.jpg"});
    EXPECT_TRUE(TravauxSurLaCarte(carte).empty());
}

// FAT32 holds no file of 4 GiB or more.
TEST_F(CleFat32, UnFichierTropGrosPourLeDisqueEchoueEnFrancaisEtLesAutresPassent) {
    const fs::path d = carte / "video";
    fs::create_directories(d);
    const fs::path longue = dossier / "longue.mp4";
    // 300,000 bytes go past the 200,000 limit set below, while both photos must stay under it. The
    // content is filler, as the copy needs only the size.
    WriteFileText(longue, std::string(300000, 'v'));
    // A limit of 200 kB stands for the drive's 4 GiB.
    const auto r = RunOnDrive(
        DriveSeam{DriveKind::Fat32, carte, 200000},
        {SondeDisques(), "copy", "--dest", d.string(), a.string(), longue.string(), b.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const QJsonObject rapport = RapportSonde(r.out);
    // The large file sits between the two photos, so both being copied shows that the batch
    // continued past it.
    EXPECT_EQ(rapport.value(QStringLiteral("copied")).toArray().size(), 2) << r.out;
    EXPECT_EQ(rapport.value(QStringLiteral("failed")).toArray(),
              QJsonArray{QString::fromStdString(longue.string())});
    EXPECT_TRUE(
        rapport.value(QStringLiteral("reasons"))
            .toObject()
            .value(QString::fromStdString(longue.string()))
            .toString()
            .contains(QStringLiteral("trop gros pour ce disque : 4 Go au plus par fichier")))
        << r.out;
    // The exact set also shows that no truncated longue.mp4 stays on the drive.
    EXPECT_EQ(NomsDans(d), (std::set<std::string>{"a.jpg", "b.jpg"}));
}
