/*
 * Serves a reader's bytes from memory in place, from a file through a sliding buffer, or from a
 * pipe read whole at construction. pos_ is the one read position: Window shows the bytes at it,
 * ReadBytes, Read, Skip and Seek move it, and ReadAt ignores it. On the buffered path Window calls
 * Fill, which keeps the unread bytes and gets the rest through Fetch. Seek leaves the buffer
 * alone; the next access finds out whether it still covers pos_.
 */
#include "readers/byte_source.h"

#include "readers/file_bytes.h"
#include "readers/graphic_errors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace vistarel::readers {

ByteSource::ByteSource(std::span<const uint8_t> data) : data_(data), size_(data.size()) {}

// A chunk of 0 becomes 1, so a fill asks for at least one byte.
ByteSource::ByteSource(std::span<const uint8_t> data, size_t chunk)
    : data_(data), size_(data.size()), buffered_(true), chunk_(std::max<size_t>(chunk, 1)) {}

ByteSource::ByteSource(const std::string &fileName, size_t chunk)
    : fileName_(fileName), chunk_(std::max<size_t>(chunk, 1)) {
    struct stat info {};
    // A pipe or a device tells no size to read it by parts.
    if (::stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // buffered_ stays false here, so the data is then served in place like caller memory;
        // data_ views owned_, which must not change afterwards. A failing stat skips this branch
        // and leaves the error to FileReader.
        owned_ = ReadFileBytes(fileName);
        data_ = owned_;
        size_ = owned_.size();
        return;
    }
    file_ = std::make_unique<FileReader>(fileName);
    if (file_->Size() > kMaxFileBytes)
        throw EImageTooLarge(fmt::format("Le fichier « {} » est trop grand", fileName));
    file_->AdviseSequential();
    size_ = file_->Size();
    buffered_ = true;
}

// Defined here because the header only forward-declares FileReader, and unique_ptr needs the
// complete type to delete it.
ByteSource::~ByteSource() = default;

void ByteSource::RequireRemaining(uint64_t count) const {
    // Compared with what is left rather than as pos_ + count, which could wrap for a huge count.
    // Relies on pos_ never exceeding size_.
    if (count > Remaining())
        RaiseTruncated();
}

void ByteSource::Seek(uint64_t position) {
    if (position > size_)
        RaiseTruncated();
    pos_ = position;
}

void ByteSource::Skip(uint64_t count) {
    RequireRemaining(count);
    pos_ += count;
}

void ByteSource::Fetch(uint64_t offset, std::span<uint8_t> dest) {
    if (dest.empty())
        return;
    if (file_)
        file_->ReadAt(offset, dest);
    else
        std::memcpy(dest.data(), data_.data() + offset, dest.size());
}

void ByteSource::Fill(size_t count) {
    // What the buffer holds from the position on is kept.
    size_t keep = 0;
    // Zero bytes are kept when the position lies before the buffer or at or past its end.
    if (pos_ >= bufferStart_ && pos_ - bufferStart_ < bufferLength_)
        keep = bufferLength_ - size_t(pos_ - bufferStart_);
    const size_t from = bufferLength_ - keep;
    // With a chunk of 8, bytes 0..7 buffered, pos_ 6 and size_ 20, keep is 2 and from is 6: two
    // bytes move to the front, then six are fetched from offset 8.
    const size_t needed = std::max(count, chunk_);
    if (capacity_ < needed) {
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(needed);
        if (keep)
            std::memcpy(larger.get(), buffer_.get() + from, keep);
        buffer_ = std::move(larger);
        capacity_ = needed;
    } else if (keep && from) {
        std::memmove(buffer_.get(), buffer_.get() + from, keep);
    }
    // Start and length describe just the kept bytes until Fetch succeeds, so an exception from it
    // leaves a consistent buffer.
    bufferStart_ = pos_;
    bufferLength_ = keep;
    // Fills the whole capacity, which may exceed the request after an earlier large one, but stops
    // at the end of the data.
    const size_t more = size_t(std::min<uint64_t>(capacity_ - keep, size_ - (pos_ + keep)));
    Fetch(pos_ + keep, {buffer_.get() + keep, more});
    bufferLength_ = keep + more;
}

std::span<const uint8_t> ByteSource::Window(size_t count) {
    if (!buffered_)
        return data_.subspan(size_t(pos_));
    const size_t wanted = size_t(std::min<uint64_t>(count, Remaining()));
    // A position exactly at the buffer's end counts as inside with nothing left, so offset below
    // stays valid.
    const bool inside = pos_ >= bufferStart_ && pos_ - bufferStart_ <= bufferLength_;
    if (!inside || bufferLength_ - size_t(pos_ - bufferStart_) < wanted) {
        if (wanted == 0)
            return {};
        Fill(wanted);
    }
    const size_t offset = size_t(pos_ - bufferStart_);
    return {buffer_.get() + offset, bufferLength_ - offset};
}

std::span<const uint8_t> ByteSource::ReadBytes(uint64_t count) {
    RequireRemaining(count);
    // The position moves only after Window has succeeded, so a failed file read leaves it where it
    // was.
    const auto window = Window(size_t(count));
    pos_ += count;
    return window.first(size_t(count));
}

void ByteSource::Read(std::span<uint8_t> dest) {
    RequireRemaining(dest.size());
    if (dest.empty())
        return;
    if (!buffered_) {
        std::memcpy(dest.data(), data_.data() + pos_, dest.size());
        pos_ += dest.size();
        return;
    }
    // What the buffer holds first, then a large rest straight from the file.
    size_t done = 0;
    if (pos_ >= bufferStart_ && pos_ - bufferStart_ < bufferLength_) {
        const size_t offset = size_t(pos_ - bufferStart_);
        done = std::min(dest.size(), bufferLength_ - offset);
        std::memcpy(dest.data(), buffer_.get() + offset, done);
    }
    const size_t rest = dest.size() - done;
    // A rest of at least a chunk bypasses the buffer: with a chunk of 65536 and 100 bytes
    // buffered, a read of 70000 copies 100 and fetches 69900 directly. The buffer keeps its old
    // range.
    if (rest >= chunk_) {
        Fetch(pos_ + done, dest.subspan(done));
    } else if (rest > 0) {
        const uint64_t start = pos_;
        // Window works at pos_, so the position steps past the copied part for the call and is put
        // back even on an exception; the full advance happens once, at the end.
        pos_ += done;
        try {
            std::memcpy(dest.data() + done, Window(rest).data(), rest);
        } catch (...) {
            pos_ = start;
            throw;
        }
        pos_ = start;
    }
    pos_ += dest.size();
}

std::span<const uint8_t> ByteSource::ReadAt(uint64_t offset, uint64_t count,
                                            std::vector<uint8_t> &scratch) {
    // Testing offset first keeps size_ - offset from wrapping, and no sum of two file values is
    // formed.
    if (offset > size_ || count > size_ - offset)
        RaiseTruncated();
    if (!buffered_)
        return data_.subspan(size_t(offset), size_t(count));
    if (scratch.size() < count)
        scratch.resize(size_t(count));
    Fetch(offset, {scratch.data(), size_t(count)});
    return {scratch.data(), size_t(count)};
}

std::span<const uint8_t> ByteSource::WholeData() {
    if (!file_)
        return data_;
    // The file is read whole on the first call and kept for later ones.
    if (owned_.empty())
        owned_ = ReadFileBytes(fileName_);
    return owned_;
}

} // namespace vistarel::readers
