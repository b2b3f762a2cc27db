/*
 * Decodes sequential Huffman-coded JPEG with 8-bit samples into rows of interleaved sample units,
 * without upsampling or colour conversion. The constructor passes a non-empty shared tables stream
 * through Decode, and the tables it leaves in the members serve the later strips until one of them
 * redefines them. For an image, Decode needs a frame header first, which fixes the row geometry,
 * then a scan header, which refers to the frame's components; DecodeScan then rebuilds the blocks
 * one by one and places their samples. Decoding stops after that one scan. Malformed and
 * unsupported streams raise errors.
 */
#include "readers/decoders/jpeg_decoder.h"

#include "readers/graphic_errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace vistarel::readers {

// Indexed by the position of a coefficient in the stream, gives row * 8 + column in the block:
// entry 2 is 8, row 1 of column 0.
const std::array<uint8_t, 64> ZigZagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

constexpr uint16_t kSOI = 0xFFD8, kEOI = 0xFFD9, kSOS = 0xFFDA, kDQT = 0xFFDB, kDHT = 0xFFC4,
                   kDRI = 0xFFDD;

// The three excluded values lie inside the frame range but start no frame: 0xFFC4 defines Huffman
// tables, 0xFFC8 is reserved and 0xFFCC sets arithmetic conditioning.
bool IsFrameMarker(uint16_t m) {
    return m >= 0xFFC0 && m <= 0xFFCF && m != 0xFFC4 && m != 0xFFC8 && m != 0xFFCC;
}

[[noreturn]] void Fail(int entry) {
    RaiseGraphicErrorFmt(entry);
}

// Sequential, lossless or progressive, from the frame marker's low bits.
bool IsLossless(uint16_t marker) {
    return (marker & 3) == 3;
}
// Bit 1 is clear for sequential frames: 0xFFC1 ends in binary 01 and passes, while progressive
// 0xFFC2 ends in 10 and lossless 0xFFC3 in 11.
bool IsSequential(uint16_t marker) {
    return (marker & 2) == 0;
}

} // namespace

// A canonical code table. The arrays are indexed by code length, 1 to 16, and entry 0 is unused;
// ValPtr is the place in HuffVal of the first value of that length. A MaxCode of -1 marks a length
// without codes.
struct TJPEGDecoder::THuffmanTable {
    std::array<int32_t, 17> MinCode{}, MaxCode{}, ValPtr{};
    std::vector<uint8_t> HuffVal;
};

