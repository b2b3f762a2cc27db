// vistarel-probe devices and fetch as processes, on a folder shown as a camera by libgphoto2's
// "Directory Browse" driver: the JSON they print, the bytes cmp compares, the dates stat reads.
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

// Finds the probe beside the running test binary by resolving /proc/self/exe, so the tests work
// from any current directory. If the link cannot be read, the error is swallowed and the result is
// the bare relative name.
std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns a
// value. On output that is not a JSON object it records the failure and hands back an empty
// object, so later lookups give defaults instead of crashing.
QJsonObject Json(const std::string &ligne) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(ligne));
    EXPECT_TRUE(document.isObject()) << ligne;
    return document.object();
}

class SondeAppareils : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(camera / "DCIM/100TEST");
        fs::create_directories(dir / "dest");
        // The sizes differ from file to file, so the byte total checked after a fetch shows which
        // files were counted.
        WriteFileText(camera / "DCIM/100TEST/IMG_0001.JPG", std::string(200000, 'j'));
        WriteFileText(camera / "DCIM/100TEST/MVI_0002.MOV", std::string(1234567, 'v'));
        fs::create_directories(camera / "autre");
        WriteFileText(camera / "autre/IMG_0001.JPG", "un autre fichier du même nom");
        // Set after the file is written, since writing would move the modification time to now.
        // Both fields, access then modification, get the same value.
        const utimbuf u{1500000000, 1500000000};
        ::utime((camera / "DCIM/100TEST/MVI_0002.MOV").c_str(), &u);
    }
    // Must stay declared before camera, whose initializer uses it: members are built in
    // declaration order.
    TempDir dir;
    fs::path camera = dir / "camera";
};

