/*
 * Checks that file names which are not valid UTF-8 keep their exact bytes while they travel
 * through QString. PathFromBytes turns each undecodable byte into a lone surrogate, 0xE9 into
 * U+DCE9, and PathBytes and NativePath turn it back. The same names are then taken through file
 * facts, listings, renames, URLs, path lists and the arguments, folder and output file of launched
 * programs. Python's file-name decoding serves as the outside reference for the conversion, and
 * std::filesystem, which takes the raw bytes, for what is really on disk.
 */
#include "platform/console_runner.h"
#include "platform/file_names.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QProcess>
#include <QThread>

#include <fmt/format.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vistarel::platform;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::ToolAvailable;
namespace fs = std::filesystem;

namespace {

// Two hex digits per byte, used to hand names to Python and to print them in failure messages.
// Without the cast, a byte such as 0xe9 would be negative wherever char is signed.
std::string Hex(std::string_view bytes) {
    std::string out;
    for (const char c : bytes)
        out += fmt::format("{:02x}", static_cast<unsigned char>(c));
    return out;
}

// Python's own reading of each name's bytes as a file name ("surrogateescape"), as UTF-16
// code units.
std::vector<std::vector<char16_t>> PythonFsDecode(const std::vector<std::string> &names) {
    // Names travel as hex, so the command line cannot alter their bytes. Python prints one line
    // per name with four hex digits per UTF-16 unit; "surrogatepass" lets it encode the lone
    // surrogates that stand for undecodable bytes.
    std::vector<std::string> argv{
        "python3", "-c",
        "import os,sys\n"
        "for h in sys.argv[1:]:\n"
        " s=os.fsdecode(bytes.fromhex(h))\n"
        " print(' '.join('%04x' % u for u in memoryview(s.encode('utf-16-le','surrogatepass'))"
        ".cast('H')))"};
    for (const std::string &name : names)
        argv.push_back(Hex(name));
    const auto r = RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Starts with one empty list, and every line end opens another. Eight names thus leave nine
    // lists, the last of them empty, which pop_back removes after the loop.
    std::vector<std::vector<char16_t>> all(1);
    for (size_t i = 0; i < r.out.size();) {
        if (r.out[i] == '\n') {
            all.emplace_back();
            ++i;
        } else if (r.out[i] == ' ') {
            ++i;
        } else {
            all.back().push_back(char16_t(std::stoul(r.out.substr(i, 4), nullptr, 16)));
            i += 4;
        }
    }
    all.pop_back();
    return all;
}

// A hex escape takes in every hex digit that follows, so the character after one must not be a hex
// digit: in "\xe9t" the 't' ends it.
const std::vector<std::string> kNames = {
    "photo \xe9t\xe9.jpg",                // Latin-1
    "photo \xc3\xa9t\xc3\xa9.jpg",        // UTF-8
    "IMG_0001.JPG",                       // ASCII
    "cut \xe2\x82",                       // a sequence cut short
    "overlong \xc0\xaf and \xe0\x80\xaf", // overlong forms
    "surrogate \xed\xa0\x80 encoded",     // a surrogate written as UTF-8
    "beyond \xf4\x90\x80\x80",            // past U+10FFFF
    "emoji \xf0\x9f\x93\xb7 \xff\xfe",    // four-byte character beside stray bytes
};

} // namespace

