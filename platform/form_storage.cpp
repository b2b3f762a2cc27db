/*
 * Keeps window settings, lists and window positions in an INI file that is loaded once and then
 * held in memory. The constructor reads and decodes the file; reads answer from memory, while
 * writes check their input, change the memory through Ini::set and end in settle(), which saves at
 * once when autoFlush_ is on. flush() writes the whole file anew, and only when dirty_ is set. A
 * file that could not be read or parsed leaves loadError_ set, which blocks saving so that its
 * contents are not overwritten.
 */
#include "platform/form_storage.h"

#include "platform/base/atomic_file.h"
#include "platform/base/text_encoding.h"
#include "platform/file_names.h"

// Debian's SimpleIni needs a converter it ships the header of; with char strings in UTF-8 mode
// no conversion takes place anyway.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vistarel::platform {

namespace {

// Far above any settings file; a larger one is not ours and is left alone.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// A list has a section of its own, with Count and then Item0, Item1 and so on.
const char *const kCount = "Count";
const char *const kItem = "Item";

std::string Utf8(const QString &text) {
    return text.toUtf8().toStdString();
}

// "Fen_Image\" (a storage path of the Windows program) names the section "Fen_Image".
QString SectionName(const QString &section) {
    QString name = section;
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    return name;
}

// Where the list "key" of a window is kept: "Window\Control_Property".
QString ListSection(const QString &section, const QString &key) {
    // "Fen_Image\" with key "Liste" gives "Fen_Image\Liste". The backslash is also what
    // eraseSection looks for to find the lists of a window.
    return SectionName(section) + QLatin1Char('\\') + key;
}

// A line break would end the entry early and make the rest a line of its own; a NUL would cut the
// text where it passes as a C string.
bool HasLineBreakOrNul(const QString &text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0)
            return true;
    }
    return false;
}

// What an INI line can hold as a section name: no "]", no blanks at the ends (readers trim).
bool ValidSection(const QString &section) {
    return !section.isEmpty() && !HasLineBreakOrNul(section) &&
           !section.contains(QLatin1Char(']')) && section.trimmed() == section;
}

// A key must not be read as a comment, a section or part of the value.
bool ValidKey(const QString &key) {
    if (key.isEmpty() || HasLineBreakOrNul(key) || key.contains(QLatin1Char('=')) ||
        key.trimmed() != key)
        return false;
    const QChar first = key.front();
    return first != QLatin1Char(';') && first != QLatin1Char('#') && first != QLatin1Char('[');
}

bool Quoted(const QString &text) {
    // The length test keeps a lone double quote from counting as both the opening and the closing
    // one.
    return text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"');
}

// INI readers trim values and strip one pair of surrounding double quotes; quoting keeps
// blanks at the ends and texts that are quoted themselves.
std::string EncodeValue(const QString &value) {
    // A text that is itself quoted gets a second pair, of which DecodeValue strips only the outer
    // one, so "x" with its quotes comes back with them. An empty text is written without quotes.
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || Quoted(value)))
        return Utf8(QLatin1Char('"') + value + QLatin1Char('"'));
    return Utf8(value);
}

QString DecodeValue(const char *raw) {
    QString value = QString::fromUtf8(raw);
    if (Quoted(value))
        value = value.mid(1, value.size() - 2);
    return value;
}

