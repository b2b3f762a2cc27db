#include "platform/base/read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace vistarel::files {

ReadAhead::ReadAhead(std::vector<std::filesystem::path> files, std::size_t maxFiles,
                     std::uint64_t maxBytes)
    : files_(std::move(files)), maxFiles_(std::max<std::size_t>(maxFiles, 1)), maxBytes_(maxBytes),
      sizes_(files_.size(), 0) {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        // No thread: the files are read when copied, as without this.
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ReadAhead::At(std::size_t index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (at_ < index) {
            if (at_ < requested_)
                bytesAhead_ -= sizes_[at_];
            ++at_;
        }
    }
    changed_.notify_all();
}

std::size_t ReadAhead::Requested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}

void ReadAhead::Run() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The file the caller is at is asked for even when large: it is needed now.
            changed_.wait(lock, [&] {
                return stop_ || i < at_ ||
                       (i < at_ + maxFiles_ && (bytesAhead_ < maxBytes_ || i == at_));
            });
            if (stop_)
                return;
            if (i < at_) {
                // Passed already: copied without waiting for us.
                requested_ = i + 1;
                continue;
            }
        }
        std::uint64_t size = 0;
        const int fd = ::open(files_[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                size = std::uint64_t(st.st_size);
                // Starts the reading and returns; the pages land in the cache.
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
            }
            ::close(fd);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_[i] = size;
        requested_ = i + 1;
        if (i >= at_)
            bytesAhead_ += size;
    }
}

} // namespace vistarel::files