TEST(FileNames, BytesBecomeThePythonReadingAndComeBackWhole) {
    if (!ToolAvailable("python3"))
        GTEST_SKIP() << "python3 absent";
    const auto python = PythonFsDecode(kNames);
    // Guards the indexing of python[i] below.
    ASSERT_EQ(python.size(), kNames.size());
    for (size_t i = 0; i < kNames.size(); ++i) {
        const std::string &name = kNames[i];
        const QString path = PathFromBytes(name);
        // Copied into plain code units, so that lone surrogates are compared as they are, without
        // any conversion.
        const std::vector<char16_t> units(path.utf16(), path.utf16() + path.size());
        EXPECT_EQ(units, python[i]) << Hex(name);
        EXPECT_EQ(PathBytes(path).toStdString(), name) << Hex(name);
        EXPECT_EQ(NativePath(path).native(), name);
        EXPECT_EQ(PathFromNative(fs::path(name)), path);
        // A valid UTF-8 name is Qt's own QString; any other holds escaped bytes.
        const bool utf8 = QString::fromUtf8(name.data(), qsizetype(name.size())).toUtf8() ==
                          QByteArray::fromStdString(name);
        EXPECT_EQ(HasEscapedBytes(path), !utf8) << Hex(name);
        if (utf8) {
            EXPECT_EQ(path, QFile::decodeName(QByteArray::fromStdString(name)));
        }
        // Shown as Qt shows the name.
        EXPECT_EQ(DisplayPath(path), QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
}

TEST(FileNames, FileFactsListingAndRenamesReachTheNameThatIsNotUtf8) {
    TempDir dir;
    const std::string latin1 = "photo \xe9t\xe9.jpg";
    {
        // Created through the C library with the raw bytes, so the file's existence does not
        // depend on the functions under test. The five characters written give the size checked
        // below.
        std::FILE *f = std::fopen((dir.path() / latin1).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("12345", f);
        std::fclose(f);
    }
    fs::create_directory(dir.path() / "dossier \xe9t\xe9");
    // The relative target is resolved from the link's own folder, where the file lies.
    fs::create_symlink(latin1, dir.path() / "lien \xe9");
    const QString folder = PathFromNative(dir.path());
    const QString path = folder + QLatin1Char('/') + PathFromBytes(latin1);

    const PathInfo info(path);
    EXPECT_TRUE(info.exists());
    EXPECT_TRUE(PathInfo::exists(path));
    EXPECT_TRUE(info.isFile());
    EXPECT_FALSE(info.isDir());
    EXPECT_EQ(info.size(), 5);
    EXPECT_TRUE(info.isReadable());
    EXPECT_TRUE(info.isWritable());
    // Allows a minute either way between the file's time stamp and the clock.
    EXPECT_LE(std::abs(info.lastModified().secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(info.fileName(), PathFromBytes(latin1));
    EXPECT_EQ(info.suffix(), QStringLiteral("jpg"));
    // Made absolute from a relative or unclean path, the name keeps its bytes.
    const fs::path avant = fs::current_path();
    // Relative paths are resolved from the current folder, which belongs to the whole process; it
    // is put back below so that later tests do not run inside this temporary folder.
    fs::current_path(dir.path());
    EXPECT_EQ(PathInfo(QStringLiteral("./x/../") + PathFromBytes(latin1)).absoluteFilePath(), path);
    // 0xDCE9 is the escape of byte 0xE9: 0xDC00 + 0xE9.
    EXPECT_EQ(PathInfo(PathFromBytes("dossier \xe9t\xe9/y.jpg")).absolutePath(),
              folder + QStringLiteral("/dossier ") + QChar(0xDCE9) + QStringLiteral("t") +
                  QChar(0xDCE9));
    fs::current_path(avant);
    // Compared with fs::canonical, not with path, because the temporary folder itself may be
    // reached through a link.
    EXPECT_EQ(PathInfo(folder + QStringLiteral("/lien ") + QChar(0xDCE9)).canonicalFilePath(),
              PathFromNative(fs::canonical(dir.path() / latin1)));
    EXPECT_TRUE(PathInfo(folder + QStringLiteral("/lien ") + QChar(0xDCE9)).isSymLink());
    EXPECT_TRUE(PathInfo(folder + QStringLiteral("/dossier ") + QChar(0xDCE9) +
                         QStringLiteral("t") + QChar(0xDCE9))
                    .isDir());
    // Qt's own classes reach another name: the reason for all this.
    EXPECT_FALSE(QFileInfo(path).exists());

    // The link counts as a file because its target is one, and sorting by name puts "lien" before
    // "photo". The subfolder is left out.
    EXPECT_EQ(ListFolder(folder, QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{PathFromBytes(std::string("lien \xe9")), PathFromBytes(latin1)}));
    // The expected list has neither "." nor "..".
    EXPECT_EQ(ListFolder(folder, QDir::Dirs), QStringList(PathFromBytes("dossier \xe9t\xe9")));

    PathFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("12345"));
    EXPECT_EQ(file.fileName(), path);
    file.close();
    PathFile absent(folder + QStringLiteral("/absent ") + QChar(0xDCE9));
    EXPECT_FALSE(absent.open(QIODevice::ReadOnly));
    EXPECT_EQ(absent.errorString(), QStringLiteral("Fichier introuvable"));
    PathFile dossierOuvert(folder + QStringLiteral("/dossier ") + QChar(0xDCE9) +
                           QStringLiteral("t") + QChar(0xDCE9));
    EXPECT_FALSE(dossierOuvert.open(QIODevice::ReadOnly)) << "a folder is no file, as for QFile";
    PathFile written(folder + QStringLiteral("/nouveau ") + QChar(0xDCE9));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("abc");
    written.close();
    // Looked up by raw bytes, which shows that the name on disk holds 0xE9 itself and not a
    // replacement character.
    EXPECT_EQ(fs::file_size(dir.path() / "nouveau \xe9"), 3u);

    const QString renamed = folder + QStringLiteral("/renomm") + QChar(0xDCE9) + ".jpg";
    // The refused rename must leave the source in place, since the next one moves it.
    EXPECT_FALSE(PathFile::rename(path, written.fileName())) << "never over an existing file";
    EXPECT_TRUE(PathFile::rename(path, renamed));
    EXPECT_TRUE(fs::exists(dir.path() / "renomm\xe9.jpg"));
    EXPECT_TRUE(PathFile::remove(renamed));
    EXPECT_FALSE(fs::exists(dir.path() / "renomm\xe9.jpg"));

    // Neither level exists yet, so MakePath has to create the parent as well.
    const QString deep = folder + QStringLiteral("/a ") + QChar(0xDCE9) + QStringLiteral("/b");
    EXPECT_TRUE(MakePath(deep));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a \xe9" / "b"));
}

TEST(FileNames, AFileUrlCarriesTheBytesOfTheName) {
    const QString latin1 = PathFromBytes(std::string("/photos/d\xe9j\xe0 vu #1.jpg"));
    const QUrl url = UrlFromPath(latin1);
    // The raw bytes are percent-encoded singly, 0xE9 as %E9 and not as the UTF-8 pair %C3%A9. The
    // '#' must become %23, or it would start the URL's fragment.
    EXPECT_EQ(url.toEncoded(), QByteArray("file:///photos/d%E9j%E0%20vu%20%231.jpg"));
    EXPECT_EQ(PathFromUrl(url), latin1);
    EXPECT_EQ(PathFromUrl(QUrl(QStringLiteral("file:///photos/%C3%A9t%C3%A9.jpg"))),
              QStringLiteral("/photos/été.jpg"));
    EXPECT_EQ(UrlFromPath(QStringLiteral("/photos/été.jpg")),
              QUrl::fromLocalFile(QStringLiteral("/photos/été.jpg")));
}

TEST(FileNames, ListFilesKeepTheBytesOfANameAndStillReadTheOldOnes) {
    const QString latin1 = PathFromBytes(std::string("/photos/\xe9t\xe9.jpg"));
    const QStringList lignes{QStringLiteral("/photos/été.jpg"), latin1};
    // One name that is not UTF-8 makes the encoder put a byte order mark in front, while each line
    // keeps its own bytes. The mark matters when reading: without it, invalid UTF-8 causes the
    // whole text to be taken as Windows-1252, and the raw byte 0xE9 would become a real 'é'
    // instead of an escape.
    const QByteArray text = EncodePathList(lignes);
    EXPECT_EQ(text,
              QByteArray("\xEF\xBB\xBF/photos/\xC3\xA9t\xC3\xA9.jpg\r\n/photos/\xe9t\xe9.jpg\r\n"));
    // Every line ends in CR LF, the last one included, whereas join puts it only between lines.
    EXPECT_EQ(DecodePathList(text), lignes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // Without such a name the file is plain UTF-8, as before.
    EXPECT_EQ(EncodePathList({QStringLiteral("/photos/été.jpg")}),
              QByteArray("/photos/\xC3\xA9t\xC3\xA9.jpg\r\n"));
    // The Windows program's files: UTF-8, or Windows-1252 as a whole.
    EXPECT_EQ(DecodePathList(QByteArray("C:\\Photos\\\xe9t\xe9.jpg\r\n")),
              QStringLiteral("C:\\Photos\\été.jpg\r\n"));
    // The mark is consumed and does not appear in the decoded text.
    EXPECT_EQ(DecodePathList(QByteArray("\xEF\xBB\xBF/a/\xC3\xA9.jpg\r\n")),
              QStringLiteral("/a/é.jpg\r\n"));
}

TEST(FileNames, AnOutsideProgramGetsTheBytesOfItsArguments) {
    if (!ToolAvailable("python3"))
        GTEST_SKIP() << "python3 absent";
    ConsoleOptions options;
    options.captureOutput = true;
    const QString latin1 = PathFromBytes(std::string("/photos/\xe9t\xe9.jpg"));
    // The script turns its arguments back into bytes and writes them to the binary stream, so no
    // text encoding comes between. The escaped name must arrive with single 0xE9 bytes, the
    // ordinary one as UTF-8.
    const auto r = RunConsole(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import os,sys; sys.stdout.buffer.write(b'|'.join(map(os.fsencode, "
                        "sys.argv[1:])))"),
         latin1, QStringLiteral("été")},
        options);
    ASSERT_TRUE(r.Succeeded()) << r.errorText.toStdString();
    EXPECT_EQ(r.output, QByteArray("/photos/\xe9t\xe9.jpg|\xc3\xa9t\xc3\xa9"));
}

TEST(FileNames, ADetachedProgramGetsTheBytesOfItsArgumentsAndFolder) {
    if (!ToolAvailable("python3"))
        GTEST_SKIP() << "python3 absent";
    TempDir dir;
    fs::create_directory(dir.path() / "dossier \xe9");
    const QString folder = PathFromNative(dir.path() / "dossier \xe9");
    // Serves here only to carry the program, arguments and folder to StartDetached.
    QProcess process;
    process.setProgram(QStringLiteral("python3"));
    process.setArguments({QStringLiteral("-c"),
                          QStringLiteral("import os,sys; open('sortie', 'wb').write("
                                         "os.fsencode(sys.argv[1]))"),
                          folder + PathFromBytes("/photo \xe9.jpg")});
    // The script opens "sortie" by a relative name, so finding it in this folder shows that the
    // working folder was passed on with its bytes intact.
    process.setWorkingDirectory(folder);
    ASSERT_TRUE(StartDetached(process));
    const fs::path sortie = dir.path() / "dossier \xe9" / "sortie";
    // A detached program gives no exit to wait for, so the file is polled for up to 100 * 50 ms =
    // 5 s. The size is tested too, because the file exists from the moment it is opened, before
    // anything is written.
    for (int i = 0; i < 100 && (!fs::exists(sortie) || fs::file_size(sortie) == 0); ++i)
        QThread::msleep(50);
    EXPECT_EQ(vistarel::test::ReadFileText(sortie),
              (dir.path() / "dossier \xe9" / "photo \xe9.jpg").native());
}

// A tool whose output goes into a file of a name that is not UTF-8 (exiftool writing a RAW
// file's new version into its work file beside it) writes that very file, and no other: in a
// folder of a UTF-8 name the lossy name was a new file of its own, which the tool filled.
TEST(FileNames, AnOutsideProgramsOutputReachesTheFileOfThatName) {
    for (const char *dossier : {"dossier", "dossier \xe9"}) {
        SCOPED_TRACE(dossier);
        TempDir dir;
        fs::create_directory(dir.path() / dossier);
        const fs::path sortie = dir.path() / dossier / "sortie \xe9.txt";
        // The old content is longer than the new, so a file overwritten without being cut would
        // show a leftover tail.
        vistarel::test::WriteFileText(sortie, "ancien contenu plus long");
        ConsoleOptions options;
        options.outputFile = PathFromNative(sortie);
        const auto r = RunConsole(QStringLiteral("echo"), {QStringLiteral("nouveau")}, options);
        ASSERT_TRUE(r.Succeeded()) << r.errorText.toStdString();
        EXPECT_EQ(vistarel::test::ReadFileText(sortie), "nouveau\n");
        // A second entry would mean that the output had gone to a file of another name.
        EXPECT_EQ(vistarel::test::EntryCount(dir.path() / dossier), 1u);
    }
}