// Bytes and bits of one stream; reading past its end raises entry 68.
class TJPEGDecoder::Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}

    // Cannot wrap below zero, because Byte and Skip check the end before they move pos_.
    size_t Remaining() const { return data_.size() - pos_; }
    uint8_t Byte() {
        if (pos_ >= data_.size())
            Fail(68);
        return data_[pos_++];
    }
    uint16_t Word() {
        // The high byte is read in a statement of its own, as C++ does not fix the order in which
        // two Byte calls in one expression would run.
        const uint16_t high = Byte();
        return uint16_t(high << 8 | Byte());
    }
    void Skip(size_t n) {
        if (n > Remaining())
            Fail(68);
        pos_ += n;
    }
    // The next marker, passing over fill bytes; a byte that starts no marker is damage.
    uint16_t Marker() {
        if (Byte() != 0xFF)
            Fail(73);
        uint8_t b;
        do {
            b = Byte();
        } while (b == 0xFF);
        return uint16_t(0xFF00 | b);
    }
    size_t Position() const { return pos_; }

    void ResetBits() { bitCount_ = 0; }
    // At the end of a restart interval: the bits left in the current byte are padding, and a
    // restart marker (RST0 to RST7) must follow.
    void Restart() {
        bitCount_ = 0;
        const uint16_t marker = Marker();
        if (marker < 0xFFD0 || marker > 0xFFD7)
            RaiseUnexpectedMarker(uint8_t(marker));
    }
    // Delivers the bits of each byte from the most significant down, fetching a byte only when the
    // last one is used up. In the data a 0xFF is followed by a stuffed zero, which is dropped, so
    // FF 00 yields eight 1 bits. A restart marker met here raises too; only Restart accepts one.
    int Bit() {
        if (bitCount_ == 0) {
            uint8_t b = Byte();
            if (b == 0xFF) {
                const uint8_t next = Byte();
                if (next == 0xDC) {
                    // A number-of-lines marker is not interpreted: its bytes pass as data.
                    --pos_;
                } else if (next != 0) {
                    RaiseUnexpectedMarker(next);
                }
            }
            current_ = b;
            bitCount_ = 8;
        }
        --bitCount_;
        return current_ >> bitCount_ & 1;
    }
    int32_t Bits(int n) {
        int32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 1 | Bit();
        return v;
    }
    // The next n bits as a signed difference (ITU T.81 F.2.2.1).
    int32_t Extend(int n) {
        if (n == 0)
            return 0;
        const int32_t v = Bits(n);
        // A leading 0 bit means a negative value. With n = 3, the bits 101 are 5 and stay 5, while
        // 010 is 2, below 4, and becomes 2 - 8 + 1 = -5.
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    // Lengthens the code bit by bit until it is no greater than the largest code of its length. If
    // 00 and 01 are the 2-bit codes and 100 the only 3-bit one, the bits 100 pass lengths 1 and 2
    // (1 > -1, 2 > 1) and stop at 4, giving index 2 + 4 - 4 = 2. A code still unmatched after 16
    // bits raises before MaxCode is read out of range.
    uint8_t Decode(const THuffmanTable &t) {
        int32_t code = Bit();
        int length = 1;
        while (code > t.MaxCode[size_t(length)]) {
            if (++length > 16)
                RaiseTruncated();
            code = code << 1 | Bit();
        }
        const int32_t index = t.ValPtr[size_t(length)] + code - t.MinCode[size_t(length)];
        if (index < 0 || size_t(index) >= t.HuffVal.size())
            RaiseTruncated();
        return t.HuffVal[size_t(index)];
    }

private:
    [[noreturn]] static void RaiseUnexpectedMarker(uint8_t marker) {
        std::string text = "unexpected marker %d at the middle of entropy-coded data";
        text.replace(text.find("%d"), 2, std::to_string(marker));
        RaiseGraphicError(text);
    }

    std::span<const uint8_t> data_;
    // The next byte to read; a byte whose bits are still being delivered already counts as
    // consumed.
    size_t pos_ = 0;
    uint8_t current_ = 0;
    // How many low bits of current_ are still to be delivered; at 0 the next Bit fetches a byte.
    int bitCount_ = 0;
};

TJPEGDecoder::TJPEGDecoder(const TImageProperties &properties) : FImageProperties(properties) {
    // The shared tables form a stream of their own from SOI to EOI. Having no frame, it needs no
    // output, hence the empty `dest`.
    if (!FImageProperties.JPEGTables.empty())
        Decode(FImageProperties.JPEGTables, {});
    // A restart interval of the tables holds for every strip that defines none.
    fTablesRestartInterval = fRestartInterval;
}

// Defined here because destroying the owned Huffman tables needs the complete THuffmanTable, which
// the header only declares.
TJPEGDecoder::~TJPEGDecoder() = default;

DecodeResult TJPEGDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    DecodeResult result;
    Reader in(source);
    if (source.size() < 2 || in.Word() != kSOI)
        RaiseGraphicError("SOI expected at beginning of JPEG image/tables");
    // Drops an interval set by the previous strip. Quantization and Huffman tables are not reset,
    // so those a strip defines stay in force for the next ones.
    fRestartInterval = fTablesRestartInterval;
    // With six bytes or fewer left the loop ends and the next two must be EOI. Even the short
    // restart interval segment, 6 bytes with its marker, leaves 8 when EOI follows it.
    while (in.Remaining() > 6) {
        const uint16_t marker = in.Marker();
        if (IsFrameMarker(marker)) {
            ReadFrame(in, marker);
            // Tables may also come between the frame and its scan.
            for (;;) {
                // The smallest scan header, for one component, takes 10 bytes: 2 of marker and a
                // segment of 8.
                if (in.Remaining() < 10)
                    Fail(68);
                const uint16_t m = in.Marker();
                if (m == kSOS)
                    break;
                if (m == kDHT)
                    ReadHuffmanTables(in);
                else if (m == kDQT)
                    ReadQuantTables(in);
                else if (m == kDRI)
                    ReadRestartInterval(in);
                else if (m == kEOI || IsFrameMarker(m) || m == kSOI)
                    Fail(68);
                else
                    in.Skip(std::max<size_t>(in.Word(), 2) - 2);
            }
            ReadScanHeader(in);
            DecodeScan(in, dest, result);
            result.consumed = in.Position();
            // Worked out from the frame size, not counted while writing. A 16 x 16 image with 2 x
            // 2 luma and two single chroma samples has 8 rows of 8 units of 6 bytes, so 384 unless
            // `dest` is smaller.
            result.produced = std::min(dest.size(), size_t(fRowSize) * ((fY + fVMax - 1) / fVMax));
            return result;
        }
        // Segments of other kinds are passed over by their length, which includes its own two
        // bytes; a length of 0 or 1 counts as 2 so that the subtraction cannot wrap.
        if (marker == kDHT)
            ReadHuffmanTables(in);
        else if (marker == kDQT)
            ReadQuantTables(in);
        else if (marker == kDRI)
            ReadRestartInterval(in);
        else
            in.Skip(std::max<size_t>(in.Word(), 2) - 2);
    }
    if (in.Remaining() < 2 || in.Word() != kEOI)
        RaiseGraphicError("EOI expected at the end of JPEG image/tables");
    result.consumed = in.Position();
    return result;
}

