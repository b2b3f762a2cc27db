// Settings, converter choice, tables and buffer checks of the colour manager; the row
// converters are in color_manager_rows.cpp and the palettes in color_manager_palettes.cpp.
#include "readers/color_manager.h"

#include "readers/graphic_errors.h"
#include "readers/graphic_strings.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vistarel::readers {

namespace {

// The entry number selects the message text; the exception type is the same for every entry.
[[noreturn]] void RaiseConversion(int entry) {
    throw EColorConversionError(std::string(GraphicString(entry)));
}

bool IsRgbLike(TColorScheme s) {
    return s == csRGB || s == csRGBA || s == csBGR || s == csBGRA;
}

bool Is8Or16(uint8_t bits) {
    return bits == 8 || bits == 16;
}

// Pixels of `count` whose mask bit is set.
uint64_t ConvertedPixels(uint32_t count, uint8_t mask) {
    // The mask repeats every 8 pixels, highest bit first, so a partial last group counts just its
    // leading bits. For 10 pixels and mask 0xAA the full group gives 4, restMask is 0x80 and adds
    // 1: 5 pixels.
    const unsigned rest = count % 8;
    const unsigned restMask = rest ? mask & (0xFF00u >> rest) & 0xFF : 0;
    return uint64_t(count / 8) * unsigned(std::popcount(mask)) + unsigned(std::popcount(restMask));
}

[[noreturn]] void RaiseBuffer(const char *what) {
    throw EGraphicAssertionFailed(std::string("ConvertRow: ") + what + " too small");
}

} // namespace

// Fills the gamma table from the default depths, so GammaTable is usable before a reader sets
// anything. The converter is left to the first ConvertRow.
TColorManager::TColorManager() {
    SetGamma(1.0f, 2.2f);
}

void TColorManager::SetSourceBitsPerSample(uint8_t bits) {
    if (bits < 1 || bits > 16)
        RaiseConversion(59);
    // Setting the same value again must not mark a change, since choosing the converter anew drops
    // the subsampled rows collected so far.
    if (bits != sourceBPS_) {
        sourceBPS_ = bits;
        changed_ = true;
    }
}

void TColorManager::SetTargetBitsPerSample(uint8_t bits) {
    if (bits < 1 || bits > 16)
        RaiseConversion(59);
    if (bits != targetBPS_) {
        targetBPS_ = bits;
        changed_ = true;
    }
}

// The sample count feeds the pixel format; ChooseConverter and CheckBuffers go by the colour
// scheme and options instead.
void TColorManager::SetSourceSamplesPerPixel(uint8_t samples) {
    if (samples < 1 || samples > 4)
        RaiseConversion(60);
    if (samples != sourceSPP_) {
        sourceSPP_ = samples;
        changed_ = true;
    }
}

void TColorManager::SetTargetSamplesPerPixel(uint8_t samples) {
    if (samples < 1 || samples > 4)
        RaiseConversion(60);
    if (samples != targetSPP_) {
        targetSPP_ = samples;
        changed_ = true;
    }
}

void TColorManager::SetSourceColorScheme(TColorScheme scheme) {
    if (scheme != sourceScheme_) {
        sourceScheme_ = scheme;
        changed_ = true;
    }
}

void TColorManager::SetTargetColorScheme(TColorScheme scheme) {
    if (scheme != targetScheme_) {
        targetScheme_ = scheme;
        changed_ = true;
    }
}

void TColorManager::SetSourceOptions(TConvertOptions options) {
    // ChooseConverter later sets or clears coAlpha to match the scheme, so that bit as given here
    // does not last; the others do.
    if (options != sourceOptions_) {
        sourceOptions_ = options;
        changed_ = true;
    }
}

void TColorManager::SetTargetOptions(TConvertOptions options) {
    if (options != targetOptions_) {
        targetOptions_ = options;
        changed_ = true;
    }
}

// Depths without a fitting format give pfCustom, for example one sample of 6 bits, or four samples
// of fewer than 8. One sample of 16 bits gives pf8bit and three give pf24bit, as the formats here
// hold at most 8 bits per sample.
PixelFormat TColorManager::PixelFormatFor(uint8_t samples, uint8_t bits) {
    if (samples == 1) {
        if (bits == 1)
            return PixelFormat::pf1bit;
        if (bits >= 2 && bits <= 4)
            return PixelFormat::pf4bit;
        if (bits >= 8 && bits <= 16)
            return PixelFormat::pf8bit;
    } else if (samples == 3) {
        return bits >= 1 && bits <= 5 ? PixelFormat::pf15bit : PixelFormat::pf24bit;
    } else if (samples == 4 && bits >= 8) {
        return PixelFormat::pf32bit;
    }
    return PixelFormat::pfCustom;
}