// Decimal only, blanks around it allowed. Text, an empty string or a number outside the range of
// int gives nothing, which lets callers fall back on their default.
std::optional<int> ParseInt(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<bool> ParseBool(const QString &text) {
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("Y"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t == QLatin1String("N"))
        return false;
    // Any other number than 0 is true, so "-1" and "1" both count; a word not listed above gives
    // nothing.
    if (const auto number = ParseInt(t))
        return *number != 0;
    return std::nullopt;
}

// "Item12" (any case) gives 12.
std::optional<qsizetype> ItemIndex(const char *key) {
    if (strncasecmp(key, kItem, std::strlen(kItem)) != 0)
        return std::nullopt;
    const QString digits = QString::fromUtf8(key + std::strlen(kItem));
    if (digits.isEmpty())
        return std::nullopt;
    // Checked digit by digit because toLongLong() would also take a sign or blanks, and "Item+1"
    // is not a list item.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong index = digits.toLongLong(&ok, 10);
    // Leading zeros are accepted ("Item007" gives 7); a number too large for the type gives
    // nothing.
    return ok ? std::optional<qsizetype>(index) : std::nullopt;
}

// The bytes of a settings file as UTF-8: Windows-1252 or UTF-8 with or without a byte-order
// mark, and UTF-16 with one (Windows keeps INI files in UTF-16 when they start that way).
std::string DecodeFileText(const std::string &bytes) {
    const auto starts = [&](unsigned char a, unsigned char b) {
        return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == a &&
               static_cast<unsigned char>(bytes[1]) == b;
    };
    std::string text;
    if (starts(0xFF, 0xFE) || starts(0xFE, 0xFF)) {
        const bool little = starts(0xFF, 0xFE);
        std::u16string units;
        // Starts after the two-byte mark and takes bytes in pairs; an odd last byte is dropped. FF
        // FE 41 00 reads low byte 0x41 and high byte 0x00, which is "A"; after FE FF the same
        // letter is stored as 00 41 and the indexes swap.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
            units.push_back(char16_t(lo | (hi << 8)));
        }
        text = Utf8(QString::fromUtf16(units.data(), qsizetype(units.size())));
    } else {
        text = text::DecodeLegacyText(bytes);
    }
    // The parser works on C strings: a stray NUL would hide the rest of the file, and what it
    // hides would be lost at the next save.
    for (char &c : text) {
        if (c == '\0')
            c = '\n';
    }
    return text;
}

