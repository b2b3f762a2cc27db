/*
 * Carries Linux paths between raw bytes and QString without loss, and does the disk and process
 * work that Qt would do on an altered name. PathFromBytes and PathBytes are the two directions of
 * one mapping, and the rest is built on them. As a rule a function first asks HasEscapedBytes: a
 * path without escapes goes to Qt's own code, one with escapes to a system call on its bytes.
 * PathInfo decides this once, when it is built; PathFile decides it from its name at each open or
 * remove. PassArgumentBytes must run before the process starts, since it installs a step for the
 * new process.
 */
#include "platform/file_names.h"

#include "platform/base/drive_names.h"
#include "platform/base/naming.h"
#include "platform/base/system_error_text.h"
#include "platform/base/text_encoding.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vistarel::platform {

namespace {

// Byte 0xE9 becomes 0xDC80 - 0x80 + 0xE9 = 0xDCE9, and PathBytes subtracts the same offset to get
// 0xE9 back.
constexpr char16_t kFirstEscape = 0xDC80; // U+DC80 + byte, for bytes 0x80..0xFF
constexpr char16_t kLastEscape = 0xDCFF;

// A value in the range counts only when no high surrogate stands before it. U+1F4A0 is stored as
// D83D DCA0, and its second half lies in the escape range although it belongs to an ordinary
// character.
bool IsEscape(const QString &text, qsizetype i) {
    const char16_t u = text.at(i).unicode();
    return u >= kFirstEscape && u <= kLastEscape &&
           (i == 0 || !QChar::isHighSurrogate(text.at(i - 1).unicode()));
}

// The std::string is often a temporary: its c_str() lives until the end of the full call that uses
// it, so the pointer must not be kept.
std::string StatPath(const QString &path) {
    return PathBytes(path).toStdString();
}

} // namespace

QString PathFromBytes(std::string_view bytes) {
    if (vistarel::text::IsValidUtf8(bytes)) // nearly every name: Qt's own decoder
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QString path;
    path.reserve(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        const size_t length = vistarel::text::Utf8SequenceLength(bytes.substr(i), &code);
        // Length 0 means that no valid sequence starts here. Only this one byte is escaped and
        // decoding resumes at the next, so a valid character right after a bad byte is still read
        // as itself.
        if (length == 0) {
            path.append(QChar(char16_t(kFirstEscape - 0x80 + static_cast<std::uint8_t>(bytes[i]))));
            ++i;
            continue;
        }
        // Beyond U+FFFF a character takes two UTF-16 units. The high half written first is what
        // keeps IsEscape from taking the low half for an escaped byte.
        if (code >= 0x10000) {
            path.append(QChar(QChar::highSurrogate(code)));
            path.append(QChar(QChar::lowSurrogate(code)));
        } else {
            path.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return path;
}

QByteArray PathBytes(const QString &path) {
    if (!HasEscapedBytes(path))
        return QFile::encodeName(path);
    // Text between escapes is encoded run by run, the escapes one byte each. For "a", U+DCE9, "b"
    // the loop adds "a" and 0xE9 and sets `from` to 2; the tail after the loop adds "b".
    QByteArray bytes;
    bytes.reserve(path.size() + 8);
    qsizetype from = 0; // start of the run of text without escapes
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsEscape(path, i))
            continue;
        bytes += QFile::encodeName(path.mid(from, i - from));
        bytes += char(path.at(i).unicode() - kFirstEscape + 0x80);
        from = i + 1;
    }
    bytes += QFile::encodeName(path.mid(from));
    return bytes;
}

std::filesystem::path NativePath(const QString &path) {
    return std::filesystem::path(PathBytes(path).toStdString());
}

QString PathFromNative(const std::filesystem::path &path) {
    return PathFromBytes(std::string_view(path.native()));
}

