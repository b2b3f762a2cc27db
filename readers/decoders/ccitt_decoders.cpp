/*
 * Decodes three CCITT fax codings into rows of one bit a pixel, with black as 1. The code lists
 * are turned once into binary trees, which ReadCode walks bit by bit and ReadRun uses to add up
 * whole runs. Each Decode call keeps its state in a Strip: the input position, the output row and
 * the colour changes of the current and the previous row. The decoders differ mainly in how rows
 * begin and end; two of them share DecodeRow2D, which decodes a row against the one before it.
 */
#include "readers/decoders/ccitt_decoders.h"

#include "readers/graphic_errors.h"

#include <algorithm>
#include <cstring>

namespace vistarel::readers {

namespace {

using TStateEntry = TCCITTDecoder::TStateEntry;

// `bits` spells the code as '0' and '1' in the order they arrive. `value` is a run length, a
// TwoDimensionalCode, or negative: -1 for an end of line, -2 for a pattern that starts no code.
struct Code {
    const char *bits;
    int32_t value;
};

// ITU-T T.4 terminating and make-up codes.
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Shared by both colours: the extended make-up codes, the end of line and the patterns
// that can start no code.
constexpr Code kCommonCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", -1},   {"000000001", -2},      {"0000000001", -2},
    {"00000000001", -2},    {"000000000000", -2},
};

// The values from kV0 to kVL3 have to stay consecutive and in this order, because DecodeRow2D uses
// their distance from kV0 as an index into its offsets. None may be negative, as -1 marks the end
// of line in the same table.
enum TwoDimensionalCode : int32_t {
    kPass = 0,
    kHorizontal = 1,
    kV0 = 2,
    kVR1,
    kVR2,
    kVR3,
    kVL1,
    kVL2,
    kVL3,
    kExtension7 = 9,
    kExtension9 = 10,
};

constexpr Code k2DCodes[] = {
    {"0001", kPass},
    {"001", kHorizontal},
    {"1", kV0},
    {"011", kVR1},
    {"000011", kVR2},
    {"0000011", kVR3},
    {"010", kVL1},
    {"000010", kVL2},
    {"0000010", kVL3},
    {"0000001", kExtension7},
    {"000000001", kExtension9},
    {"000000000001", -1},
};

// Adds one path to the tree. State 0 is the root, and a NewState of 0 also means no branch, which
// works because no code leads back to the root. In a table with only the root, "11" makes states 1
// and 2 and puts its value in state 2. No code may begin another, since ReadCode accepts a value
// only at a state without branches.
void Insert(std::vector<TStateEntry> &table, const Code &code) {
    uint32_t state = 0;
    for (const char *p = code.bits; *p; ++p) {
        const int bit = *p == '1';
        if (table[state].NewState[bit] == 0) {
            // Growing the table can move its entries, so states are held by index, not by
            // reference.
            table[state].NewState[bit] = uint32_t(table.size());
            table.emplace_back();
        }
        state = table[state].NewState[bit];
    }
    table[state].RunLength = code.value;
}

template <size_t N, size_t M>
std::vector<TStateEntry> BuildTable(const Code (&codes)[N], const Code (&more)[M]) {
    std::vector<TStateEntry> table(1);
    for (const Code &c : codes)
        Insert(table, c);
    for (const Code &c : more)
        Insert(table, c);
    return table;
}

// Built once; read-only afterwards, so shared by every decoder and thread.
const std::vector<TStateEntry> &WhiteStates() {
    static const std::vector<TStateEntry> table = BuildTable(kWhiteCodes, kCommonCodes);
    return table;
}
const std::vector<TStateEntry> &BlackStates() {
    static const std::vector<TStateEntry> table = BuildTable(kBlackCodes, kCommonCodes);
    return table;
}
const std::vector<TStateEntry> &TwoDStates() {
    static const std::vector<TStateEntry> table = [] {
        std::vector<TStateEntry> t(1);
        for (const Code &c : k2DCodes)
            Insert(t, c);
        return t;
    }();
    return table;
}

// Longest run a code sequence may add up to before it is taken as damage.
constexpr int64_t kRunSlack = 2560;

} // namespace

