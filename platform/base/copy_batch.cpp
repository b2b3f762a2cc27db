/*
 * Carries copies through three stages held in three lists. Add() puts a file in pending_,
 * SendOff() moves the whole list to inFlight_ and starts the flush, and Collect() waits for that
 * flush, names the files and records them in unconfirmed_ until a later flush settles them. Names
 * caught by a failed flush move to unvouched_, which Finish() hands over. Collect() has to run
 * before SendOff(), which overwrites the list in flight and its future. The background task works
 * on copied descriptors and reads the object only for flushFault, so the lists need no lock.
 */
#include "platform/base/copy_batch.h"

#include "platform/base/naming.h"
#include "platform/base/work_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace vistarel::files {

namespace {

// A limit of 1024 gives (1024 - 256) / 4 = 192 files; 256 or less gives 16, and 4352 or more gives
// the ceiling of 1024. An unlimited or unreadable limit counts as 1024.
std::size_t FilesFromLimit() {
    struct rlimit limit {};
    std::uint64_t open = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        open = limit.rlim_cur;
    // A quarter of what is left once the rest of the program has its share: a batch in
    // flight and the next one each hold their copies open, and half is kept in reserve.
    const std::uint64_t room = open > 256 ? (open - 256) / 4 : 16;
    return std::size_t(std::clamp<std::uint64_t>(room, 16, 1024));
}

} // namespace

CopyBatch::CopyBatch(std::size_t maxFiles, std::uint64_t maxBytes)
    : maxFiles_(maxFiles ? maxFiles : FilesFromLimit()), maxBytes_(maxBytes) {}

CopyBatch::~CopyBatch() {
    // A batch in flight is dropped unnamed, once its flush no longer uses its descriptors.
    if (flush_.valid())
        flush_.wait();
    for (const auto &[device, fd] : witnesses_)
        ::close(fd);
}

CopyResult CopyBatch::Stage(const std::filesystem::path &source,
                            const std::filesystem::path &destination, CopyOptions options,
                            std::string *error, const CopyControl &control, Id *id,
                            bool namedWorkFile, NextName nextName) {
    StagedFile staged;
    // Any result but Copied returns before Add(), so the batch gains no item and `id` keeps the
    // caller's value.
    const CopyResult result =
        StageCopy(source, destination, options, error, control, &staged, namedWorkFile);
    if (result != CopyResult::Copied)
        return result;
    const Id added =
        Add(std::move(staged), destination, options.replaceExisting, std::move(nextName));
    if (id)
        *id = added;
    return result;
}

CopyBatch::Id CopyBatch::Adopt(StagedFile work, const std::filesystem::path &destination,
                               bool replaceExisting, NextName nextName) {
    return Add(std::move(work), destination, replaceExisting, std::move(nextName));
}

CopyBatch::Id CopyBatch::Add(StagedFile file, const std::filesystem::path &destination,
                             bool replace, NextName nextName) {
    Item item;
    item.id = nextId_++;
    struct stat st {};
    // The size and device are read before the file is moved into the item. If fstat fails they
    // stay 0, and the copy then adds nothing to the byte count.
    if (::fstat(file.fd(), &st) == 0) {
        item.bytes = std::uint64_t(st.st_size);
        item.device = st.st_dev;
        item.userSpaceDrive = OnUserSpaceDrive(st.st_dev, file.fd());
    }
    item.file = std::move(file);
    item.destination = destination;
    item.replace = replace;
    item.nextName = std::move(nextName);
    pendingBytes_ += item.bytes;
    pending_.push_back(std::move(item));
    return pending_.back().id;
}

// Searches pending_ alone: once a batch is sent off its ids are no longer found, and DataPath()
// and Destination() answer with an empty path. The pointer holds until pending_ next changes.
const CopyBatch::Item *CopyBatch::Find(Id id) const {
    for (const Item &item : pending_)
        if (item.id == id)
            return &item;
    return nullptr;
}

std::filesystem::path CopyBatch::DataPath(Id id) const {
    const Item *item = Find(id);
    return item ? item->file.dataPath() : std::filesystem::path();
}

std::filesystem::path CopyBatch::Destination(Id id) const {
    const Item *item = Find(id);
    return item ? item->destination : std::filesystem::path();
}

