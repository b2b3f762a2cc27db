/*
 * Rebuilds the EXIF thumbnail of generated JPEGs with CreerThumbnailExif and judges the result
 * with outside tools: exiftool reads the tags and extracts the thumbnail, ImageMagick decodes it
 * and makes the reference reduction. The fixture creates its photos in a temporary folder, after
 * InitialiserUtilitaires has filled the global paths CheminJHead and CheminJpegTran that the
 * rebuild depends on. The tests take the photo's bytes or image data, and often the number of
 * entries in the program home, before the call and compare them afterwards. Those snapshots must
 * come after the photo is made and before the rebuild, or they would prove nothing.
 */
#include "tools/viewer/creer_thumbnail_exif.h"

#include "app/utilitaires.h"
#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using vistarel::test::MaxChannelDifference;
using vistarel::test::QPath;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;

namespace {

std::string Tag(const std::filesystem::path &fichier, const std::string &tag) {
    // -s3 prints the bare value and -n keeps it numeric, so Orientation reads "6" and not a
    // phrase. A tag the file lacks gives an empty string, which the tests use as proof of absence.
    auto r = RunCommand({"exiftool", "-s3", "-n", "-" + tag, fichier.string()});
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r.out;
}

// The EXIF thumbnail as exiftool extracts it, decoded by ImageMagick.
QImage Vignette(const std::filesystem::path &fichier, const std::filesystem::path &travail) {
    const auto r = RunCommand({"exiftool", "-b", "-ThumbnailImage", fichier.string()});
    // Without a thumbnail the result is a null image of size 0x0, so the callers' size checks fail
    // cleanly.
    if (r.exitCode != 0 || r.out.empty())
        return {};
    vistarel::test::WriteFileBytes(travail, std::vector<unsigned char>(r.out.begin(), r.out.end()));
    const auto taille = RunCommand({"identify", "-format", "%w %h", travail.string()});
    int l = 0, h = 0;
    if (std::sscanf(taille.out.c_str(), "%d %d", &l, &h) != 2)
        return {};
    return vistarel::test::MagickRgba(travail, l, h);
}

// The entropy-coded image data: everything from the first start of scan on.
std::vector<unsigned char> DonneesImage(const std::filesystem::path &fichier) {
    const auto octets = ReadFileBytes(fichier);
    // Starts after the two-byte start-of-image marker and hops from segment to segment. The
    // big-endian length counts its own two bytes but not the marker's, hence the 2 added: a length
    // of 0x0010 moves pos by 18. EXIF segments are skipped this way, so only a change from the
    // scan on shows up.
    std::size_t pos = 2;
    while (pos + 4 <= octets.size() && octets[pos] == 0xFF && octets[pos + 1] != 0xDA)
        pos += 2 + (std::size_t(octets[pos + 2]) << 8 | octets[pos + 3]);
    // A damaged length can carry pos past the end; the clamp then gives an empty vector instead of
    // an iterator out of range.
    return std::vector<unsigned char>(octets.begin() + long(std::min(pos, octets.size())),
                                      octets.end());
}

class ThumbnailExif : public ::testing::Test {
protected:
    void SetUp() override {
        VISTAREL_REQUIRE_TOOL("jhead");
        VISTAREL_REQUIRE_TOOL("jpegtran");
        VISTAREL_REQUIRE_TOOL("exiftool");
        VISTAREL_REQUIRE_TOOL("convert");
        InitialiserUtilitaires();
        // With either path empty the rebuild returns false, so the test stops here with the real
        // cause.
        ASSERT_FALSE(CheminJHead.isEmpty());
        ASSERT_FALSE(CheminJpegTran.isEmpty());
    }

    std::filesystem::path Photo(const std::string &nom, int largeur, int hauteur,
                                const std::vector<std::string> &tags = {}) {
        const auto chemin = dossier / nom;
        const auto r =
            RunCommand({"convert", "-size", std::to_string(largeur) + "x" + std::to_string(hauteur),
                        "gradient:yellow-navy", "-quality", "85", chemin.string()});
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void; the path is returned even when convert fails.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (!tags.empty()) {
            // -overwrite_original keeps exiftool from leaving a second file, the untouched
            // original, beside the photo.
            std::vector<std::string> commande{"exiftool", "-q", "-overwrite_original"};
            commande.insert(commande.end(), tags.begin(), tags.end());
            commande.push_back(chemin.string());
            const auto e = RunCommand(commande);
            EXPECT_EQ(e.exitCode, 0) << e.err;
        }
        return chemin;
    }

