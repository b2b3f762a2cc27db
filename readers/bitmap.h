// The readers' picture: width, height, pixel format, rows top-down with a stride that is a
// multiple of 4 bytes (so a QImage can be laid over the rows without copying), a palette
// for the indexed formats and an optional transparency: one colour, or one palette index. No
// Qt here.
//
// Pixel layouts (little-endian words, as the display toolkits use them):
//   pf1bit, pf4bit  palette indices, most significant bits first
//   pf8bit          palette index (or grey level with a grey palette)
//   pf15bit         16-bit word 0RRRRRGGGGGBBBBB
//   pf16bit         16-bit word RRRRRGGGGGGBBBBB
//   pf24bit         bytes B, G, R
//   pf32bit         bytes B, G, R, A (alpha meaningful only when AlphaFormat says so)
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vistarel::readers {

enum class PixelFormat : uint8_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// Bits of one pixel; 0 for pfDevice and pfCustom.
int BitsPerPixel(PixelFormat format);

enum class AlphaFormat : uint8_t { afIgnored, afDefined, afPremultiplied };

// A palette colour: 0xAARRGGBB.
using PaletteColor = uint32_t;
inline constexpr PaletteColor RgbColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return PaletteColor(a) << 24 | PaletteColor(r) << 16 | PaletteColor(g) << 8 | b;
}

class Bitmap {
public:
    Bitmap() = default;

    // Allocates zero-filled rows after the pixel budget check (EImageTooLarge); pfDevice and
    // pfCustom are refused. Palette, transparency and alpha format are kept.
    void SetSize(int32_t width, int32_t height, PixelFormat format);
    // The same for a reader that writes every byte of every row's pixels itself: the rows are
    // not cleared first, only the padding after each row's pixels is.
    void SetSizeForOverwrite(int32_t width, int32_t height, PixelFormat format);
    // Back to an empty picture (no rows, no palette, no transparency).
    void Clear();

    bool Empty() const { return width_ == 0 || height_ == 0; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    // Bytes from one row to the next (a multiple of 4).
    size_t Stride() const { return stride_; }
    // Bytes of pixel data in one row (without the padding).
    size_t RowBytes() const;

    // Row `row` (0 = top), Stride() bytes; a row outside the picture raises
    // EGraphicAssertionFailed.
    std::span<uint8_t> Row(int32_t row);
    std::span<const uint8_t> Row(int32_t row) const;
    uint8_t *ScanLine(int32_t row) { return Row(row).data(); }
    const uint8_t *ScanLine(int32_t row) const { return Row(row).data(); }
    std::span<const uint8_t> Pixels() const { return pixels_; }
    std::span<uint8_t> Pixels() { return pixels_; }

    const std::vector<PaletteColor> &Palette() const { return palette_; }
    // At most 256 entries are kept.
    void SetPalette(std::vector<PaletteColor> palette);

    // Pixels of this colour are transparent, whatever their palette index.
    const std::optional<PaletteColor> &TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(std::optional<PaletteColor> color) { transparentColor_ = color; }
    // Pixels of this palette index are transparent; another entry of the same colour stays
    // opaque (a GIF names its transparent pixels by index).
    const std::optional<uint8_t> &TransparentIndex() const { return transparentIndex_; }
    void SetTransparentIndex(std::optional<uint8_t> index) { transparentIndex_ = index; }

    AlphaFormat Alpha() const { return alphaFormat_; }
    void SetAlphaFormat(AlphaFormat format) { alphaFormat_ = format; }

private:
    // The pixels' storage: large pictures on huge pages where the system offers them, and the
    // bytes a resize adds left uninitialised.
    template <typename T> struct PixelAllocator {
        using value_type = T;
        PixelAllocator() = default;
        template <typename U> PixelAllocator(const PixelAllocator<U> &) {}
        T *allocate(size_t n) { return static_cast<T *>(AllocatePixels(n * sizeof(T))); }
        void deallocate(T *p, size_t n) { FreePixels(p, n * sizeof(T)); }
        template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
        template <typename U, typename... Args> void construct(U *p, Args &&...args) {
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
        }
        bool operator==(const PixelAllocator &) const { return true; }
    };
    static void *AllocatePixels(size_t bytes);
    static void FreePixels(void *pixels, size_t bytes);
    // Checks the size and the format; the stride of a row.
    size_t Layout(int32_t width, int32_t height, PixelFormat format, uint64_t &total) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    PixelFormat format_ = PixelFormat::pfDevice;
    size_t stride_ = 0;
    std::vector<uint8_t, PixelAllocator<uint8_t>> pixels_;
    std::vector<PaletteColor> palette_;
    std::optional<PaletteColor> transparentColor_;
    std::optional<uint8_t> transparentIndex_;
    AlphaFormat alphaFormat_ = AlphaFormat::afIgnored;
};

} // namespace vistarel::readers