QUrl UrlFromPath(const QString &path) {
    if (!HasEscapedBytes(path))
        return QUrl::fromLocalFile(path);
    // A file URL needs an absolute path, so a relative one is completed first, by PathInfo because
    // QFileInfo would alter the bytes.
    const QString absolute = PathInfo(path).absoluteFilePath();
    // Each byte outside the unreserved ASCII set is percent-encoded, "/" excepted: 0xE9 gives
    // "%E9" and a "%" in the name gives "%25". The text is thus fully encoded already, and strict
    // mode keeps the parser from correcting it.
    return QUrl(QStringLiteral("file://") +
                    QString::fromLatin1(PathBytes(absolute).toPercentEncoding("/")),
                QUrl::StrictMode);
}

QString PathFromUrl(const QUrl &url) {
    if (!url.isLocalFile())
        return {};
    // The path is taken still encoded so that "%E9" arrives here as text and becomes the single
    // byte 0xE9, which PathFromBytes escapes. Letting QUrl decode it would lose that byte.
    return PathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool HasEscapedBytes(const QString &path) {
    for (qsizetype i = 0; i < path.size(); ++i)
        if (IsEscape(path, i))
            return true;
    return false;
}

// This goes one way: U+FFFD no longer tells which byte stood there, so the result must not be used
// to reach the file.
QString DisplayPath(const QString &path) {
    return HasEscapedBytes(path) ? QString::fromUtf8(PathBytes(path)) : path;
}

// PathInfo

PathInfo::PathInfo(const QString &path) : QFileInfo(path) {
    readBytes();
}

PathInfo::PathInfo(const QDir &dir, const QString &file) : QFileInfo(dir, file) {
    readBytes();
}

// Takes one snapshot of the path's state, which the type, size and date answers below use; a file
// changed later needs a new PathInfo. Both calls are needed because stat() follows a link and
// lstat() describes the link itself, so a broken link has linkFound_ set and found_ clear.
void PathInfo::readBytes() {
    escaped_ = HasEscapedBytes(filePath());
    if (!escaped_)
        return;
    const std::string bytes = StatPath(filePath());
    found_ = ::stat(bytes.c_str(), &stat_) == 0;
    linkFound_ = ::lstat(bytes.c_str(), &linkStat_) == 0;
}

// QFileInfo's functions are not virtual, so these versions answer only when the object is used as
// a PathInfo, not through a QFileInfo reference.
bool PathInfo::exists() const {
    return escaped_ ? found_ : QFileInfo::exists();
}

bool PathInfo::exists(const QString &path) {
    if (!HasEscapedBytes(path))
        return QFileInfo::exists(path);
    struct stat st {};
    return ::stat(StatPath(path).c_str(), &st) == 0;
}

bool PathInfo::isFile() const {
    return escaped_ ? found_ && S_ISREG(stat_.st_mode) : QFileInfo::isFile();
}

bool PathInfo::isDir() const {
    return escaped_ ? found_ && S_ISDIR(stat_.st_mode) : QFileInfo::isDir();
}

bool PathInfo::isSymLink() const {
    return escaped_ ? linkFound_ && S_ISLNK(linkStat_.st_mode) : QFileInfo::isSymLink();
}

bool PathInfo::isReadable() const {
    // Permissions are asked of the system at each call, not taken from the snapshot: the mode bits
    // alone do not tell what this user may do.
    return escaped_ ? ::access(StatPath(filePath()).c_str(), R_OK) == 0 : QFileInfo::isReadable();
}

bool PathInfo::isWritable() const {
    return escaped_ ? ::access(StatPath(filePath()).c_str(), W_OK) == 0 : QFileInfo::isWritable();
}

qint64 PathInfo::size() const {
    if (!escaped_)
        return QFileInfo::size();
    return found_ ? qint64(stat_.st_size) : 0;
}

QDateTime PathInfo::lastModified() const {
    if (!escaped_)
        return QFileInfo::lastModified();
    if (!found_)
        return {};
    // Seconds and nanoseconds are joined into milliseconds: 1 s and 500000000 ns give 1000 + 500 =
    // 1500. Finer parts are cut off.
    return QDateTime::fromMSecsSinceEpoch(qint64(stat_.st_mtim.tv_sec) * 1000 +
                                          stat_.st_mtim.tv_nsec / 1000000);
}

namespace {

// QDir::currentPath() and QFileInfo's absolute paths go through the lossy encoding.
QString Absolute(const QString &path) {
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return QDir::cleanPath(PathFromNative(current) + QLatin1Char('/') + path);
}

} // namespace

QString PathInfo::absoluteFilePath() const {
    return escaped_ ? Absolute(filePath()) : QFileInfo::absoluteFilePath();
}

QString PathInfo::absolutePath() const {
    // path() is the folder part of the text. For a bare name it is ".", which Absolute turns into
    // the current folder and cleans.
    return escaped_ ? Absolute(path()) : QFileInfo::absolutePath();
}

QString PathInfo::canonicalFilePath() const {
    if (!escaped_)
        return QFileInfo::canonicalFilePath();
    // With a null buffer realpath() allocates the result with malloc, hence free() as the deleter.
    // It fails when a part of the path does not exist, and the answer is then empty, as with
    // QFileInfo.
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(StatPath(filePath()).c_str(), nullptr), &std::free);
    return real ? PathFromBytes(std::string_view(real.get())) : QString();
}