TEST_F(SondeAppareils, DevicesListeLeDossierDemande) {
    const auto r = RunCommand({Sonde(), "devices", "--port", "disk:" + camera.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The folder camera is the last line; USB devices plugged in would come first.
    const std::string derniere = r.out.substr(r.out.rfind('{'));
    // Taking the text from the last opening brace works only while a device's object holds no
    // nested object; a trailing newline is harmless to the parser.
    const QJsonObject appareil = Json(derniere);
    EXPECT_EQ(appareil.value("name").toString(), QStringLiteral("Directory Browse"));
    EXPECT_EQ(appareil.value("port").toString(), QString::fromStdString("disk:" + camera.string()));

    const auto absent = RunCommand({Sonde(), "devices", "--port", "disk:/dossier/absent"});
    EXPECT_EQ(absent.exitCode, 2);
    EXPECT_NE(absent.err.find("dossier introuvable"), std::string::npos) << absent.err;
}

TEST_F(SondeAppareils, FetchCopieLesFichiersEtDitLesEchecs) {
    const auto r = RunCommand({Sonde(), "fetch", "--port", "disk:" + camera.string(), "--dest",
                               (dir / "dest").string(), "/DCIM/100TEST/IMG_0001.JPG",
                               "/DCIM/100TEST/MVI_0002.MOV", "/autre/IMG_0001.JPG",
                               "/DCIM/absent.jpg", "/DCIM"});
    // One failed path is enough for exit code 1, even though three files arrive and the report
    // still says completed.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonObject rapport = Json(r.out);
    const QJsonObject recuperes = rapport.value("fetched").toObject();
    ASSERT_EQ(recuperes.size(), 3);
    // A path missing from the report gives an empty local path here, so the comparisons below fail
    // rather than throw.
    const auto local = [&](const char *chemin) {
        return fs::path(recuperes.value(chemin).toString().toStdString());
    };
    // The plain name goes to the path asked first; the later one of the same name gets the suffix.
    EXPECT_EQ(local("/DCIM/100TEST/IMG_0001.JPG"), dir / "dest/IMG_0001.JPG");
    // The same name from another folder never replaces the first.
    EXPECT_EQ(local("/autre/IMG_0001.JPG"), dir / "dest/IMG_0001-01.JPG");
    for (const auto &[source, chemin] :
         {std::pair{camera / "DCIM/100TEST/IMG_0001.JPG", "/DCIM/100TEST/IMG_0001.JPG"},
          std::pair{camera / "DCIM/100TEST/MVI_0002.MOV", "/DCIM/100TEST/MVI_0002.MOV"},
          std::pair{camera / "autre/IMG_0001.JPG", "/autre/IMG_0001.JPG"}})
        EXPECT_EQ(RunCommand({"cmp", source.string(), local(chemin).string()}).exitCode, 0)
            << chemin;
    struct stat st {};
    ASSERT_EQ(::stat(local("/DCIM/100TEST/MVI_0002.MOV").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1500000000);
    QStringList echecs;
    for (const auto &v : rapport.value("failed").toArray())
        echecs << v.toString();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The list follows the order of the request, and a folder counts as a failure like a missing
    // file.
    EXPECT_EQ(echecs, (QStringList{"/DCIM/absent.jpg", "/DCIM"}));
    // 29 is the UTF-8 length of the third file's text, where the accented letter takes two bytes.
    // The two failed paths add nothing.
    EXPECT_EQ(rapport.value("bytes").toDouble(), 200000 + 1234567 + 29);
    EXPECT_TRUE(rapport.value("completed").toBool());
    EXPECT_NE(r.err.find("/DCIM/absent.jpg : "), std::string::npos) << r.err;
    EXPECT_EQ(vistarel::test::EntryCount(dir / "dest"), 3u);
}

TEST_F(SondeAppareils, FetchRefuseLesArgumentsIncomplets) {
    // In order: no source, no destination, no file to fetch, then a device number and a port
    // together.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"fetch", "--dest", (dir / "dest").string(), "/a.jpg"},
          std::vector<std::string>{"fetch", "--port", "disk:" + camera.string(), "/a.jpg"},
          std::vector<std::string>{"fetch", "--device", "0", "--dest", (dir / "dest").string()},
          std::vector<std::string>{"fetch", "--device", "1", "--port", "disk:" + camera.string(),
                                   "--dest", (dir / "dest").string()}}) {
        std::vector<std::string> ligne{Sonde()};
        ligne.insert(ligne.end(), args.begin(), args.end());
        const auto r = RunCommand(ligne);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // A refused command line prints no report at all; exit code 2 sets it apart from the 1 of
        // a fetch with failures.
        EXPECT_TRUE(r.out.empty());
    }
}

// The report's JSON text of a path: each byte that is not UTF-8 (here every byte above 127)
// written \udcXX.
std::string JsonOctets(const std::string &chemin) {
    std::string texte;
    for (const unsigned char c : chemin) {
        static const char *chiffres = "0123456789abcdef";
        if (c < 0x80)
            texte += char(c);
        else
            texte += std::string("\\udc") + chiffres[c >> 4] + chiffres[c & 15];
    }
    return texte;
}

// A camera folder, a file on it and the destination folder named in UTF-8, then in Latin-1 (an
// old card's "été"): devices lists the folder and fetch finds it, reads the file and writes it
// into the destination, each by its own bytes, which the report gives.
TEST(SondeAppareilsNoms, LeDossierLeFichierEtLaDestinationParLeursOctets) {
    // A hex escape swallows every hex digit after it, so the letter following one in these
    // literals must not be a to f.
    const struct {
        const char *cas, *camera, *fichier, *dest;
    } cas[] = {
        {"UTF-8", "cam\xc3\xa9ra", "photo \xc3\xa9t\xc3\xa9.jpg", "d\xc3\xa9st"},
        {"Latin-1", "cam\xe9ra", "photo \xe9t\xe9.jpg", "d\xe9st"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.cas);
        TempDir dir;
        const fs::path camera = dir / c.camera, dest = dir / c.dest;
        fs::create_directories(camera / "DCIM");
        fs::create_directories(dest);
        WriteFileText(camera / "DCIM" / c.fichier, std::string(5000, 'e'));
        const std::string port = "disk:" + camera.string();
        const auto liste = RunCommand({Sonde(), "devices", "--port", port});
        ASSERT_EQ(liste.exitCode, 0) << liste.err;
        const bool utf8 = std::string(c.cas) == "UTF-8";
        // Searched as raw text, because the spelling of the bytes is what is tested and parsing
        // would hide it.
        EXPECT_NE(liste.out.find("\"port\":\"" + (utf8 ? port : JsonOctets(port)) + "\""),
                  std::string::npos)
            << liste.out;

        const std::string surAppareil = std::string("/DCIM/") + c.fichier;
        const auto r =
            RunCommand({Sonde(), "fetch", "--port", port, "--dest", dest.string(), surAppareil});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const fs::path local = dest / c.fichier;
        EXPECT_EQ(
            RunCommand({"cmp", (camera / "DCIM" / c.fichier).string(), local.string()}).exitCode,
            0);
        // Quotes, colons and slashes are ASCII and pass through unchanged, so a whole key and
        // value pair can be converted in one call.
        const auto json = [&](const std::string &texte) {
            return utf8 ? texte : JsonOctets(texte);
        };
        // The braces on both sides make this the only entry: one more fetched file would break the
        // match.
        EXPECT_NE(r.out.find("\"fetched\":{" +
                             json("\"" + surAppareil + "\":\"" + local.string() + "\"") + "}"),
                  std::string::npos)
            << r.out;
    }
}

} // namespace
