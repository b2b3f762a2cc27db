// The photo tools' writers on the drives photographers plug in: an exFAT card and a FAT32
// stick made from loop images and mounted by their user-space drivers, which have neither the
// rename flag that keeps a name from being replaced nor hard links, keep no owner, no mode and
// no xattrs, and find IMG_0001.JPG when asked for img_0001.jpg. Each tool runs through
// vistarel-probe on a photo of the drive and writes there; identify, exiftool and the bytes say
// whether what landed is right. Needs root and /dev/fuse; skipped with the reason elsewhere.
#include "tests/support/loop_drive.h"
#include "tests/support/work_files_left.h"
#include "tests/tools/outils_photo_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// What each tool is given on the drive: a fresh copy of the photo in a folder of its own, an
// empty folder for its outputs, and the overlay, the video and the RAW companion's source.
struct Lieux {
    // photo, sortie and avant change for each tool; the other paths are set once and shared by all
    // of them.
    fs::path photo;
    fs::path sortie;
    fs::path signature; // PNG overlay
    fs::path video;
    fs::path dng;                     // a DNG to put beside the photo as its companion
    std::vector<unsigned char> avant; // the photo's bytes before the tool ran
};

// One row of the table: commande builds the argument list, then verifier looks at the drive, and
// only when the tool exited with 0. A new tool is covered by adding a row.
struct EcrivainOutil {
    const char *nom;
    // Called once per tool, just before the run, so it may also put files in place, as the geotag
    // row does with the DNG.
    std::function<std::vector<std::string>(const Lieux &)> commande;
    std::function<void(const Lieux &, const QJsonObject &)> verifier;
    std::size_t fichiersDansLeDossierDeLaPhoto = 1; // the photo and what the tool adds there
};

// The position 45.5, 5.25 as exiftool reads it (one start of exiftool).
void PositionEcrite(const fs::path &f) {
    const auto tags = Exifs(f, {"GPSLatitude", "GPSLongitude"});
    const auto nombre = [&](const char *tag) {
        // A missing or empty tag becomes NaN, which no EXPECT_NEAR accepts, so it fails as an
        // ordinary check; std::stod would throw on an empty string.
        const auto it = tags.find(tag);
        return it == tags.end() || it->second.empty() ? NAN : std::stod(it->second);
    };
    EXPECT_NEAR(nombre("GPSLatitude"), 45.5, 1e-4) << f;
    EXPECT_NEAR(nombre("GPSLongitude"), 5.25, 1e-4) << f;
}

void PhotoModifieeMemeTaille(const Lieux &l) {
    // The overlay must change the bytes without changing the size, so both are checked: an
    // untouched photo passes the second test but not this one.
    EXPECT_NE(ReadFileBytes(l.photo), l.avant) << "la photo n'a pas changé";
    EXPECT_EQ(Dimensions(l.photo), std::make_pair(320, 240));
}

