// The bounded writer and reader the run-length decoders share: every write is cut at the
// end of the output and every read stops at the end of the input, and both remember it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace vistarel::readers::detail {

class OutputWindow {
public:
    explicit OutputWindow(std::span<uint8_t> dest) : dest_(dest) {}

    size_t Left() const { return dest_.size() - pos_; }
    bool Full() const { return pos_ == dest_.size(); }
    size_t Position() const { return pos_; }
    bool Clipped() const { return clipped_; }

    void Fill(uint8_t value, size_t count) {
        const size_t n = Take(count);
        if (n)
            std::memset(dest_.data() + pos_, value, n);
        pos_ += n;
    }
    void Copy(std::span<const uint8_t> bytes) {
        const size_t n = Take(bytes.size());
        if (n)
            std::memcpy(dest_.data() + pos_, bytes.data(), n);
        pos_ += n;
    }
    // `count` copies of the `unit`-byte value `bytes`; only whole units are written.
    void Repeat(std::span<const uint8_t> unit, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (Left() < unit.size()) {
                clipped_ = true;
                return;
            }
            std::memcpy(dest_.data() + pos_, unit.data(), unit.size());
            pos_ += unit.size();
        }
    }

private:
    size_t Take(size_t wanted) {
        if (wanted > Left()) {
            clipped_ = true;
            return Left();
        }
        return wanted;
    }

    std::span<uint8_t> dest_;
    size_t pos_ = 0;
    bool clipped_ = false;
};

class InputWindow {
public:
    explicit InputWindow(std::span<const uint8_t> source) : source_(source) {}

    size_t Left() const { return source_.size() - pos_; }
    bool Empty() const { return pos_ == source_.size(); }
    size_t Position() const { return pos_; }
    bool Truncated() const { return truncated_; }
    void MarkTruncated() { truncated_ = true; }

    // False (and truncated) when the input has ended.
    bool Byte(uint8_t &value) {
        if (Empty()) {
            truncated_ = true;
            return false;
        }
        value = source_[pos_++];
        return true;
    }
    // Up to `count` bytes; fewer (and truncated) when the input ends first.
    std::span<const uint8_t> Bytes(size_t count) {
        if (count > Left()) {
            truncated_ = true;
            count = Left();
        }
        auto r = source_.subspan(pos_, count);
        pos_ += count;
        return r;
    }
    void Skip(size_t count) { Bytes(count); }

private:
    std::span<const uint8_t> source_;
    size_t pos_ = 0;
    bool truncated_ = false;
};

} // namespace vistarel::readers::detail