void TColorManager::SetGamma(float mainGamma, float displayGamma) {
    // Written as a negated comparison so that NaN is caught as well as zero and negative values.
    if (!(mainGamma > 0) || !std::isfinite(mainGamma))
        mainGamma = 1.0f;
    if (!(displayGamma > 0) || !std::isfinite(displayGamma))
        displayGamma = 2.2f;
    mainGamma_ = mainGamma;
    displayGamma_ = displayGamma;
    // The table depends on the depths at the time of this call, and the depth setters do not
    // rebuild it, so set the depths first. With the default gammas and 8 bits the exponent is 1 /
    // 2.2, and entry 64 becomes 136.
    const float gamma = 1.0f / (mainGamma * displayGamma);
    const int sourceBound = sourceBPS_ >= 8 ? 255 : (1 << targetBPS_) - 1;
    const int targetBound = targetBPS_ >= 8 ? 255 : (1 << targetBPS_) - 1;
    const int last = std::min(sourceBound, 255);
    for (int i = 0; i <= last; ++i) {
        const double v = std::pow(double(i) / sourceBound, double(gamma)) * targetBound;
        // Extreme gammas from a file give 0 or infinity here, never a wrapped byte.
        gammaTable_[size_t(i)] = uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
    }
}

void TColorManager::SetYCbCrParameters(std::span<const float> values, uint8_t hSubSampling,
                                       uint8_t vSubSampling) {
    auto valid = [](uint8_t s) { return s == 1 || s == 2 || s == 4; };
    if (!valid(hSubSampling) || !valid(vSubSampling))
        RaiseConversion(61);
    if (vSubSampling > hSubSampling)
        RaiseConversion(62);
    // Checked in a copy, so refused values leave the current parameters untouched. Coefficients
    // not given keep their present value, and any beyond the third are ignored.
    std::array<float, 3> coefficients = yCbCrCoefficients_;
    for (size_t i = 0; i < std::min<size_t>(values.size(), 3); ++i)
        coefficients[i] = values[i];
    // The chroma factors divide by the green coefficient.
    for (float c : coefficients)
        if (!std::isfinite(c))
            RaiseConversion(58);
    if (coefficients[1] == 0)
        RaiseConversion(58);
    yCbCrCoefficients_ = coefficients;
    hSubSampling_ = hSubSampling;
    vSubSampling_ = vSubSampling;
    // Readers give the parameters once per picture: choosing the converter again rebuilds
    // the tables and starts the subsampled rows afresh.
    changed_ = true;
}

// Precomputes, for each chroma byte, its signed share of red, green and blue, so that rows need no
// floating-point factors for it. The green shares are stored already negated.
void TColorManager::BuildChromaTables(bool photoYCC) {
    const double lr = yCbCrCoefficients_[0], lg = yCbCrCoefficients_[1], lb = yCbCrCoefficients_[2];
    // The default coefficients give 1.402 for red from Cr and about 0.714 for green from Cr: a Cr
    // of 228, 100 above the centre, yields +140 and -71.
    const float fr = float(2 - 2 * lr), fb = float(2 - 2 * lb);
    const float fgr = float(lr * fr / lg), fgb = float(lb * fb / lg);
    const int redCentre = photoYCC ? 137 : 128, blueCentre = photoYCC ? 156 : 128;
    // Factors from a file may be huge: the entries are held far from the int range.
    auto entry = [](double v) {
        return int32_t(std::clamp(std::nearbyint(v), -1048576.0, 1048576.0));
    };
    for (int i = 0; i < 256; ++i) {
        crToRed_[size_t(i)] = entry(double(fr) * (i - redCentre));
        cbToBlue_[size_t(i)] = entry(double(fb) * (i - blueCentre));
        crToGreen_[size_t(i)] = -entry(double(fgr) * (i - redCentre));
        cbToGreen_[size_t(i)] = -entry(double(fgb) * (i - blueCentre));
    }
    photoYCC_ = photoYCC;
}

