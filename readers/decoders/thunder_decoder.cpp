/*
 * Unpacks rows of 4-bit pixels: the top two bits of each code byte choose a run, three small
 * deltas, two larger deltas or a literal pixel. The codes all write through one lambda, which
 * keeps the previous pixel, packs the nibbles and drops what passes the row's end. Rows follow
 * each other until the output is full or the input ends in mid-row.
 */
#include "readers/decoders/thunder_decoder.h"

#include "readers/decoders/output_window.h"

#include <algorithm>

namespace vistarel::readers {

namespace {

constexpr int kTwoBitDeltas[4] = {0, 1, 0, -1};
constexpr int kThreeBitDeltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};

} // namespace

DecodeResult TThunderDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    detail::InputWindow in(source);
    const size_t rowBytes = (size_t(width_) + 1) / 2;
    DecodeResult result;
    size_t rowStart = 0;
    // A width of 0 gives rows of 0 bytes; without the first test rowStart would never advance.
    while (rowBytes > 0 && rowStart < dest.size()) {
        // The last row may be cut by the end of `dest`.
        const size_t rowPixels = std::min<size_t>(width_, (dest.size() - rowStart) * 2);
        uint8_t *row = dest.data() + rowStart;
        size_t written = 0;
        int last = 0;
        // The mask wraps deltas within 0 to 15: 15 + 1 gives 0 and 0 - 1 gives 15. An even pixel
        // overwrites the whole byte, so the spare nibble of an odd width is 0.
        auto put = [&](int pixel) {
            last = pixel & 0x0F;
            if (written >= rowPixels) {
                result.clipped = true;
                return;
            }
            uint8_t &b = row[written / 2];
            b = written % 2 ? uint8_t((b & 0xF0) | last) : uint8_t(last << 4);
            ++written;
        };
        uint8_t c;
        while (written < rowPixels && in.Byte(c)) {
            switch (c >> 6) {
            case 0:
                for (int n = c & 0x3F; n > 0; --n)
                    put(last);
                break;
            case 1:
                for (int shift = 4; shift >= 0; shift -= 2) {
                    const int field = (c >> shift) & 3;
                    // Field 2 (4 in the case below) writes no pixel, whereas a delta of 0 repeats
                    // the last one.
                    if (field != 2)
                        put(last + kTwoBitDeltas[field]);
                }
                break;
            case 2:
                for (int shift = 3; shift >= 0; shift -= 3) {
                    const int field = (c >> shift) & 7;
                    if (field != 4)
                        put(last + kThreeBitDeltas[field]);
                }
                break;
            default:
                put(c & 0x0F);
                break;
            }
        }
        result.produced = rowStart + (written + 1) / 2;
        if (written < rowPixels)
            break;
        rowStart += rowBytes;
    }
    result.consumed = in.Position();
    result.truncated = in.Truncated() || result.produced < dest.size();
    return result;
}

} // namespace vistarel::readers
