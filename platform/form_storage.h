// The settings file shared by every window ("VistarelV6.ini" in the program folder): one
// section per window, one key per stored control property ("Control_Property"), lists in a
// section of their own ("Window\Control_Property" with "Count" and "Item0".."ItemN-1"), and
// the window placement as Left, Top, Width, Height and WindowState (0 normal, 2 maximized).
//
// The file stays readable by the Windows program and by any INI reader: Booleans are written
// "TRUE"/"FALSE", integers as plain decimal numbers, texts as they are, in UTF-8 without a
// byte-order mark and with CRLF line ends. A value with a blank at either end, or wrapped in
// double quotes itself, is written between double quotes, which readers of INI files strip.
// Files of the Windows program (Windows-1252 or UTF-8, with or without a byte-order mark, CRLF
// or LF) are read as they are; section and key names keep their case and are looked up
// without regard to ASCII case, as on Windows.
//
// Not thread-safe: settings belong to the GUI thread. Keep one FormStorage per file and share
// it between the windows; two objects over one file would overwrite each other's changes.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vistarel::platform {

struct WindowPlacement {
    QRect geometry; // left, top, width and height of the window in its normal state
    bool maximized = false;

    bool operator==(const WindowPlacement &) const = default;
};

class WindowStorage;

class FormStorage {
public:
    // Reads the file now. A missing file is an empty storage; an unreadable one (not a regular
    // file, no permission, too large) gives the defaults, is reported by loadError(), and is
    // never overwritten by this object, so that a passing fault cannot wipe out the settings.
    explicit FormStorage(QString filePath);
    ~FormStorage();
    FormStorage(const FormStorage &) = delete;
    FormStorage &operator=(const FormStorage &) = delete;

    const QString &filePath() const { return filePath_; }
    // Empty when the file was read or did not exist.
    const QString &loadError() const { return loadError_; }
    // The reason of the last failed write or refused value; empty after a successful write.
    const QString &lastError() const { return lastError_; }

    // With automatic flushing (the default) every change is written to the file at once and
    // the setter answers whether that write succeeded. Without it, changes wait for flush().
    void setAutoFlush(bool on) { autoFlush_ = on; }
    bool autoFlush() const { return autoFlush_; }
    // Writes the pending changes, if any, atomically (temporary file, fsync, rename). On
    // failure the file is left as it was, the changes stay pending and lastError() says why.
    bool flush();

    // Section names may be given as the Windows program's storage paths: a trailing
    // backslash ("Fen_Image\") is dropped.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const;
    // False (nothing changed) for a value holding a line break or a NUL character, or for a
    // section or key name that an INI file cannot hold; else the result of the flush.
    bool writeString(const QString &section, const QString &key, const QString &value);

    // TRUE/YES/Y and FALSE/NO/N in any case; any other text is read as an integer, non-zero
    // being true; missing or unreadable gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool writeBool(const QString &section, const QString &key, bool value);

    // A decimal number with an optional sign; missing, unreadable or out of range gives the
    // default.
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    bool writeInt(const QString &section, const QString &key, int value);

    // The list stored in the section "section\key"; the default when that section or its
    // Count is missing or unreadable. Missing items read as empty texts.
    QStringList readStringList(const QString &section, const QString &key,
                               const QStringList &defaultValue = {}) const;
    // Writes Count and the items, and removes the items left from a longer list.
    bool writeStringList(const QString &section, const QString &key, const QStringList &items);

    // Nothing when the section holds no usable placement (missing or non-positive size).
    // Besides our own keys, the NormPos ("left,top,right,bottom"), ShowCmd and Maximized keys
    // of older Windows-written files are understood.
    std::optional<WindowPlacement> readPlacement(const QString &section) const;
    bool writePlacement(const QString &section, const WindowPlacement &placement);

    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;
    bool removeKey(const QString &section, const QString &key);
    // Removes the section and the list sections under it ("section\...").
    bool eraseSection(const QString &section);

    // The settings of one window, bound to its section.
    WindowStorage window(const QString &section);

private:
    struct Ini;

    // Marks a change pending and flushes when flushing is automatic.
    bool settle(bool changedNow);
    bool refuse(const QString &why);

    QString filePath_;
    QString loadError_;
    QString lastError_;
    bool autoFlush_ = true;
    bool dirty_ = false;
    std::unique_ptr<Ini> ini_;
};

// A window's view of the storage: the same calls without the section argument. It refers to
// the FormStorage, which must outlive it.
class WindowStorage {
public:
    WindowStorage(FormStorage &storage, QString section);

    const QString &section() const { return section_; }
    FormStorage &storage() const { return *storage_; }

    QString readString(const QString &key, const QString &defaultValue = {}) const {
        return storage_->readString(section_, key, defaultValue);
    }
    bool writeString(const QString &key, const QString &value) {
        return storage_->writeString(section_, key, value);
    }
    bool readBool(const QString &key, bool defaultValue) const {
        return storage_->readBool(section_, key, defaultValue);
    }
    bool writeBool(const QString &key, bool value) {
        return storage_->writeBool(section_, key, value);
    }
    int readInt(const QString &key, int defaultValue) const {
        return storage_->readInt(section_, key, defaultValue);
    }
    bool writeInt(const QString &key, int value) {
        return storage_->writeInt(section_, key, value);
    }
    QStringList readStringList(const QString &key, const QStringList &defaultValue = {}) const {
        return storage_->readStringList(section_, key, defaultValue);
    }
    bool writeStringList(const QString &key, const QStringList &items) {
        return storage_->writeStringList(section_, key, items);
    }
    std::optional<WindowPlacement> readPlacement() const {
        return storage_->readPlacement(section_);
    }
    bool writePlacement(const WindowPlacement &placement) {
        return storage_->writePlacement(section_, placement);
    }
    bool hasKey(const QString &key) const { return storage_->hasKey(section_, key); }
    bool removeKey(const QString &key) { return storage_->removeKey(section_, key); }

private:
    FormStorage *storage_;
    QString section_;
};

} // namespace vistarel::platform