void TJPEGDecoder::ReadQuantTables(Reader &in) {
    const uint16_t length = in.Word();
    if (length < 2)
        Fail(73);
    // A segment may define several tables one after the other.
    size_t left = length - 2u;
    if (left == 0)
        Fail(73);
    while (left > 0) {
        // The high four bits give the precision, 0 for one-byte and 1 for two-byte values; the low
        // four give the table number.
        const uint8_t pq = in.Byte();
        const unsigned id = pq & 15, precision = pq >> 4;
        if (id > 3)
            RaiseGraphicError("quant table ID must be 0..3");
        if (precision > 1)
            RaiseGraphicError("sample sizes of 1 or 2 bytes expected for quant table");
        const size_t size = 1 + 64 * (precision + 1);
        if (left < size) {
            RaiseGraphicError(precision == 0 ? "quant table of size 67 expected for 1-byte vals"
                                             : "quant table of size 131 expected for 2-byte vals");
        }
        // Scale factors of the fast inverse DCT in DecodeBlock. Multiplied into the table here,
        // they make dequantizing and scaling a single multiplication per coefficient. Computed
        // once, on first use.
        static const std::array<double, 8> scale = [] {
            std::array<double, 8> s{};
            s[0] = 1;
            for (int k = 1; k < 8; ++k)
                s[size_t(k)] = std::cos(k * std::numbers::pi / 16) * std::sqrt(2.0);
            return s;
        }();
        for (size_t i = 0; i < 64; ++i) {
            const unsigned value = precision == 0 ? in.Byte() : in.Word();
            // The table keeps the stream's zigzag order, and only the scale factors need the
            // natural position. For i = 2 that is 8, row 1 and column 0, so the value is
            // multiplied by scale[1] * scale[0], about 1.387. DecodeBlock must therefore index the
            // table by zigzag position.
            const unsigned natural = ZigZagToNatural[i];
            FQuantTables[id][i] = float(value * scale[natural / 8] * scale[natural % 8]);
        }
        FQuantDefined[id] = true;
        left -= size;
    }
}

// The interval counts the block groups that DecodeScan steps through, not bytes or rows; 0 means
// no restarts.
void TJPEGDecoder::ReadRestartInterval(Reader &in) {
    if (in.Word() != 4)
        Fail(73);
    fRestartInterval = in.Word();
}