// Picks the converter from schemes and depths, called by ConvertRow after a setting changed.
// Unsupported pairs either throw here or leave Converter::None, which ConvertRow refuses. changed_
// is cleared at the very end, so after a throw the next ConvertRow chooses, and fails, again.
void TColorManager::ChooseConverter() {
    converter_ = Converter::None;
    // A new conversion never continues the subsampled rows of an earlier one.
    subsamplingBuffers_.clear();
    curSubsamplingRow_ = 0;

    const bool sourceSingle =
        sourceScheme_ == csIndexed || sourceScheme_ == csG || sourceScheme_ == csGA;
    const bool targetSingle = targetScheme_ == csIndexed || targetScheme_ == csG;
    // Single-channel and colour schemes do not mix. csGA counts as single only as a source, so
    // csGA to csG passes while csG to csGA is refused.
    if (sourceSingle != targetSingle)
        RaiseConversion(57);
    // The scheme alone decides about alpha. The result is written back into the options because
    // CheckBuffers and the subsampling test below read coAlpha from there.
    auto setAlpha = [](TConvertOptions &o, TColorScheme s) {
        if (s == csGA || s == csRGBA || s == csBGRA)
            o |= coAlpha;
        else
            o &= TConvertOptions(~coAlpha);
    };
    setAlpha(sourceOptions_, sourceScheme_);
    setAlpha(targetOptions_, targetScheme_);

    const uint8_t sb = sourceBPS_, tb = targetBPS_;
    const bool depths8Or16 = Is8Or16(sb) && Is8Or16(tb);
    switch (sourceScheme_) {
    case csIndexed:
        // Depths of 9 to 15 bits on either side match no branch and leave None.
        if (sb == 16 && tb == 16)
            converter_ = Converter::Indexed16To16;
        else if (sb == 16 && tb <= 8)
            converter_ = Converter::Indexed16To8;
        else if (tb == 16 && sb <= 8)
            converter_ = Converter::Indexed8To16;
        else if (sb <= 8 && tb <= 8)
            converter_ = Converter::Indexed8To8;
        break;
    case csG:
        // Gray of up to 8 bits on both sides shares the indexed converter; Gray is left with the
        // pairs of 8 and 16 that involve a 16.
        if (sb <= 8 && tb <= 8)
            converter_ = Converter::Indexed8To8;
        else if (depths8Or16)
            converter_ = Converter::Gray;
        break;
    case csGA:
        if (depths8Or16)
            converter_ = Converter::Gray;
        break;
    case csRGB:
    case csRGBA:
    case csBGR:
    case csBGRA:
        if (IsRgbLike(targetScheme_) && depths8Or16)
            converter_ = Converter::Rgb;
        break;
    case csCMYK:
        if (IsRgbLike(targetScheme_) && depths8Or16)
            converter_ = Converter::Cmyk;
        break;
    case csCIELab:
        if (IsRgbLike(targetScheme_) && depths8Or16)
            converter_ = Converter::Lab;
        break;
    case csYCbCr:
    case csPhotoYCC: {
        const bool photo = sourceScheme_ == csPhotoYCC;
        // Rebuilt on each choice, which is how new coefficients from SetYCbCrParameters reach the
        // tables.
        BuildChromaTables(photo);
        if (!IsRgbLike(targetScheme_) || !depths8Or16)
            break;
        // csPhotoYCC takes the plain converter whatever the subsampling is set to.
        if (photo || (hSubSampling_ == 1 && vSubSampling_ == 1)) {
            converter_ = Converter::YCbCr;
        } else {
            if (targetOptions_ & coAlpha)
                throw EColorConversionError(
                    "YCbCr with subsampled chromas and alpha channel not supported");
            if (sb != 8)
                throw EColorConversionError(
                    "Only YCbCr with 8 bits per sample is supported when subsampling occur");
            if (tb != 8)
                throw EColorConversionError(
                    "Subsampled YCbCr can be converted only into 8-bit RGB");
            converter_ = Converter::YCbCrSubsampled;
        }
        break;
    }
    default:
        // Schemes without a case, such as csCMY or csITULab, stay at None.
        break;
    }
    changed_ = false;
}

