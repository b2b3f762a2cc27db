// Conversion of pixel rows from the sample layout a reader finds in a file (colour scheme,
// bits per sample, samples per pixel, byte order, interleaved or planar) into the layout of
// the bitmap it fills, plus the palettes, gamma table and YCbCr parameters that go with it.
//
// A reader sets the schemes, depths, sample counts and options (and SetYCbCrParameters /
// SetGamma when the file gives them), builds palettes if needed, then calls ConvertRow once
// per row (once per pass row for interlaced data). Every buffer handed in is checked
// against what the conversion will read and write; nothing is written outside the target
// and nothing is ever written into the source. One manager per reader, no shared state.
#pragma once

#include "readers/bitmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vistarel::readers {

// Ordinals matter: readers map file codes onto them.
enum TColorScheme : uint8_t {
    csUnknown,
    csIndexed,
    csIndexedA,
    csG,
    csGA,
    csRGB,
    csRGBA,
    csBGR,
    csBGRA,
    csCMY,
    csCMYK,
    csCIELab,
    csITULab,
    csCIELog2L,
    csCIELog2Luv,
    csYCbCr,
    csPhotoYCC
};

// A set of these bits.
enum TConvertOption : uint8_t {
    coAlpha = 1 << 0,
    coApplyGamma = 1 << 1,
    coNeedByteSwap = 1 << 2,   // 16-bit samples are stored in the other byte order
    coLabByteRange = 1 << 3,   // L* stored over the whole sample range, not 0..100
    coLabChromaOffset = 1 << 4 // a*, b* stored with an offset of half the range, not signed
};
using TConvertOptions = uint8_t;

enum TRawPaletteFormat : uint8_t {
    pfInterlaced8Triple,
    pfInterlaced8Quad,
    pfPlane8Triple,
    pfPlane8Quad,
    pfInterlaced16Triple,
    pfInterlaced16Quad,
    pfPlane16Triple,
    pfPlane16Quad
};

// The rows of one conversion: one span means interleaved samples; three or four spans mean
// one plane per sample (red, green, blue, alpha in the source scheme's order).
using SourcePlanes = std::span<const std::span<const uint8_t>>;

class TColorManager {
public:
    TColorManager();

    uint8_t SourceBitsPerSample() const { return sourceBPS_; }
    uint8_t TargetBitsPerSample() const { return targetBPS_; }
    // 1..16, else EColorConversionError.
    void SetSourceBitsPerSample(uint8_t bits);
    void SetTargetBitsPerSample(uint8_t bits);

    uint8_t SourceSamplesPerPixel() const { return sourceSPP_; }
    uint8_t TargetSamplesPerPixel() const { return targetSPP_; }
    // 1..4, else EColorConversionError.
    void SetSourceSamplesPerPixel(uint8_t samples);
    void SetTargetSamplesPerPixel(uint8_t samples);

    TColorScheme SourceColorScheme() const { return sourceScheme_; }
    TColorScheme TargetColorScheme() const { return targetScheme_; }
    void SetSourceColorScheme(TColorScheme scheme);
    void SetTargetColorScheme(TColorScheme scheme);

    TConvertOptions SourceOptions() const { return sourceOptions_; }
    TConvertOptions TargetOptions() const { return targetOptions_; }
    void SetSourceOptions(TConvertOptions options);
    void SetTargetOptions(TConvertOptions options);

    // The bitmap format that fits each side's samples per pixel and bits per sample.
    PixelFormat SourcePixelFormat() const { return PixelFormatFor(sourceSPP_, sourceBPS_); }
    PixelFormat TargetPixelFormat() const { return PixelFormatFor(targetSPP_, targetBPS_); }

    // Converts `count` pixels into `target`. Pixel i is converted when bit (7 - i mod 8) of
    // `mask` is set, from the next unread source pixel; otherwise its target bytes stay as
    // they are. EColorConversionError when no conversion fits the settings;
    // EGraphicAssertionFailed when a buffer is too small for the conversion.
    void ConvertRow(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                    uint8_t mask = 0xFF);
    void ConvertRow(std::span<const uint8_t> source, std::span<uint8_t> target, uint32_t count,
                    uint8_t mask = 0xFF);

    // A palette of min(colorCount, 256) colours from the file's palette data, adapted to the
    // target depth; `data` holds one span (interleaved formats) or three (planes).
    std::vector<PaletteColor> CreateColorPalette(SourcePlanes data, TRawPaletteFormat format,
                                                 uint32_t colorCount, bool rgb);
    std::vector<PaletteColor> CreateGrayscalePalette(bool minimumIsWhite);

    // Values <= 0 (or not finite) mean 1.0 and 2.2.
    void SetGamma(float mainGamma, float displayGamma = 2.2f);
    const std::array<uint8_t, 256> &GammaTable() const { return gammaTable_; }
    float MainGamma() const { return mainGamma_; }
    float DisplayGamma() const { return displayGamma_; }

    // Luma coefficients (red, and green and blue when given) and chroma subsampling.
    // Subsampling 1, 2 or 4 each, vertical at most horizontal; a green coefficient of 0 or
    // values that are not finite are refused (EColorConversionError). The next ConvertRow
    // chooses its converter again, so a new picture never continues an earlier one's
    // subsampled rows.
    void SetYCbCrParameters(std::span<const float> values, uint8_t hSubSampling,
                            uint8_t vSubSampling);

    static PixelFormat PixelFormatFor(uint8_t samplesPerPixel, uint8_t bitsPerSample);

private:
    enum class Converter : uint8_t {
        None,
        Indexed8To8,
        Indexed16To16,
        Indexed16To8,
        Indexed8To16,
        Gray,
        Rgb,
        Cmyk,
        Lab,
        YCbCr,
        YCbCrSubsampled
    };

    void ChooseConverter();
    void BuildChromaTables(bool photoYCC);
    void CheckBuffers(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                      uint8_t mask) const;

    void ConvertIndexed(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                        uint8_t mask);
    void ConvertGray(SourcePlanes source, std::span<uint8_t> target, uint32_t count, uint8_t mask);
    void ConvertRgb(SourcePlanes source, std::span<uint8_t> target, uint32_t count, uint8_t mask);
    void ConvertCmyk(SourcePlanes source, std::span<uint8_t> target, uint32_t count, uint8_t mask);
    void ConvertLab(SourcePlanes source, std::span<uint8_t> target, uint32_t count, uint8_t mask);
    void ConvertYCbCr(SourcePlanes source, std::span<uint8_t> target, uint32_t count, uint8_t mask);
    void ConvertYCbCrSubsampled(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                                uint8_t mask);

    bool changed_ = true;
    uint8_t sourceBPS_ = 8, targetBPS_ = 8;
    uint8_t sourceSPP_ = 3, targetSPP_ = 3;
    float mainGamma_ = 1.0f, displayGamma_ = 2.2f;
    std::array<uint8_t, 256> gammaTable_{};
    std::array<float, 3> yCbCrCoefficients_{0.299f, 0.587f, 0.114f};
    uint8_t hSubSampling_ = 1, vSubSampling_ = 1;
    std::array<int32_t, 256> crToRed_{}, cbToBlue_{}, crToGreen_{}, cbToGreen_{};
    bool photoYCC_ = false;
    std::vector<std::vector<uint8_t>> subsamplingBuffers_;
    int32_t curSubsamplingRow_ = 0;
    TColorScheme sourceScheme_ = csRGB, targetScheme_ = csBGR;
    TConvertOptions sourceOptions_ = 0, targetOptions_ = 0;
    Converter converter_ = Converter::None;
};

} // namespace vistarel::readers