void TJPEGDecoder::ReadHuffmanTables(Reader &in) {
    const uint16_t length = in.Word();
    // The least length holds its own 2 bytes, the class and number byte and the 16 counts.
    if (length < 19)
        Fail(73);
    size_t left = length - 2u;
    // A segment may define several tables one after the other.
    while (left > 0) {
        if (left < 17)
            Fail(73);
        const uint8_t tc = in.Byte();
        const unsigned id = tc & 15;
        if (id > 3)
            Fail(73);
        std::array<uint8_t, 17> counts{};
        size_t total = 0;
        for (size_t l = 1; l <= 16; ++l) {
            counts[l] = in.Byte();
            total += counts[l];
        }
        // The subtraction cannot wrap, since `left` is at least 17 here. The check keeps the
        // values inside the segment before any is read.
        if (total > 256 || total > left - 17)
            Fail(73);
        auto table = std::make_unique<THuffmanTable>();
        table->HuffVal.resize(total);
        for (uint8_t &v : table->HuffVal)
            v = in.Byte();
        // Codes of each length follow one another (ITU T.81 C.2, F.2.2.3).
        int32_t code = 0, k = 0;
        // Assigns the canonical codes: they count up within a length and double on moving to the
        // next. Two 2-bit codes and one 3-bit code give 0 and 1 at length 2, then (1 + 1) * 2 = 4,
        // binary 100, at length 3.
        for (size_t l = 1; l <= 16; ++l) {
            if (counts[l] == 0) {
                table->MaxCode[l] = -1;
            } else {
                table->ValPtr[l] = k;
                table->MinCode[l] = code;
                code += counts[l];
                k += counts[l];
                // `code` is now one past the last code of this length, so it may equal 1 << l but
                // not exceed it. Three 1-bit codes would give 3 > 2 and are refused.
                if (code > (1 << l))
                    Fail(73);
                table->MaxCode[l] = code - 1;
            }
            code <<= 1;
        }
        // AC tables take slots 0 to 3 and DC tables slots 4 to 7: a first byte of 0x01 fills slot
        // 5 and 0x11 fills slot 1. A table already in the slot is freed.
        FHuffmanTables[(tc >> 4) == 0 ? 4 + id : id] = std::move(table);
        left -= 17 + total;
    }
}

// Reads the component list and derives the output geometry from it. Frame types that DecodeScan
// refuses still pass here if their header is well formed.
void TJPEGDecoder::ReadFrame(Reader &in, uint16_t marker) {
    fFrameType = marker;
    const uint16_t length = in.Word();
    if (length < 11)
        Fail(73);
    fPrecision = in.Byte();
    // Baseline frames allow 8-bit samples only; the other types may also declare 12, which
    // DecodeScan turns down later.
    if ((fPrecision != 8 && fPrecision != 12) || (marker == 0xFFC0 && fPrecision == 12))
        Fail(71);
    fY = in.Word();
    fX = in.Word();
    if (fX == 0 || fY == 0)
        Fail(70);
    const unsigned count = in.Byte();
    if (count == 0 || count > 4)
        Fail(70);
    if (length != 8 + 3 * count)
        Fail(73);
    fColorComponents.assign(count, {});
    fHMax = fVMax = 1;
    for (unsigned i = 0; i < count; ++i) {
        TJpegComponentDescriptor &c = fColorComponents[i];
        c.ComponentID = in.Byte();
        for (unsigned j = 0; j < i; ++j)
            if (fColorComponents[j].ComponentID == c.ComponentID)
                Fail(73);
        const uint8_t sampling = in.Byte();
        c.HSampling = sampling >> 4;
        c.VSampling = sampling & 15;
        if (c.HSampling == 0 || c.HSampling > 4 || c.VSampling == 0 || c.VSampling > 4)
            Fail(72);
        c.QuantID = in.Byte();
        if (c.QuantID > 3 || (IsLossless(marker) && c.QuantID != 0))
            Fail(73);
    }
    // A single component is stored as plain rows, whatever its factors say.
    if (count == 1)
        fColorComponents[0].HSampling = fColorComponents[0].VSampling = 1;
    // A unit holds the samples of all components for fHMax x fVMax pixels, component after
    // component. With 2 x 2 luma and two single chroma components the offsets are 0, 4 and 5 and
    // the unit is 6 bytes.
    fInterleavedBlockSize = 0;
    for (TJpegComponentDescriptor &c : fColorComponents) {
        c.SampleOffset = uint32_t(fInterleavedBlockSize);
        fInterleavedBlockSize += size_t(c.HSampling) * c.VSampling;
        fHMax = std::max<uint32_t>(fHMax, c.HSampling);
        fVMax = std::max<uint32_t>(fVMax, c.VSampling);
    }
    // Every started unit of a row counts.
    fRowSize = size_t((fX + fHMax - 1) / fHMax) * fInterleavedBlockSize;
    // Counts groups of 8 x 8 units, the partial ones at the right and bottom edges included. A
    // width of 100 with fHMax = 2 gives (100 + 15) / 16 = 7 groups, though a row keeps only 50
    // units.
    fBlocksPerRow = (fX + 8 * fHMax - 1) / (8 * fHMax);
    fBlocksPerCol = (fY + 8 * fVMax - 1) / (8 * fVMax);
}

