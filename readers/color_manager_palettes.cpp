// The palettes the colour manager builds for indexed and grey bitmaps.
#include "readers/color_manager.h"

#include "readers/graphic_errors.h"

#include <algorithm>
#include <cstring>

namespace vistarel::readers {

std::vector<PaletteColor> TColorManager::CreateColorPalette(SourcePlanes data,
                                                            TRawPaletteFormat format,
                                                            uint32_t colorCount, bool rgb) {
    const bool wide = format >= pfInterlaced16Triple;
    const bool planar = format == pfPlane8Triple || format == pfPlane8Quad ||
                        format == pfPlane16Triple || format == pfPlane16Quad;
    const bool quad = format == pfInterlaced8Quad || format == pfInterlaced16Quad;
    const size_t sampleBytes = wide ? 2 : 1;
    const size_t entryBytes = planar ? sampleBytes : sampleBytes * (quad ? 4 : 3);
    if (data.size() < (planar ? 3u : 1u))
        throw EGraphicAssertionFailed("CreateColorPalette: missing palette planes");
    // Only the entries the data really holds are read.
    uint64_t available = colorCount;
    for (size_t p = 0; p < (planar ? 3u : 1u); ++p)
        available = std::min<uint64_t>(available, data[p].size() / entryBytes);

    const bool swap = sourceOptions_ & coNeedByteSwap;
    const bool gamma = targetOptions_ & coApplyGamma;
    auto sample = [&](size_t plane, size_t offset) -> uint8_t {
        const uint8_t *p = data[plane].data() + offset;
        uint32_t v;
        if (wide) {
            uint16_t w;
            std::memcpy(&w, p, 2);
            v = (swap ? __builtin_bswap16(w) : w) * 255u / 65535u;
        } else {
            v = *p;
        }
        return gamma ? gammaTable_[v] : uint8_t(v);
    };
    auto entry = [&](uint64_t index) -> PaletteColor {
        if (index >= available)
            return RgbColor(0, 0, 0);
        const size_t at = size_t(index) * entryBytes;
        if (planar)
            return RgbColor(sample(0, at), sample(1, at), sample(2, at));
        const uint8_t a = sample(0, at), b = sample(0, at + sampleBytes),
                      c = sample(0, at + 2 * sampleBytes);
        // 8-bit triples are blue first when `rgb`, 16-bit ones red first.
        const bool blueFirst = wide ? !rgb : rgb;
        return blueFirst ? RgbColor(c, b, a) : RgbColor(a, b, c);
    };

    std::vector<PaletteColor> palette;
    const unsigned sb = sourceBPS_, tb = targetBPS_;
    if (tb <= 8 && sb != tb) {
        // Index i of the target depth shows the colour of the source index it scales from,
        // taken from the file's whole palette (not only its first 256 entries).
        const uint64_t sourceMax = (uint64_t(1) << sb) - 1, targetMax = (1u << tb) - 1;
        palette.resize(size_t(targetMax) + 1);
        for (uint64_t i = 0; i <= targetMax; ++i)
            palette[size_t(i)] = entry(i * sourceMax / targetMax);
        // To a wider depth, the index each source index is scaled to shows that index's own
        // colour: with 3, 5, 6 or 7 bits the rule above alone misses some (3 bits to 8: index
        // 1 becomes 36, and 36 would show colour 0).
        if (tb > sb)
            for (uint64_t s = 0; s <= sourceMax; ++s)
                palette[size_t(s * targetMax / sourceMax)] = entry(s);
    } else {
        palette.resize(size_t(std::min<uint64_t>(colorCount, 256)));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = entry(i);
    }
    return palette;
}

std::vector<PaletteColor> TColorManager::CreateGrayscalePalette(bool minimumIsWhite) {
    const unsigned bits = std::min(unsigned(targetBPS_) * targetSPP_, 8u);
    const size_t entries = size_t(1) << bits;
    const unsigned step = 255 / unsigned(entries - 1);
    const bool gamma = targetOptions_ & coApplyGamma;
    std::vector<PaletteColor> palette(entries);
    for (size_t i = 0; i < entries; ++i) {
        uint8_t level = uint8_t(step * i);
        if (gamma)
            level = gammaTable_[level];
        palette[minimumIsWhite ? entries - 1 - i : i] = RgbColor(level, level, level);
    }
    return palette;
}

} // namespace vistarel::readers
