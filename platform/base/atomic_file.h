// Writing a user's file safely: the new content goes to a temporary file in the same folder,
// is flushed to disk, takes the mode of the file it replaces and is renamed over it. Until
// commit() the original is untouched; a writer dropped without commit() leaves no trace.
// No Qt here: the plain C++ libraries use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vistarel::files {

class AtomicFileWriter {
public:
    // Throws std::system_error when the temporary file cannot be created.
    explicit AtomicFileWriter(const std::filesystem::path &target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Writes everything or throws std::system_error (disk full included).
    void write(const void *data, size_t size);
    void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }

    // Flushes, gives the file the mode chosen by setMode() or else the original's, and
    // renames over it. With replaceExisting false an existing file is never replaced: the
    // commit throws std::system_error(EEXIST) instead. On failure the original is intact.
    void commit(bool replaceExisting = true);

    // Commits under another name in the same folder, never replacing a file: false when that
    // name is taken, the writer then still pending so that another name can be tried. Throws
    // std::system_error on any other failure.
    bool commitAsNew(const std::filesystem::path &target);

    void setMode(unsigned mode) { mode_ = int(mode & 07777); }
    // Without the flush, commit() only renames: for a caller that flushes a whole batch of
    // files itself (syncfs) before it tells anyone they are written.
    void setFlushOnCommit(bool flush) { flush_ = flush; }
    int fd() const { return fd_; }

    const std::filesystem::path &temporaryPath() const { return temp_; }

private:
    void discard();
    // Gives the temporary file its mode and flushes it (once).
    void finishWriting();
    void closeAfterRename();
    // Makes the rename to target_ durable (when flushing).
    void syncFolder();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool committed_ = false;
    bool finished_ = false;
    int mode_ = -1;
    bool flush_ = true;
};

// Whole-buffer convenience; false (and a message) on failure, the original untouched.
bool WriteFileAtomically(const std::filesystem::path &target, std::span<const std::uint8_t> bytes,
                         std::string *error = nullptr);

} // namespace vistarel::files