// The whole file, or an error text. A missing file is no error: it gives an empty text.
std::optional<std::string> ReadSettingsFile(const QString &path, QString *error) {
    // `error` must be empty on entry, since the end of the function tells failure from success by
    // whether it holds a text.
    const QByteArray name = PathBytes(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A first start has no file yet: the empty text loads as empty settings, and saving stays
        // possible.
        if (errno == ENOENT)
            return std::string();
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
    } else if (st.st_size > kMaxFileSize) {
        *error = QStringLiteral("file too large for a settings file");
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal interrupted the read before any byte came, so it is simply tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, size_t(n));
            // The size is checked again while reading, because the file may have grown since
            // fstat().
            if (bytes.size() > size_t(kMaxFileSize)) {
                *error = QStringLiteral("file too large for a settings file");
                break;
            }
        }
    }
    ::close(fd);
    // Whatever was read before an error is dropped: a partial text taken for the whole file would
    // lose the rest at the next save.
    if (!error->isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

struct FormStorage::Ini {
    // UTF-8 text, one value per key, no multi-line values: a plain INI file.
    CSimpleIniA data{true, false, false};

    // Null when the entry is absent. The pointer leads into the library's own storage, so it has
    // to be decoded before the entry is written or deleted.
    const char *get(const QString &section, const QString &key) const {
        return data.GetValue(Utf8(SectionName(section)).c_str(), Utf8(key).c_str(), nullptr);
    }

    // Whether the stored text changed.
    bool set(const std::string &section, const std::string &key, const std::string &value) {
        // An equal value is not written, so that storing unchanged settings does not mark the file
        // for saving. The comparison is on the encoded text, quotes included.
        const char *old = data.GetValue(section.c_str(), key.c_str(), nullptr);
        if (old && value == old)
            return false;
        if (data.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
            throw std::bad_alloc();
        return true;
    }
};

FormStorage::FormStorage(QString filePath) : filePath_(std::move(filePath)), ini_(new Ini) {
    // Entries are written as "key=value", without blanks around the sign.
    ini_->data.SetSpaces(false);
    // Quotes are left to EncodeValue and DecodeValue; a second layer of quoting in the library
    // would upset their pairing.
    ini_->data.SetQuotes(false);
    QString error;
    const auto bytes = ReadSettingsFile(filePath_, &error);
    if (!bytes) {
        // The object stays usable: reads find nothing and give their defaults, while flush()
        // refuses to save.
        loadError_ = QStringLiteral("cannot read %1: %2").arg(filePath_, error);
        return;
    }
    const std::string text = DecodeFileText(*bytes);
    if (ini_->data.LoadData(text.data(), text.size()) < 0) {
        // Drops whatever was parsed before the failure, so that reads do not answer from half a
        // file.
        ini_->data.Reset();
        loadError_ = QStringLiteral("cannot parse %1").arg(filePath_);
    }
}

FormStorage::~FormStorage() = default;

// Records the reason and gives false, so that a failing method can end with "return refuse(...)".
bool FormStorage::refuse(const QString &why) {
    lastError_ = why;
    return false;
}

// The common end of the writing methods. dirty_ stays set until a save succeeds, so after a failed
// save the next write tries again, even one that changes nothing. With autoFlush_ off the result
// is true and the change waits in memory for flush().
bool FormStorage::settle(bool changedNow) {
    dirty_ = dirty_ || changedNow;
    return autoFlush_ ? flush() : true;
}

bool FormStorage::flush() {
    if (!loadError_.isEmpty())
        return refuse(QStringLiteral("settings not saved, the file could not be read: ") +
                      loadError_);
    if (!dirty_) {
        lastError_.clear();
        return true;
    }
    std::string text;
    // The false asks for no byte-order mark: the file is saved as plain UTF-8, whatever encoding
    // it was read in.
    if (ini_->data.Save(text, false) < 0)
        return refuse(QStringLiteral("cannot format the settings"));
    // CRLF, as the Windows program wrote (values never hold a line break), and one blank line
    // between sections where the library puts two.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // Looks back at the input, not at the output, so a run of any length shrinks to two
            // line ends: in "a\n\n\n[b]" the third is dropped and "a\r\n\r\n[b]" is written.
            if (i >= 2 && text[i - 1] == '\n' && text[i - 2] == '\n')
                continue;
            crlf += '\r';
        }
        crlf += text[i];
    }
    std::string error;
    const auto *begin = reinterpret_cast<const std::uint8_t *>(crlf.data());
    // The path goes down as its own bytes, so a settings folder whose name is not UTF-8 is still
    // reached.
    if (!files::WriteFileAtomically(PathBytes(filePath_).toStdString(), {begin, crlf.size()},
                                    &error))
        return refuse(QStringLiteral("cannot write %1: %2")
                          .arg(filePath_, QString::fromLocal8Bit(error.c_str())));
    // Cleared only once the file is written; after a failure the changes stay marked and a later
    // flush() can save them.
    dirty_ = false;
    lastError_.clear();
    return true;
}

QString FormStorage::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const {
    const char *raw = ini_->get(section, key);
    // The default stands for a missing entry only. An entry that is present but empty gives an
    // empty string.
    return raw ? DecodeValue(raw) : defaultValue;
}

bool FormStorage::writeString(const QString &section, const QString &key, const QString &value) {
    const QString name = SectionName(section);
    // All checks come before the change in memory, so a refused write leaves the old value in
    // place.
    if (!ValidSection(name) || !ValidKey(key))
        return refuse(QStringLiteral("invalid settings entry [%1] %2").arg(name, key));
    if (HasLineBreakOrNul(value))
        return refuse(
            QStringLiteral("a settings value cannot hold a line break: [%1] %2").arg(name, key));
    return settle(ini_->set(Utf8(name), Utf8(key), EncodeValue(value)));
}

bool FormStorage::readBool(const QString &section, const QString &key, bool defaultValue) const {
    const char *raw = ini_->get(section, key);
    // The default also covers an entry whose text does not read as a boolean; readInt treats
    // unreadable numbers the same way.
    return raw ? ParseBool(DecodeValue(raw)).value_or(defaultValue) : defaultValue;
}

