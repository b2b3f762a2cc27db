/*
 * Holds the pixels of a decoded picture and decides how they lie in memory. Both sizing methods
 * pass through Layout, which checks format and size and computes the stride, before they touch the
 * picture; Row then uses that stride to find a row. Storage comes from one of two allocators
 * chosen by size alone, so allocation and release must agree on the byte count.
 */
#include "readers/bitmap.h"

#include "readers/checked_size.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace vistarel::readers {

int BitsPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::pf1bit:
        return 1;
    case PixelFormat::pf4bit:
        return 4;
    case PixelFormat::pf8bit:
        return 8;
    // The 15-bit format still occupies a whole 16-bit word.
    case PixelFormat::pf15bit:
    case PixelFormat::pf16bit:
        return 16;
    case PixelFormat::pf24bit:
        return 24;
    case PixelFormat::pf32bit:
        return 32;
    case PixelFormat::pfDevice:
    case PixelFormat::pfCustom:
        break;
    }
    return 0;
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Blocks of 8 MiB and more take the huge page path.
constexpr size_t kHugeFrom = 4 * kHugePage;

} // namespace

// A picture of many megabytes is written once from end to end as soon as it is decoded: on
// huge pages that costs a few page faults instead of one every 4 KiB.
void *Bitmap::AllocatePixels(size_t bytes) {
    if (bytes < kHugeFrom)
        return ::operator new(bytes);
    // The size is rounded up to whole 2 MiB pages, as aligned_alloc expects a multiple of the
    // alignment: 9 MiB becomes 10 MiB.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *pixels = std::aligned_alloc(kHugePage, rounded);
    if (!pixels)
        throw std::bad_alloc();
    ::madvise(pixels, rounded, MADV_HUGEPAGE);
    return pixels;
}

void Bitmap::FreePixels(void *pixels, size_t bytes) {
    // `bytes` must be the count given to AllocatePixels, not the rounded one, or the block would
    // go to the wrong release function.
    if (bytes < kHugeFrom)
        ::operator delete(pixels);
    else
        std::free(pixels);
}

size_t Bitmap::Layout(int32_t width, int32_t height, PixelFormat format, uint64_t &total) const {
    const int bits = BitsPerPixel(format);
    if (bits == 0)
        throw EGraphicAssertionFailed("Bitmap::SetSize: no storage for this pixel format");
    CheckPixelCount(width, height);
    // Packed bytes rounded up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, so the stride
    // is 16.
    const uint64_t stride = (PackedRowBytes(uint64_t(width), uint64_t(bits)) + 3) / 4 * 4;
    total = CheckedMul(stride, uint64_t(height));
    return size_t(stride);
}

void Bitmap::SetSize(int32_t width, int32_t height, PixelFormat format) {
    uint64_t total = 0;
    const size_t stride = Layout(width, height, format, total);
    pixels_.assign(size_t(total), 0);
    // assign keeps a larger old block, so the surplus is given back after a big picture makes way
    // for a small one.
    pixels_.shrink_to_fit();
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = stride;
}

void Bitmap::SetSizeForOverwrite(int32_t width, int32_t height, PixelFormat format) {
    uint64_t total = 0;
    const size_t stride = Layout(width, height, format, total);
    // A fresh block: the old rows are neither copied nor kept.
    decltype(pixels_)().swap(pixels_);
    // The allocator's construct without arguments leaves each byte uninitialised, so this resize
    // writes nothing.
    pixels_.resize(size_t(total));
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = stride;
    // RowBytes reads width_ and format_, so they have to be set by now. Clearing the padding keeps
    // leftover memory out of the rows.
    const size_t used = RowBytes();
    if (used < stride)
        for (int32_t y = 0; y < height; ++y)
            std::memset(pixels_.data() + size_t(y) * stride + used, 0, stride - used);
}

void Bitmap::Clear() {
    *this = Bitmap();
}

size_t Bitmap::RowBytes() const {
    return size_t(PackedRowBytes(uint64_t(width_), uint64_t(BitsPerPixel(format_))));
}

std::span<uint8_t> Bitmap::Row(int32_t row) {
    if (row < 0 || row >= height_)
        throw EGraphicAssertionFailed(fmt::format("Bitmap row {} outside 0..{}", row, height_ - 1));
    // The span includes the row's padding, so it can be longer than RowBytes().
    return std::span<uint8_t>(pixels_).subspan(size_t(row) * stride_, stride_);
}

std::span<const uint8_t> Bitmap::Row(int32_t row) const {
    if (row < 0 || row >= height_)
        throw EGraphicAssertionFailed(fmt::format("Bitmap row {} outside 0..{}", row, height_ - 1));
    return std::span<const uint8_t>(pixels_).subspan(size_t(row) * stride_, stride_);
}

void Bitmap::SetPalette(std::vector<PaletteColor> palette) {
    if (palette.size() > 256)
        palette.resize(256);
    palette_ = std::move(palette);
}

} // namespace vistarel::readers
