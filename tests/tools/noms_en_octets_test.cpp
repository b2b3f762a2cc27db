// Names that are not UTF-8 (an old card's Latin-1 "photo été.jpg") through every job's probe
// command: the job finds the photo, writes or edits the file of the real name, and reports it
// in JSON that Python reads as UTF-8, the name coming back byte for byte through
// os.fsencode. And "--" ends the options, so that a file named like one is a file.
#include "tests/tools/outils_photo_fixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string &bytes) {
    static const char *chiffres = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += chiffres[c >> 4];
        out += chiffres[c & 15];
    }
    return out;
}

std::string DepuisHex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// What Python reads in the report: `expression` over the report `j` and the paths `src` and
// `dst` (the photo and the output folder, as Python's os.fsdecode gives them), turned back
// into bytes by os.fsencode. The report must be strict UTF-8 JSON; nothing when it is not.
std::optional<std::string> LuParPython(const std::string &rapport, const std::string &expression,
                                       const fs::path &src, const fs::path &dst) {
    const auto r = RunCommand({"python3", "-c",
                               "import json,os,sys\n"
                               "j=json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                               "src=os.fsdecode(bytes.fromhex(sys.argv[1]))\n"
                               "dst=os.fsdecode(bytes.fromhex(sys.argv[2]))\n"
                               "sys.stdout.write(os.fsencode(eval(sys.argv[3])).hex())",
                               Hex(src.native()), Hex(dst.native()), expression},
                              rapport);
    if (r.exitCode != 0) {
        ADD_FAILURE() << "Python: " << r.err << "\nreport: " << rapport;
        return std::nullopt;
    }
    return DepuisHex(r.out);
}

// Python's zipfile on the archive: the bytes of each entry's name (stored without the UTF-8
// flag, zipfile reads it as CP437) and whether its data is the photo's.
std::string EntreesZip(const fs::path &archive, const fs::path &photo) {
    const auto r = RunCommand({"python3", "-c",
                               "import zipfile,sys,os\n"
                               "z=zipfile.ZipFile(os.fsdecode(bytes.fromhex(sys.argv[1])))\n"
                               "p=open(os.fsdecode(bytes.fromhex(sys.argv[2])),'rb').read()\n"
                               "for i in z.infolist():\n"
                               " n=i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                               " print(n.hex(), z.read(i)==p)",
                               Hex(archive.native()), Hex(photo.native())});
    return r.exitCode == 0 ? r.out : "zipfile: " + r.err;
}

// The working folder of the test process, for the life of the object.
class DossierCourant {
public:
    explicit DossierCourant(const fs::path &dossier) : avant_(fs::current_path()) {
        fs::current_path(dossier);
    }
    ~DossierCourant() { fs::current_path(avant_); }

private:
    fs::path avant_;
};

} // namespace

class NomsEnOctets : public OutilsPhotoTest {
protected:
    void SetUp() override {
        OutilsPhotoTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        VISTAREL_REQUIRE_TOOL("python3");
    }
};