// Works out the bytes the chosen converter needs and throws before any is touched. Must run after
// ChooseConverter, since it reads converter_ and the coAlpha bits set there.
void TColorManager::CheckBuffers(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                                 uint8_t mask) const {
    if (source.empty())
        RaiseBuffer("source");
    // Source pixels are packed, so only those selected by the mask are counted; target pixels keep
    // their place, so the target must hold the full row.
    const uint64_t n = ConvertedPixels(count, mask);
    const uint64_t sBytes = sourceBPS_ > 8 ? 2 : 1, tBytes = targetBPS_ > 8 ? 2 : 1;
    const bool sAlpha = sourceOptions_ & coAlpha, tAlpha = targetOptions_ & coAlpha;
    const bool planar = source.size() > 1;
    uint64_t planes = 1, perPlane = 0, targetBytes = 0;
    // Computed in 64 bits: a 32-bit count times at most 4 samples of 2 bytes cannot overflow.
    const uint64_t colourTarget = uint64_t(count) * (tAlpha ? 4 : 3) * tBytes;
    switch (converter_) {
    case Converter::Indexed8To8:
    case Converter::Indexed16To8:
    case Converter::Indexed8To16:
    case Converter::Indexed16To16:
        // Packed bits rounded up to a byte: 10 pixels of 4 bits under mask 0xAA need (5 * 4 + 7) /
        // 8 = 3 source bytes, but 5 target bytes at the same depth.
        perPlane = (n * sourceBPS_ + 7) / 8;
        targetBytes = (uint64_t(count) * targetBPS_ + 7) / 8;
        break;
    case Converter::Gray:
        perPlane = n * sBytes * (sAlpha && !planar ? 2 : 1);
        targetBytes = uint64_t(count) * tBytes;
        break;
    case Converter::Rgb:
        // Separate planes hold one sample per pixel each, interleaved data holds all of them in
        // one span.
        planes = planar ? (sAlpha ? 4 : 3) : 1;
        perPlane = n * sBytes * (planar ? 1 : (sAlpha ? 4 : 3));
        targetBytes = colourTarget;
        break;
    case Converter::Cmyk:
        planes = planar ? 4 : 1;
        perPlane = n * sBytes * (planar ? 1 : 4);
        targetBytes = colourTarget;
        break;
    case Converter::Lab:
    case Converter::YCbCr:
        planes = planar ? 3 : 1;
        perPlane = n * sBytes * (planar ? 1 : 3);
        targetBytes = colourTarget;
        break;
    case Converter::YCbCrSubsampled: {
        // A unit is a block of luma samples with one Cb and one Cr; a partial one at the right
        // edge counts in full. With 2 by 2 subsampling, 5 pixels make 3 units: 3 * (4 + 2) = 18
        // bytes interleaved, or planes of 12, 3 and 3.
        const uint64_t units = (uint64_t(count) + hSubSampling_ - 1) / hSubSampling_;
        const uint64_t luma = uint64_t(hSubSampling_) * vSubSampling_;
        if (planar) {
            if (source.size() < 3)
                RaiseBuffer("source plane list");
            if (source[0].size() < units * luma || source[1].size() < units ||
                source[2].size() < units)
                RaiseBuffer("source");
            planes = 0; // checked here, each plane with its own size
        } else {
            perPlane = units * (luma + 2);
        }
        // Three bytes per pixel suffice, as ChooseConverter refuses alpha and any target depth but
        // 8 for this converter.
        targetBytes = uint64_t(count) * 3;
        break;
    }
    case Converter::None:
        break;
    }
    // Tested before the loop indexes the list. Extra planes are accepted; two spans count as
    // planar and fail for the colour converters.
    if (source.size() < planes)
        RaiseBuffer("source plane list");
    for (uint64_t p = 0; p < planes; ++p)
        if (source[size_t(p)].size() < perPlane)
            RaiseBuffer("source");
    if (target.size() < targetBytes)
        RaiseBuffer("target");
}

void TColorManager::ConvertRow(std::span<const uint8_t> source, std::span<uint8_t> target,
                               uint32_t count, uint8_t mask) {
    // Wraps the single span in a list of one, which the other overload takes as interleaved
    // samples. The array lives until that call returns.
    const std::span<const uint8_t> planes[1] = {source};
    ConvertRow(SourcePlanes(planes), target, count, mask);
}

void TColorManager::ConvertRow(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                               uint8_t mask) {
    // Settings take effect here and not in the setters, so a reader may pass through mismatched
    // combinations while setting source and target one by one.
    if (changed_)
        ChooseConverter();
    if (converter_ == Converter::None)
        RaiseConversion(58);
    // The subsampled sizes in CheckBuffers cover the whole row and take no account of the mask, so
    // only a full mask is let through.
    if (converter_ == Converter::YCbCrSubsampled && mask != 0xFF)
        throw EGraphicAssertionFailed("Mask FF expected in RowConvertSubsamplingYCbCr2RGB");
    CheckBuffers(source, target, count, mask);
    // Settings and buffers are checked even for an empty row; just the conversion itself is
    // skipped.
    if (count == 0)
        return;
    switch (converter_) {
    case Converter::Indexed8To8:
    case Converter::Indexed16To16:
    case Converter::Indexed16To8:
    case Converter::Indexed8To16:
        ConvertIndexed(source, target, count, mask);
        break;
    case Converter::Gray:
        ConvertGray(source, target, count, mask);
        break;
    case Converter::Rgb:
        ConvertRgb(source, target, count, mask);
        break;
    case Converter::Cmyk:
        ConvertCmyk(source, target, count, mask);
        break;
    case Converter::Lab:
        ConvertLab(source, target, count, mask);
        break;
    case Converter::YCbCr:
        ConvertYCbCr(source, target, count, mask);
        break;
    case Converter::YCbCrSubsampled:
        ConvertYCbCrSubsampled(source, target, count, mask);
        break;
    // Already refused above; listed so that the switch covers every value.
    case Converter::None:
        break;
    }
}

} // namespace vistarel::readers