const std::vector<EcrivainOutil> &EcrivainsOutils() {
    // Built on first use and shared by the runs on both drives. The lambdas capture nothing and
    // get everything through Lieux, so no state passes from one drive to the other.
    static const std::vector<EcrivainOutil> ecrivains{
        {"crop vers un dossier",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE,    "crop", "--ratio",       "16:9", "--dest",
                     l.sortie.string(), "--",   l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             const auto [largeur, hauteur] = Dimensions(l.sortie / l.photo.filename());
             // Fatal, so that the division below never meets a height of 0.
             ASSERT_GT(hauteur, 0);
             // A full-width crop of 320x240 is 320x180. The margin of 0.1 allows a few rows more
             // or less: 320x176 gives 1.82 against 1.78 and still passes.
             EXPECT_NEAR(double(largeur) / hauteur, 16.0 / 9.0, 0.1);
             EXPECT_EQ(ReadFileBytes(l.photo), l.avant);
             EXPECT_EQ(EntryCount(l.sortie), 1u);
         }},
        {"crop sur place",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "crop",        "--ratio", "1:1",
                     "--in-place",   "--overwrite", "--",      l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             // Only the square shape is required; the side length is left open as long as it is
             // not 0.
             const auto [largeur, hauteur] = Dimensions(l.photo);
             EXPECT_EQ(largeur, hauteur);
             EXPECT_GT(largeur, 0);
         }},
        {"resize",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "crop",   "--ratio",         "0",  "--resize",
                     "100",          "--dest", l.sortie.string(), "--", l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             // The height follows the ratio: 240 * 100 / 320 = 75.
             EXPECT_EQ(Dimensions(l.sortie / l.photo.filename()), std::make_pair(100, 75));
             EXPECT_EQ(EntryCount(l.sortie), 1u);
         }},
        // The lossless turn keeps the photo as it was beside it, with the extension ".old".
        {"rotate",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "rotate", "--", l.photo.string(), "90"};
         },
         [](const Lieux &l, const QJsonObject &) {
             // Width and height change places. Both are multiples of 16, so the turn works on
             // whole JPEG blocks and has no edge to trim.
             EXPECT_EQ(Dimensions(l.photo), std::make_pair(240, 320));
             // The extension is replaced, not added to: IMG_0001.JPG is kept as IMG_0001.old,
             // which is why this row expects two files in the folder.
             const fs::path ancienne = fs::path(l.photo).replace_extension(".old");
             ASSERT_TRUE(fs::exists(ancienne));
             EXPECT_EQ(ReadFileBytes(ancienne), l.avant);
         },
         2},
        {"patchwork",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE,
                     "patchwork",
                     "--cols",
                     "2",
                     "--rows",
                     "1",
                     "--cell",
                     "50x50",
                     "--gutter",
                     "0",
                     "--out",
                     (l.sortie / "patchwork.jpg").string(),
                     "--",
                     l.photo.string(),
                     l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             // Two columns of 50 with no gutter make 100, and the single row makes 50.
             EXPECT_EQ(Dimensions(l.sortie / "patchwork.jpg"), std::make_pair(100, 50));
             EXPECT_EQ(EntryCount(l.sortie), 1u);
         }},
        {"print --pdf",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "print",         "--pdf", (l.sortie / "planche.pdf").string(),
                     "--",           l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             const auto octets = ReadFileBytes(l.sortie / "planche.pdf");
             const std::string texte(octets.begin(), octets.end());
             // rfind with position 0 can match only at the very start, so this is a test of the
             // prefix.
             EXPECT_EQ(texte.rfind("%PDF-", 0), 0u);
             // The end marker is looked for in the last 32 bytes, so a PDF cut short is caught. A
             // smaller file is searched from 0, because the unsigned subtraction would wrap
             // around.
             EXPECT_NE(texte.find("%%EOF", texte.size() > 32 ? texte.size() - 32 : 0),
                       std::string::npos);
             EXPECT_EQ(EntryCount(l.sortie), 1u);
         }},
        {"stills",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "stills",         "--every",        "1",
                     "--",           l.video.string(), l.sortie.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             // The first frame, then seconds 1 and 2 of the 3-second video.
             EXPECT_EQ(EntryCount(l.sortie), 3u);
             // Reading the size of each frame catches an empty or unreadable file, which the count
             // above would let through.
             for (const char *nom : {"0000.jpg", "0001.jpg", "0002.jpg"})
                 EXPECT_EQ(Dimensions(l.sortie / nom), std::make_pair(160, 120)) << nom;
         }},
        {"contact-sheet",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE,
                     "contact-sheet",
                     "--out",
                     (l.sortie / "planche.jpg").string(),
                     "--",
                     l.photo.string(),
                     l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             EXPECT_GT(Dimensions(l.sortie / "planche.jpg").first, 0);
             EXPECT_EQ(EntryCount(l.sortie), 1u);
         }},
        {"tag vers un dossier",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "tag",           "--overlay", l.signature.string(),
                     "--offset",     "10,10",         "--dest",    l.sortie.string(),
                     "--",           l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             EXPECT_EQ(Dimensions(l.sortie / l.photo.filename()), std::make_pair(320, 240));
             // With a destination folder the source must stay byte for byte as it was; the signed
             // picture is a separate file under the same name.
             EXPECT_EQ(ReadFileBytes(l.photo), l.avant);
             EXPECT_EQ(EntryCount(l.sortie), 1u);
         }},
        {"tag --replace",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "tag",       "--overlay", l.signature.string(), "--offset",
                     "10,10",        "--replace", "--",        l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) { PhotoModifieeMemeTaille(l); }},
        {"set-gps",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "set-gps", "--", l.photo.string(), "45.5", "5.25"};
         },
         [](const Lieux &l, const QJsonObject &) { PositionEcrite(l.photo); }},
        {"set-date",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "set-date", "--", l.photo.string(), "2020:01:02 03:04:05"};
         },
         [](const Lieux &l, const QJsonObject &) {
             // The base photo is dated 2019, so a tool that reports success without writing is
             // found out.
             EXPECT_EQ(Exif(l.photo, "DateTimeOriginal"), "2020:01:02 03:04:05");
         }},
        {"clear-gps",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE, "clear-gps", "--", l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             // Either the tag is gone or it reads 0; the base photo's latitude of 10 would fail.
             const std::string latitude = Exif(l.photo, "GPSLatitude");
             EXPECT_TRUE(latitude.empty() || latitude == "0") << latitude;
         }},
        {"geotag avec son RAW",
         [](const Lieux &l) -> std::vector<std::string> {
             // The companion shares the photo's stem, IMG_0001.dng beside IMG_0001.JPG, and must
             // be there before the tool starts. It is a fresh copy, so the shared source DNG is
             // never modified.
             CopyFileBytes(l.dng, fs::path(l.photo).replace_extension(".dng"));
             return {VISTAREL_PROBE, "geotag", "--fixed", "45.5",          "5.25",
                     "--raw",        "DNG",    "--",      l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             PositionEcrite(l.photo);
             PositionEcrite(fs::path(l.photo).replace_extension(".dng"));
         },
         2},
        {"thumbnail",
         [](const Lieux &l) -> std::vector<std::string> {
             return {VISTAREL_PROBE,    "thumbnail", "--out",
                     l.sortie.string(), "--",        l.photo.string()};
         },
         [](const Lieux &l, const QJsonObject &) {
             EXPECT_EQ(EntryCount(l.sortie), 1u);
             // The output's name is not assumed. The count above says there is one entry, so the
             // loop is not passed over empty.
             for (const auto &f : fs::directory_iterator(l.sortie))
                 EXPECT_GT(Dimensions(f.path()).first, 0) << f.path();
         }},
    };
    return ecrivains;
}

