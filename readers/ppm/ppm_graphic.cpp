#include "readers/ppm/ppm_graphic.h"

#include "readers/checked_size.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <cstring>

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

bool TPPMGraphic::CanLoad(std::span<const uint8_t> data) {
    return data.size() > 10 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
}

uint8_t TPPMGraphic::NextByte() {
    if (FRemainingSize == 0)
        RaiseGraphicErrorFmt(44, kShortName);
    --FRemainingSize;
    return FData[size_t(FSource++)];
}

uint8_t TPPMGraphic::ReadDigit() {
    for (;;) {
        uint8_t c = NextByte();
        if (IsDigit(c))
            return c;
        if (c == '#') {
            do
                c = NextByte();
            while (c != '\n' && c != '\r');
            if (c == '\r' && FRemainingSize > 0 && FData[size_t(FSource)] == '\n')
                NextByte();
        }
    }
}

uint32_t TPPMGraphic::ReadNumber() {
    uint64_t value = uint64_t(ReadDigit() - '0');
    // The number ends at the first character that is no digit, or at the end of the data.
    while (FRemainingSize > 0) {
        const uint8_t c = NextByte();
        if (!IsDigit(c))
            break;
        value = value * 10 + (c - '0');
        if (value >= kNumberLimit)
            RaiseTruncated();
    }
    return uint32_t(value);
}

bool TPPMGraphic::ReadHeader(uint8_t &type) {
    if (FData.size() < 2 || FData[0] != 'P' || !IsDigit(FData[1]))
        return false;
    type = uint8_t(FData[1] - '0');
    if (type < 1 || type > 6)
        return false;
    FSource = 2;
    FRemainingSize = FData.size() - 2;
    TImageProperties &p = FImageProperties;
    const uint32_t width = ReadNumber(), height = ReadNumber();
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    p.Width = int32_t(width);
    p.Height = int32_t(height);
    FMaximumValue = 1;
    if (type != 1 && type != 4) {
        FMaximumValue = ReadNumber();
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
    FData = data;
    uint8_t type;
    try {
        return ReadHeader(type);
    } catch (const EInvalidGraphic &) {
        return false;
    }
}

void TPPMGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    FImageProperties = TImageProperties();
    FImageProperties.Compression = TCompressionType::ctNone;
    FData = data;
    uint8_t type = 0;
    // The header's own errors (a number too large, data ending in it) are the load's errors.
    if (!ReadHeader(type))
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
    FBitmap.SetSize(p.Width, p.Height, format);
    if (FBitmap.Empty()) {
        EndRowProgress();
        return;
    }

    // A sample of the file as 8 bits; one above the maximum value is refused.
    auto scaled = [maximum](uint32_t v) -> uint8_t {
        if (v > maximum)
            RaiseTruncated();
        return maximum == 255 ? uint8_t(v) : uint8_t(uint64_t(v) * 255 / maximum);
    };
    auto rawSample = [&]() -> uint32_t {
        if (sampleBytes == 1)
            return NextByte();
        const uint32_t high = NextByte();
        return high << 8 | NextByte();
    };
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t *row = FBitmap.ScanLine(int32_t(y));
        switch (type) {
        case 1:
            for (uint64_t x = 0; x < width; ++x)
                if (ReadDigit() & 1)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            break;
        case 4: {
            const size_t n = size_t(PackedRowBytes(width, 1));
            std::memcpy(row, FData.data() + FSource, n);
            FSource += n;
            FRemainingSize -= n;
            break;
        }
        case 2:
            for (uint64_t x = 0; x < width; ++x)
                row[x] = scaled(ReadNumber());
            break;
        case 5:
            for (uint64_t x = 0; x < width; ++x)
                row[x] = scaled(rawSample());
            break;
        default:
            for (uint64_t x = 0; x < width; ++x) {
                uint8_t rgb[3];
                for (uint8_t &c : rgb)
                    c = scaled(type == 3 ? ReadNumber() : rawSample());
                row[3 * x] = rgb[2];
                row[3 * x + 1] = rgb[1];
                row[3 * x + 2] = rgb[0];
            }
            break;
        }
        RowProgress(int64_t(y) + 1, int64_t(height));
    }
    EndRowProgress();
}

} // namespace vistarel::readers
