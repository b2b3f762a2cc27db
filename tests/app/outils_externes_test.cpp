/*
 * Runs the wrappers around jhead, jpegtran, exiftool, ffmpeg and the device lookup on real files,
 * then checks the results with separate tools rather than with the wrappers' own answers. The
 * fixture prepares a program home and a temporary folder; its helpers make photos and videos there
 * with convert, exiftool and ffmpeg. A test passes these paths to a wrapper, then reads the file
 * back through Tag, Taille or Octets. Where it matters how many processes were started,
 * CompteurCommandes is read before and after the call and the difference is compared. Tests that
 * launch tools name the ones they need first.
 */
#include "app/journal.h"
#include "app/outils_externes.h"
#include "app/utilitaires.h"
#include "platform/file_names.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/test_support.h"

#include <QColorSpace>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QStorageInfo>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using vistarel::test::LocaleFrancaise;
using vistarel::test::Q;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;

namespace {

// The ASSERT macros compile only in functions returning void, so helpers that return a path run
// their commands through here. A failure ends this function alone: the caller carries on. The
// command must not be empty, since its first word is used in the message.
void Executer(const std::vector<std::string> &commande) {
    const auto r = RunCommand(commande);
    ASSERT_EQ(r.exitCode, 0) << commande.front() << ": " << r.err;
}

// One tag read back by exiftool (-n: numbers as they are stored).
std::string Tag(const std::filesystem::path &fichier, const std::string &tag) {
    // With -s3 only the value is printed, without the tag's name. An absent tag prints nothing
    // there, so the result is an empty string, which the tests use to show that a tag or a whole
    // EXIF header is missing.
    auto r = RunCommand({"exiftool", "-s3", "-n", "-" + tag, fichier.string()});
    // exiftool ends the value with a line break, which would make every comparison with a plain
    // string fail.
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r.out;
}

// Width x height by ImageMagick.
std::string Taille(const std::filesystem::path &fichier) {
    // The format comes before the size, as in "JPEG 64x48", so one comparison also proves that the
    // content is a JPEG, even in a file named .piv.
    auto r = RunCommand({"identify", "-format", "%m %wx%h", fichier.string()});
    return r.out;
}

std::vector<unsigned char> Octets(const std::filesystem::path &fichier) {
    return vistarel::test::ReadFileBytes(fichier);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own home and an
// empty folder and may reuse file names such as source.jpg.
class OutilsExternes : public ::testing::Test {
protected:
    void SetUp() override { InitialiserUtilitaires(); }

    // A JPEG made by ImageMagick, with EXIF tags written by exiftool.
    std::filesystem::path Photo(const std::string &nom, const std::string &taille,
                                const std::vector<std::string> &tags = {}) {
        const auto chemin = dossier / nom;
        // From quality 90 up, ImageMagick keeps colour at full resolution, so the JPEG blocks are
        // 8 pixels wide and high. The sizes expected after a trimmed rotation depend on this.
        Executer(
            {"convert", "-size", taille, "gradient:red-blue", "-quality", "90", chemin.string()});
        if (!tags.empty()) {
            // Without -overwrite_original, exiftool would leave a "_original" copy beside the
            // photo. The metadata test looks for such a copy, and it must come from the call being
            // tested.
            std::vector<std::string> commande{"exiftool", "-q", "-overwrite_original"};
            commande.insert(commande.end(), tags.begin(), tags.end());
            commande.push_back(chemin.string());
            Executer(commande);
        }
        return chemin;
    }

    std::filesystem::path Video(const std::string &nom, int secondes) {
        const auto chemin = dossier / nom;
        // The picture is generated by ffmpeg itself at 5 frames a second, so a 5-second video
        // holds 25 frames of 64x48. -nostdin keeps ffmpeg from reading the terminal the tests run
        // in.
        Executer({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=duration=" + std::to_string(secondes) + ":size=64x48:rate=5",
                  chemin.string()});
        return chemin;
    }

    // Members are built before SetUp runs, so the program home is already in place when
    // InitialiserUtilitaires is called.
    ScopedProgramHome home;
    TempDir dossier;
};

} // namespace

TEST_F(OutilsExternes, WorkFilesAreUniqueInTheProgramFolder) {
    QString premier, second;
    {
        // The same name is asked for twice while both objects are alive, so the second cannot
        // simply reuse the first one's file. The inner block ends their lives; the paths are kept
        // outside it to check that the files went with them.
        FichierTravail a(QStringLiteral("Thumbnail.jpg"));
        FichierTravail b(QStringLiteral("Thumbnail.jpg"));
        premier = a.Chemin();
        second = b.Chemin();
        EXPECT_NE(premier, second);
        for (const QString &chemin : {premier, second}) {
            const QFileInfo infos(chemin);
            EXPECT_TRUE(infos.isFile());
            // absolutePath() ends without a slash while RepertoireAppli has one, hence the
            // character added before comparing.
            EXPECT_EQ(infos.absolutePath() + QLatin1Char('/'), RepertoireAppli);
            // The distinguishing part goes between the base name and the extension: Thumbnail.jpg
            // becomes "Thumbnail-", something unique, then ".jpg". Tools that go by the extension
            // still see the one asked for.
            EXPECT_TRUE(infos.fileName().startsWith(QLatin1String("Thumbnail-")));
            EXPECT_EQ(infos.suffix(), QStringLiteral("jpg"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(premier));
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(OutilsExternes, MissingToolRunsNothing) {
    CheminJHead.clear();
    CheminJpegTran.clear();
    CheminExifTool.clear();
    CheminFFMpeg.clear();
    CheminUdisksctl.clear();
    // This file does not exist, so a false result alone could also come from a tool that ran and
    // failed. The unchanged counter at the end is what shows that no process was started.
    const QString f = Q(dossier / "x.jpg");
    const int avant = CompteurCommandes();
    EXPECT_FALSE(RedresserPhoto(f));
    EXPECT_FALSE(SauverMiniatureExif(f, f + QStringLiteral(".st")));
    EXPECT_FALSE(CopierEnteteExif(f, f));
    EXPECT_FALSE(RemplacerMiniatureExif(f, f));
    EXPECT_FALSE(CreerEnteteExifMinimal(f));
    EXPECT_FALSE(CopierEnteteExifEtDateFichier(f, f));
    EXPECT_FALSE(TournerMiniature(90, f, f + QStringLiteral(".r")));
    EXPECT_FALSE(TournerPhotoSansPerte(90, f, f + QStringLiteral(".r")));
    EXPECT_FALSE(RecadrerSansPerte(8, 8, 0, 0, f, f + QStringLiteral(".r")));
    EXPECT_TRUE(LireProfilIcc(f).isEmpty());
    EXPECT_FALSE(SupprimerToutesMetadonnees(f));
    EXPECT_FALSE(EcrireGpsExif(f, 1, 2, f + QStringLiteral(".gps")));
    EXPECT_FALSE(ExtrairePremiereImage(f, f + QStringLiteral(".piv")));
    EXPECT_FALSE(ExtraireImagesToutesLesDeuxSecondes(f, Q(dossier.path())));
    EXPECT_FALSE(EjecterMedia(QStringLiteral("/dev/sdz1")));
    EXPECT_EQ(CompteurCommandes(), avant);
}

TEST_F(OutilsExternes, LosslessRotationKeepsExif) {
    VISTAREL_REQUIRE_TOOL("jpegtran");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("identify");
    struct Cas {
        std::string taille;
        int angle;
        std::string attendu;
        int commandes; // a rotation that is not perfect is done again, trimming the edge blocks
    };
    // 64x48 is made of whole 8-pixel blocks and turns in one command. In 100x75, the height is 9
    // blocks and 3 pixels; a quarter turn to the right would put that partial row on the left
    // edge, where JPEG allows none, so it is cut: 75 becomes 72. The partial column (100 is 12
    // blocks and 4 pixels) ends at the bottom, where it may stay, giving 72x100.
    for (const Cas &c : {Cas{"64x48", 90, "JPEG 48x64", 1}, Cas{"64x48", 270, "JPEG 48x64", 1},
                         Cas{"100x75", 90, "JPEG 72x100", 2}}) {
        SCOPED_TRACE(c.taille + " " + std::to_string(c.angle));
        const auto photo = Photo("photo.jpg", c.taille,
                                 {"-Make=Vistarel", "-DateTimeOriginal=2020:01:02 03:04:05"});
        // Input and output must be different paths, so the photo is first moved aside and the
        // turned one is written under its old name. The input is left in place: deleting it is up
        // to the caller.
        const auto gardee = dossier / "photo.old";
        std::filesystem::rename(photo, gardee);
        const int avant = CompteurCommandes();
        EXPECT_TRUE(TournerPhotoSansPerte(c.angle, Q(gardee), Q(photo)));
        EXPECT_EQ(CompteurCommandes() - avant, c.commandes);
        EXPECT_EQ(Taille(photo), c.attendu);
        EXPECT_EQ(Tag(photo, "Make"), "Vistarel");
        EXPECT_EQ(Tag(photo, "DateTimeOriginal"), "2020:01:02 03:04:05");
        EXPECT_TRUE(std::filesystem::exists(gardee));
        std::filesystem::remove(gardee);
    }
    const auto photo = Photo("seule.jpg", "64x48");
    // A half turn is refused, and so is writing over the input; the last check shows that the
    // refused calls left the photo as it was.
    EXPECT_FALSE(TournerPhotoSansPerte(180, Q(photo), Q(dossier / "r.jpg")));
    EXPECT_FALSE(TournerPhotoSansPerte(90, Q(photo), Q(photo)));
    EXPECT_EQ(Taille(photo), "JPEG 64x48");
}

TEST_F(OutilsExternes, ThumbnailRotationReplacesTheOutput) {
    VISTAREL_REQUIRE_TOOL("jpegtran");
    VISTAREL_REQUIRE_TOOL("identify");
    const auto miniature = Photo("mini.jpg", "160x120");
    FichierTravail sortie(QStringLiteral("Thumbnail.jpg"));
    // The work file already exists on disk, so the rotation has to replace an existing output and
    // not merely create one.
    vistarel::test::WriteFileText(sortie.Chemin().toStdString(), "ancien contenu");
    EXPECT_TRUE(TournerMiniature(270, Q(miniature), sortie.Chemin()));
    EXPECT_EQ(Taille(sortie.Chemin().toStdString()), "JPEG 120x160");
    EXPECT_FALSE(TournerMiniature(90, Q(miniature), Q(miniature)));
    // The output still holds the picture from the successful turn. After a failure it must be
    // gone, or a caller could take the old thumbnail for the new one.
    EXPECT_FALSE(TournerMiniature(90, Q(dossier / "absente.jpg"), sortie.Chemin()));
    EXPECT_FALSE(QFileInfo::exists(sortie.Chemin()));
}

TEST_F(OutilsExternes, LosslessCropGivesTheRequestedSize) {
    VISTAREL_REQUIRE_TOOL("jpegtran");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("identify");
    const auto source = Photo("source.jpg", "160x120", {"-Make=Vistarel"});
    const auto destination = dossier / "recadree.jpg";
    struct Cas {
        int l, h, x, y;
        std::string attendu;
    };
    // Arguments go width, height, x, y. A lossless crop can only start on a block boundary, and
    // the offsets here (0, 16, 64, 96) are all multiples of 16, so the size comes out exactly as
    // asked. The size itself need not be a multiple: 50x40 starting at 96,64 ends in a partial
    // block. Each round also overwrites the previous destination.
    for (const Cas &c : {Cas{64, 32, 16, 16, "JPEG 64x32"}, Cas{160, 120, 0, 0, "JPEG 160x120"},
                         Cas{50, 40, 96, 64, "JPEG 50x40"}}) {
        EXPECT_TRUE(RecadrerSansPerte(c.l, c.h, c.x, c.y, Q(source), Q(destination)));
        EXPECT_EQ(Taille(destination), c.attendu);
        EXPECT_EQ(Tag(destination, "Make"), "Vistarel");
    }
    EXPECT_FALSE(RecadrerSansPerte(0, 32, 0, 0, Q(source), Q(destination)));
    EXPECT_FALSE(RecadrerSansPerte(32, 32, 0, 0, Q(source), Q(source)));
}

TEST_F(OutilsExternes, JheadThumbnailAndHeaderOperations) {
    VISTAREL_REQUIRE_TOOL("jhead");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    const auto photo = Photo("sans exif.jpg", "64x48");
    // Checks the starting point: without a byte order there is no EXIF header, so the one found
    // after the call was made by it.
    ASSERT_EQ(Tag(photo, "ExifByteOrder"), "");
    EXPECT_TRUE(CreerEnteteExifMinimal(Q(photo)));
    EXPECT_NE(Tag(photo, "ExifByteOrder"), "");

    const auto vignette = dossier / "vignette.jpg";
    Executer({"convert", "-size", "32x24", "xc:blue", vignette.string()});
    // The order matters: the thumbnail is stored inside the EXIF header, which this photo has only
    // since the call above. The thumbnail comes first in the arguments, the photo second.
    EXPECT_TRUE(RemplacerMiniatureExif(Q(vignette), Q(photo)));
    // Read directly and not through Tag, which strips line-break bytes from the end and could
    // damage binary data. The comparison is byte for byte, so a recompressed thumbnail would fail.
    const auto extraite = RunCommand({"exiftool", "-b", "-ThumbnailImage", photo.string()});
    const auto attendue = Octets(vignette);
    EXPECT_EQ(std::vector<unsigned char>(extraite.out.begin(), extraite.out.end()), attendue);

    FichierTravail sauvee(QStringLiteral("Thumbnail.old"));
    EXPECT_TRUE(SauverMiniatureExif(Q(photo), sauvee.Chemin()));
    EXPECT_EQ(Octets(sauvee.Chemin().toStdString()), attendue);
    // jhead exits with 0 on a photo without thumbnail: the missing output tells.
    const auto nue = Photo("nue.jpg", "64x48");
    // The work file still holds the blue thumbnail saved just before; it must disappear, or it
    // would pass for this photo's.
    EXPECT_FALSE(SauverMiniatureExif(Q(nue), sauvee.Chemin()));
    EXPECT_FALSE(QFileInfo::exists(sauvee.Chemin()));
}

TEST_F(OutilsExternes, JheadHeaderTransferAndFileTime) {
    VISTAREL_REQUIRE_TOOL("jhead");
    VISTAREL_REQUIRE_TOOL("exiftool");
    const auto source =
        Photo("source.jpg", "64x48", {"-Make=Vistarel", "-DateTimeOriginal=2019:05:06 07:08:09"});
    const auto copie = Photo("copie.jpg", "64x48");
    EXPECT_TRUE(CopierEnteteExif(Q(source), Q(copie)));
    EXPECT_EQ(Tag(copie, "Make"), "Vistarel");

    const auto nouvelle = Photo("nouvelle.jpg", "32x32");
    EXPECT_TRUE(CopierEnteteExifEtDateFichier(Q(source), Q(nouvelle)));
    EXPECT_EQ(Tag(nouvelle, "Make"), "Vistarel");
    // The file's time is taken from DateTimeOriginal. EXIF dates carry no time zone here, and this
    // QDateTime constructor uses local time, so both sides mean 07:08:09 on the local clock.
    EXPECT_EQ(QFileInfo(Q(nouvelle)).lastModified(), QDateTime(QDate(2019, 5, 6), QTime(7, 8, 9)));
}

TEST_F(OutilsExternes, AutoRotationTurnsThePhotoUpright) {
    VISTAREL_REQUIRE_TOOL("jhead");
    VISTAREL_REQUIRE_TOOL("jpegtran");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("identify");
    // The # makes exiftool take 6 as the stored number instead of a description. Orientation 6
    // needs a quarter turn to the right, so 64x48 becomes 48x64, and the tag must return to 1 or
    // viewers would turn the photo a second time.
    const auto photo = Photo("debout.jpg", "64x48", {"-Orientation#=6"});
    EXPECT_TRUE(RedresserPhoto(Q(photo)));
    EXPECT_EQ(Taille(photo), "JPEG 48x64");
    EXPECT_EQ(Tag(photo, "Orientation"), "1");
}

TEST_F(OutilsExternes, ExiftoolRemovesMetadataAndReadsTheProfile) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    const auto photo = Photo("meta.jpg", "64x48", {"-Make=Vistarel", "-Artist=Moi"});
    EXPECT_TRUE(SupprimerToutesMetadonnees(Q(photo)));
    EXPECT_EQ(Tag(photo, "Make"), "");
    EXPECT_EQ(Tag(photo, "Artist"), "");
    // exiftool keeps the previous file: the user's metadata is never lost by accident.
    EXPECT_EQ(Tag(dossier / "meta.jpg_original", "Make"), "Vistarel");

    const QByteArray profil = QColorSpace(QColorSpace::SRgb).iccProfile();
    ASSERT_FALSE(profil.isEmpty());
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const QString avecProfil = Q(dossier / "profil.jpg");
    ASSERT_TRUE(image.save(avecProfil, "JPEG"));
    // The profile must come back byte for byte as Qt embeds it. A photo without a profile and a
    // missing file both give an empty result, so callers cannot tell the two apart.
    EXPECT_EQ(LireProfilIcc(avecProfil), profil);
    EXPECT_TRUE(LireProfilIcc(Q(photo)).isEmpty());
    EXPECT_TRUE(LireProfilIcc(Q(dossier / "absente.jpg")).isEmpty());
}

TEST_F(OutilsExternes, GpsWrittenWithAPointWhateverTheLocale) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    // In this locale numbers are written with a decimal comma, which would spoil coordinates
    // formatted through the C library. It stays in force until the test ends.
    LocaleFrancaise locale;
    struct Cas {
        double lat, lon;
        std::string refLat, refLon;
    };
    // The second pair's names are not UTF-8 (an old card's Latin-1): exiftool reads and
    // writes those very files.
    for (const Cas &c :
         {Cas{48.85809444, 2.2945, "N", "E"}, Cas{-33.85678333, -151.21529722, "S", "W"}}) {
        // The negative latitude also selects the round with Latin-1 names. In those names, \xe9
        // stops at the "t" or the "." only because neither is a hexadecimal digit; a letter from a
        // to f placed there would be swallowed by the escape.
        const bool latin1 = c.lat < 0;
        const auto brut = dossier / (latin1 ? "brut \xe9t\xe9.tif" : "brut.tif");
        const auto sortie = dossier / (latin1 ? ".brut \xe9t\xe9.tif.travail" : "sortie.tif");
        Executer({"convert", "-size", "16x16", "xc:gray", brut.string()});
        const auto avant = vistarel::test::ReadFileBytes(brut);
        // Into the caller's file, emptied first; the RAW file itself untouched, nothing else.
        vistarel::test::WriteFileText(sortie, std::string(100000, 'x'));
        // The paths are built from the native bytes because the second pair is not valid UTF-8
        // text.
        EXPECT_TRUE(EcrireGpsExif(vistarel::platform::PathFromNative(brut), c.lat, c.lon,
                                  vistarel::platform::PathFromNative(sortie)));
        EXPECT_NEAR(QString::fromStdString(Tag(sortie, "EXIF:GPSLatitude")).toDouble(),
                    std::abs(c.lat), 1e-7);
        EXPECT_NEAR(QString::fromStdString(Tag(sortie, "EXIF:GPSLongitude")).toDouble(),
                    std::abs(c.lon), 1e-7);
        EXPECT_EQ(Tag(sortie, "EXIF:GPSLatitudeRef"), c.refLat);
        EXPECT_EQ(Tag(sortie, "EXIF:GPSLongitudeRef"), c.refLon);
        EXPECT_EQ(vistarel::test::ReadFileBytes(brut), avant);
        // Only the RAW file and the output may be there: a backup or temporary file left by
        // exiftool would make three. Both are removed at the end of the round so that the next
        // count starts from zero.
        EXPECT_EQ(vistarel::test::EntryCount(dossier.path()), 2u);
        std::filesystem::remove(brut);
        std::filesystem::remove(sortie);
    }
    EXPECT_FALSE(EcrireGpsExif(Q(dossier / "brut.tif"), 91, 0, Q(dossier / "sortie.tif")));
}

TEST_F(OutilsExternes, FfmpegFirstFrameWhateverTheOutputName) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    VISTAREL_REQUIRE_TOOL("identify");
    const auto video = Video("film 100%.mp4", 1);
    // ffmpeg reads a % in an image name as a numbering pattern: "Apercu%d.jpg" would be written as
    // Apercu1.jpg, and "a%%b.jpg" as a%b.jpg. Each name must be used literally, and .piv must
    // still receive a JPEG although the extension says nothing of it.
    for (const std::string nom : {"film 100%.piv", "Apercu%d.jpg", "a%%b.jpg", "simple.jpg"}) {
        SCOPED_TRACE(nom);
        const auto sortie = dossier / nom;
        vistarel::test::WriteFileText(sortie, "ancienne image"); // replaced (-y)
        EXPECT_TRUE(ExtrairePremiereImage(Q(video), Q(sortie)));
        EXPECT_EQ(Taille(sortie), "JPEG 64x48");
    }
    EXPECT_FALSE(std::filesystem::exists(dossier / "Apercu1.jpg"));
    EXPECT_FALSE(ExtrairePremiereImage(Q(dossier / "absente.mp4"), Q(dossier / "x.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dossier / "x.jpg"));
}

TEST_F(OutilsExternes, FfmpegOneStillEveryTwoSeconds) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    VISTAREL_REQUIRE_TOOL("identify");
    const auto video = Video("long.mp4", 5);
    // The folder's own % must be taken literally too, while the file names inside it do need a
    // numbering pattern.
    const auto images = dossier / "images 100%";
    std::filesystem::create_directories(images);
    EXPECT_TRUE(ExtraireImagesToutesLesDeuxSecondes(Q(video), Q(images)));
    std::vector<std::string> noms;
    for (const auto &entree : std::filesystem::directory_iterator(images))
        noms.push_back(entree.path().filename().string());
    // A directory is listed in no particular order. The numbers are padded with zeros, so
    // alphabetical order is also numerical order.
    std::sort(noms.begin(), noms.end());
    // Stills at 0, 2 and 4 s (ffmpeg may add one for the end of the last interval).
    ASSERT_GE(noms.size(), 3u);
    ASSERT_LE(noms.size(), 4u);
    for (size_t i = 0; i < noms.size(); ++i) {
        const std::string numero = std::to_string(i + 1);
        // Numbering starts at 1 on four digits: for i = 0, three zeros and "1" give 0001.jpg.
        EXPECT_EQ(noms[i], std::string(4 - numero.size(), '0') + numero + ".jpg");
        EXPECT_EQ(Taille(images / noms[i]), "JPEG 64x48");
    }
}

TEST_F(OutilsExternes, DeviceOfAMountPoint) {
    // The root's device as the kernel lists it.
    std::ifstream montages("/proc/self/mounts");
    // Each line starts with the device and the mount point; getline discards the rest. If "/" is
    // listed more than once, the last line wins, as a later mount covers the earlier one.
    std::string peripherique, point, reste;
    std::string racine;
    while (montages >> peripherique >> point && std::getline(montages, reste))
        if (point == "/")
            racine = peripherique;
    ASSERT_FALSE(racine.empty());
    EXPECT_EQ(PeripheriqueDuPointDeMontage(QStringLiteral("/")), QString::fromStdString(racine));
    // A path that is already a device is returned as it is, even if nothing is mounted from it.
    EXPECT_EQ(PeripheriqueDuPointDeMontage(QStringLiteral("/dev/sdz1")),
              QStringLiteral("/dev/sdz1"));
    const auto sousDossier = dossier / "pas un montage";
    std::filesystem::create_directories(sousDossier);
    // An ordinary folder gives an empty result, not the device of the file system that contains
    // it; otherwise ejecting a subfolder could target the whole disk.
    EXPECT_TRUE(PeripheriqueDuPointDeMontage(Q(sousDossier)).isEmpty());
    // Nothing mounted there: no command is run.
    const int avant = CompteurCommandes();
    EXPECT_FALSE(EjecterMedia(Q(sousDossier)));
    EXPECT_EQ(CompteurCommandes(), avant);
}
