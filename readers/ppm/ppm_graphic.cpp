/*
 * Reads the six PBM, PGM and PPM variants, plain (types 1 to 3) and raw (4 to 6), into 1-, 8- or
 * 24-bit bitmaps. ReadHeader serves both the property query and the load, and leaves the input at
 * the first pixel. Text is parsed byte by byte from a window onto FInput, while raw rows are read
 * from the source directly, so Sync has to bring the source level with the parser in between.
 * FRemainingSize counts the bytes not yet consumed on either route and is what the checks for
 * missing data go by.
 */
#include "readers/ppm/ppm_graphic.h"

#include "readers/checked_size.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <cstring>
#include <utility>
#include <vector>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "PBM, PGM or PPM";
constexpr const char *kShortName = "PPM";
// Numbers from here on would not fit in 32 bits once a further digit is added.
constexpr uint64_t kNumberLimit = 4294967248u;

std::unique_ptr<TGraphic> CreatePPM() {
    return std::make_unique<TPPMGraphic>();
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

const GraphicClass TPPMGraphic::Class{"TPPMGraphic", &TImageReaderGraphic::Class, CreatePPM,
                                      &TPPMGraphic::CanLoad};

// A loose probe: the size test comes first so that both bytes exist, and the numbers are left for
// ReadHeader to judge.
bool TPPMGraphic::CanLoad(std::span<const uint8_t> data) {
    return data.size() > 10 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
}

// Borrows the source without owning it, so FInput has to be cleared before the source goes away.
// The three equal pointers form an empty window, which makes the first NextByte fetch one. The
// source must already stand behind the two type characters.
void TPPMGraphic::BeginReading(ByteSource &source) {
    FInput = &source;
    FWindowStart = FSource = FWindowEnd = nullptr;
    FRemainingSize = source.Remaining();
}

// While a window is parsed, the source itself stays at the window's start. This moves it on by the
// bytes really consumed and drops the window, whose unread rest is then fetched again.
void TPPMGraphic::Sync() {
    FInput->Skip(uint64_t(FSource - FWindowStart));
    FWindowStart = FSource = FWindowEnd = nullptr;
}

void TPPMGraphic::NextWindow() {
    if (FRemainingSize == 0)
        RaiseGraphicErrorFmt(44, kShortName);
    // The new window has to begin at the first unread byte, so the used part of the old one is
    // skipped first.
    Sync();
    const auto window = FInput->Window(1);
    FWindowStart = FSource = window.data();
    FWindowEnd = window.data() + window.size();
}

uint8_t TPPMGraphic::NextByte() {
    if (FSource == FWindowEnd)
        NextWindow();
    --FRemainingSize;
    return *FSource++;
}

// Returns the next digit and passes over anything else, comments included. Plain bitmaps need no
// spaces between pixels for this reason: "0110" gives four of them. Data that ends during the
// search raises an error in NextWindow.
uint8_t TPPMGraphic::ReadDigit() {
    for (;;) {
        uint8_t c = NextByte();
        if (IsDigit(c))
            return c;
        if (c == '#') {
            do
                c = NextByte();
            while (c != '\n' && c != '\r');
            // Looks at the byte after a carriage return without consuming it, so a digit that
            // follows directly is still there for the loop.
            if (c == '\r' && FRemainingSize > 0) {
                if (FSource == FWindowEnd)
                    NextWindow();
                if (*FSource == '\n')
                    NextByte();
            }
        }
    }
}

// Consumes exactly one character behind the number. After the last header number that is the
// single separator before raw data, so ReadRaw starts on the first pixel byte.
uint32_t TPPMGraphic::ReadNumber() {
    uint64_t value = uint64_t(ReadDigit() - '0');
    // The number ends at the first character that is no digit, or at the end of the data.
    while (FRemainingSize > 0) {
        const uint8_t c = NextByte();
        if (!IsDigit(c))
            break;
        value = value * 10 + (c - '0');
        // The check after each digit keeps the value below 2^32, so the final cast loses nothing
        // and the 64-bit multiplication cannot overflow.
        if (value >= kNumberLimit)
            RaiseTruncated();
    }
    return uint32_t(value);
}

void TPPMGraphic::ReadRaw(std::span<uint8_t> dest) {
    if (dest.size() > FRemainingSize)
        RaiseGraphicErrorFmt(44, kShortName);
    // The parser's window reaches beyond what it has consumed, so the source is set to the true
    // position before it is read directly.
    Sync();
    FInput->Read(dest);
    FRemainingSize -= dest.size();
}

// Returns false for a wrong type or values out of range, while missing data and oversized numbers
// raise. The load lets such errors through; the property query turns them into false.
bool TPPMGraphic::ReadHeader(ByteSource &source, uint8_t &type) {
    const auto start = source.Window(2);
    if (start.size() < 2 || start[0] != 'P' || !IsDigit(start[1]))
        return false;
    type = uint8_t(start[1] - '0');
    if (type < 1 || type > 6)
        return false;
    source.Seek(2);
    BeginReading(source);
    TImageProperties &p = FImageProperties;
    const uint32_t width = ReadNumber(), height = ReadNumber();
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    p.Width = int32_t(width);
    p.Height = int32_t(height);
    // Bitmaps state no maximum in the file; their samples are 0 or 1.
    FMaximumValue = 1;
    if (type != 1 && type != 4) {
        FMaximumValue = ReadNumber();
        // The load divides by the maximum and builds a table with one entry per value, so zero and
        // anything above 16 bits are refused.
        if (FMaximumValue == 0 || FMaximumValue > 65535)
            return false;
    }
    const uint8_t bits = FMaximumValue > 255 ? 16 : 8;
    switch (type) {
    case 1:
    case 4:
        p.BitsPerSample = 1;
        p.SamplesPerPixel = 1;
        p.ColorScheme = csIndexed;
        break;
    // Grey counts as indexed because the load gives the bitmap a grey palette and stores the
    // samples as indexes.
    case 2:
    case 5:
        p.BitsPerSample = bits;
        p.SamplesPerPixel = 1;
        p.ColorScheme = csIndexed;
        break;
    default:
        p.BitsPerSample = bits;
        p.SamplesPerPixel = 3;
        p.ColorScheme = csRGB;
        break;
    }
    p.BitsPerPixel = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
    return true;
}

bool TPPMGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    FImageProperties.Compression = TCompressionType::ctNone;
    ByteSource source(data);
    uint8_t type;
    bool known = false;
    try {
        known = ReadHeader(source, type);
    } catch (const EInvalidGraphic &) {
    }
    // The source is local to this method, so the pointer is dropped after a failure too.
    FInput = nullptr;
    return known;
}

