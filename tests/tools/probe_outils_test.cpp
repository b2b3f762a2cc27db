// The photo tools' probe commands as processes: each prints one JSON report that Python's
// json module reads, with the files it wrote, skipped and failed, and an exit code that
// tells whether something failed.
#include "tests/tools/outils_photo_fixture.h"

#include <filesystem>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

std::string Probe() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

// The counts of the report's three lists as "written skipped failed", read by Python.
std::string Comptes(const std::string &json) {
    const auto r = RunCommand({"python3", "-c",
                               "import json,sys; d=json.load(sys.stdin); "
                               "print(len(d['written']), len(d['skipped']), len(d['failed']))"},
                              json);
    std::string s = r.out;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return r.exitCode == 0 ? s : "json illisible: " + r.err;
}

} // namespace

class ProbeOutils : public OutilsPhotoTest {};

TEST_F(ProbeOutils, EachCommandReportsWhatItDid) {
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    const auto photo = Photo("p.jpg", 320, 240);
    const auto abimee = dossier / "abimee.jpg";
    WriteFileText(abimee, "pas une image");
    const auto sortie = dossier / "sortie";
    fs::create_directories(sortie);

    // What cannot be read is a failure, with its reason: the run is not complete.
    auto r = RunCommand({Probe(), "crop", "--ratio", "16:9", "--suffix", "_c", "--dest",
                         sortie.string(), photo.string(), abimee.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Comptes(r.out), "1 0 1") << r.out;
    r = RunCommand({Probe(), "crop", "--ratio", "0", "--dest", sortie.string(), photo.string()});
    EXPECT_EQ(r.exitCode, 2); // nothing asked: refused before any file
    EXPECT_NE(r.err.find("rien à faire"), std::string::npos) << r.err;

    const auto png = dossier / "s.png";
    ASSERT_EQ(RunCommand({"convert", "-size", "40x20", "xc:none", "-fill", "red", "-draw",
                          "circle 20,10 20,2", "PNG32:" + png.string()})
                  .exitCode,
              0);
    r = RunCommand({Probe(), "tag", "--overlay", png.string(), "--corner", "3", "--offset", "10,10",
                    "--scale", "50", "--opacity", "80", "--dest", sortie.string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Comptes(r.out), "1 0 0") << r.out;

    r = RunCommand({Probe(), "patchwork", "--cols", "30", "--rows", "30", "--cell", "1000x1000",
                    "--gutter", "100", "--out", (dossier / "trop.jpg").string(), photo.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Comptes(r.out), "0 0 1") << r.out;
    EXPECT_NE(r.out.find("trop grosse"), std::string::npos);
    EXPECT_FALSE(fs::exists(dossier / "trop.jpg"));

    const auto video = dossier / "v.mp4";
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=5:size=160x120:rate=10", video.string()})
                  .exitCode,
              0);
    r = RunCommand({Probe(), "stills", "--every", "1", video.string(), (dossier / "st").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Comptes(r.out), "5 0 0") << r.out; // the first frame, then seconds 1 to 4
}

// Stills into a folder that already holds the user's files (photos, a note, a still of an
// earlier video under a number ffmpeg will use again): every one stays as it was, byte for
// byte; each new still takes a free name, said under "renamed"; ffmpeg's work folder is gone.
TEST_F(ProbeOutils, StillsIntoAFolderThatHoldsFilesKeepsThemAll) {
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    const auto video = dossier / "v.mp4";
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=3:size=160x120:rate=10", video.string()})
                  .exitCode,
              0);
    const auto cible = dossier / "photos";
    fs::create_directories(cible);
    const auto travail = dossier / "tmp";
    fs::create_directories(travail);
    Photo("photos/vacances.jpg", 200, 150);
    Photo("photos/0001.jpg", 64, 48); // a still of another video, kept
    WriteFileText(cible / "notes.txt", "à garder\n");
    std::map<std::string, std::vector<unsigned char>> avant;
    for (const auto &f : fs::directory_iterator(cible))
        avant[f.path().filename().string()] = ReadFileBytes(f.path());

    const auto r = RunCommand({"env", "TMPDIR=" + travail.string(), Probe(), "stills", "--every",
                               "1", video.string(), cible.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const auto &[nom, octets] : avant) {
        ASSERT_TRUE(fs::exists(cible / nom)) << nom;
        EXPECT_TRUE(ReadFileBytes(cible / nom) == octets) << nom;
    }
    // Seconds 0 (the first frame), 1 and 2, beside the three earlier files.
    EXPECT_EQ(EntryCount(cible), avant.size() + 3);
    const auto j = RunCommand({"python3", "-c",
                               "import json,sys; d=json.load(sys.stdin); "
                               "print(d['completed'], len(d['written']), "
                               "sorted((k.split('/')[-1], v.split('/')[-1]) "
                               "for k, v in d['renamed'].items()))"},
                              r.out);
    EXPECT_EQ(j.out, "True 3 [('0001.jpg', '0001_01.jpg')]\n") << r.out;
    EXPECT_EQ(Dimensions(cible / "0001_01.jpg"), std::make_pair(160, 120));
    EXPECT_EQ(Dimensions(cible / "0000.jpg"), std::make_pair(160, 120));
    EXPECT_EQ(EntryCount(travail), 0u);
}