class OutilsSurDisque : public OutilsPhotoTest, public ::testing::WithParamInterface<DriveKind> {};

} // namespace

// Every tool that writes, on a photo of the drive, writing there: it ends well, what it wrote
// is what identify and exiftool expect, and no work file is left.
TEST_P(OutilsSurDisque, ChaqueOutilEcritSurLeDisque) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    // This introduces disque, the folder of the mounted drive, and comes before any file is made,
    // so a skipped run does no work.
    VISTAREL_REQUIRE_DRIVE(disque, GetParam(), dossier, 48);
    // Made once in the test's own folder, not on the drive, and copied for each tool. Its position
    // and date differ from those the tools write, so an old value cannot pass for a new one.
    const fs::path base = Photo("base.jpg", 320, 240,
                                {"-GPSLatitude=10", "-GPSLatitudeRef=N", "-GPSLongitude=20",
                                 "-GPSLongitudeRef=E", "-DateTimeOriginal=2019:01:01 00:00:00"});
    Lieux lieux;
    lieux.signature = disque / "signature.png";
    // PNG32 forces an alpha channel, so the area around the circle stays transparent.
    ASSERT_EQ(RunCommand({"convert", "-size", "40x20", "xc:none", "-fill", "red", "-draw",
                          "circle 20,10 20,2", "PNG32:" + lieux.signature.string()})
                  .exitCode,
              0);
    lieux.video = disque / "video.mp4";
    // -nostdin keeps ffmpeg from reading the test's input. Three seconds are what the stills row
    // counts on for its three pictures.
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=3:size=160x120:rate=10", lieux.video.string()})
                  .exitCode,
              0);
    lieux.dng = dossier / "base.dng";
    ASSERT_EQ(RunCommand({"convert", "-size", "64x48", "plasma:fractal", "-depth", "8",
                          (dossier / "base.tif").string()})
                  .exitCode,
              0);
    // exiftool makes the DNG by copying the TIFF to a new file with the DNG tags added.
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-DNGVersion=1.4.0.0", "-UniqueCameraModel=Essai", "-o",
                          lieux.dng.string(), (dossier / "base.tif").string()})
                  .exitCode,
              0);

    for (const EcrivainOutil &e : EcrivainsOutils()) {
        SCOPED_TRACE(e.nom);
        // The tool's name becomes part of a folder name on the drive, so it may hold only
        // characters that FAT accepts: no colon, slash, star or question mark. Separate folders
        // let the counts below speak of one tool alone.
        const fs::path dossierPhoto = disque / (std::string("photo ") + e.nom);
        fs::create_directories(dossierPhoto);
        lieux.photo = dossierPhoto / "IMG_0001.JPG";
        CopyFileBytes(base, lieux.photo);
        lieux.avant = ReadFileBytes(lieux.photo);
        lieux.sortie = disque / (std::string("sortie ") + e.nom);
        fs::create_directories(lieux.sortie);
        const CommandResult r = RunCommand(e.commande(lieux));
        // Not fatal: one failing tool is reported and the next ones still run.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        if (r.exitCode != 0)
            continue; // what landed says no more than the report
        // The whole standard output has to be one JSON object; any stray text around it makes the
        // parse fail and the document null.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
        EXPECT_TRUE(document.isObject()) << r.out << r.err;
        // A report without a "failed" key passes too, since a missing value converts to an empty
        // array.
        EXPECT_TRUE(document.object().value("failed").toArray().isEmpty()) << r.out;
        e.verifier(lieux, document.object());
        EXPECT_EQ(EntryCount(dossierPhoto), e.fichiersDansLeDossierDeLaPhoto);
        // Comparing lists of names instead of a count makes a failure show which work file stayed
        // behind.
        EXPECT_EQ(WorkFilesLeft(dossierPhoto), std::vector<std::string>());
        EXPECT_EQ(WorkFilesLeft(lieux.sortie), std::vector<std::string>());
    }
}

// The whole table runs once per kind of drive, and DriveTestName puts the kind into the test's
// name.
INSTANTIATE_TEST_SUITE_P(Disques, OutilsSurDisque,
                         ::testing::Values(DriveKind::ExFat, DriveKind::Fat32),
                         vistarel::test::DriveTestName);