// The working state of one Decode call. a0 is the next pixel to write in the current row; it does
// not pass `width`, since WriteRun cuts runs at the row's end.
struct TCCITTDecoder::Strip {
    Strip(std::span<const uint8_t> source, std::span<uint8_t> dest, uint32_t width, bool swap)
        : in(source), out(dest), width(width), rowBytes((size_t(width) + 7) / 8), swap(swap) {
        std::fill(out.begin(), out.end(), uint8_t(0));
    }

    // The next bit, or -1 (and `exhausted`) at the end of the input.
    int ReadBit() {
        if (bitsLeft == 0) {
            if (pos == in.size()) {
                exhausted = true;
                return -1;
            }
            // Bits are taken from the top of the byte; data stored lowest bit first is reversed
            // here, so nothing further on has to know.
            current = swap ? BitReversalTable[in[pos]] : in[pos];
            ++pos;
            bitsLeft = 8;
        }
        --bitsLeft;
        return current >> bitsLeft & 1;
    }

    bool RowLeft() const { return rowStart < out.size() && !exhausted; }

    // A run of `n` pixels from a0; black pixels set their bits. Cut at the end of the row.
    void WriteRun(int64_t n, bool white) {
        if (n > int64_t(width - a0)) {
            n = width - a0;
            clipped = true;
        }
        const uint32_t end = a0 + uint32_t(n);
        if (!white && n > 0) {
            const size_t last = rowStart + (end - 1) / 8;
            if (last < out.size())
                SetBits(out.data() + rowStart, a0, end);
        }
        a0 = end;
    }

    // Sets the bits from `from` to `to` - 1, so `to` has to be the greater. From 3 to 12 the head
    // is 0x1F in byte 0 and the tail 0xF0 in byte 1; from 2 to 5 both masks fall in one byte, and
    // 0x3F & 0xF8 sets 0x38.
    static void SetBits(uint8_t *row, uint32_t from, uint32_t to) {
        uint32_t first = from / 8;
        const uint32_t last = (to - 1) / 8;
        const uint8_t head = uint8_t(0xFF >> (from % 8));
        const uint8_t tail = uint8_t(0xFF << (7 - (to - 1) % 8));
        if (first == last) {
            row[first] |= head & tail;
            return;
        }
        row[first++] |= head;
        if (last > first)
            std::memset(row + first, 0xFF, last - first);
        row[last] |= tail;
    }

    // Records a0 as a changing element of the current row; false when the row holds more of
    // them than its width allows.
    bool Record() {
        // Runs of length 0 record a change without moving a0, so damaged data could go on adding
        // them; the limit bounds the list.
        if (current_row.size() > 2 * size_t(width) + 4)
            return false;
        current_row.push_back(a0);
        return true;
    }

    // The reference row's changing element `i`; the width past its end.
    uint32_t Ref(size_t i) const { return i < reference.size() ? reference[i] : width; }

    void RowEnd() {
        reference.swap(current_row);
        current_row.clear();
        rowStart += rowBytes;
        a0 = 0;
    }

    // Data that ran out inside the last row, after whole rows: the rest of the row stays
    // white (the output was cleared).
    void FinishShortLastRow() {
        // The first row is excluded, so a strip that ends inside it stays truncated. Closing the
        // row makes Result see a full output, with `padded` telling the difference.
        if (exhausted && rowStart > 0 && rowStart < out.size() &&
            out.size() - rowStart <= rowBytes) {
            RowEnd();
            padded = true;
        }
    }

    std::span<const uint8_t> in;
    std::span<uint8_t> out;
    const uint32_t width;
    const size_t rowBytes;
    const bool swap;
    size_t pos = 0;
    uint8_t current = 0;
    int bitsLeft = 0;
    // Set by a read past the last bit, not by taking the last bit, so a row completed by the final
    // bits still counts.
    bool exhausted = false;
    bool clipped = false;
    bool padded = false;
    size_t rowStart = 0;
    uint32_t a0 = 0;
    // Positions where the colour changes, starting from white: even places begin black, odd places
    // begin white. The stepping by two in DecodeRow2D relies on this.
    std::vector<uint32_t> reference, current_row;

