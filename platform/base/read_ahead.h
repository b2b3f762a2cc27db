// Has the kernel read the next files of a list into memory while the current one is being
// copied, so that a slow source (a memory card, a cold disk) is read while the copier writes
// instead of between its writes. Advice only: the caller reads its files as usual, and a file
// that cannot be opened, or a system without a thread to spare, only loses the head start.
// No Qt here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace vistarel::files {

class ReadAhead {
public:
    // Stays at most `maxFiles` files and about `maxBytes` bytes ahead of the caller.
    explicit ReadAhead(std::vector<std::filesystem::path> files, std::size_t maxFiles = 64,
                       std::uint64_t maxBytes = std::uint64_t(64) << 20);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The caller has reached file `index`: what lies before it no longer counts as ahead.
    void At(std::size_t index);
    // How far the reading has gone: the files before this index were asked for (tests).
    std::size_t Requested() const;

private:
    void Run();

    const std::vector<std::filesystem::path> files_;
    const std::size_t maxFiles_;
    const std::uint64_t maxBytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t at_ = 0;               // the caller's file
    std::size_t requested_ = 0;        // files before it were asked for
    std::vector<std::uint64_t> sizes_; // of the files asked for, by index
    std::uint64_t bytesAhead_ = 0;     // of files at_ .. requested_ - 1
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vistarel::files
