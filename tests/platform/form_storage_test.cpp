/*
 * Drives FormStorage against real INI files in temporary folders. A test seeds a file or starts
 * with none, changes settings through the storage or a window handle taken from it, then checks
 * the bytes on disk and often rereads them with a second FormStorage, so that values held in
 * memory cannot hide a bad save. The Windows-style fixture and its table of expected values are
 * shared by the encoding test and the rewrite test. The failure tests make loading or saving
 * impossible and check that the old content survives, that an error is reported and that no extra
 * file stays behind.
 */
#include "platform/form_storage.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

using vistarel::platform::FormStorage;
using vistarel::platform::WindowPlacement;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// A folder in which nobody, root included, can create or remove a name while the object
// lives (the file system's immutable flag; needs a file system and a user that allow it).
class ImmutableFolder {
public:
    // The flags are read first and written back with one bit added, because FS_IOC_SETFLAGS
    // replaces the whole set. If the open or either ioctl fails, active() stays false and the
    // folder is unchanged, so callers must check it before relying on the protection.
    explicit ImmutableFolder(const fs::path &folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            active_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // Clears only the immutable bit, on freshly read flags, and only if the constructor managed to
    // set it. Until this has run, the folder's entries can be neither changed nor removed, so the
    // object has to go before the folder is cleaned up.
    ~ImmutableFolder() {
        int flags = 0;
        if (active_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would share the descriptor: the first destructor would lift the protection and close
    // it under the other object.
    ImmutableFolder(const ImmutableFolder &) = delete;
    ImmutableFolder &operator=(const ImmutableFolder &) = delete;
    bool active() const { return active_; }

private:
    // Stays open for the object's whole life because the destructor needs it to clear the flag; -1
    // if the folder could not be opened.
    int fd_;
    bool active_ = false;
};

// A settings file as the Windows program left it: CRLF, a comment, keys in their own case,
// Booleans in several spellings, a counted list, two kinds of placement entries.
std::string WindowsStyleIni() {
    // The accented letters are single Windows-1252 bytes. A hex escape runs on through every
    // following hex digit, so each one here is followed by a character that ends it (t, a space,
    // m); a letter from a to f would be swallowed.
    return "; written on Windows\r\n"
           "[Fen_VisuApercus]\r\n"
           "Left=10\r\n"
           "Top=20\r\n"
           "Width=800\r\n"
           "Height=600\r\n"
           "PixelsPerInch=96\r\n"
           "WindowState=2\r\n"
           "RepertoireDemarrage_Text=C:\\Photos\\\xC9t\xE9 2019\\\r\n"
           "B_True=TRUE\r\n"
           "B_Yes=Yes\r\n"
           "B_n=n\r\n"
           "B_One=1\r\n"
           "B_Zero=0\r\n"
           "B_Garbage=garbage\r\n"
           "B_Empty=\r\n"
           "B_Spaced=  y  \r\n"
           "B_Negative=-3\r\n"
           "Panel1_Width=185\r\n"
           "I_Spaced=  42 \r\n"
           "I_Trailing=12abc\r\n"
           "I_Huge=99999999999\r\n"
           "I_Negative=-7\r\n"
           "\r\n"
           "[Fen_VisuApercus\\Liste_Items]\r\n"
           "Count=2\r\n"
           "Item0=JPG\r\n"
           "Item1=Caf\xE9 cr\xE8me\r\n"
           "\r\n"
           "[Fen_Image]\r\n"
           "NormPos=5,6,905,706\r\n"
           "ShowCmd=3\r\n";
}

// Re-encodes the Windows-1252 fixture (only é, è and É are non-ASCII in it).
std::string ToUtf8(const std::string &cp1252) {
    std::string out;
    for (const char c : cp1252) {
        // Plain char may be signed, in which case 0xE9 would be negative and match no case without
        // the cast.
        switch (static_cast<unsigned char>(c)) {
        // Two-byte UTF-8 form: é is U+00E9, binary 11 101001, which gives 0xC0 + 3 = 0xC3 and 0x80
        // + 0x29 = 0xA9.
        case 0xE9:
            out += "\xC3\xA9";
            break;
        case 0xE8:
            out += "\xC3\xA8";
            break;
        case 0xC9:
            out += "\xC3\x89";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ToLf(const std::string &text) {
    std::string out;
    for (const char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// Writes the byte-order mark, then each code unit with its low byte first: é (0x00E9) becomes E9
// 00. Bytes are appended one at a time because half of them are zero for ASCII text, and appending
// a C string would stop there.
std::string ToUtf16Le(const std::string &utf8) {
    const QString text = QString::fromUtf8(utf8);
    std::string out = "\xFF\xFE";
    for (const QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

// Used both on the untouched fixture and on the file after FormStorage has rewritten it, so every
// expectation here must hold before and after a save.
void ExpectWindowsStyleValues(const FormStorage &s) {
    const QString w = QStringLiteral("Fen_VisuApercus");
    EXPECT_EQ(s.readString(w, "RepertoireDemarrage_Text"),
              QString::fromUtf8("C:\\Photos\\\xC3\x89t\xC3\xA9 2019\\"));

    struct BoolCase {
        const char *key;
        std::optional<bool> stored; // nothing: the default wins
    };
    // Blanks around a value are ignored and a number counts by being zero or not, so -3 is true.
    // Unknown text, an empty value and a missing key all fall back to the default.
    const BoolCase bools[] = {{"B_True", true}, {"B_Yes", true},    {"B_n", false},
                              {"B_One", true},  {"B_Zero", false},  {"B_Garbage", {}},
                              {"B_Empty", {}},  {"B_Spaced", true}, {"B_Negative", true},
                              {"B_Missing", {}}};
    for (const auto &c : bools) {
        // Both defaults are tried because one alone proves little: B_Zero read with a default of
        // false would pass even if the stored value were ignored.
        for (const bool def : {false, true})
            EXPECT_EQ(s.readBool(w, c.key, def), c.stored.value_or(def)) << c.key << " " << def;
    }

    struct IntCase {
        const char *key;
        std::optional<int> stored;
    };
    // A number must fill the whole value: 12abc is not read as 12. 99999999999 exceeds the int
    // maximum of 2147483647 and gives the default instead of a wrapped number. 555 occurs nowhere
    // in the fixture, so seeing it means the default was used.
    const IntCase ints[] = {{"Panel1_Width", 185}, {"I_Spaced", 42},   {"I_Trailing", {}},
                            {"I_Huge", {}},        {"I_Negative", -7}, {"B_True", {}}};
    for (const auto &c : ints)
        EXPECT_EQ(s.readInt(w, c.key, 555), c.stored.value_or(555)) << c.key;

    // Windows looks names up without regard to case.
    EXPECT_TRUE(s.readBool("fen_visuapercus", "b_yes", false));

    // The list lives in its own section, named after the window, a backslash and the list; Count
    // says how many ItemN entries to read, from Item0.
    EXPECT_EQ(s.readStringList(w, "Liste_Items"),
              QStringList({"JPG", QString::fromUtf8("Caf\xC3\xA9 cr\xC3\xA8me")}));
    EXPECT_EQ(s.readStringList(w, "Absente", {"default"}), QStringList({"default"}));

    // Left, Top, Width and Height map straight to the rectangle, and WindowState=2 gives true.
    // NormPos below holds edges instead: 5,6,905,706 gives a width of 905 - 5 = 900 and a height
    // of 706 - 6 = 700, with ShowCmd=3 giving true.
    EXPECT_EQ(s.readPlacement(w), (WindowPlacement{QRect(10, 20, 800, 600), true}));
    // The older placement entries, reached through a storage path with its backslash.
    EXPECT_EQ(s.readPlacement("Fen_Image\\"), (WindowPlacement{QRect(5, 6, 900, 700), true}));
    // An absent window gives no placement at all, which a caller can tell from an empty rectangle.
    EXPECT_EQ(s.readPlacement("Fen_Absente"), std::nullopt);
}

} // namespace

TEST(FormStorage, ReadsWindowsWrittenFilesInEveryEncoding) {
    const std::string cp1252 = WindowsStyleIni();
    const std::string utf8 = ToUtf8(cp1252);
    // Three of these carry no byte-order mark, so the reader must tell Windows-1252 from UTF-8 by
    // the bytes. The fixture allows that: 0xE9 followed by a space is not valid UTF-8.
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {
        {"windows-1252 CRLF", cp1252},
        {"windows-1252 LF", ToLf(cp1252)},
        {"UTF-8", utf8},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE with BOM", ToUtf16Le(utf8)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        WriteFileText(dir / "VistarelV6.ini", f.bytes);
        FormStorage storage(Q(dir / "VistarelV6.ini"));
        EXPECT_TRUE(storage.loadError().isEmpty()) << storage.loadError().toStdString();
        ExpectWindowsStyleValues(storage);
    }
}

// A single added key makes the whole file be saved again, so this checks that untouched lines, the
// comment included, survive the change of encoding.
TEST(FormStorage, RewriteKeepsTheRestOfAWindowsFileAsUtf8WithCrlf) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    WriteFileText(path, WindowsStyleIni());
    {
        FormStorage storage(Q(path));
        ASSERT_TRUE(storage.writeBool("Fen_VisuApercus", "EnregistrerLog_Checked", true))
            << storage.lastError().toStdString();
    }
    const std::string text = ReadFileText(path);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    EXPECT_NE(text.find("; written on Windows\r\n"), std::string::npos);
    EXPECT_NE(text.find("EnregistrerLog_Checked=TRUE\r\n"), std::string::npos);
    EXPECT_NE(text.find("Item1=Caf\xC3\xA9 cr\xC3\xA8me\r\n"), std::string::npos);
    // Looks at every line ending, since one line written with a bare LF would leave the file
    // mixed. The i > 0 test keeps the look back inside the string.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    FormStorage again(Q(path));
    ExpectWindowsStyleValues(again);
    EXPECT_TRUE(again.readBool("Fen_VisuApercus", "EnregistrerLog_Checked", false));
}

// Checks the written file with an independent parser, so that a writer and reader sharing the same
// mistake cannot agree with each other unnoticed.
TEST(FormStorage, OutputReadsBackWithPythonConfigparser) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    // Each value puts something an INI reader may treat specially where it could be lost:
    // delimiters, comment signs, outer blanks, quotes. Python's strip also removes the no-break
    // space, so that value needs quotes too. A value already in quotes needs a second pair, since
    // the reader drops one: ""quoted itself"" comes back as "quoted itself".
    const QStringList values = {
        "plain",
        "a=b=c",
        ";starts like a comment",
        "#hash first",
        "mid ; semi # hash",
        "  leading blanks",
        "trailing blanks  ",
        "  both  ",
        "\ttab first",
        QString::fromUtf8("ends with a no-break space\xC2\xA0"),
        "C:\\Photos\\Dossier\\",
        "\\\\serveur\\partage",
        QString::fromUtf8("\xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93"),
        "",
        "\"quoted itself\"",
        "\"half quoted",
        "%(interp)s %",
        "[not a section]",
        "<<<END",
        "key: colon",
    };
    FormStorage storage(Q(path));
    // The handle is taken with a trailing backslash, while the checks below use plain Fen_Test:
    // both must name the same section.
    auto window = storage.window("Fen_Test\\");
    for (int i = 0; i < values.size(); ++i)
        ASSERT_TRUE(window.writeString(QStringLiteral("V%1").arg(i), values[i]));
    ASSERT_TRUE(window.writeBool("Coche_Checked", true));
    ASSERT_TRUE(window.writeBool("Autre_Checked", false));
    ASSERT_TRUE(window.writeInt("Panel1_Width", -185));
    ASSERT_TRUE(window.writeStringList("Liste_Items", values.mid(0, 8)));

    // configparser trims values like every INI reader; the one rule on top is the Windows
    // one: a pair of double quotes around a value is dropped.
    const std::string script = R"(
import configparser, json, sys
raw = open(sys.argv[1], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf'), 'BOM'
assert raw.count(b'\n') == raw.count(b'\r\n'), 'bare LF'
p = configparser.ConfigParser(interpolation=None, delimiters=('=',))
p.optionxform = str
p.read_string(raw.decode('utf-8'))
def unquote(v):
    return v[1:-1] if len(v) >= 2 and v[0] == '"' and v[-1] == '"' else v
print(json.dumps({s: {k: unquote(v) for k, v in p[s].items()} for s in p.sections()}))
)";
    // The parser is set to leave values and names alone: no % interpolation, = as the only
    // delimiter, and optionxform = str because key names would otherwise be lowercased. A failed
    // assert in the script gives a non-zero exit code and its message in err.
    const auto result = vistarel::test::RunCommand({"python3", "-c", script, path.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
    // QJsonObject returns its keys sorted, so this does not depend on the order of the sections in
    // the file.
    ASSERT_EQ(all.keys(), QStringList({"Fen_Test", "Fen_Test\\Liste_Items"}));
    const QJsonObject section = all["Fen_Test"].toObject();
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(section[QStringLiteral("V%1").arg(i)].toString(), values[i]) << i;
    EXPECT_EQ(section["Coche_Checked"].toString(), "TRUE");
    EXPECT_EQ(section["Autre_Checked"].toString(), "FALSE");
    EXPECT_EQ(section["Panel1_Width"].toString(), "-185");
    const QJsonObject list = all["Fen_Test\\Liste_Items"].toObject();
    // Count plus Item0 to Item7.
    EXPECT_EQ(list.size(), 9);
    EXPECT_EQ(list["Count"].toString(), "8");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list[QStringLiteral("Item%1").arg(i)].toString(), values[i]) << i;

    // And our own reader agrees, from the file.
    FormStorage again(Q(path));
    // The default "?" tells a lost key from the value that really is an empty string.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.readString("Fen_Test", QStringLiteral("V%1").arg(i), "?"), values[i]) << i;
    EXPECT_EQ(again.readStringList("Fen_Test", "Liste_Items"), values.mid(0, 8));
}

TEST(FormStorage, ShrinkingListRemovesSurplusItems) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    FormStorage storage(Q(path));
    auto w = storage.window("Fen_VisuApercus");
    ASSERT_TRUE(w.writeStringList("LesFavorits_Items", {"a", "b", "c", "d", "e"}));
    // Shows that Item4 was on disk, so its absence after the shorter list is written means it was
    // removed.
    EXPECT_NE(ReadFileText(path).find("Item4=e\r\n"), std::string::npos);
    ASSERT_TRUE(w.writeStringList("LesFavorits_Items", {"x", "b"}));
    const std::string text = ReadFileText(path);
    // One search string spanning the lines also fixes their order and shows that nothing stands
    // between them.
    EXPECT_NE(
        text.find("[Fen_VisuApercus\\LesFavorits_Items]\r\nCount=2\r\nItem0=x\r\nItem1=b\r\n"),
        std::string::npos)
        << text;
    for (const char *gone : {"Item2", "Item3", "Item4"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    EXPECT_EQ(FormStorage(Q(path)).readStringList("Fen_VisuApercus", "LesFavorits_Items"),
              QStringList({"x", "b"}));
    // An empty list is stored as such, not as a missing one.
    ASSERT_TRUE(w.writeStringList("LesFavorits_Items", {}));
    // The default {"d"} would come back if the empty list were taken for a missing one.
    EXPECT_EQ(FormStorage(Q(path)).readStringList("Fen_VisuApercus", "LesFavorits_Items", {"d"}),
              QStringList());
}

TEST(FormStorage, DamagedListCountIsBoundedByTheItemsPresent) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    // Three kinds of damage: a count far above the two items present, a negative count, and a
    // count of 3 with a gap at Item1 and a stray Item9.
    WriteFileText(path, "[W\\L_Items]\r\nCount=2000000000\r\nItem0=a\r\nItem1=b\r\n"
                        "[W\\M_Items]\r\nCount=-1\r\nItem0=a\r\n"
                        "[W\\N_Items]\r\nCount=3\r\nItem0=a\r\nItem2=c\r\nItem9=z\r\n");
    FormStorage storage(Q(path));
    EXPECT_EQ(storage.readStringList("W", "L_Items"), QStringList({"a", "b"}));
    // A negative count makes the list unusable, so the default wins even though Item0 exists.
    EXPECT_EQ(storage.readStringList("W", "M_Items", {"def"}), QStringList({"def"}));
    // The gap reads as an empty string, so later items keep their index; Item9 lies beyond Count=3
    // and is ignored.
    EXPECT_EQ(storage.readStringList("W", "N_Items"), QStringList({"a", "", "c"}));
}

TEST(FormStorage, PlacementRoundTripsUnderPlainKeys) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    FormStorage storage(Q(path));
    // A negative Left is an ordinary value, as on a screen to the left of the main one, and must
    // keep its sign.
    const WindowPlacement normal{QRect(-20, 30, 1024, 700), false};
    const WindowPlacement maximized{QRect(0, 0, 900, 625), true};
    ASSERT_TRUE(storage.writePlacement("Fen_VisuApercus", normal));
    ASSERT_TRUE(storage.window("Fen_Image\\").writePlacement(maximized));
    const std::string text = ReadFileText(path);
    EXPECT_NE(text.find("[Fen_VisuApercus]\r\nLeft=-20\r\nTop=30\r\nWidth=1024\r\nHeight=700\r\n"
                        "WindowState=0\r\n"),
              std::string::npos)
        << text;
    // The trailing backslash of the storage path must not end up in the section name.
    EXPECT_NE(text.find("[Fen_Image]\r\n"), std::string::npos);
    FormStorage again(Q(path));
    EXPECT_EQ(again.readPlacement("Fen_VisuApercus"), normal);
    EXPECT_EQ(again.readPlacement("Fen_Image"), maximized);
}

TEST(FormStorage, MissingFileGivesDefaultsAndIsCreatedOnFirstChange) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    FormStorage storage(Q(path));
    // A missing file is a normal first start, not a load error; the unreadable file in the next
    // test is one.
    EXPECT_TRUE(storage.loadError().isEmpty());
    EXPECT_EQ(storage.readInt("Fen_VisuApercus", "TailleVignettes_ItemIndex", 2), 2);
    EXPECT_TRUE(storage.readBool("Fen_VisuApercus", "AfficherInfos_Checked", true));
    // Reading, even with defaults, must not create the file.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(storage.writeInt("Fen_VisuApercus", "TailleVignettes_ItemIndex", 4));
    // Compares the whole file, so any byte-order mark, stored default or extra blank line would
    // show.
    EXPECT_EQ(ReadFileText(path), "[Fen_VisuApercus]\r\nTailleVignettes_ItemIndex=4\r\n");
}

TEST(FormStorage, UnreadableFileGivesDefaultsAndIsNeverOverwritten) {
    TempDir dir;
    // A folder where the file should be: unreadable whoever runs the test.
    const auto path = dir / "VistarelV6.ini";
    fs::create_directory(path);
    WriteFileText(path / "inside", "keep");
    FormStorage storage(Q(path));
    EXPECT_FALSE(storage.loadError().isEmpty());
    EXPECT_EQ(storage.readInt("Fen_VisuApercus", "Panel1_Width", 185), 185);
    // The storage holds only defaults here because loading failed; saving them would replace
    // settings it never saw.
    EXPECT_FALSE(storage.writeInt("Fen_VisuApercus", "Panel1_Width", 300));
    EXPECT_FALSE(storage.lastError().isEmpty());
    EXPECT_FALSE(storage.flush());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(ReadFileText(path / "inside"), "keep");
    // Also shows that no temporary file was left beside the target.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(FormStorage, WriteIntoReadOnlyFolderFailsAndKeepsTheOldFile) {
    TempDir dir;
    const auto folder = dir / "programme";
    fs::create_directory(folder);
    const auto path = folder / "VistarelV6.ini";
    WriteFileText(path, "[Fen_VisuApercus]\r\nPanel1_Width=200\r\n");
    ::chmod(folder.c_str(), 0555);
    // Optional, so that the protection can be lifted partway through the test. It is declared
    // after dir and so is destroyed first if the test ends early.
    std::optional<ImmutableFolder> immutable;
    if (::access(folder.c_str(), W_OK) == 0) { // root: permissions are not enforced
        immutable.emplace(folder);
        // Permissions are put back before skipping, so the folder can still be cleaned up.
        if (!immutable->active()) {
            ::chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "no way to make a folder read-only for this user";
        }
    }
    FormStorage storage(Q(path));
    EXPECT_FALSE(storage.writeInt("Fen_VisuApercus", "Panel1_Width", 300));
    EXPECT_FALSE(storage.lastError().isEmpty());
    // Must come before the chmod below: an immutable folder refuses a change of mode as well.
    immutable.reset();
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFileText(path), "[Fen_VisuApercus]\r\nPanel1_Width=200\r\n");
    EXPECT_EQ(EntryCount(folder), 1u);
}

TEST(FormStorage, FailedWriteKeepsTheOldFileAndTheChangePending) {
    // A small file-size limit stands in for a full disk, and works for root too.
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    const std::string old = "[Fen_VisuApercus]\r\nPanel1_Width=200\r\n";
    WriteFileText(path, old);
    FormStorage storage(Q(path));
    // 4096 characters cannot fit under the 1024-byte limit set below, so the save must fail
    // partway.
    const QString big(4096, QLatin1Char('x'));

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ kills the process; once ignored, the oversized write fails with an error
    // that the storage can report.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so an ordinary user can raise it again afterwards.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked only once the limit is back: the limit covers the whole
    // process, including test output sent to a file.
    const bool written = storage.writeString("Fen_VisuApercus", "RepertoireDemarrage_Text", big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(storage.lastError().isEmpty());
    EXPECT_EQ(ReadFileText(path), old);
    // The partly written data must not remain as a second file.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    // The change is still pending and goes out with the next flush.
    ASSERT_TRUE(storage.flush()) << storage.lastError().toStdString();
    EXPECT_EQ(FormStorage(Q(path)).readString("Fen_VisuApercus", "RepertoireDemarrage_Text"), big);
}

TEST(FormStorage, RefusesWhatAnIniLineCannotHold) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    FormStorage storage(Q(path));
    ASSERT_TRUE(storage.writeString("W", "K_Text", "before"));
    const std::string before = ReadFileText(path);
    // Each entry would read back as something else: a line break in a value starts a new line,
    // K=Text splits at its =, ;K becomes a comment, [K looks like a header, the blank before K is
    // trimmed and W]x closes its header early. The NUL is added as a QChar because a C string
    // would end at it.
    const struct {
        const char *section;
        const char *key;
        QString value;
    } refused[] = {
        {"W", "K_Text", "two\nlines"},
        {"W", "K_Text", "carriage\rreturn"},
        {"W", "K_Text", QString("nul") + QChar(0) + "x"},
        {"W", "K=Text", "v"},
        {"W", ";K", "v"},
        {"W", "[K", "v"},
        {"W", " K", "v"},
        {"W", "", "v"},
        {"W]x", "K", "v"},
        {"", "K", "v"},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(storage.writeString(r.section, r.key, r.value)) << r.section << " " << r.key;
        EXPECT_FALSE(storage.lastError().isEmpty());
    }
    // One bad item refuses the whole list; the valid "ok" before it must not reach the file.
    EXPECT_FALSE(storage.writeStringList("W", "L_Items", {"ok", "not\nok"}));
    EXPECT_EQ(ReadFileText(path), before);
    // The value in memory is unchanged as well, so a refused write cannot slip out with a later
    // save.
    EXPECT_EQ(storage.readString("W", "K_Text"), "before");
}

TEST(FormStorage, WithoutAutoFlushChangesWaitForFlush) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    FormStorage storage(Q(path));
    storage.setAutoFlush(false);
    ASSERT_TRUE(storage.writeBool("W", "A_Checked", true));
    ASSERT_TRUE(storage.writeStringList("W", "L_Items", {"a"}));
    EXPECT_FALSE(fs::exists(path));
    // Reads see changes still waiting in memory, before any file exists.
    EXPECT_TRUE(storage.readBool("W", "A_Checked", false));
    ASSERT_TRUE(storage.flush());
    EXPECT_EQ(ReadFileText(path),
              "[W]\r\nA_Checked=TRUE\r\n\r\n[W\\L_Items]\r\nCount=1\r\nItem0=a\r\n");
}

TEST(FormStorage, EraseSectionTakesItsListsAlong) {
    TempDir dir;
    const auto path = dir / "VistarelV6.ini";
    FormStorage storage(Q(path));
    // Turned off so that the three writes reach the disk in one save, and so that the erase can be
    // checked in memory before it is flushed.
    storage.setAutoFlush(false);
    storage.writeBool("Fen_Copie", "A_Checked", true);
    storage.writeStringList("Fen_Copie", "L_Items", {"a"});
    // This name begins with Fen_Copie too. Erasing by bare prefix would take it along; only the
    // exact name, or the name followed by a backslash, may match.
    storage.writeBool("Fen_CopieSpeciale", "HG_Checked", true);
    ASSERT_TRUE(storage.flush());
    ASSERT_TRUE(storage.eraseSection("Fen_Copie\\"));
    EXPECT_FALSE(storage.hasSection("Fen_Copie"));
    EXPECT_FALSE(storage.hasSection("Fen_Copie\\L_Items"));
    ASSERT_TRUE(storage.flush());
    // The remaining section now opens the file, with no blank line left from the erased ones.
    EXPECT_EQ(ReadFileText(path), "[Fen_CopieSpeciale]\r\nHG_Checked=TRUE\r\n");
}