    DecodeResult Result() const {
        DecodeResult r;
        r.consumed = pos;
        r.produced = std::min(rowStart, out.size());
        r.truncated = rowStart < out.size();
        r.clipped = clipped;
        r.padded = padded;
        return r;
    }
};

TCCITTDecoder::TCCITTDecoder(uint32_t options, bool swapBits, bool wordAligned, uint32_t width)
    : FOptions(options), FSwapBits(swapBits), FWordAligned(wordAligned), FWidth(width) {
    WhiteStates();
    BlackStates();
    TwoDStates();
}

// Follows one branch a bit until a state has none, and returns its value: for white, 0111 ends in
// run 2. The end of the input and a missing branch both give kInvalidCode, so callers look at
// `exhausted` to tell them apart. Bits already read are not given back.
int32_t TCCITTDecoder::ReadCode(Strip &s, const std::vector<TStateEntry> &table) {
    uint32_t state = 0;
    for (;;) {
        const int bit = s.ReadBit();
        if (bit < 0)
            return kInvalidCode;
        state = table[state].NewState[bit];
        if (state == 0)
            return kInvalidCode;
        const TStateEntry &e = table[state];
        if (e.NewState[0] == 0 && e.NewState[1] == 0)
            return e.RunLength;
    }
}

// Adds make-up codes until a terminating code below 64 ends the run: white 200 is 010111 (192)
// followed by 10011 (8). A negative code is returned at once and the sum so far is dropped.
int32_t TCCITTDecoder::ReadRun(Strip &s, bool white) {
    const std::vector<TStateEntry> &table = white ? WhiteStates() : BlackStates();
    int64_t sum = 0;
    for (;;) {
        const int32_t v = ReadCode(s, table);
        if (v < 0)
            return v;
        sum += v;
        if (v < 64)
            return int32_t(sum);
        // Make-up codes without end are damage.
        if (sum > int64_t(s.width) + kRunSlack)
            return kInvalidCode;
    }
}

// Returns false only for an end-of-line code. A complete row, damage and the end of the input all
// return true, and the caller looks at a0 and `exhausted`. After damage the rest of the row stays
// white.
bool TCCITTDecoder::DecodeRow2D(Strip &s, const char *uncompressedMessage) {
    bool white = true;
    size_t index = 0;
    // Steps of two keep `index` on changes of the same kind, so b1 is a change to the opposite of
    // the current colour. This is not called at the start of a row: a reference row beginning with
    // black has its first change at 0, which must still count as b1 while a0 is 0.
    const auto advance = [&] {
        while (s.Ref(index) <= s.a0 && s.Ref(index) < s.width)
            index += 2;
    };
    while (s.a0 < s.width) {
        const uint32_t b1 = s.Ref(index), b2 = s.Ref(index + 1);
        const int32_t code = ReadCode(s, TwoDStates());
        if (s.exhausted)
            return true;
        switch (code) {
        case kPass:
            if (b2 < s.a0)
                return true;
            // Pass mode runs to b2 without recording a change, because the run goes on in the same
            // colour with the next code.
            s.WriteRun(int64_t(b2) - s.a0, white);
            index += 2;
            advance();
            break;
        case kHorizontal:
            for (int i = 0; i < 2; ++i) {
                const int32_t run = ReadRun(s, i == 0 ? white : !white);
                if (run == kEndOfLine)
                    return false;
                if (run < 0 || s.exhausted)
                    return true;
                s.WriteRun(run, i == 0 ? white : !white);
                if (!s.Record())
                    return true;
            }
            advance();
            break;
        case kV0:
        case kVR1:
        case kVR2:
        case kVR3:
        case kVL1:
        case kVL2:
        case kVL3: {
            static constexpr int kOffsets[] = {0, 1, 2, 3, -1, -2, -3};
            // With b1 at 20 and a0 at 10, kVL2 has offset -2, so the run is 8 pixels and the new
            // change lies at 18. A change left of a0 is damage.
            const int64_t run = int64_t(b1) + kOffsets[code - kV0] - s.a0;
            if (run < 0)
                return true;
            s.WriteRun(run, white);
            if (!s.Record())
                return true;
            white = !white;
            // The colour has flipped, so `index` has to change parity. It goes back by one, not
            // forward, because after a shift to the left the previous reference change can still
            // lie right of a0; advance() then skips those already passed.
            index = index == 0 ? 1 : index - 1;
            advance();
            break;
        }
        case kExtension7:
        case kExtension9:
            throw EInvalidGraphic(uncompressedMessage);
        case kEndOfLine:
            return false;
        default:
            return true;
        }
    }
    return true;
}