void TJPEGDecoder::ReadScanHeader(Reader &in) {
    const uint16_t length = in.Word();
    const unsigned count = in.Byte();
    if (count < 1 || count > 4)
        Fail(70);
    if (length != 2 * count + 6)
        Fail(73);
    ScanHeaders.assign(count, {});
    unsigned blocks = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t selector = in.Byte();
        const auto it = std::find_if(fColorComponents.begin(), fColorComponents.end(),
                                     [&](const auto &c) { return c.ComponentID == selector; });
        if (it == fColorComponents.end())
            Fail(70);
        TJpegScanHeader &s = ScanHeaders[i];
        // Stores the component's index in the frame, not its ID, so that later code can index
        // fColorComponents directly.
        s.ComponentSelector = uint8_t(it - fColorComponents.begin());
        for (unsigned j = 0; j < i; ++j)
            if (ScanHeaders[j].ComponentSelector == s.ComponentSelector)
                Fail(73);
        // JPEG allows at most 10 blocks in an interleaved group; 2 x 2 luma with two single chroma
        // components uses 6.
        blocks += unsigned(it->HSampling) * it->VSampling;
        if (blocks > 10)
            Fail(72);
        const uint8_t tables = in.Byte();
        s.Td = tables >> 4;
        s.Ta = tables & 15;
        if (s.Td > 3 || s.Ta > 3 || (IsLossless(fFrameType) && s.Ta != 0))
            Fail(73);
    }
    // For DCT frames `ss` and `se` are the first and last coefficient of the scan, and `a` packs
    // the two bit positions of successive approximation. Lossless frames use `ss` as the predictor
    // number, 1 to 7. A sequential scan must cover all coefficients, 0 to 63.
    const uint8_t ss = in.Byte(), se = in.Byte(), a = in.Byte();
    if (ss > 63)
        Fail(73);
    if (IsLossless(fFrameType)) {
        if (ss < 1 || ss > 7 || se != 0)
            Fail(73);
    } else if (IsSequential(fFrameType)) {
        if (ss != 0 || se != 63)
            Fail(73);
    } else if (se < ss || (ss == 0 && se != 0)) {
        Fail(73);
    }
    // 223 is 0xDF, so this limits the high four bits to 13.
    if (a > 223)
        Fail(73);
    const unsigned ah = a >> 4, al = a & 15;
    if (IsSequential(fFrameType) && ah != 0)
        Fail(73);
    if (!IsSequential(fFrameType) && !IsLossless(fFrameType) && al > 13)
        RaiseGraphicError("successive approximation bit position low must be 0..13");
    if (IsSequential(fFrameType) && al != 0)
        RaiseGraphicError(
            "successive approximation bit position low must be 0 for baseline/sequential");
}

