// The photo tools write only what they were asked to write: a taken name gets a new number and
// the report says so, an in-place edit writes the very file it read or refuses, and what cannot
// be read is a failure with a French reason. Checked through the probe's JSON, read by Python.
#include "tests/tools/outils_photo_fixture.h"

#include <filesystem>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// A value of the report, as Python prints it (json.dumps of the expression on d).
std::string Lire(const std::string &json, const std::string &expression) {
    const auto r = RunCommand({"python3", "-c",
                               "import json,sys; d=json.load(sys.stdin); "
                               "print(json.dumps(" +
                                   expression + ", ensure_ascii=False))"},
                              json);
    std::string s = r.out;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return r.exitCode == 0 ? s : "json illisible: " + r.err + json;
}

class NomsSorties : public OutilsPhotoTest {
protected:
    void SetUp() override {
        OutilsPhotoTest::SetUp();
        VISTAREL_REQUIRE_TOOL("python3");
    }
    CommandResult Sonde(std::vector<std::string> argv) {
        argv.insert(argv.begin(), VISTAREL_PROBE);
        return RunCommand(argv);
    }
};

TEST_F(NomsSorties, TagNeverWritesOverAFileItWasNotAskedToReplace) {
    const fs::path photo = Photo("p.jpg", 64, 48);
    const auto original = ReadFileBytes(photo);

    // Into the photo's own folder without --replace: the photo stays, the tagged one is new.
    auto r = Sonde({"tag", "--dest", dossier.path().string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileBytes(photo), original);
    EXPECT_EQ(Lire(r.out, "d['renamed']"),
              "{\"" + photo.string() + "\": \"" + (dossier / "p_01.jpg").string() + "\"}");
    EXPECT_TRUE(fs::exists(dossier / "p_01.jpg"));

    // Two sources of one name into one folder: two files.
    fs::create_directories(dossier / "a");
    fs::create_directories(dossier / "b");
    fs::copy_file(photo, dossier / "a" / "x.jpg");
    fs::copy_file(photo, dossier / "b" / "x.jpg");
    fs::create_directories(dossier / "sortie");
    r = Sonde({"tag", "--dest", (dossier / "sortie").string(), (dossier / "a" / "x.jpg").string(),
               (dossier / "b" / "x.jpg").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Lire(r.out, "sorted(w['output'] for w in d['written'])"),
              "[\"" + (dossier / "sortie" / "x.jpg").string() + "\", \"" +
                  (dossier / "sortie" / "x_01.jpg").string() + "\"]");
    EXPECT_EQ(Lire(r.out, "len(d['renamed'])"), "1");

    // --replace on a PNG beside a JPEG of the same name: neither is touched.
    const fs::path png = dossier / "photo.png";
    ASSERT_EQ(RunCommand({"convert", "-size", "32x24", "xc:blue", png.string()}).exitCode, 0);
    fs::copy_file(photo, dossier / "photo.jpg");
    const auto avantPng = ReadFileBytes(png);
    r = Sonde({"tag", "--replace", png.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(ReadFileBytes(png), avantPng);
    EXPECT_EQ(ReadFileBytes(dossier / "photo.jpg"), original);
    EXPECT_EQ(Lire(r.out, "d['failed']"), "[\"" + png.string() + "\"]");
    EXPECT_NE(Lire(r.out, "d['reasons']").find("n'est pas une photo JPEG"), std::string::npos)
        << r.out;
    EXPECT_EQ(Lire(r.out, "d['completed']"), "false");
}

TEST_F(NomsSorties, CropReplacesOnlyWhatItReadOrAnEarlierOutputOfItsName) {
    // --in-place --overwrite on a TIFF beside a JPEG of its name: the TIFF stays a TIFF (the
    // job refuses) and the JPEG is not touched.
    const fs::path jpeg = Photo("t.jpg", 64, 48);
    const fs::path tiff = dossier / "t.tif";
    ASSERT_EQ(RunCommand({"convert", jpeg.string(), tiff.string()}).exitCode, 0);
    const auto avantJpeg = ReadFileBytes(jpeg), avantTiff = ReadFileBytes(tiff);
    auto r = Sonde({"crop", "--ratio", "1:1", "--in-place", "--overwrite", tiff.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(ReadFileBytes(jpeg), avantJpeg);
    EXPECT_EQ(ReadFileBytes(tiff), avantTiff);
    EXPECT_NE(Lire(r.out, "d['reasons']").find("n'est pas une photo JPEG"), std::string::npos);

    // A JPEG named "x.old": cropped in place, "x.jpg" beside it untouched.
    const fs::path old = dossier / "x.old";
    fs::copy_file(jpeg, old);
    fs::copy_file(jpeg, dossier / "x.jpg");
    r = Sonde({"crop", "--ratio", "1:1", "--in-place", "--overwrite", old.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileBytes(dossier / "x.jpg"), avantJpeg);
    EXPECT_EQ(Dimensions(old), std::make_pair(48, 48));
    EXPECT_EQ(Lire(r.out, "[w['output'] for w in d['written']]"), "[\"" + old.string() + "\"]");

    // --overwrite into a folder: the earlier output of that name is replaced, but a second
    // source of the same name does not replace the first one's output.
    fs::create_directories(dossier / "a");
    fs::create_directories(dossier / "b");
    fs::create_directories(dossier / "sortie");
    fs::copy_file(jpeg, dossier / "a" / "y.jpg");
    fs::copy_file(jpeg, dossier / "b" / "y.jpg");
    WriteFileText(dossier / "sortie" / "y_c.jpg", "ancienne sortie");
    r = Sonde({"crop", "--ratio", "1:1", "--suffix", "_c", "--overwrite", "--dest",
               (dossier / "sortie").string(), (dossier / "a" / "y.jpg").string(),
               (dossier / "b" / "y.jpg").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Dimensions(dossier / "sortie" / "y_c.jpg"), std::make_pair(48, 48));
    EXPECT_EQ(Dimensions(dossier / "sortie" / "y_c_01.jpg"), std::make_pair(48, 48));
    EXPECT_EQ(Lire(r.out, "list(d['renamed'].values())"),
              "[\"" + (dossier / "sortie" / "y_c_01.jpg").string() + "\"]");
}

TEST_F(NomsSorties, UnreadableInputsAreFailuresWithAReason) {
    const fs::path photo = Photo("p.jpg", 64, 48);
    fs::create_directories(dossier / "dossier.jpg");
    WriteFileText(dossier / "texte.jpg", "pas une image");
    fs::create_directories(dossier / "sortie");
    const std::vector<std::string> entrees{photo.string(), (dossier / "dossier.jpg").string(),
                                           (dossier / "absente.jpg").string(),
                                           (dossier / "texte.jpg").string()};
    for (const std::vector<std::string> &debut :
         {std::vector<std::string>{"crop", "--ratio", "1:1", "--suffix", "_c", "--dest"},
          std::vector<std::string>{"tag", "--suffix", "_t", "--dest"}}) {
        SCOPED_TRACE(debut[0]);
        auto argv = debut;
        argv.push_back((dossier / "sortie").string());
        argv.insert(argv.end(), entrees.begin(), entrees.end());
        const auto r = Sonde(argv);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(Lire(r.out, "[len(d['written']), len(d['skipped'])]"), "[1, 0]");
        EXPECT_EQ(Lire(r.out, "d['failed']"),
                  "[\"" + entrees[1] + "\", \"" + entrees[2] + "\", \"" + entrees[3] + "\"]");
        EXPECT_EQ(Lire(r.out, "d['completed']"), "false");
        const std::string raisons = Lire(r.out, "d['reasons']");
        EXPECT_NE(raisons.find("est un dossier"), std::string::npos) << raisons;
        EXPECT_NE(raisons.find("Fichier introuvable"), std::string::npos) << raisons;
    }
}

TEST_F(NomsSorties, APatchworkWithAnAddedExtensionNeverReplacesAFile) {
    const fs::path photo = Photo("p.jpg", 64, 48);
    // A name without an extension is saved as a JPEG: ".jpg" is added, and the file that name
    // then designates is not the one the user named.
    const fs::path pris = dossier / "pw.jpg";
    WriteFileText(pris, "ancien");
    const auto r = Sonde({"patchwork", "--cols", "2", "--rows", "2", "--cell", "20x20", "--out",
                          (dossier / "pw").string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileText(pris), "ancien");
    EXPECT_EQ(Dimensions(dossier / "pw_01.jpg"), std::make_pair(40, 40));
    EXPECT_EQ(Lire(r.out, "d['renamed']"), "{\"" + (dossier / "pw").string() + "\": \"" +
                                               (dossier / "pw_01.jpg").string() + "\"}");
}

} // namespace
