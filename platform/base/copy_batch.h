// Copies of a job of many files, named only once their data is on disk, at the cost of one
// disk flush per batch rather than one per file: every copy of a batch is written nameless
// beside its destination, the batch's file systems are flushed once (syncfs), then each copy
// gets its name, never replacing a file unless that copy may; the names themselves are made
// durable by the next flush of their file system, or by Finish() at the end of the job, which
// tells the copies whose names no flush could vouch for. A flush that fails vouches for none of
// the names given before it, and a later good one does not either: the kernel tells a write
// error only once. A power cut at any moment leaves each destination name absent or on its
// complete data. A job may let a batch's flush run in the background while it writes the next
// batch (CommitInBackground). The batch is used from one thread. No Qt here.
#pragma once

#include "platform/base/copy_staging.h"
#include "platform/base/safe_copy.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vistarel::files {

class CopyBatch {
public:
    using Id = std::uint64_t;
    // When the name is taken at commit: another name to try, or none to give up (EEXIST).
    using NextName =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path &taken)>;

    // A batch is committed once it holds `maxFiles` copies or `maxBytes` bytes (0: chosen
    // from the process's limit of open files, each pending copy holding one).
    explicit CopyBatch(std::size_t maxFiles = 0, std::uint64_t maxBytes = std::uint64_t(1) << 30);
    // Pending copies are dropped, nothing of them left.
    ~CopyBatch();
    CopyBatch(const CopyBatch &) = delete;
    CopyBatch &operator=(const CopyBatch &) = delete;

    // As CopyFileSafely, but the copy waits for the next Commit() to get `destination`.
    // `namedWorkFile`: its data must have a path a tool can open (see DataPath).
    CopyResult Stage(const std::filesystem::path &source, const std::filesystem::path &destination,
                     CopyOptions options, std::string *error, const CopyControl &control, Id *id,
                     bool namedWorkFile = false, NextName nextName = {});
    // A work file written by someone else (a tool, a device) joins the batch.
    Id Adopt(StagedFile work, const std::filesystem::path &destination, bool replaceExisting,
             NextName nextName = {});
    // Where the pending copy's data can be opened for reading (by this process only, unless
    // it was staged as a named work file).
    std::filesystem::path DataPath(Id id) const;
    std::filesystem::path Destination(Id id) const;
    // Gives a pending copy another name to take, and whether it may replace a file there (a
    // copy staged without replacing may not: it has no work file to rename over one).
    void Retarget(Id id, const std::filesystem::path &destination, bool replaceExisting);
    // Forgets a pending copy, removing it.
    void Drop(Id id);

    std::size_t PendingCount() const { return pending_.size(); }
    bool ShouldCommit() const;

    struct Outcome {
        Id id = 0;
        std::filesystem::path destination; // the name given, or the one that could not be
        int error = 0;                     // 0: named; else the system's error number
    };
    // Flushes the pending copies' file systems, then names each copy. A copy whose file system
    // could not be flushed is not named (its outcome carries the flush's error). The outcomes
    // of a batch still in flight come first.
    std::vector<Outcome> Commit();
    // As Commit(), but the flush runs in the background while the caller stages the next
    // copies: returns at once with the outcomes of the batch sent off by the previous call
    // (waiting for its flush to end first), and none the first time. The copies sent off now
    // are named by the next Commit(), CommitInBackground() or Collect().
    std::vector<Outcome> CommitInBackground();
    // Waits for the batch in flight, if any, and names its copies.
    std::vector<Outcome> Collect();
    // Flushes the file systems holding names that no flush has covered yet, and tells the
    // copies whose names are not vouched for, with the error number of the flush that failed:
    // those named before any failed flush of their file system that no good flush had covered
    // first, and those named since the last flush when this one fails. They stand under their
    // names, but nothing says the names are on disk (the caller counts them as failed). Empty
    // when every name is on disk. Called once nothing is in flight (after Commit() or
    // Collect()): it names nothing itself.
    std::vector<Outcome> Finish();

    // Test seam: stands before every flush of a file system, told one of its folders; a
    // non-zero error number makes that flush fail as if the system had answered it. Called
    // from the background flush too, never from two threads at once.
    std::function<int(const std::filesystem::path &folder)> flushFault;

private:
    struct Item {
        Id id = 0;
        StagedFile file;
        std::filesystem::path destination;
        bool replace = false;
        NextName nextName;
        std::uint64_t bytes = 0;
        dev_t device = 0;
        bool userSpaceDrive = false;
    };
    Id Add(StagedFile file, const std::filesystem::path &destination, bool replace,
           NextName nextName);
    const Item *Find(Id id) const;
    // Whether the file system is served by a user-space driver (FUSE), asked once per device.
    bool OnUserSpaceDrive(dev_t device, int fd);
    int Flush(const std::filesystem::path &folder, int fd);
    // Hands the pending copies to a flush of their file systems in the background.
    void SendOff();
    // What a flush of a file system that ended with `code` says of the names given there
    // before it: on disk, or not vouched for.
    void Settle(dev_t device, int code);
    // A folder of the file system opened before the first name given there since its last
    // flush (-1 when none could be): the kernel reports a write error to the files open when
    // it happened, so a flush through one opened later would not hear of it.
    int Witness(dev_t device) const;
    void OpenWitness(dev_t device, const std::filesystem::path &folder);

    std::size_t maxFiles_;
    std::uint64_t maxBytes_;
    std::uint64_t pendingBytes_ = 0;
    // A drive served by a user-space driver (exFAT, FAT, NTFS on most desktops) answers each
    // question about a name by searching the whole folder, which every work file pending there
    // lengthens: fewer copies wait there at once, for more flushes of the drive (10,000 small
    // files to exFAT: an eighth less time than in batches of 1,024).
    static constexpr std::size_t kMaxFilesOnUserSpaceDrives = 256;
    std::vector<std::pair<dev_t, bool>> userSpaceDevices_;
    Id nextId_ = 1;
    std::vector<Item> pending_;
    // The batch sent off, and its flush: for each file system, the error number (0: done).
    std::vector<Item> inFlight_;
    std::future<std::vector<std::pair<dev_t, int>>> flush_;
    // Copies named since the last flush of their file system.
    struct Named {
        dev_t device;
        Outcome outcome;
    };
    std::vector<Named> unconfirmed_;
    // Copies named before a flush that failed, with its error, for Finish().
    std::vector<Outcome> unvouched_;
    // The open folder (Witness) of each file system holding unconfirmed names.
    std::vector<std::pair<dev_t, int>> witnesses_;
};

} // namespace vistarel::files