bool FormStorage::writeBool(const QString &section, const QString &key, bool value) {
    return writeString(section, key, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

int FormStorage::readInt(const QString &section, const QString &key, int defaultValue) const {
    const char *raw = ini_->get(section, key);
    return raw ? ParseInt(DecodeValue(raw)).value_or(defaultValue) : defaultValue;
}

bool FormStorage::writeInt(const QString &section, const QString &key, int value) {
    return writeString(section, key, QString::number(value));
}

QStringList FormStorage::readStringList(const QString &section, const QString &key,
                                        const QStringList &defaultValue) const {
    const QString list = ListSection(section, key);
    const auto count = ParseInt(readString(list, QString::fromLatin1(kCount)));
    // Count tells an empty list from an absent one: 0 gives an empty list, while a missing,
    // unreadable or negative Count gives the default.
    if (!count || *count < 0)
        return defaultValue;
    // A damaged Count cannot ask for more items than the section holds.
    const qsizetype present = ini_->data.GetSectionSize(Utf8(list).c_str());
    // One entry of the section is Count itself, hence the -1; the lower bound of 0 covers a
    // section that does not exist. With Count=500 and three items the section holds 4 entries, so
    // n = min(500, 3) = 3.
    const qsizetype n = std::min<qsizetype>(*count, std::max<qsizetype>(present - 1, 0));
    QStringList items;
    items.reserve(n);
    // An index missing from the file reads as an empty string, so the items after it keep their
    // positions.
    for (qsizetype i = 0; i < n; ++i)
        items.append(readString(list, QString::fromLatin1(kItem) + QString::number(i)));
    return items;
}

bool FormStorage::writeStringList(const QString &section, const QString &key,
                                  const QStringList &items) {
    const QString list = ListSection(section, key);
    if (!ValidSection(SectionName(section)) || !ValidKey(key) || !ValidSection(list))
        return refuse(QStringLiteral("invalid settings list [%1]").arg(list));
    // Every item is checked before the first is stored, so a refused list leaves the stored one
    // whole.
    for (const QString &item : items) {
        if (HasLineBreakOrNul(item))
            return refuse(
                QStringLiteral("a settings value cannot hold a line break: [%1]").arg(list));
    }
    const std::string name = Utf8(list);
    // The changes are gathered in `any` and settled once at the end, which makes one save for the
    // whole list instead of one for each item.
    bool any = ini_->set(name, kCount, std::to_string(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        any |= ini_->set(name, kItem + std::to_string(i), EncodeValue(items[i]));
    // Items left from a longer list would come back if Count were ever lost.
    CSimpleIniA::TNamesDepend keys;
    ini_->data.GetAllKeys(name.c_str(), keys);
    // The names are copied first and deleted afterwards, because the entries in `keys` point into
    // storage that the deletion releases.
    std::vector<std::string> surplus;
    for (const auto &entry : keys) {
        const auto index = ItemIndex(entry.pItem);
        // Going from five items to three removes Item3 and Item4. Count and other keys give no
        // index and are kept.
        if (index && *index >= items.size())
            surplus.emplace_back(entry.pItem);
    }
    for (const std::string &k : surplus)
        any |= ini_->data.Delete(name.c_str(), k.c_str());
    return settle(any);
}

std::optional<WindowPlacement> FormStorage::readPlacement(const QString &section) const {
    const auto number = [&](const char *key) { return ParseInt(readString(section, key)); };
    WindowPlacement placement;
    const auto left = number("Left"), top = number("Top");
    const auto width = number("Width"), height = number("Height");
    // All four numbers are needed; if one is missing or unreadable, the older form is tried
    // instead of mixing the two.
    if (left && top && width && height) {
        placement.geometry = QRect(*left, *top, *width, *height);
    } else {
        // Older Windows placement: the normal rectangle as "left,top,right,bottom".
        const QStringList parts = readString(section, QStringLiteral("NormPos")).split(',');
        if (parts.size() != 4)
            return std::nullopt;
        int v[4];
        for (int i = 0; i < 4; ++i) {
            const auto n = ParseInt(parts[i]);
            if (!n)
                return std::nullopt;
            v[i] = *n;
        }
        // The differences are taken in 64 bits because they can exceed int: from -2000000000 to
        // 2000000000 is 4000000000, which is refused. "100,50,900,650" gives a width of 800 and a
        // height of 600 at 100,50.
        const qint64 w = qint64(v[2]) - v[0], h = qint64(v[3]) - v[1];
        if (w > INT_MAX || h > INT_MAX)
            return std::nullopt;
        placement.geometry = QRect(v[0], v[1], int(w), int(h));
    }
    // Applies to both forms: a rectangle without a positive width and height counts as no
    // placement.
    if (placement.geometry.width() <= 0 || placement.geometry.height() <= 0)
        return std::nullopt;
    // The first entry found decides. A readable WindowState other than 2 means not maximized, even
    // when Maximized or ShowCmd says otherwise; a missing ShowCmd compares unequal to 3 and gives
    // false.
    if (const auto state = number("WindowState"))
        placement.maximized = *state == 2;
    else if (hasKey(section, QStringLiteral("Maximized")))
        placement.maximized = readBool(section, QStringLiteral("Maximized"), false);
    else
        placement.maximized = number("ShowCmd") == 3; // SW_SHOWMAXIMIZED
    return placement;
}

bool FormStorage::writePlacement(const QString &section, const WindowPlacement &placement) {
    // Saving is held back during the five writes, so the file is written once and never with only
    // part of the new position.
    const bool wasAuto = autoFlush_;
    autoFlush_ = false;
    const QRect &g = placement.geometry;
    // The keys are fixed and the values are numbers, so only the section name can be refused. That
    // happens at the first write, before anything is changed.
    const bool ok = writeInt(section, QStringLiteral("Left"), g.left()) &&
                    writeInt(section, QStringLiteral("Top"), g.top()) &&
                    writeInt(section, QStringLiteral("Width"), g.width()) &&
                    writeInt(section, QStringLiteral("Height"), g.height()) &&
                    writeInt(section, QStringLiteral("WindowState"), placement.maximized ? 2 : 0);
    // Restored before the result is looked at, so that a refusal does not leave automatic saving
    // off.
    autoFlush_ = wasAuto;
    if (!ok)
        return false;
    return autoFlush_ ? flush() : true;
}

bool FormStorage::hasKey(const QString &section, const QString &key) const {
    // An entry with an empty value counts as present.
    return ini_->get(section, key) != nullptr;
}

bool FormStorage::hasSection(const QString &section) const {
    // Looks for the section itself; a window that has only lists, kept in "Window\..." sections,
    // is not found by this.
    return ini_->data.GetSection(Utf8(SectionName(section)).c_str()) != nullptr;
}

bool FormStorage::removeKey(const QString &section, const QString &key) {
    // Removing an entry that does not exist changes nothing and is not an error. A list of the
    // same name lives in another section and stays.
    return settle(ini_->data.Delete(Utf8(SectionName(section)).c_str(), Utf8(key).c_str()));
}

bool FormStorage::eraseSection(const QString &section) {
    const QString name = SectionName(section);
    const QString prefix = name + QLatin1Char('\\');
    CSimpleIniA::TNamesDepend sections;
    ini_->data.GetAllSections(sections);
    std::vector<std::string> doomed;
    for (const auto &entry : sections) {
        const QString s = QString::fromUtf8(entry.pItem);
        // Takes the window's section and its lists: "Fen_Image" also removes "Fen_Image\Liste",
        // but not "Fen_Image2", because the prefix ends in a backslash. Case is ignored, as in the
        // library's own lookups.
        if (s.compare(name, Qt::CaseInsensitive) == 0 || s.startsWith(prefix, Qt::CaseInsensitive))
            doomed.emplace_back(entry.pItem);
    }
    for (const std::string &s : doomed)
        ini_->data.Delete(s.c_str(), nullptr);
    return settle(!doomed.empty());
}

WindowStorage FormStorage::window(const QString &section) {
    return WindowStorage(*this, section);
}

// Keeps a pointer to the storage without owning it, so the FormStorage must outlive this object.
// The section name is trimmed here once.
WindowStorage::WindowStorage(FormStorage &storage, QString section)
    : storage_(&storage), section_(SectionName(section)) {}

} // namespace vistarel::platform