// Turns the next coded block into 64 samples, still centred on zero. DecodeScan must have checked
// that both Huffman tables and the quantization table exist, because they are used here without a
// test.
void TJPEGDecoder::DecodeBlock(Reader &in, size_t scanIndex, std::array<float, 64> &block) {
    const TJpegScanHeader &s = ScanHeaders[scanIndex];
    const TJpegComponentDescriptor &c = fColorComponents[s.ComponentSelector];
    const THuffmanTable &dc = *FHuffmanTables[4 + s.Td];
    const THuffmanTable &ac = *FHuffmanTables[s.Ta];
    const std::array<float, 64> &q = FQuantTables[c.QuantID];

    std::array<float, 64> coefficients{};
    const uint8_t t = in.Decode(dc);
    if (t > 15)
        RaiseTruncated();
    // The DC value is coded as the difference from the previous block of the same component: after
    // 10, a difference of -3 gives 7. The sum is kept before dequantization.
    PRED[scanIndex] += in.Extend(t);
    coefficients[0] = float(PRED[scanIndex]) * q[0];
    for (unsigned k = 1; k < 64;) {
        const uint8_t rs = in.Decode(ac);
        // The high four bits count the zero coefficients to skip, the low four the bits of the
        // next value. At k = 1, 0x23 skips two, reads 3 bits into position 3 and goes on at 4.
        // With size 0, a run of 15 stands for sixteen zeros and any other run ends the block.
        const unsigned r = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (r != 15)
                break;
            k += 16;
            continue;
        }
        k += r;
        // A run that leads past the last coefficient ends the block before its value bits are
        // read.
        if (k > 63)
            break;
        coefficients[ZigZagToNatural[k]] = float(in.Extend(int(size))) * q[k];
        ++k;
    }

    // Inverse DCT of Arai, Agui and Nakajima; the samples come out multiplied by 8.
    std::array<float, 64> ws;
    for (int col = 0; col < 8; ++col) {
        const float *in0 = coefficients.data() + col;
        float *out = ws.data() + col;
        // With only its first coefficient set, a column transforms to eight equal values, so the
        // arithmetic can be skipped. Either path fills the whole column of `ws`, which starts
        // uninitialized.
        if (in0[8] == 0 && in0[16] == 0 && in0[24] == 0 && in0[32] == 0 && in0[40] == 0 &&
            in0[48] == 0 && in0[56] == 0) {
            for (int row = 0; row < 8; ++row)
                out[row * 8] = in0[0];
            continue;
        }
        // Even half of the transform, from rows 0, 2, 4 and 6.
        float tmp0 = in0[0], tmp1 = in0[16], tmp2 = in0[32], tmp3 = in0[48];
        float tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
        float tmp13 = tmp1 + tmp3, tmp12 = (tmp1 - tmp3) * 1.414213562f - tmp13;
        tmp0 = tmp10 + tmp13;
        tmp3 = tmp10 - tmp13;
        tmp1 = tmp11 + tmp12;
        tmp2 = tmp11 - tmp12;
        // Odd half, from rows 1, 3, 5 and 7. The outputs then pair up by symmetry: row 0 is the
        // sum of the halves and row 7 their difference.
        float tmp4 = in0[8], tmp5 = in0[24], tmp6 = in0[40], tmp7 = in0[56];
        const float z13 = tmp6 + tmp5, z10 = tmp6 - tmp5, z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
        tmp7 = z11 + z13;
        tmp11 = (z11 - z13) * 1.414213562f;
        const float z5 = (z10 + z12) * 1.847759065f;
        tmp10 = 1.082392200f * z12 - z5;
        tmp12 = -2.613125930f * z10 + z5;
        tmp6 = tmp12 - tmp7;
        tmp5 = tmp11 - tmp6;
        tmp4 = tmp10 + tmp5;
        out[0] = tmp0 + tmp7;
        out[56] = tmp0 - tmp7;
        out[8] = tmp1 + tmp6;
        out[48] = tmp1 - tmp6;
        out[16] = tmp2 + tmp5;
        out[40] = tmp2 - tmp5;
        out[32] = tmp3 + tmp4;
        out[24] = tmp3 - tmp4;
    }
    // The same transform along the rows, reading the finished columns, so it cannot start before
    // all eight are done.
    for (int row = 0; row < 8; ++row) {
        const float *w = ws.data() + row * 8;
        float *out = block.data() + row * 8;
        float tmp10 = w[0] + w[4], tmp11 = w[0] - w[4];
        float tmp13 = w[2] + w[6], tmp12 = (w[2] - w[6]) * 1.414213562f - tmp13;
        const float tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12,
                    tmp2 = tmp11 - tmp12;
        const float z13 = w[5] + w[3], z10 = w[5] - w[3], z11 = w[1] + w[7], z12 = w[1] - w[7];
        const float tmp7 = z11 + z13;
        tmp11 = (z11 - z13) * 1.414213562f;
        const float z5 = (z10 + z12) * 1.847759065f;
        tmp10 = 1.082392200f * z12 - z5;
        tmp12 = -2.613125930f * z10 + z5;
        const float tmp6 = tmp12 - tmp7, tmp5 = tmp11 - tmp6, tmp4 = tmp10 + tmp5;
        out[0] = tmp0 + tmp7;
        out[7] = tmp0 - tmp7;
        out[1] = tmp1 + tmp6;
        out[6] = tmp1 - tmp6;
        out[2] = tmp2 + tmp5;
        out[5] = tmp2 - tmp5;
        out[4] = tmp3 + tmp4;
        out[3] = tmp3 - tmp4;
    }
}

