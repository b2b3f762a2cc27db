/*
 * Turns the pixels of a device-independent bitmap into 24-bit ones. DrawDibBits checks the header
 * against the target, then hands RLE streams to DrawRle or walks the uncompressed rows itself
 * after testing once that they all fit in the data. Both ways draw through Canvas, which looks up
 * palette colours, flips bottom-up rows and drops pixels outside the picture. The header must come
 * from ReadDibHeader or be filled in the same way, with the sign of the height giving the row
 * order.
 */
#include "readers/ged/dib_bits.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/graphic_errors.h"

#include <bit>
#include <cstdlib>

namespace vistarel::readers {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// A colour field of bit-field pixels, widened to 8 bits by repeating its high bits below.
struct Field {
    uint32_t mask = 0;
    unsigned shift = 0, width = 0;

    // The width spans from the lowest to the highest set bit: 0x7C00 gives shift 10 and width 5. A
    // zero mask keeps width 0, and the field then reads as 0.
    explicit Field(uint32_t m) : mask(m) {
        if (mask != 0) {
            shift = unsigned(std::countr_zero(mask));
            width = unsigned(std::bit_width(mask >> shift));
        }
    }
    // Fields wider than 8 bits lose their low bits. Narrower ones are moved to the top and
    // repeated downwards, so that full intensity becomes 255: a 5-bit 31 gives 0xF8, then 0xF8 |
    // 0x07 = 0xFF, while 16 gives 0x80 | 0x04 = 0x84.
    uint8_t operator()(uint32_t pixel) const {
        if (width == 0)
            return 0;
        const uint32_t v = (pixel & mask) >> shift;
        if (width >= 8)
            return uint8_t(v >> (width - 8));
        uint32_t out = v << (8 - width);
        for (unsigned filled = width; filled < 8; filled += width)
            out |= out >> width;
        return uint8_t(out);
    }
};

class Canvas {
public:
    Canvas(const DibHeader &header, std::span<const uint8_t> table, Bitmap &target)
        : target_(target), table_(table), width_(header.width), height_(std::abs(header.height)),
          topDown_(header.height < 0) {}

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Pixel `x` of DIB row `y` (row 0 is the bottom one of a bottom-up bitmap); pixels
    // outside the picture are dropped.
    void Put(int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return;
        uint8_t *px = target_.ScanLine(int32_t(topDown_ ? y : height_ - 1 - y)) + 3 * x;
        px[0] = b;
        px[1] = g;
        px[2] = r;
    }
    // Table entries are 4 bytes: blue, green, red and one unused. An index beyond the table draws
    // black, so a short table is no error.
    void PutIndex(int64_t x, int64_t y, unsigned index) {
        if (4 * size_t(index) + 4 > table_.size()) {
            Put(x, y, 0, 0, 0);
            return;
        }
        const uint8_t *e = table_.data() + 4 * size_t(index);
        Put(x, y, e[2], e[1], e[0]);
    }

private:
    Bitmap &target_;
    std::span<const uint8_t> table_;
    int32_t width_, height_;
    bool topDown_;
};

// Each step reads a pair of bytes: a non-zero count repeats the value, a zero count makes the
// value an escape code. Drawing ends at the end-of-bitmap code or once y passes the last row. A
// run too long for its row does not wrap into the next: x goes on growing and Canvas drops the
// pixels.
void DrawRle(const DibHeader &header, std::span<const uint8_t> bits, Canvas &canvas) {
    const bool four = header.compression == kRle4;
    ByteCursor in(bits);
    int64_t x = 0, y = 0;
    while (y < canvas.Height()) {
        const uint8_t count = in.ReadU8(), value = in.ReadU8();
        if (count > 0) {
            // In RLE4 the two nibbles alternate, high one first: count 3 with value 0x12 draws 1,
            // 2, 1.
            for (unsigned i = 0; i < count; ++i, ++x)
                canvas.PutIndex(x, y, four ? (i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return;
        case 2: // delta
            // A delta moves from the current position and draws nothing, so the target keeps its
            // content there.
            x += in.ReadU8();
            y += in.ReadU8();
            break;
        default: { // absolute run, padded to a word
            // Five RLE4 pixels take 3 bytes and are followed by one byte of padding; six also take
            // 3.
            const size_t bytes = four ? (value + 1u) / 2 : value;
            const auto run = in.ReadBytes(bytes);
            for (unsigned i = 0; i < value; ++i, ++x)
                canvas.PutIndex(x, y,
                                four ? (i % 2 ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
            if (bytes % 2)
                in.Skip(1);
            break;
        }
        }
    }
}

} // namespace

// An explicit count is returned unchecked, even above 8 bits per pixel, where a table may still
// lie before the pixels. Callers must bound it before they use it as a size.
uint64_t DibHeader::ColorTableEntries() const {
    if (colorsUsed != 0)
        return colorsUsed;
    return bitCount <= 8 ? uint64_t(1) << bitCount : 0;
}

bool DibHeader::Supported() const {
    switch (bitCount) {
    case 1:
    case 24:
        return compression == kRgb;
    case 4:
        return compression == kRgb || compression == kRle4;
    case 8:
        return compression == kRgb || compression == kRle8;
    case 16:
    case 32:
        return compression == kRgb || compression == kBitFields;
    default:
        return false;
    }
}

DibHeader ReadDibHeader(std::span<const uint8_t> bytes) {
    ByteCursor in(bytes);
    DibHeader h;
    in.Skip(4); // header size
    h.width = in.ReadI32LE();
    h.height = in.ReadI32LE();
    in.Skip(2); // planes
    h.bitCount = in.ReadU16LE();
    h.compression = in.ReadU32LE();
    in.Skip(12); // image size, resolutions
    h.colorsUsed = in.ReadU32LE();
    in.Skip(4);
    return h;
}

void DrawDibBits(const DibHeader &header, std::span<const uint8_t> table,
                 std::span<const uint8_t> masks, std::span<const uint8_t> bits, Bitmap &target) {
    // The height is widened before abs because the magnitude of INT32_MIN does not fit in 32 bits.
    if (!header.Supported() || target.Format() != PixelFormat::pf24bit ||
        target.Width() != header.width || target.Height() != std::abs(int64_t(header.height)))
        throw EGraphicAssertionFailed("DrawDibBits: unsupported bitmap or target");
    Canvas canvas(header, table, target);
    if (header.compression == kRle8 || header.compression == kRle4) {
        DrawRle(header, bits, canvas);
        return;
    }
    const uint64_t width = uint64_t(header.width), height = uint64_t(canvas.Height());
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
    // bytes.
    const uint64_t stride = (CheckedMul(width, header.bitCount) + 31) / 32 * 4;
    const uint64_t rowBytes = PackedRowBytes(width, header.bitCount);
    // The last row counts without its padding, so data that stops right after the last pixel is
    // accepted. The row loop below relies on this test and checks no further bounds on `bits`.
    if (height > 0 && CheckedAdd(CheckedMul(stride, height - 1), rowBytes) > bits.size())
        RaiseTruncated();
    // Default masks: 5-5-5 for 16-bit pixels, replaced below for bit fields and for plain 32-bit
    // pixels.
    uint32_t red = 0x7C00, green = 0x3E0, blue = 0x1F;
    if (header.compression == kBitFields) {
        ByteCursor m(masks);
        red = m.ReadU32LE();
        green = m.ReadU32LE();
        blue = m.ReadU32LE();
    } else if (header.bitCount == 32) {
        red = 0xFF0000;
        green = 0xFF00;
        blue = 0xFF;
    }
    const Field r(red), g(green), b(blue);
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t *row = bits.data() + y * stride;
        for (uint64_t x = 0; x < width; ++x) {
            switch (header.bitCount) {
            case 1:
                // The leftmost pixel is the highest bit of its byte.
                canvas.PutIndex(int64_t(x), int64_t(y), row[x / 8] >> (7 - x % 8) & 1);
                break;
            case 4:
                canvas.PutIndex(int64_t(x), int64_t(y),
                                x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                break;
            case 8:
                canvas.PutIndex(int64_t(x), int64_t(y), row[x]);
                break;
            case 24:
                canvas.Put(int64_t(x), int64_t(y), row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            default: {
                const uint8_t *p = row + x * header.bitCount / 8;
                // The top byte is widened before its shift, since shifting it by 24 as an int
                // could reach the sign bit.
                const uint32_t v = header.bitCount == 16 ? uint32_t(p[0] | p[1] << 8)
                                                         : uint32_t(p[0] | p[1] << 8 | p[2] << 16) |
                                                               uint32_t(p[3]) << 24;
                canvas.Put(int64_t(x), int64_t(y), r(v), g(v), b(v));
                break;
            }
            }
        }
    }
}

} // namespace vistarel::readers
