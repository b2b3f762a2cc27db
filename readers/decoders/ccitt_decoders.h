// The CCITT fax decoders of TIFF: modified Huffman (compressions 2 and 32771), Group 3 one-
// and two-dimensional (compression 3) and Group 4 (compression 4).
//
// Each Decode call takes one strip or tile and writes rows of `Width` one-bit pixels, most
// significant bit first, each row starting on a new byte; 1 is black. `dest` is cleared first
// and never written past; runs are cut at the end of their row, and every strip starts from
// an all-white reference row. Data that ends inside the last row of `dest`, after at least one
// whole row, leaves the rest of that row white and is reported `padded`, as libtiff reads a
// short last line. Codes for uncompressed mode raise EInvalidGraphic; any other damage ends
// the row or the strip without raising. The input is never written: the bit order of fill
// order 2 is reversed as the bytes are read.
#pragma once

#include "readers/decoders/decoder.h"

#include <array>
#include <vector>

namespace vistarel::readers {

// Bit b of entry i is bit 7 - b of i.
inline constexpr std::array<uint8_t, 256> BitReversalTable = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & 1 << b)
                r |= 0x80 >> b;
        t[size_t(i)] = uint8_t(r);
    }
    return t;
}();

class TCCITTDecoder : public TDecoder {
public:
    // `options`: the file's T4Options (Group 3) or T6Options (Group 4); `swapBits`: the bits
    // of each byte come least significant first (fill order 2); `wordAligned`: each row of
    // coded data starts on a 16-bit boundary of the strip (compression 32771); `width`: pixels
    // of a row.
    TCCITTDecoder(uint32_t options, bool swapBits, bool wordAligned, uint32_t width);

    // A state of the code tries: the next state for a 0 bit and a 1 bit (0 = none) and the
    // value of the code ending here.
    struct TStateEntry {
        uint32_t NewState[2] = {0, 0};
        int32_t RunLength = kInvalidCode;
    };
    // Values of the special codes.
    static constexpr int32_t kEndOfLine = -1;
    static constexpr int32_t kInvalidCode = -2;

protected:
    // One strip's decoding state.
    struct Strip;

    static int32_t ReadCode(Strip &s, const std::vector<TStateEntry> &table);
    static int32_t ReadRun(Strip &s, bool white);
    // One two-dimensional row; false when an end-of-line code ended it.
    static bool DecodeRow2D(Strip &s, const char *uncompressedMessage);

    uint32_t FOptions;
    bool FSwapBits;
    bool FWordAligned;
    uint32_t FWidth;
};

class TCCITTMHDecoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

class TCCITTFax3Decoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

class TCCITTFax4Decoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

} // namespace vistarel::readers
