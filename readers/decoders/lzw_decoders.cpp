#include "readers/decoders/lzw_decoders.h"

#include "readers/graphic_errors.h"

#include <cstring>

namespace vistarel::readers {

namespace {

constexpr uint32_t kTableSize = 4096;
constexpr uint32_t kMaxCodeSize = 12;

// The string table: each entry is its prefix entry plus one byte; its length and first byte
// are kept so that a string is written backwards in place, with no stack.
struct StringTable {
    uint16_t prefix[kTableSize];
    uint16_t length[kTableSize];
    uint8_t suffix[kTableSize];
    uint8_t first[kTableSize];

    void Reset(uint32_t roots) {
        for (uint32_t i = 0; i < roots; ++i) {
            prefix[i] = 0;
            length[i] = 1;
            suffix[i] = uint8_t(i);
            first[i] = uint8_t(i);
        }
    }

    void Add(uint32_t entry, uint32_t previous, uint8_t firstByte) {
        prefix[entry] = uint16_t(previous);
        length[entry] = uint16_t(length[previous] + 1);
        suffix[entry] = firstByte;
        first[entry] = first[previous];
    }

    // Writes the string of `code` at `out` with `room` bytes left; false when it was cut.
    bool Write(uint32_t code, uint8_t *out, size_t room) const {
        size_t n = length[code];
        bool whole = true;
        // Only the start of a string longer than the room is written.
        while (n > room) {
            code = prefix[code];
            --n;
            whole = false;
        }
        for (uint8_t *p = out + n; p != out;) {
            *--p = suffix[code];
            code = prefix[code];
        }
        return whole;
    }
};

// The decode loop shared by both variants; `Bits` takes the codes out of the input.
template <typename Bits> class LzwRun {
public:
    LzwRun(std::span<const uint8_t> source, std::span<uint8_t> dest, uint32_t rootCodes,
           uint32_t firstCodeSize, bool earlyChange, bool stopAtEnd)
        : bits_(source), dest_(dest), clear_(rootCodes), end_(rootCodes + 1),
          firstCodeSize_(firstCodeSize), earlyChange_(earlyChange), stopAtEnd_(stopAtEnd) {
        table_.Reset(rootCodes);
        Clear();
    }

    DecodeResult Run() {
        DecodeResult r;
        bool ended = false;
        while (out_ < dest_.size()) {
            uint32_t code;
            if (!bits_.Next(codeSize_, code))
                break;
            if (code == clear_) {
                Clear();
                continue;
            }
            if (code == end_) {
                if (stopAtEnd_) {
                    ended = true;
                    break;
                }
                continue;
            }
            if (previous_ == kNone) {
                // After a clear only a root code can come; anything else names no entry.
                if (code >= clear_)
                    continue;
                dest_[out_++] = uint8_t(code);
                previous_ = code;
                continue;
            }
            if (code > nextFree_ || (code == nextFree_ && nextFree_ == kTableSize))
                continue;
            uint8_t firstByte = code == nextFree_ ? table_.first[previous_] : table_.first[code];
            if (nextFree_ < kTableSize) {
                table_.Add(nextFree_, previous_, firstByte);
                Grow();
            }
            if (!table_.Write(code, dest_.data() + out_, dest_.size() - out_)) {
                r.clipped = true;
                out_ = dest_.size();
                break;
            }
            out_ += table_.length[code];
            previous_ = code;
        }
        r.consumed = bits_.Consumed();
        r.produced = out_;
        r.truncated = !ended && out_ < dest_.size();
        return r;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    void Clear() {
        codeSize_ = firstCodeSize_;
        nextFree_ = clear_ + 2;
        previous_ = kNone;
    }

    // TIFF switches to the wider code one entry early; GIF when the entry just added
    // fills the current width.
    void Grow() {
        const uint32_t added = nextFree_++;
        const uint32_t mask = (1u << codeSize_) - 1;
        const bool widen = earlyChange_ ? nextFree_ == mask : added == mask;
        if (widen && codeSize_ < kMaxCodeSize)
            ++codeSize_;
    }

    Bits bits_;
    std::span<uint8_t> dest_;
    StringTable table_;
    const uint32_t clear_, end_, firstCodeSize_;
    const bool earlyChange_, stopAtEnd_;
    uint32_t codeSize_ = 0, nextFree_ = 0, previous_ = kNone;
    size_t out_ = 0;
};

// Codes packed most significant bit first (TIFF).
class MsbBits {
public:
    explicit MsbBits(std::span<const uint8_t> in) : in_(in) {}
    bool Next(uint32_t size, uint32_t &code) {
        while (count_ < size) {
            if (pos_ == in_.size())
                return false;
            buffer_ = buffer_ << 8 | in_[pos_++];
            count_ += 8;
        }
        count_ -= size;
        code = uint32_t(buffer_ >> count_) & ((1u << size) - 1);
        return true;
    }
    size_t Consumed() const { return pos_; }

private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    uint32_t count_ = 0;
};

// Codes packed least significant bit first (GIF).
class LsbBits {
public:
    explicit LsbBits(std::span<const uint8_t> in) : in_(in) {}
    bool Next(uint32_t size, uint32_t &code) {
        while (count_ < size) {
            if (pos_ == in_.size())
                return false;
            buffer_ |= uint64_t(in_[pos_++]) << count_;
            count_ += 8;
        }
        code = uint32_t(buffer_) & ((1u << size) - 1);
        buffer_ >>= size;
        count_ -= size;
        return true;
    }
    size_t Consumed() const { return pos_; }

private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    uint32_t count_ = 0;
};

} // namespace

DecodeResult TTIFFLZWDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    LzwRun<MsbBits> run(source, dest, 256, 9, true, true);
    return run.Run();
}

TGIFLZWDecoder::TGIFLZWDecoder(uint8_t initialCodeSize) : FInitialCodeSize(initialCodeSize) {
    if (initialCodeSize < 1 || initialCodeSize > 11)
        RaiseTruncated();
}

DecodeResult TGIFLZWDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    LzwRun<LsbBits> run(source, dest, 1u << FInitialCodeSize, FInitialCodeSize + 1u, false, false);
    return run.Run();
}

} // namespace vistarel::readers