QString PathInfo::canonicalPath() const {
    if (!escaped_)
        return QFileInfo::canonicalPath();
    const QString real = canonicalFilePath();
    // A plain QFileInfo will do here, because path() only cuts the text and does not touch the
    // disk.
    return real.isEmpty() ? QString() : QFileInfo(real).path();
}

// PathFile

bool PathFile::open(OpenMode mode) {
    const QString name = fileName();
    if (!HasEscapedBytes(name))
        return QFile::open(mode);
    if (isOpen())
        return false;
    // Translates Qt's open mode to system flags, since the file must be opened by its bytes and
    // then handed to QFile as a descriptor. O_CLOEXEC keeps that descriptor from programs started
    // later.
    int flags = O_CLOEXEC;
    // ReadWrite is both bits together, so it is compared whole and first; testing WriteOnly before
    // it would open a read-write file for writing alone.
    if ((mode & ReadWrite) == ReadWrite)
        flags |= O_RDWR;
    else if (mode & WriteOnly)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode & WriteOnly) {
        if (!(mode & ExistingOnly))
            flags |= O_CREAT;
        if (mode & NewOnly)
            flags |= O_EXCL;
        // As QFile: writing alone empties the file unless it appends or keeps what is there.
        if ((mode & Truncate) || !(mode & (ReadOnly | Append | NewOnly)))
            flags |= O_TRUNC;
        if (mode & Append)
            flags |= O_APPEND;
    }
    const int fd = ::open(StatPath(name).c_str(), flags, 0666);
    // Opening a folder for reading succeeds on Linux, so the type is checked afterwards, on the
    // descriptor and not the path, to be sure it is the opened thing that is examined.
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) { // as QFile: no folder
        ::close(fd);
        // Set after close(), which may change errno, because failed() takes its reason from errno.
        errno = EISDIR;
        return failed();
    }
    if (fd < 0)
        return failed();
    // On success the QFile owns the descriptor and closes it, through AutoCloseHandle.
    if (!QFile::open(fd, mode, AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return failed();
    }
    return true;
}

// Must be called before anything else can change errno. An errno of 0 is reported as EIO so that
// there is a reason to show, and errno is put back at the end for callers that read it.
bool PathFile::failed() {
    const int error = errno;
    setErrorString(QString::fromStdString(files::SystemErrorText(error ? error : EIO)));
    errno = error;
    return false;
}

bool PathFile::exists() const {
    return exists(fileName());
}

bool PathFile::exists(const QString &path) {
    return PathInfo::exists(path);
}

bool PathFile::remove() {
    const QString name = fileName();
    if (!HasEscapedBytes(name))
        return QFile::remove();
    if (isOpen())
        close();
    // failed() runs only when unlink() did not succeed, and its false is then the result. unlink()
    // removes a link itself, not its target.
    return ::unlink(StatPath(name).c_str()) == 0 || failed();
}