void CopyBatch::Retarget(Id id, const std::filesystem::path &destination, bool replaceExisting) {
    for (Item &item : pending_)
        if (item.id == id) {
            item.destination = destination;
            // An unnamed file has no path to rename from, so the request to replace is dropped for
            // it and a taken name is answered with EEXIST at naming.
            item.replace = replaceExisting && item.file.canReplace();
        }
}

void CopyBatch::Drop(Id id) {
    const auto it =
        std::find_if(pending_.begin(), pending_.end(), [id](const Item &i) { return i.id == id; });
    if (it == pending_.end())
        return;
    // The count is unsigned: the min keeps it from wrapping round to a huge value, which would
    // make ShouldCommit() true at once.
    pendingBytes_ -= std::min(pendingBytes_, it->bytes);
    pending_.erase(it);
}

// Counts what is pending and leaves out the batch in flight. Copies on user-space drives are
// counted together, whatever their drive: 200 on one and 56 on another reach the 256.
bool CopyBatch::ShouldCommit() const {
    if (pending_.size() >= maxFiles_ || pendingBytes_ >= maxBytes_)
        return true;
    return std::size_t(std::count_if(pending_.begin(), pending_.end(), [](const Item &item) {
               return item.userSpaceDrive;
           })) >= kMaxFilesOnUserSpaceDrives;
}