void TPPMGraphic::DoLoadFromSource(ByteSource &source, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory({}, imageIndex);
    FImageProperties = TImageProperties();
    FImageProperties.Compression = TCompressionType::ctNone;
    uint8_t type = 0;
    // The header's own errors (a number too large, data ending in it) are the load's errors.
    if (!ReadHeader(source, type))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(66)));
    const uint64_t width = uint64_t(p.Width), height = uint64_t(p.Height);
    const uint32_t maximum = FMaximumValue;
    CheckPixelCount(p.Width, p.Height);
    const unsigned samples = p.SamplesPerPixel;
    const bool plain = type <= 3;
    const uint64_t sampleBytes = maximum > 255 ? 2 : 1;
    // A plain sample takes a character at least, a raw one its bytes.
    const uint64_t needed = type == 4 ? CheckedMul(PackedRowBytes(width, 1), height)
                            : plain   ? CheckedMul(CheckedMul(width, height), samples)
                                    : CheckedMul(CheckedMul(width, height), samples * sampleBytes);
    // Refused before the bitmap is allocated, so a tiny file cannot ask for a huge picture. A type
    // 6 picture of 100 by 50 with maximum 255 needs 15000 bytes.
    if (needed > FRemainingSize)
        RaiseGraphicErrorFmt(44, kShortName);

    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(0);
    cm.SetTargetOptions(0);
    cm.SetTargetSamplesPerPixel(1);
    cm.SetTargetBitsPerSample(type == 1 || type == 4 ? 1 : 8);
    if (type != 3 && type != 6)
        FBitmap.SetPalette(cm.CreateGrayscalePalette(type == 1 || type == 4));
    const PixelFormat format = type == 1 || type == 4 ? PixelFormat::pf1bit
                               : samples == 1         ? PixelFormat::pf8bit
                                                      : PixelFormat::pf24bit;
    // Plain bitmaps set their black pixels' bits; every other row is written whole.
    if (type == 1)
        FBitmap.SetSize(p.Width, p.Height, format);
    else
        FBitmap.SetSizeForOverwrite(p.Width, p.Height, format);
    if (FBitmap.Empty()) {
        EndRowProgress();
        return;
    }

    // Each sample's 8-bit value; one above the maximum value is refused.
    std::vector<uint8_t> scale(size_t(maximum) + 1);
    // With a maximum of 15, the value 7 becomes 7 * 255 / 15 = 119. For 255 the table is the
    // identity.
    for (uint32_t v = 0; v <= maximum; ++v)
        scale[v] = maximum == 255 ? uint8_t(v) : uint8_t(uint64_t(v) * 255 / maximum);
    auto scaled = [&](uint32_t v) -> uint8_t {
        if (v > maximum)
            RaiseTruncated();
        return scale[v];
    };
    const size_t rowSamples = size_t(width) * samples;
    // A raw row as stored, for the rows that are not read straight into the picture.
    std::vector<uint8_t> stored(type >= 5 && maximum != 255 ? size_t(rowSamples * sampleBytes) : 0);
    try {
        for (uint64_t y = 0; y < height; ++y) {
            uint8_t *row = FBitmap.ScanLine(int32_t(y));
            switch (type) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                for (uint64_t x = 0; x < width; ++x)
                    if (ReadDigit() & 1)
                        row[x / 8] |= uint8_t(0x80 >> (x % 8));
                break;
            case 4:
                // Raw bitmap rows are already packed to whole bytes, highest bit first, so they go
                // in unchanged.
                ReadRaw({row, size_t(PackedRowBytes(width, 1))});
                break;
            case 2:
                for (uint64_t x = 0; x < width; ++x)
                    row[x] = scaled(ReadNumber());
                break;
            case 3:
                for (uint64_t x = 0; x < width; ++x) {
                    uint8_t rgb[3];
                    for (uint8_t &c : rgb)
                        c = scaled(ReadNumber());
                    row[3 * x] = rgb[2];
                    row[3 * x + 1] = rgb[1];
                    row[3 * x + 2] = rgb[0];
                }
                break;
            default:
                // Colour samples are stored red first and written blue first.
                if (stored.empty()) {
                    // With maximum 255 the stored bytes are the final values, so the row is read
                    // in place and just red and blue change places.
                    ReadRaw({row, rowSamples});
                    if (samples == 3)
                        for (size_t x = 0; x < rowSamples; x += 3)
                            std::swap(row[x], row[x + 2]);
                    break;
                }
                ReadRaw(stored);
                for (size_t i = 0; i < rowSamples; ++i) {
                    // Two-byte samples are stored high byte first.
                    const uint32_t v = sampleBytes == 2
                                           ? uint32_t(stored[2 * i]) << 8 | stored[2 * i + 1]
                                           : stored[i];
                    // Mirrors the sample within its pixel: indexes 3, 4 and 5 go to 5, 4 and 3.
                    // Grey keeps its index.
                    row[samples == 3 ? i - i % 3 + (2 - i % 3) : i] = scaled(v);
                }
                break;
            }
            RowProgress(int64_t(y) + 1, int64_t(height));
        }
    } catch (...) {
        // Rows not reached may never have been written, so a partly read picture is not kept.
        FBitmap.Clear();
        throw;
    }
    FInput = nullptr;
    EndRowProgress();
}

} // namespace vistarel::readers
