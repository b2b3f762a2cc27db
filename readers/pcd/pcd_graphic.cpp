/*
 * Turns one resolution level of a PhotoCD pack into a 24-bit bitmap. Header reading settles the
 * turned size and the rotation; loading then copies the stored luminance and chrominance rows into
 * three planes already sized for the final level, doubles them in place until they fill it, and
 * converts them row by row to BGR. The planes keep the unturned size throughout; only the bitmap
 * has the turned one.
 */
#include "readers/pcd/pcd_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <array>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "PCD";
constexpr size_t kSector = 2048;
constexpr size_t kMinimumSize = 3 * kSector;
constexpr size_t kRotationByte = 3586;

std::unique_ptr<TGraphic> CreatePCD() {
    return std::make_unique<TPCDGraphic>();
}

bool IsOverview(std::span<const uint8_t> data) {
    return CompareSignature(data, "PCD_OPA", 7) == 0;
}

bool IsImagePack(std::span<const uint8_t> data) {
    // The size test must come first: subspan needs an offset that lies within the data.
    return data.size() > kSector + 3 && CompareSignature(data.subspan(kSector), "PCD", 3) == 0;
}

uint32_t LevelWidth(uint32_t level) {
    return 192u << level;
}
uint32_t LevelHeight(uint32_t level) {
    return 128u << level;
}

} // namespace

const GraphicClass TPCDGraphic::Class{"TPCDGraphic", &TImageReaderGraphic::Class, CreatePCD,
                                      &TPCDGraphic::CanLoad};

bool TPCDGraphic::CanLoad(std::span<const uint8_t> data) {
    return data.size() > kMinimumSize && (IsOverview(data) || IsImagePack(data));
}

bool TPCDGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    // Indexes above 5 mean level 5. DoLoadFromMemory clamps the same way and must agree, since the
    // bitmap is sized from these properties but the planes from the level.
    const uint32_t level = std::min<uint32_t>(imageIndex, 5);
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    if (data.size() <= kMinimumSize)
        return false;
    TImageProperties &p = FImageProperties;
    p.Overview = IsOverview(data);
    if (!p.Overview && !IsImagePack(data))
        return false;
    // The size test above guarantees more than 6144 bytes, so byte 3586 can be read.
    p.Rotate = data[kRotationByte] & 3;
    const uint32_t used = p.Overview ? 0 : level;
    p.Width = int32_t(LevelWidth(used));
    p.Height = int32_t(LevelHeight(used));
    // Odd values are quarter turns: level 0 then reports 128 x 192.
    if (p.Rotate & 1)
        std::swap(p.Width, p.Height);
    p.ColorScheme = csPhotoYCC;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.BitsPerPixel = 24;
    p.Compression = used < 3 ? TCompressionType::ctNone : TCompressionType::ctPCDHuffmann;
    // An overview's count is stored high byte first: bytes 1 and 2 give 258.
    p.ImageCount = p.Overview ? uint32_t(data[10]) << 8 | data[11] : 5;
    return true;
}

void TPCDGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    if (!DoReadImageProperties(data, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(63)));
    const uint32_t level = std::min<uint32_t>(imageIndex, 5);
    // Nothing above level 2 is read from the file; level 4, for example, starts from 768 x 512
    // samples and doubles them twice.
    const uint32_t readLevel = std::min<uint32_t>(level, 2);
    const size_t readWidth = LevelWidth(readLevel), readHeight = LevelHeight(readLevel);
    const size_t width = LevelWidth(level), height = LevelHeight(level);

    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(0);
    cm.SetTargetOptions(0);
    cm.SetSourceColorScheme(csPhotoYCC);
    cm.SetSourceBitsPerSample(8);
    cm.SetSourceSamplesPerPixel(3);
    cm.SetTargetColorScheme(csBGR);
    cm.SetTargetBitsPerSample(8);
    cm.SetTargetSamplesPerPixel(3);
    // PhotoYCC's luma is made with the coefficients of television (0.299, 0.587, 0.114).
    const std::array<float, 3> luma = {0.299f, 0.587f, 0.114f};
    cm.SetYCbCrParameters(luma, 2, 2);
    EndRowProgress();
    if (p.Overview)
        return; // an overview pack has no picture of its own

    // Each pair of rows: two luminance rows, then half a row of each chrominance plane.
    const uint64_t start = uint64_t(readLevel == 0 ? 4 : readLevel == 1 ? 23 : 96) * kSector;
    // At level 0 a pair takes 576 bytes: 192 + 192 of luminance, then 96 + 96 of chrominance.
    const uint64_t pairBytes = 3 * uint64_t(readWidth);
    ByteCursor in(data);
    in.Seek(start);
    // Taking the whole level in one read makes a short pack fail before the planes are allocated,
    // and lets the copy loop below run without checks of its own.
    const auto stored = in.ReadBytes(pairBytes * (readHeight / 2));

    CheckPixelCount(int64_t(width), int64_t(height));
    const size_t planeSize = width * height;
    std::vector<uint8_t> y(planeSize), c1(planeSize), c2(planeSize);
    StartRowProgress(p.Width, std::string(GraphicString(64)));
    // Rows are packed at readWidth in the file but laid out at the final width in the planes, the
    // stride InterpolatePlane2x is given. Pair 1 fills luminance rows 2 and 3, but only row 1 of
    // each chrominance plane.
    for (size_t pair = 0; pair < readHeight / 2; ++pair) {
        RowProgress(int64_t(2 * pair), int64_t(readHeight));
        const uint8_t *s = stored.data() + pair * pairBytes;
        std::memcpy(y.data() + 2 * pair * width, s, readWidth);
        std::memcpy(y.data() + (2 * pair + 1) * width, s + readWidth, readWidth);
        std::memcpy(c1.data() + pair * width, s + 2 * readWidth, readWidth / 2);
        std::memcpy(c2.data() + pair * width, s + 2 * readWidth + readWidth / 2, readWidth / 2);
    }
    EndRowProgress();

    StartRowProgress(p.Width, std::string(GraphicString(65)));
    // Chrominance stays one doubling behind luminance here. For level 3, luminance grows from 768
    // x 512 to 1536 x 1024 and chrominance from 384 x 256 to 768 x 512; the step after the loop
    // closes the gap, and is the only one for levels 0 to 2.
    for (uint32_t l = 3; l <= level; ++l) {
        InterpolatePlane2x(LevelWidth(l - 1), LevelHeight(l - 1), width, y);
        InterpolatePlane2x(LevelWidth(l - 2), LevelHeight(l - 2), width, c1);
        InterpolatePlane2x(LevelWidth(l - 2), LevelHeight(l - 2), width, c2);
        RowProgress(l, level);
    }
    InterpolatePlane2x(width / 2, height / 2, width, c1);
    InterpolatePlane2x(width / 2, height / 2, width, c2);
    EndRowProgress();

    StartRowProgress(p.Width, std::string(GraphicString(66)));
    FBitmap.SetSize(p.Width, p.Height, PixelFormat::pf24bit);
    std::vector<uint8_t> row(3 * width);
    for (size_t r = 0; r < height; ++r) {
        const std::array<std::span<const uint8_t>, 3> planes = {
            std::span<const uint8_t>(y).subspan(r * width, width),
            std::span<const uint8_t>(c1).subspan(r * width, width),
            std::span<const uint8_t>(c2).subspan(r * width, width)};
        if (p.Rotate == 1 || p.Rotate == 3) {
            cm.ConvertRow(SourcePlanes(planes), row, uint32_t(width));
            // A quarter turn: pixel x of row r goes to column r (or its mirror) of line x
            // (or its mirror).
            const size_t column = p.Rotate == 1 ? r : height - 1 - r;
            for (size_t x = 0; x < width; ++x) {
                const size_t line = p.Rotate == 1 ? width - 1 - x : x;
                std::memcpy(FBitmap.ScanLine(int32_t(line)) + 3 * column, row.data() + 3 * x, 3);
            }
        } else {
            cm.ConvertRow(SourcePlanes(planes), FBitmap.Row(int32_t(r)), uint32_t(width));
        }
        RowProgress(int64_t(r) + 1, int64_t(height));
    }
    EndRowProgress();
}

void InterpolatePlane2x(size_t width, size_t height, size_t stride, std::span<uint8_t> plane) {
    if (width == 0 || height == 0)
        return;
    // The last row needs only 2 * width bytes, not a full stride, so a plane that ends right after
    // its samples is accepted.
    if (2 * width > stride || (2 * height - 1) * stride + 2 * width > plane.size())
        throw EGraphicAssertionFailed("InterpolatePlane2x: the plane cannot hold the result");
    uint8_t *const p = plane.data();
    // Rows are widened from the last to the first, each from its end, so that no sample is
    // overwritten before it is read.
    for (size_t y = height; y-- > 0;) {
        const uint8_t *source = p + y * stride;
        uint8_t *target = p + 2 * y * stride;
        // The last sample has no right neighbour and is repeated: 10, 21 becomes 10, 16, 21, 21.
        target[2 * width - 1] = target[2 * width - 2] = source[width - 1];
        for (size_t x = width - 1; x-- > 0;) {
            const unsigned a = source[x], b = source[x + 1];
            target[2 * x + 1] = uint8_t((a + b + 1) / 2);
            target[2 * x] = uint8_t(a);
        }
    }
    // The odd rows between two widened rows.
    for (size_t y = 0; y + 1 < height; ++y) {
        const uint8_t *above = p + 2 * y * stride;
        const uint8_t *below = above + 2 * stride;
        uint8_t *row = p + (2 * y + 1) * stride;
        for (size_t x = 0; x + 1 < width; ++x) {
            const size_t c = 2 * x;
            row[c] = uint8_t((above[c] + below[c] + 1u) / 2);
            // The mean of four uses the original samples at even columns, not the widened ones
            // between them, so it is rounded only once.
            row[c + 1] = uint8_t((above[c] + above[c + 2] + below[c] + below[c + 2] + 2u) / 4);
        }
        // Both final columns hold the same value in the widened rows, so a vertical mean is
        // enough.
        const size_t c = 2 * (width - 1);
        row[c] = uint8_t((above[c] + below[c] + 1u) / 2);
        row[c + 1] = uint8_t((above[c + 1] + below[c + 1] + 1u) / 2);
    }
    // The bottom row has nothing below it and repeats the one above; this also completes a plane
    // of height 1.
    std::memcpy(p + (2 * height - 1) * stride, p + (2 * height - 2) * stride, 2 * width);
}

} // namespace vistarel::readers