bool PathFile::remove(const QString &path) {
    if (!HasEscapedBytes(path))
        return QFile::remove(path);
    return ::unlink(StatPath(path).c_str()) == 0;
}

bool PathFile::rename(const QString &newName) {
    const QString name = fileName();
    if (isOpen())
        close();
    // The static rename leaves its error code in errno, where failed() finds it.
    if (!rename(name, newName))
        return failed();
    // The object follows the file to its new name, so later calls work on the renamed file; after
    // a failure it keeps the old one.
    setFileName(newName);
    return true;
}

bool PathFile::rename(const QString &oldName, const QString &newName) {
    // As QFile::rename, never over an existing file, but on every drive: QFile falls back on
    // a plain rename where a drive has neither the rename flag nor hard links (exFAT, FAT).
    const int code = files::NameWithoutReplacing(StatPath(oldName), StatPath(newName));
    // The code is an errno value, 0 for success. Storing it gives static callers, who have no
    // errorString(), the reason.
    errno = code;
    return code == 0;
}

// Folders

QStringList ListFolder(const QString &folder, QDir::Filters filters, QDir::SortFlags sort) {
    QStringList names;
    struct CloseDir {
        void operator()(DIR *d) const { ::closedir(d); }
    };
    // An empty path stands for the current folder, which opendir() would refuse as "". The deleter
    // is not called for a null handle.
    const std::unique_ptr<DIR, CloseDir> dir(
        ::opendir(StatPath(folder.isEmpty() ? QStringLiteral(".") : folder).c_str()));
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (name.front() == '.' && !(filters & QDir::Hidden))
            continue;
        // The entry's own type where the folder gives it; links and unknown types are looked at.
        bool isDir = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        // The name is looked up relative to the open folder, and flag 0 follows links. A broken
        // link is not reached, so both flags stay false and it is listed only under QDir::System,
        // like a socket or a pipe.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            const bool reached = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0;
            isDir = reached && S_ISDIR(st.st_mode);
            isFile = reached && S_ISREG(st.st_mode);
        }
        const bool wanted = (isDir && (filters & (QDir::Dirs | QDir::AllDirs))) ||
                            (isFile && (filters & QDir::Files)) ||
                            (!isDir && !isFile && (filters & QDir::System));
        if (wanted)
            names.append(PathFromBytes(name));
    }
    // QDir::Name has the value 0, so the masked bits are compared instead of tested. NoSort is -1,
    // which leaves 3 under the mask and skips the sort; time and size orders also leave the names
    // as the folder gave them.
    if ((sort & QDir::SortByMask) == QDir::Name) {
        const Qt::CaseSensitivity cs =
            sort & QDir::IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        std::stable_sort(names.begin(), names.end(),
                         [cs](const QString &a, const QString &b) { return a.compare(b, cs) < 0; });
    }
    return names;
}

QString PathTheDriveTakes(const QString &path) {
    return PathFromNative(files::NameTheDriveTakes(NativePath(path)));
}

bool MakePath(const QString &folder) {
    if (!HasEscapedBytes(folder))
        return QDir().mkpath(folder);
    std::error_code error;
    std::filesystem::create_directories(NativePath(folder), error);
    // The outcome is judged by what is on the disk, not by the error code, so a folder that
    // existed already counts as success.
    return PathInfo(folder).isDir();
}

// Outside programs

namespace {

// The argument vector for execv(): `pointers` points into `texts`, so both must live together and
// `texts` must not change once the pointers are taken.
struct Vector {
    std::vector<std::string> texts;
    std::vector<char *> pointers;
};

} // namespace