// No end-of-line code is needed: a row ends when its runs fill the width. An invalid code writes
// nothing but still changes the colour, and reading goes on from the next bit.
DecodeResult TCCITTMHDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    Strip s(source, dest, FWidth, FSwapBits);
    bool white = true;
    while (s.RowLeft()) {
        const int32_t run = ReadRun(s, white);
        if (s.exhausted)
            break;
        if (run >= 0)
            s.WriteRun(run, white);
        white = !white;
        if (s.a0 >= s.width) {
            s.RowEnd();
            white = true;
            // Rows of coded data start on a byte, or on a 16-bit word of the strip.
            s.bitsLeft = 0;
            if (FWordAligned && s.pos % 2 == 1 && s.pos < source.size())
                ++s.pos;
        }
    }
    s.FinishShortLastRow();
    return s.Result();
}

DecodeResult TCCITTFax3Decoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    Strip s(source, dest, FWidth, FSwapBits);
    const bool twoDimensional = FOptions & 1;
    bool endedOnEndOfLine = false;
    while (s.RowLeft()) {
        // A row that ended on an end-of-line code has already consumed the one before the next
        // row, so searching again would lose a row.
        if (!endedOnEndOfLine) {
            // Up to and through the next end-of-line code: eleven zeros or more, then a one.
            int zeros = 0;
            // A one resets the count, so leftovers of a damaged row are passed over. The second
            // loop then takes any extra fill zeros and the closing one.
            while (zeros < 11) {
                const int bit = s.ReadBit();
                if (bit < 0)
                    break;
                zeros = bit ? 0 : zeros + 1;
            }
            while (s.ReadBit() == 0) {
            }
            if (s.exhausted)
                break;
        }
        endedOnEndOfLine = false;
        bool rowIs2D = false;
        if (twoDimensional) {
            const int bit = s.ReadBit();
            if (bit < 0)
                break;
            // The tag bit after the end of line is 1 for a row coded alone and 0 for one coded
            // against the row before.
            rowIs2D = bit == 0;
        }
        if (rowIs2D) {
            endedOnEndOfLine = !DecodeRow2D(s, "special codes for reverting fax3 2D to "
                                               "uncompressed mode not implemented");
        } else {
            bool white = true;
            while (s.a0 < s.width) {
                const int32_t run = ReadRun(s, white);
                if (s.exhausted)
                    break;
                if (run == kEndOfLine) {
                    endedOnEndOfLine = true;
                    break;
                }
                if (run < 0)
                    break;
                s.WriteRun(run, white);
                // Rows coded alone record their changes too, as the next row may refer to them.
                if (!s.Record())
                    break;
                white = !white;
            }
        }
        if (s.exhausted && s.a0 < s.width)
            break;
        s.RowEnd();
    }
    s.FinishShortLastRow();
    return s.Result();
}

DecodeResult TCCITTFax4Decoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    // Every strip starts against an all-white reference row.
    Strip s(source, dest, FWidth, FSwapBits);
    while (s.RowLeft()) {
        // An end-of-line code is the end of the coded data (EOFB).
        if (!DecodeRow2D(s, "special codes for reverting fax4 to uncompressed mode not "
                            "implemented"))
            break;
        if (s.exhausted && s.a0 < s.width)
            break;
        // Rows follow each other without alignment, at the next bit. A damaged row is closed too
        // and becomes the reference of the next one.
        s.RowEnd();
    }
    s.FinishShortLastRow();
    return s.Result();
}

} // namespace vistarel::readers