TEST_F(NomsEnOctets, EachJobFindsWritesAndReportsALatin1Name) {
    const std::string latin1 = "photo \xe9t\xe9.jpg";
    const auto tampon = dossier / "tag.png";
    ASSERT_EQ(
        RunCommand({"convert", "-size", "16x16", "xc:red", "PNG32:" + tampon.string()}).exitCode,
        0);
    const auto retourne = [](const fs::path &f) {
        EXPECT_EQ(Dimensions(f), std::make_pair(48, 64));
    };
    struct Cas {
        std::string commande;
        std::vector<std::string> options; // "SRC" and "DST" stand for the folders
        std::vector<std::string> apres;   // after the photo
        std::string expression;           // the output the report names, in Python
        std::string attendu;              // that output's bytes, under "DST/" or "SRC/"
        std::function<void(const fs::path &sortie, const fs::path &original)> verifier;
    };
    const auto memesOctets = [](const fs::path &sortie, const fs::path &original) {
        EXPECT_EQ(ReadFileBytes(sortie), ReadFileBytes(original));
    };
    const std::vector<Cas> cas = {
        {"copy", {"--dest", "DST"}, {}, "j['destinations'][src][0]", "DST/" + latin1, memesOctets},
        {"simple-copy",
         {"--dest", "DST"},
         {},
         "j['destinations'][src][0]",
         "DST/" + latin1,
         memesOctets},
        {"shuffle",
         {"--dest", "DST", "--base", "m\xe9lange", "--csv"},
         {},
         "os.path.join(dst, j['written'][src])",
         "DST/m\xe9lange00.jpg",
         [&](const fs::path &sortie, const fs::path &original) {
             memesOctets(sortie, original);
             // The correspondence names the source by its own bytes.
             const fs::path source = original.parent_path() / "src" / latin1;
             EXPECT_EQ(ReadFileText(sortie.parent_path() / "Correspondance.csv"),
                       "\tm\xe9lange00.jpg\t" + source.native() + "\n");
         }},
        {"zip",
         {"--out", "DST/photos \xe9t\xe9.zip"},
         {},
         "j['added'][src]",
         latin1, // the entry's name
         [](const fs::path &, const fs::path &original) {
             EXPECT_EQ(
                 EntreesZip(original.parent_path() / "d\xe9st" / "photos \xe9t\xe9.zip", original),
                 Hex("photo \xe9t\xe9.jpg") + " True\n");
         }},
        {"crop",
         {"--ratio", "1:1", "--dest", "DST"},
         {},
         "j['written'][0]['output']",
         "DST/" + latin1,
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Dimensions(f), std::make_pair(48, 48));
         }},
        {"tag",
         {"--overlay", tampon.string(), "--offset", "0,0", "--dest", "DST"},
         {},
         "j['written'][0]['output']",
         "DST/" + latin1,
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Dimensions(f), std::make_pair(64, 48));
         }},
        {"rotate",
         {},
         {"90"},
         "j['file']",
         "SRC/" + latin1,
         [&](const fs::path &f, const fs::path &) { retourne(f); }},
        {"clear-gps",
         {},
         {},
         "j['file']",
         "SRC/" + latin1,
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Exif(f, "GPSLatitude"), "");
             EXPECT_EQ(Exif(f, "Make"), "Kodak");
         }},
        {"set-gps",
         {},
         {"-33.5", "151.25"},
         "j['file']",
         "SRC/" + latin1,
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Exif(f, "GPSLatitude"), "-33.5");
             EXPECT_EQ(Exif(f, "GPSLongitude"), "151.25");
         }},
        {"set-date",
         {},
         {"2021:02:03 04:05:06"},
         "j['file']",
         "SRC/" + latin1,
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Exif(f, "DateTimeOriginal"), "2021:02:03 04:05:06");
         }},
        {"geotag",
         {"--fixed", "45.5", "-1.25"},
         {},
         "list(j['tagged'])[0]",
         "SRC/" + latin1,
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Exif(f, "GPSLatitude"), "45.5");
             EXPECT_EQ(Exif(f, "GPSLongitude"), "-1.25");
         }},
        {"patchwork",
         {"--cols", "1", "--rows", "1", "--cell", "20x10", "--out", "DST/patch \xe9.jpg"},
         {},
         "j['written'][0]['output']",
         "DST/patch \xe9.jpg",
         [](const fs::path &f, const fs::path &) {
             EXPECT_EQ(Dimensions(f), std::make_pair(20, 10));
         }},
    };
    const fs::path modele = Photo("modele.jpg", 64, 48,
                                  {"-Make=Kodak", "-GPSLatitude=10", "-GPSLatitudeRef=N",
                                   "-GPSLongitude=20", "-GPSLongitudeRef=E"});
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.commande);
        const fs::path src = dossier / c.commande / "src";
        const fs::path dst = dossier / c.commande / "d\xe9st";
        fs::create_directories(src);
        fs::create_directories(dst);
        const fs::path photo = src / latin1;
        fs::copy_file(modele, photo);
        const fs::path original = dossier / c.commande / "original.jpg";
        fs::copy_file(photo, original);
        const auto remplacer = [&](std::string a) {
            for (const auto &[marque, chemin] : {std::pair{"SRC", src}, std::pair{"DST", dst}})
                if (a.rfind(marque, 0) == 0)
                    a = chemin.native() + a.substr(3);
            return a;
        };
        std::vector<std::string> argv{VISTAREL_PROBE, c.commande};
        for (const std::string &o : c.options)
            argv.push_back(remplacer(o));
        argv.push_back(photo.native());
        argv.insert(argv.end(), c.apres.begin(), c.apres.end());
        const auto r = RunCommand(argv);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto sortie = LuParPython(r.out, c.expression, photo, dst);
        ASSERT_TRUE(sortie);
        EXPECT_EQ(Hex(*sortie), Hex(remplacer(c.attendu)));
        if (c.commande != "zip") { // a zip's entry is no file
            ASSERT_TRUE(fs::exists(remplacer(c.attendu))) << r.out;
        }
        c.verifier(remplacer(c.attendu), original);
    }
}

