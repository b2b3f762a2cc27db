#include "readers/decoders/lzw_decoders.h"

#include "readers/graphic_errors.h"

#include <algorithm>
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

    // Writes the string of `code`, length[code] bytes, at `out`.
    void Write(uint32_t code, uint8_t *out) const {
        for (uint8_t *p = out + length[code]; p != out;) {
            *--p = suffix[code];
            code = prefix[code];
        }
    }
};

// The decode loop shared by both variants, resumable: the codes may come in several pieces
// and the output may be taken in several parts; `Bits` takes the codes out of the input.
template <typename Bits> class LzwMachine {
public:
    LzwMachine(uint32_t rootCodes, uint32_t firstCodeSize, bool earlyChange, bool stopAtEnd)
        : clear_(rootCodes), end_(rootCodes + 1), firstCodeSize_(firstCodeSize),
          earlyChange_(earlyChange), stopAtEnd_(stopAtEnd) {
        table_.Reset(rootCodes);
        Clear();
    }

    // Decodes into `dest` from its start until it is full, the codes run out or the end code
    // stops the decoding; the bytes written. A string longer than the room left is finished
    // at the start of the next call.
    size_t Run(Bits &bits, std::span<uint8_t> dest) {
        size_t out = 0;
        if (cutUsed_ < cutLength_) {
            out = std::min(dest.size(), size_t(cutLength_ - cutUsed_));
            std::memcpy(dest.data(), cut_ + cutUsed_, out);
            cutUsed_ += uint32_t(out);
        }
        while (out < dest.size() && !ended_) {
            uint32_t code;
            if (!bits.Next(codeSize_, code))
                break;
            if (code == clear_) {
                Clear();
                continue;
            }
            if (code == end_) {
                ended_ = stopAtEnd_;
                continue;
            }
            if (previous_ == kNone) {
                // After a clear only a root code can come; anything else names no entry.
                if (code >= clear_)
                    continue;
                dest[out++] = uint8_t(code);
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
            const size_t length = table_.length[code];
            if (length > dest.size() - out) {
                table_.Write(code, cut_);
                cutLength_ = uint32_t(length);
                cutUsed_ = uint32_t(dest.size() - out);
                std::memcpy(dest.data() + out, cut_, cutUsed_);
                out = dest.size();
            } else {
                table_.Write(code, dest.data() + out);
                out += length;
            }
            previous_ = code;
        }
        return out;
    }

    bool Ended() const { return ended_; }
    // A string did not fit in the last output.
    bool Cut() const { return cutUsed_ < cutLength_; }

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

    StringTable table_;
    const uint32_t clear_, end_, firstCodeSize_;
    const bool earlyChange_, stopAtEnd_;
    uint32_t codeSize_ = 0, nextFree_ = 0, previous_ = kNone;
    bool ended_ = false;
    // The string cut at the end of the last output, and how much of it was written.
    uint8_t cut_[kTableSize];
    uint32_t cutLength_ = 0, cutUsed_ = 0;
};

// Codes packed most significant bit first (TIFF), from the input given last; bits left over
// wait for the next input.
class MsbBits {
public:
    void Feed(std::span<const uint8_t> in) {
        in_ = in;
        pos_ = 0;
    }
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
    void Feed(std::span<const uint8_t> in) {
        in_ = in;
        pos_ = 0;
    }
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

// One whole decode: all the input, one output.
template <typename Bits>
DecodeResult DecodeWhole(LzwMachine<Bits> &machine, std::span<const uint8_t> source,
                         std::span<uint8_t> dest) {
    Bits bits;
    bits.Feed(source);
    DecodeResult r;
    r.produced = machine.Run(bits, dest);
    r.consumed = bits.Consumed();
    r.clipped = machine.Cut();
    r.truncated = !machine.Ended() && r.produced < dest.size();
    return r;
}

} // namespace

DecodeResult TTIFFLZWDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    LzwMachine<MsbBits> machine(256, 9, true, true);
    return DecodeWhole(machine, source, dest);
}

namespace {

void CheckGifCodeSize(uint8_t initialCodeSize) {
    if (initialCodeSize < 1 || initialCodeSize > 11)
        RaiseTruncated();
}

} // namespace

TGIFLZWDecoder::TGIFLZWDecoder(uint8_t initialCodeSize) : FInitialCodeSize(initialCodeSize) {
    CheckGifCodeSize(initialCodeSize);
}

DecodeResult TGIFLZWDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    LzwMachine<LsbBits> machine(1u << FInitialCodeSize, FInitialCodeSize + 1u, false, false);
    return DecodeWhole(machine, source, dest);
}

struct GifLzwStream::State {
    explicit State(uint8_t initialCodeSize)
        : machine(1u << initialCodeSize, initialCodeSize + 1u, false, false) {}
    LzwMachine<LsbBits> machine;
    LsbBits bits;
};

GifLzwStream::GifLzwStream(uint8_t initialCodeSize) {
    CheckGifCodeSize(initialCodeSize);
    state_ = std::make_unique<State>(initialCodeSize);
}

GifLzwStream::~GifLzwStream() = default;

size_t GifLzwStream::Decode(std::span<const uint8_t> &source, std::span<uint8_t> dest) {
    state_->bits.Feed(source);
    const size_t written = state_->machine.Run(state_->bits, dest);
    source = source.subspan(state_->bits.Consumed());
    return written;
}

} // namespace vistarel::readers