    // An old, wrong thumbnail (a red square) for photos that have EXIF with a thumbnail.
    std::string AncienneVignette() {
        const auto chemin = dossier / "ancienne.jpg";
        RunCommand({"convert", "-size", "40x40", "xc:red", chemin.string()});
        // With "<=" exiftool takes the value from the named file; a plain "=" would take the path
        // itself as the value.
        return "-ThumbnailImage<=" + chemin.string();
    }

    ScopedProgramHome home;
    TempDir dossier;
};

TEST(TailleVignette, LongSideIs160AndNoSideIsZero) {
    struct Cas {
        // The short side follows the ratio but never falls below 1: for 1000x2 it would be 160 * 2
        // / 1000 = 0.32, and 1 is expected. A picture with a zero side gives 0x0.
        int l, h, vl, vh;
    } cas[] = {{3000, 4000, 120, 160}, {4000, 3000, 160, 120}, {1000, 2, 160, 1}, {2, 1000, 1, 160},
               {100000, 1, 160, 1},    {500, 500, 160, 160},   {0, 10, 0, 0}};
    for (const Cas &c : cas) {
        const TTailleVignette t = TailleVignetteExif(c.l, c.h);
        EXPECT_EQ(t.largeur, c.vl) << c.l << "x" << c.h;
        EXPECT_EQ(t.hauteur, c.vh) << c.l << "x" << c.h;
    }
}

TEST_F(ThumbnailExif, ThumbnailIsMadeFromTheFileAndTheImageDataKept) {
    struct Cas {
        const char *nom;
        int largeur, hauteur;
        bool exif; // EXIF with an old thumbnail, wrong size tags and a turned orientation
        int vl, vh;
    } cas[] = {{"portrait.jpg", 3000, 4000, true, 120, 160},
               {"paysage.jpg", 4000, 3000, true, 160, 120},
               {"été sans exif.jpg", 640, 480, false, 160, 120},
               {"panorama.jpg", 1000, 2, false, 160, 1}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // The thumbnail and the two size tags are wrong and must be replaced; Orientation and
        // Artist must come through unchanged. The # writes the orientation as a number.
        const auto photo = c.exif ? Photo(c.nom, c.largeur, c.hauteur,
                                          {AncienneVignette(), "-ExifImageWidth=10",
                                           "-ExifImageHeight=20", "-Orientation#=6", "-Artist=Moi"})
                                  : Photo(c.nom, c.largeur, c.hauteur);
        const auto avant = DonneesImage(photo);
        const auto entrees = vistarel::test::EntryCount(home.path());

        ASSERT_TRUE(CreerThumbnailExif(QPath(photo)));

        const QImage vignette = Vignette(photo, dossier / "extraite.jpg");
        ASSERT_EQ(vignette.size(), QSize(c.vl, c.vh));
        // It shows the photo as stored (not turned by its orientation): ImageMagick's own
        // reduction of the file, within what JPEG at quality 80 allows.
        const auto reduite = dossier / "reduite.png";
        // The "!" forces the exact size, ratio or not, so the panorama's reference is 160x1 like
        // its thumbnail.
        ASSERT_EQ(
            RunCommand({"convert", photo.string(), "-resize",
                        std::to_string(c.vl) + "x" + std::to_string(c.vh) + "!", reduite.string()})
                .exitCode,
            0);
        EXPECT_LE(MaxChannelDifference(vignette, vistarel::test::MagickRgba(reduite, c.vl, c.vh)),
                  24);

        EXPECT_EQ(DonneesImage(photo), avant) << "the image data was re-encoded";
        EXPECT_EQ(Tag(photo, "ImageWidth"), std::to_string(c.largeur));
        if (c.exif) {
            EXPECT_EQ(Tag(photo, "ExifImageWidth"), std::to_string(c.largeur));
            EXPECT_EQ(Tag(photo, "ExifImageHeight"), std::to_string(c.hauteur));
            EXPECT_EQ(Tag(photo, "Orientation"), "6");
            EXPECT_EQ(Tag(photo, "Artist"), "Moi");
        } else {
            EXPECT_FALSE(Tag(photo, "ExifByteOrder").empty()) << "no EXIF block was made";
        }
        EXPECT_EQ(vistarel::test::EntryCount(home.path()), entrees) << "a work file was left";
    }
}

// jhead finds no thumbnail slot in an EXIF block made by another program (it says so and
// exits with 0): the thumbnail is added all the same, the other tags kept.
TEST_F(ThumbnailExif, BlockWithoutThumbnailGetsOne) {
    const auto photo = Photo("sans-vignette.jpg", 400, 300, {"-Artist=Moi"});
    // Checks the starting point: with a thumbnail already there, the test would not reach the case
    // it is about.
    ASSERT_TRUE(Tag(photo, "ThumbnailLength").empty());
    const auto entrees = vistarel::test::EntryCount(home.path());
    ASSERT_TRUE(CreerThumbnailExif(QPath(photo)));
    EXPECT_EQ(Vignette(photo, dossier / "v.jpg").size(), QSize(160, 120));
    EXPECT_EQ(Tag(photo, "Artist"), "Moi");
    EXPECT_EQ(vistarel::test::EntryCount(home.path()), entrees);
}

// Every failure leaves the photo byte for byte as it was, and no work file.
TEST_F(ThumbnailExif, FailuresLeaveThePhotoIntact) {
    const auto pasJpeg = dossier / "texte.jpg";
    vistarel::test::WriteFileText(pasJpeg, "pas une photo");
    const auto tronquee = dossier / "tronquee.jpg";
    {
        auto octets = ReadFileBytes(Photo("entiere.jpg", 400, 300));
        // The first 300 bytes still begin like a real JPEG, so a look at the opening marker alone
        // would not turn the file down.
        octets.resize(300);
        vistarel::test::WriteFileBytes(tronquee, octets);
    }
    const auto entrees = vistarel::test::EntryCount(home.path());
    for (const auto &photo : {pasJpeg, tronquee}) {
        SCOPED_TRACE(photo.filename().string());
        const auto avant = ReadFileBytes(photo);
        EXPECT_FALSE(CreerThumbnailExif(QPath(photo)));
        EXPECT_EQ(ReadFileBytes(photo), avant);
        EXPECT_EQ(vistarel::test::EntryCount(home.path()), entrees);
    }
    EXPECT_FALSE(CreerThumbnailExif(QPath(dossier / "absente.jpg")));

    const auto photo = Photo("outils.jpg", 400, 300);
    const auto avant = ReadFileBytes(photo);
    // The paths are globals, so each is saved, emptied and put back in turn; jhead is available
    // again before jpegtran is removed, and each call fails for one missing tool only.
    const QString jhead = CheminJHead;
    CheminJHead.clear();
    EXPECT_FALSE(CreerThumbnailExif(QPath(photo)));
    CheminJHead = jhead;
    const QString jpegtran = CheminJpegTran;
    CheminJpegTran.clear();
    EXPECT_FALSE(CreerThumbnailExif(QPath(photo)));
    CheminJpegTran = jpegtran;
    EXPECT_EQ(ReadFileBytes(photo), avant);
}

TEST_F(ThumbnailExif, PhotoKeepsItsModeAndLinksAndTheRebuildCanBeRepeated) {
    const auto photo = Photo("mode.jpg", 800, 600);
    // A mode that differs from the usual default for new files, so a replacement file that did not
    // take over the photo's mode would be noticed.
    std::filesystem::permissions(photo, std::filesystem::perms(0640));
    const auto lien = dossier / "lien.jpg";
    std::filesystem::create_symlink(photo, lien);
    // Called through the link: a rename onto the link's own name would turn it into a plain file
    // and leave the photo behind it without its thumbnail.
    ASSERT_TRUE(CreerThumbnailExif(QPath(lien)));
    EXPECT_TRUE(std::filesystem::is_symlink(lien));
    EXPECT_EQ(Vignette(photo, dossier / "v.jpg").size(), QSize(160, 120));
    const auto premiere = ReadFileBytes(photo);
    ASSERT_TRUE(CreerThumbnailExif(QPath(photo)));
    EXPECT_EQ(ReadFileBytes(photo), premiere) << "a second rebuild changes nothing";
    EXPECT_EQ(std::filesystem::status(photo).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

} // namespace