TEST_F(NomsEnOctets, AfterTwoDashesANameLikeAnOptionIsAFile) {
    const auto photo = Photo("--dest.jpg", 64, 48);
    const auto sortie = dossier / "sortie";
    fs::create_directories(sortie);
    const DossierCourant ici(dossier.path());
    struct Cas {
        std::vector<std::string> avant;
        std::string expression;
    };
    const std::vector<Cas> cas = {
        {{"crop", "--ratio", "1:1", "--dest", sortie.string()}, "j['written'][0]['source']"},
        {{"tag", "--dest", sortie.string()}, "j['written'][0]['source']"},
        {{"geotag", "--fixed", "1", "2"}, "list(j['tagged'])[0]"},
        {{"copy", "--dest", sortie.string()}, "j['copied'][0]"},
        {{"set-gps"}, "j['file']"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.avant.front());
        std::vector<std::string> argv{VISTAREL_PROBE};
        argv.insert(argv.end(), c.avant.begin(), c.avant.end());
        argv.push_back("--");
        argv.push_back("--dest.jpg");
        if (c.avant.front() == "set-gps") {
            argv.push_back("1");
            argv.push_back("2");
        }
        const auto r = RunCommand(argv);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto source = LuParPython(r.out, c.expression, {}, {});
        EXPECT_EQ(source, std::optional<std::string>("--dest.jpg"));
    }
    // Before "--" such a name stays an unknown option, refused.
    const auto r = RunCommand(
        {VISTAREL_PROBE, "crop", "--ratio", "1:1", "--dest", sortie.string(), "--dest.jpg"});
    EXPECT_EQ(r.exitCode, 2);
}

// The stills job: a Latin-1 video into a Latin-1 folder; ffmpeg gets the real names and the
// stills land under the folder's own bytes.
TEST_F(NomsEnOctets, StillsOfALatin1VideoIntoALatin1Folder) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    const fs::path video = dossier / "vid\xe9o.mp4";
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=2:size=64x48:rate=5", video.native()})
                  .exitCode,
              0);
    const fs::path cible = dossier / "d\xe9st";
    fs::create_directories(cible);
    const auto r = RunCommand(
        {VISTAREL_PROBE, "stills", "--every", "1", "--", video.native(), cible.native()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto sortie = LuParPython(r.out, "j['written'][0]['output']", video, cible);
    ASSERT_TRUE(sortie);
    EXPECT_EQ(Hex(*sortie), Hex((cible / "0000.jpg").native()));
    EXPECT_EQ(Dimensions(*sortie), std::make_pair(64, 48));
}