void TJPEGDecoder::DecodeScan(Reader &in, std::span<uint8_t> dest, DecodeResult &result) {
    // Every component of the frame must come in this one scan: a frame of several scans
    // would leave samples undecoded.
    if (ScanHeaders.size() != fColorComponents.size())
        Fail(70);
    // Bit 3 of the marker tells arithmetic from Huffman coding. 0xFFC9 has it set and passes the
    // type check below, to be refused by its own message.
    const bool arithmetic = (fFrameType & 8) != 0;
    if (fFrameType != 0xFFC0 && fFrameType != 0xFFC1 && fFrameType != 0xFFC9)
        RaiseGraphicError("only sequential DCT mode is supported so far");
    for (const TJpegScanHeader &s : ScanHeaders) {
        if (!arithmetic && (!FHuffmanTables[4 + s.Td] || !FHuffmanTables[s.Ta]))
            Fail(73);
        if (!FQuantDefined[fColorComponents[s.ComponentSelector].QuantID])
            Fail(73);
    }
    if (arithmetic)
        RaiseGraphicError("Sorry, arithmetic decoder is under construction");
    if (fPrecision != 8)
        RaiseGraphicError("12-bit samples support under construction");

    // Predictions and leftover bits of the previous strip must not reach this one, as each scan
    // starts from zero on a new byte.
    PRED = {};
    in.ResetBits();
    const size_t unitsPerRow = (fX + fHMax - 1) / fHMax;
    const size_t unitRows = (fY + fVMax - 1) / fVMax;
    std::array<float, 64> block;
    uint32_t untilRestart = fRestartInterval;
    for (uint32_t my = 0; my < fBlocksPerCol; ++my) {
        for (uint32_t mx = 0; mx < fBlocksPerRow; ++mx) {
            // Each restart interval starts on a byte of its own with fresh DC predictions.
            if (fRestartInterval != 0) {
                // Tested before a group rather than after it, so no marker is expected behind the
                // last one. With an interval of 2 and 4 groups, the only restart comes before the
                // third.
                if (untilRestart == 0) {
                    in.Restart();
                    PRED = {};
                    untilRestart = fRestartInterval;
                }
                --untilRestart;
            }
            for (size_t j = 0; j < ScanHeaders.size(); ++j) {
                const TJpegComponentDescriptor &c =
                    fColorComponents[ScanHeaders[j].ComponentSelector];
                const unsigned h = c.HSampling, v = c.VSampling;
                for (unsigned by = 0; by < v; ++by) {
                    for (unsigned bx = 0; bx < h; ++bx) {
                        // Blocks lying wholly in the edge padding are decoded too, since their
                        // bits must be consumed and later DC values build on theirs.
                        DecodeBlock(in, j, block);
                        for (unsigned sy = 0; sy < 8; ++sy) {
                            const unsigned ay = by * 8 + sy;
                            // A unit takes v rows and h columns of this component's samples. With
                            // h = v = 2, sample row 3 and column 9 of the first group land in unit
                            // row 1, unit column 4, at place (3 % 2) * 2 + 9 % 2 = 3 within the
                            // component's part.
                            const size_t unitRow = size_t(my) * 8 + ay / v;
                            if (unitRow >= unitRows)
                                break;
                            for (unsigned sx = 0; sx < 8; ++sx) {
                                const unsigned ax = bx * 8 + sx;
                                const size_t unitCol = size_t(mx) * 8 + ax / h;
                                if (unitCol >= unitsPerRow)
                                    break;
                                const size_t at = unitRow * fRowSize +
                                                  unitCol * fInterleavedBlockSize + c.SampleOffset +
                                                  (ay % v) * h + ax % h;
                                // Decoding goes on after a clipped sample, so `consumed` still
                                // covers the whole scan.
                                if (at >= dest.size()) {
                                    result.clipped = true;
                                    continue;
                                }
                                // Removes the transform's factor of 8, adds the level shift of 128
                                // and rounds to nearest: 44 gives 5.5 + 128.5 = 134. Coarse
                                // quantization can push values outside 0 to 255, and converting
                                // those to a byte without the clamp would be undefined.
                                const float value = std::floor(block[sy * 8 + sx] / 8 + 128.5f);
                                dest[at] = uint8_t(std::clamp(value, 0.0f, 255.0f));
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace vistarel::readers