bool CopyBatch::OnUserSpaceDrive(dev_t device, int fd) {
    for (const auto &[d, userSpace] : userSpaceDevices_)
        if (d == device)
            return userSpace;
    struct statfs fs {};
    // A failed fstatfs counts as not FUSE, and that answer is remembered for the device too.
    const bool userSpace = ::fstatfs(fd, &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
    userSpaceDevices_.emplace_back(device, userSpace);
    return userSpace;
}

int CopyBatch::Flush(const std::filesystem::path &folder, int fd) {
    if (flushFault) {
        if (const int code = flushFault(folder))
            return code;
    }
    // A descriptor already open is preferred, since it can report write errors that came before
    // this call; the folder is opened afresh only when there is none.
    if (fd >= 0)
        return FlushFileSystemOf(fd);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const int code = FlushFileSystemOf(dir);
    ::close(dir);
    return code;
}

std::vector<CopyBatch::Outcome> CopyBatch::Commit() {
    // Names the batch in flight first, so its outcomes lead and inFlight_ is free for SendOff().
    // The second Collect() then waits for the flush just started.
    std::vector<Outcome> outcomes = Collect();
    SendOff();
    for (Outcome &outcome : Collect())
        outcomes.push_back(std::move(outcome));
    return outcomes;
}

std::vector<CopyBatch::Outcome> CopyBatch::CommitInBackground() {
    std::vector<Outcome> outcomes = Collect();
    SendOff();
    return outcomes;
}

void CopyBatch::SendOff() {
    if (pending_.empty())
        return;
    inFlight_ = std::move(pending_);
    // A moved-from vector is only promised to be in a valid state; the clear makes sure the next
    // batch starts empty.
    pending_.clear();
    pendingBytes_ = 0;
    // One flush per file system holds the data of every copy there, and the names given
    // before it starts (those of the previous batch). It goes through the batch's first file
    // there, open before any of the batch was written, and for the names through the file
    // system's witness. The descriptors stay open with the items, which nothing touches until
    // the flush has ended.
    struct Target {
        dev_t device;
        std::filesystem::path folder;
        int fd;
        int witness;
    };
    // Built on the caller's thread, witnesses included, so that the task never reads witnesses_.
    // Three copies on device A and two on B make two targets.
    std::vector<Target> targets;
    for (const Item &item : inFlight_) {
        const bool seen = std::any_of(targets.begin(), targets.end(),
                                      [&](const Target &t) { return t.device == item.device; });
        if (!seen)
            targets.push_back(
                {item.device, FolderOf(item.destination), item.file.fd(), Witness(item.device)});
    }
    const auto flushAll = [this, targets] {
        std::vector<std::pair<dev_t, int>> flushed;
        for (const Target &t : targets) {
            // The device counts as flushed only if both descriptors report success: the first
            // speaks for the new data, the witness for the names of the batch before.
            int code = Flush(t.folder, t.fd);
            if (code == 0 && t.witness >= 0)
                code = FlushFileSystemOf(t.witness);
            flushed.emplace_back(t.device, code);
        }
        return flushed;
    };
    try {
        // The async policy is stated because the default one may put the work off until get(), and
        // the flush would then not run while the next batch is written.
        flush_ = std::async(std::launch::async, flushAll);
    } catch (const std::system_error &) {
        // No thread to spare: the flush is done here, the copier waits for it.
        std::promise<std::vector<std::pair<dev_t, int>>> done;
        done.set_value(flushAll());
        flush_ = done.get_future();
    }
}

std::vector<CopyBatch::Outcome> CopyBatch::Collect() {
    if (!flush_.valid())
        return {};
    // get() leaves the future invalid, so a second Collect() with nothing sent off returns an
    // empty list.
    const std::vector<std::pair<dev_t, int>> flushed = flush_.get();
    // Settling comes before the naming below: unconfirmed_ then holds just the names this flush
    // could cover. Names added first would be taken for durable without having been flushed.
    for (const auto &[device, code] : flushed)
        Settle(device, code);
    std::vector<Outcome> outcomes;
    outcomes.reserve(inFlight_.size());
    const FoldersKeptOpen keptOpen;
    for (Item &item : inFlight_) {
        Outcome outcome{item.id, item.destination, 0};
        for (const auto &[device, code] : flushed)
            if (device == item.device)
                outcome.error = code;
        // Settle() closed the old witness, so a new one is opened before the name is given; opened
        // later, it could miss an error in writing that name.
        if (outcome.error == 0 && Witness(item.device) < 0)
            OpenWitness(item.device, FolderOf(item.destination));
        // Goes round again only when the name is taken and nextName offers another. With "a.txt"
        // taken and "a-1.txt" offered, the second pass tries "a-1.txt"; success, another error or
        // no offer ends it.
        while (outcome.error == 0) {
            const int code = item.file.name(outcome.destination, item.replace);
            if (code == EEXIST && item.nextName) {
                if (const auto other = item.nextName(outcome.destination)) {
                    outcome.destination = *other;
                    continue;
                }
            }
            outcome.error = code;
            break;
        }
        if (outcome.error == 0)
            unconfirmed_.push_back({item.device, outcome});
        // A copy that got no name is removed with the item.
        outcomes.push_back(std::move(outcome));
    }
    inFlight_.clear();
    return outcomes;
}

void CopyBatch::Settle(dev_t device, int code) {
    // A good flush holds every name given before it began on its file system; a failed one
    // holds none of them, and no later flush will say that it failed.
    for (const Named &named : unconfirmed_)
        if (named.device == device && code != 0) {
            Outcome failed = named.outcome;
            failed.error = code;
            unvouched_.push_back(std::move(failed));
        }
    // Good or bad, the flush has given its verdict on these names. Keeping them after a failure
    // would let a later good flush pass for their confirmation.
    std::erase_if(unconfirmed_, [device](const Named &n) { return n.device == device; });
    // The list holds plain numbers, so the descriptors are closed before their entries go, or they
    // would leak.
    for (const auto &[d, fd] : witnesses_)
        if (d == device)
            ::close(fd);
    std::erase_if(witnesses_, [device](const auto &w) { return w.first == device; });
}

int CopyBatch::Witness(dev_t device) const {
    for (const auto &[d, fd] : witnesses_)
        if (d == device)
            return fd;
    return -1;
}

void CopyBatch::OpenWitness(dev_t device, const std::filesystem::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        witnesses_.emplace_back(device, fd);
}

std::vector<CopyBatch::Outcome> CopyBatch::Finish() {
    // The devices are gathered first because Settle() erases from unconfirmed_, which would break
    // a loop running over it.
    std::vector<std::pair<dev_t, std::filesystem::path>> devices;
    for (const Named &named : unconfirmed_)
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const auto &d) { return d.first == named.device; }))
            devices.emplace_back(named.device, FolderOf(named.outcome.destination));
    for (const auto &[device, folder] : devices)
        Settle(device, Flush(folder, Witness(device)));
    // Hands the failures over and empties the list, so a second call does not report them again.
    return std::exchange(unvouched_, {});
}

} // namespace vistarel::files