bool PassArgumentBytes(QProcess &process, const QString &outputFile) {
    // The output file's descriptor lives as long as the process object's modifier.
    const std::shared_ptr<int> output(new int(-1), [](int *fd) {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    });
    if (HasEscapedBytes(outputFile)) {
        *output =
            ::open(StatPath(outputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (*output < 0)
            return false;
    } else if (!outputFile.isEmpty()) {
        process.setStandardOutputFile(outputFile, QIODevice::Truncate);
    }
    // The program goes first because an argument vector begins with it; execv() then takes its
    // path from that same entry.
    QStringList all = process.arguments();
    all.prepend(process.program());
    std::shared_ptr<Vector> argv;
    if (std::any_of(all.cbegin(), all.cend(), HasEscapedBytes)) {
        // The program is looked for on PATH as QProcess would, in this process: the new one
        // only replaces itself, with the argument vector made here.
        if (!all.first().contains(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(all.first());
            if (!found.isEmpty())
                all.first() = found;
        }
        argv = std::make_shared<Vector>();
        for (const QString &argument : all)
            argv->texts.push_back(StatPath(argument));
        // Done only after all texts are in place: a growing vector moves its strings, and pointers
        // taken earlier would be left dangling.
        for (std::string &text : argv->texts)
            argv->pointers.push_back(text.data());
        argv->pointers.push_back(nullptr);
    }
    // With neither escaped arguments nor an opened output file Qt's own start is enough. Otherwise
    // the modifier set below replaces one set before on this process, and its captures keep the
    // vector and the descriptor alive.
    if (!argv && *output < 0)
        return true;
    // Runs in the new process just before Qt's own exec, after its standard streams and folder
    // are set: only async-signal-safe calls here. If this exec fails the process ends, so that
    // the tool never runs on the lossy names.
    process.setChildProcessModifier([argv, output] {
        // This comes after Qt has set up the standard streams, so it overrides them. The copy made
        // by dup2() lacks the close-on-exec flag and survives the exec, while the original
        // descriptor does not.
        if (*output >= 0 && ::dup2(*output, STDOUT_FILENO) < 0)
            ::_exit(127);
        if (!argv)
            return;
        ::execv(argv->pointers.front(), argv->pointers.data());
        ::_exit(127);
    });
    return true;
}

bool StartDetached(QProcess &process) {
    QStringList all = process.arguments();
    all.prepend(process.program());
    const QString folder = process.workingDirectory();
    if (std::none_of(all.cbegin(), all.cend(), HasEscapedBytes) && !HasEscapedBytes(folder))
        return process.startDetached();
    // A missing program is reported here, because after the forks below no result comes back to
    // the caller.
    if (!all.first().contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(all.first());
        if (found.isEmpty())
            return false;
        all.first() = found;
    }
    // Everything that allocates memory is prepared before fork(); the child only reads it.
    std::vector<std::string> texts;
    for (const QString &argument : all)
        texts.push_back(StatPath(argument));
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string where = StatPath(folder);
    // As Qt does: a child that starts the program in a session of its own and ends at once, so
    // that the program is nobody's child here. Only async-signal-safe calls after fork().
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        // The middle process ends here whether or not the second fork worked; only the grandchild,
        // where fork() gave 0, goes on.
        if (::fork() != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (!where.empty() && ::chdir(where.c_str()) != 0)
            ::_exit(127);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    // Collects the middle process so that it does not stay as a zombie; a signal may interrupt the
    // wait, which is then repeated. The result true does not tell whether the exec in the
    // grandchild worked.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// List files

QByteArray EncodePathList(const QStringList &lines) {
    QByteArray text;
    bool ownBytes = false;
    for (const QString &line : lines) {
        const QByteArray bytes = PathBytes(line);
        ownBytes = ownBytes || HasEscapedBytes(line);
        text += bytes;
        text += "\r\n";
    }
    // The mark is needed as soon as one line has bytes of its own: without it the file would not
    // be valid UTF-8 as a whole, and DecodePathList would read every line as Windows-1252, turning
    // byte 0xE9 into a real "é" and so into another name.
    return ownBytes ? QByteArray("\xEF\xBB\xBF") + text : text;
}

QString DecodePathList(const QByteArray &bytes) {
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        return PathFromBytes(view.substr(3));
    const std::string text = vistarel::text::DecodeLegacyText(view);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace vistarel::platform
