// File names are bytes on Linux, and an old card or disk holds names that are not UTF-8
// ("photo \xe9t\xe9.jpg" from a Latin-1 system). Qt decodes such bytes with replacement
// characters and cannot give them back, so the program carries every path as a QString in
// which each byte that is not part of valid UTF-8 stands as a lone surrogate U+DC80 + byte (as
// Python's "surrogateescape"); a UTF-8 name is the same QString as Qt's. Every path crosses
// between bytes and QString here, never through QFile::encodeName/decodeName or
// toStdString/fromStdString.
//
// Qt's file classes reach the disk through the lossy encoding: PathInfo and PathFile stand in
// for QFileInfo and QFile (a caller changes only the type) and answer from the path's own bytes
// when it holds such a byte; ListFolder and MakePath stand in for QDir's listing and mkpath.
// Texts shown to a user take DisplayPath(), where those bytes read as U+FFFD, as Qt shows them.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

class QProcess;

namespace vistarel::platform {

// Bytes of a name or path to the program's QString (valid UTF-8 as it reads, each other byte
// as U+DC80 + byte).
QString PathFromBytes(std::string_view bytes);
inline QString PathFromBytes(const QByteArray &bytes) {
    return PathFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
}
inline QString PathFromBytes(const char *bytes) {
    return PathFromBytes(std::string_view(bytes));
}
// The bytes back; a path without escaped bytes gives what QFile::encodeName gives.
QByteArray PathBytes(const QString &path);
std::filesystem::path NativePath(const QString &path);
QString PathFromNative(const std::filesystem::path &path);

// A local file's URL with the path's own bytes (QUrl::fromLocalFile would write another
// name), and back (QUrl::toLocalFile would read another name).
QUrl UrlFromPath(const QString &path);
QString PathFromUrl(const QUrl &url);

// Whether the path holds a byte that is not part of valid UTF-8 (Qt's file classes would reach
// another name).
bool HasEscapedBytes(const QString &path);

// The path as shown to a user: the escaped bytes become U+FFFD, as Qt shows such a name.
QString DisplayPath(const QString &path);

// QFileInfo whose answers about the disk come from the path's own bytes. Build it from a path
// (setFile() is not covered). Text parts (fileName(), suffix(), path()...) are QFileInfo's own,
// which keep the escaped bytes; the absolute paths, which Qt makes through the lossy encoding
// for a relative or unclean path, are made here.
class PathInfo : public QFileInfo {
public:
    PathInfo() = default;
    PathInfo(const QString &path);
    PathInfo(const QDir &dir, const QString &file);

    bool exists() const;
    static bool exists(const QString &path);
    bool isFile() const;
    bool isDir() const;
    bool isSymLink() const;
    bool isReadable() const;
    bool isWritable() const;
    qint64 size() const;
    QDateTime lastModified() const;
    QString absoluteFilePath() const;
    QString absolutePath() const;
    QString canonicalFilePath() const;
    QString canonicalPath() const;

private:
    void readBytes();

    bool escaped_ = false;
    bool found_ = false;     // stat() of the path (links followed) answered
    bool linkFound_ = false; // lstat() answered
    struct stat stat_ {};
    struct stat linkStat_ {};
};

// QFile that opens, removes and renames a name holding escaped bytes through those bytes. Its
// rename never replaces a file, on every drive (files::NameWithoutReplacing).
class PathFile : public QFile {
public:
    PathFile() = default;
    explicit PathFile(const QString &name) : QFile(name), name_(name) {}

    // The name as given (a file opened through its bytes has none in Qt's eyes).
    QString fileName() const override { return name_; }
    void setFileName(const QString &name) {
        QFile::setFileName(name);
        name_ = name;
    }
    using QFile::open;
    bool open(OpenMode mode) override;
    bool exists() const;
    static bool exists(const QString &path);
    bool remove();
    static bool remove(const QString &path);
    bool rename(const QString &newName);
    static bool rename(const QString &oldName, const QString &newName);

private:
    // The system's reason for the last failure, in French, as errorString(); false.
    bool failed();

    QString name_;
};

// The entries of a folder read from the disk, with their own bytes: names only, "." and ".."
// never, filtered by QDir::Files, QDir::Dirs (links followed, as QDir does), QDir::Hidden
// (names beginning with a dot) and QDir::System (entries that are neither a file nor a folder,
// and broken links); sorted when `sort` holds QDir::Name (QDir::IgnoreCase honoured). Empty
// when the folder cannot be read.
QStringList ListFolder(const QString &folder, QDir::Filters filters,
                       QDir::SortFlags sort = QDir::NoSort);

// QDir().mkpath(): the folder and every missing one above it; true when it is a folder after.
bool MakePath(const QString &folder);

// The path under which the drive of its folder can hold a file named `path`: `path` itself,
// or where the drive refuses a character of the name (exFAT, FAT: " * : < > ? \ |), the name
// with each such character replaced by "_" (files::NameTheDriveTakes).
QString PathTheDriveTakes(const QString &path);

// QProcess hands its program and arguments to the new process through the lossy encoding: a
// tool told to work on a name that is not UTF-8 would get another name. Called after
// setProgram() and setArguments(), this makes the started process (start(), not
// startDetached()) get their own bytes. So with its standard output: `outputFile`, when given,
// stands for setStandardOutputFile(outputFile, Truncate), which would create and fill a file
// of another name; false (errno set) when that file cannot be opened.
bool PassArgumentBytes(QProcess &process, const QString &outputFile = {});

// QProcess::startDetached() for a process prepared with its program, arguments and folder, its
// standard streams on the null device: Qt's own when no name holds an escaped byte, else one
// started here with the bytes (Qt 6.4 does not run the modifier above for a detached start).
bool StartDetached(QProcess &process);

// The marked list and ".lst" files: one path a line. Written in UTF-8, each line ended by
// "\r\n"; a path that is not UTF-8 is written as its own bytes, and the file then begins with a
// UTF-8 byte-order mark. Read: a file with that mark is UTF-8 line by line, a line that is not
// valid UTF-8 being a path's own bytes; a file without it is UTF-8 when it is valid UTF-8 as a
// whole, else Windows-1252 (the Windows program's files). The text keeps its line ends.
QByteArray EncodePathList(const QStringList &lines);
QString DecodePathList(const QByteArray &bytes);

} // namespace vistarel::platform
