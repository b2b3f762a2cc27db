// The row converters of the colour manager. Buffers were checked by ConvertRow: every
// converter reads at most the converted pixels' samples and writes at most `count` pixels.
#include "readers/cielab.h"
#include "readers/color_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vistarel::readers {

namespace {

// The copy through memcpy allows p to be at an odd address. With `swap` a loaded 0x3412 is
// returned as 0x1234.
uint16_t Load16(const uint8_t *p, bool swap) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? uint16_t(__builtin_bswap16(v)) : v;
}

void Store16(uint8_t *p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

// Truncates, so 65535 gives 255 but 65534 gives 254. The product fits 32 bits for every 16-bit v.
constexpr uint32_t Scale16To8(uint32_t v) {
    return v * 255 / 65535;
}
// For v up to 255 this is exactly v * 257, so 128 gives 32896, and Scale16To8 returns the same v
// again.
constexpr uint32_t Scale8To16(uint32_t v) {
    return v * 65535 / 255;
}

uint8_t Clamp8(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// Calls convert(targetPixel, sourcePixel) for every pixel whose mask bit is set.
template <typename F> void ForEachPixel(uint32_t count, uint8_t mask, F &&convert) {
    if (mask == 0xFF) {
        for (uint32_t i = 0; i < count; ++i)
            convert(i, i);
        return;
    }
    // The source holds only the pixels of the set bits, close together, so its index moves on a
    // hit alone. With mask 0xAA, targets 0, 2, 4 and 6 take source pixels 0, 1, 2 and 3. `count`
    // counts target pixels, and the mask repeats every eight of them.
    uint32_t s = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (mask & (0x80u >> (i & 7)))
            convert(i, s++);
}

// Samples of 8 or 16 bits, interleaved (`step` samples a pixel at plane 0) or one plane per
// sample; 16-bit values come back in machine order.
struct SampleReader {
    SourcePlanes planes;
    bool planar;
    unsigned step;
    unsigned bytes;
    bool swap;

    uint32_t operator()(uint32_t pixel, unsigned sample) const {
        // Interleaved 16-bit samples with step 3: pixel 2, sample 1 is at byte (2 * 3 + 1) * 2 =
        // 14. Planar data ignores `step`.
        const uint8_t *p = planar ? planes[sample].data() + size_t(pixel) * bytes
                                  : planes[0].data() + (size_t(pixel) * step + sample) * bytes;
        return bytes == 1 ? *p : Load16(p, swap);
    }
};

// Packed samples of 1..8 bits, most significant first, possibly across a byte boundary.
uint32_t GetBits(const uint8_t *row, uint64_t bitPos, unsigned bits) {
    const size_t byte = size_t(bitPos / 8);
    const unsigned offset = unsigned(bitPos % 8);
    // The field is cut from a 16-bit window. Three bits at bit 6 cross into the next byte and are
    // shifted down by 16 - 6 - 3 = 7. The second byte is loaded only for a crossing field;
    // otherwise the last field of a row could read past the row's end.
    uint32_t window = uint32_t(row[byte]) << 8;
    if (offset + bits > 8)
        window |= row[byte + 1];
    return (window >> (16 - offset - bits)) & ((1u << bits) - 1);
}

// Uses the same window as GetBits and keeps the neighbouring bits, so pixels left out by a mask
// survive. Four bits at bit 4 give the field mask 0x0F00: only the low half of the first byte
// changes. Bits of `value` above the field are dropped.
void SetBits(uint8_t *row, uint64_t bitPos, unsigned bits, uint32_t value) {
    const size_t byte = size_t(bitPos / 8);
    const unsigned offset = unsigned(bitPos % 8);
    const uint32_t fieldMask = ((1u << bits) - 1) << (16 - offset - bits);
    const uint32_t field = (value << (16 - offset - bits)) & fieldMask;
    row[byte] = uint8_t((row[byte] & ~(fieldMask >> 8)) | (field >> 8));
    if (offset + bits > 8)
        row[byte + 1] = uint8_t((row[byte + 1] & ~fieldMask) | field);
}

// Writes one colour pixel in the target's order and depth.
struct ColourWriter {
    uint8_t *target;
    unsigned step;  // samples per target pixel
    unsigned bytes; // 1 or 2
    bool bgr;

    // Values at the target's depth.
    void operator()(uint32_t pixel, uint32_t r, uint32_t g, uint32_t b) const {
        uint8_t *p = target + size_t(pixel) * step * bytes;
        const uint32_t first = bgr ? b : r, last = bgr ? r : b;
        if (bytes == 1) {
            p[0] = uint8_t(first);
            p[1] = uint8_t(g);
            p[2] = uint8_t(last);
        } else {
            Store16(p, first);
            Store16(p + 2, g);
            Store16(p + 4, last);
        }
    }
    // Alpha is sample 3 of the pixel, so `step` has to be 4; with 3 the write would land on the
    // next pixel's first sample.
    void Alpha(uint32_t pixel, uint32_t a) const {
        uint8_t *p = target + (size_t(pixel) * step + 3) * bytes;
        if (bytes == 1)
            *p = uint8_t(a);
        else
            Store16(p, a);
    }
};

bool IsBgr(TColorScheme s) {
    return s == csBGR || s == csBGRA;
}

// The reader of a source with `step` samples a pixel and the writer of a colour target.
SampleReader ReaderFor(SourcePlanes source, unsigned step, uint8_t bits, TConvertOptions options) {
    return {source, source.size() > 1, step, bits > 8 ? 2u : 1u, bool(options & coNeedByteSwap)};
}
ColourWriter WriterFor(std::span<uint8_t> target, uint8_t bits, TConvertOptions options,
                       TColorScheme scheme) {
    return {target.data(), (options & coAlpha) ? 4u : 3u, bits > 8 ? 2u : 1u, IsBgr(scheme)};
}

} // namespace

// Converts indices, not colours, with converter_ picking the case. A change of depth scales the
// index by the two maxima and truncates, the same formula by which CreateColorPalette places its
// colours, so the two have to change together.
void TColorManager::ConvertIndexed(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                                   uint8_t mask) {
    const uint8_t *src = source[0].data();
    uint8_t *dst = target.data();
    const unsigned sb = sourceBPS_, tb = targetBPS_;
    const bool swap = sourceOptions_ & coNeedByteSwap;
    const uint32_t sourceMax = (1u << sb) - 1, targetMax = (1u << tb) - 1;
    switch (converter_) {
    case Converter::Indexed8To8:
        if (sb == tb && mask == 0xFF) {
            // Ten 4-bit pixels take (40 + 7) / 8 = 5 bytes. Spare bits in the last byte are copied
            // as well.
            std::memcpy(dst, src, (size_t(count) * sb + 7) / 8);
            return;
        }
        ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
            uint32_t v = GetBits(src, uint64_t(s) * sb, sb);
            if (sb != tb)
                v = v * targetMax / sourceMax;
            SetBits(dst, uint64_t(t) * tb, tb, v);
        });
        break;
    case Converter::Indexed16To16:
        ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
            Store16(dst + size_t(t) * 2, Load16(src + size_t(s) * 2, swap));
        });
        break;
    case Converter::Indexed16To8:
        ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
            const uint32_t v = Load16(src + size_t(s) * 2, swap);
            SetBits(dst, uint64_t(t) * tb, tb, v * targetMax / 65535);
        });
        break;
    case Converter::Indexed8To16:
        ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
            // A 4-bit index 3 becomes 3 * 65535 / 15 = 13107. Packed source bits have no byte
            // order, so the swap option acts on the stored result instead.
            const uint32_t v = GetBits(src, uint64_t(s) * sb, sb) * 65535 / sourceMax;
            Store16(dst + size_t(t) * 2, swap ? __builtin_bswap16(uint16_t(v)) : v);
        });
        break;
    default:
        break;
    }
}

// Any depth other than 16 bits is handled as whole bytes. Gamma is not applied to the samples
// here; CreateGrayscalePalette puts it into the grey palette.
void TColorManager::ConvertGray(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                                uint8_t mask) {
    const uint8_t *src = source[0].data();
    uint8_t *dst = target.data();
    const bool swap = sourceOptions_ & coNeedByteSwap;
    // The alpha of an interleaved grey+alpha source is skipped.
    const size_t step = (sourceOptions_ & coAlpha) && source.size() == 1 ? 2 : 1;
    const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
    ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
        const uint8_t *p = src + size_t(s) * step * (s16 ? 2 : 1);
        const uint32_t v = s16 ? Load16(p, swap) : *p;
        if (t16)
            Store16(dst + size_t(t) * 2, s16 ? v : Scale8To16(v));
        else
            dst[t] = uint8_t(s16 ? Scale16To8(v) : v);
    });
}

// Unmasked 8-bit rows take a direct loop; other depths and masked rows go through the reader, the
// `colour` step and the writer. A change to gamma, alpha or channel order belongs in both paths.
void TColorManager::ConvertRgb(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                               uint8_t mask) {
    const bool sAlpha = sourceOptions_ & coAlpha, tAlpha = targetOptions_ & coAlpha;
    const bool swap = sourceOptions_ & coNeedByteSwap;
    const bool gamma = targetOptions_ & coApplyGamma;
    const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
    const SampleReader read{source, source.size() > 1, sAlpha ? 4u : 3u, s16 ? 2u : 1u, swap};
    const ColourWriter write{target.data(), tAlpha ? 4u : 3u, t16 ? 2u : 1u, IsBgr(targetScheme_)};
    const bool sourceBgr = IsBgr(sourceScheme_);
    const auto &table = gammaTable_;
    if (!s16 && !t16 && mask == 0xFF) {
        // The common 8-bit case without per-sample decisions.
        const uint8_t *map = table.data();
        const bool planar = source.size() > 1;
        const size_t sStep = planar ? 1 : (sAlpha ? 4 : 3), tStep = tAlpha ? 4 : 3;
        const uint8_t *p0 = source[0].data();
        const uint8_t *p1 = planar ? source[1].data() : p0 + 1;
        const uint8_t *p2 = planar ? source[2].data() : p0 + 2;
        const uint8_t *p3 = planar ? (sAlpha ? source[3].data() : nullptr) : p0 + 3;
        // Makes p0 red whatever the source order. It has to come after p1 to p3 are set, because
        // they are derived from p0 as the start of the pixel.
        if (sourceBgr)
            std::swap(p0, p2);
        const bool targetBgr = IsBgr(targetScheme_);
        const size_t red = targetBgr ? 2 : 0, blue = targetBgr ? 0 : 2;
        const bool copyAlpha = sAlpha && tAlpha;
        // The generic lambda is compiled once for each sample function, so the gamma choice is
        // made once a row, not once a sample.
        auto convert = [&](auto sample) {
            uint8_t *out = target.data();
            for (size_t i = 0, si = 0; i < count; ++i, si += sStep, out += tStep) {
                out[red] = sample(p0[si]);
                out[1] = sample(p1[si]);
                out[blue] = sample(p2[si]);
                if (copyAlpha)
                    out[3] = p3[si];
            }
        };
        if (gamma)
            convert([map](uint8_t v) { return map[v]; });
        else
            convert([](uint8_t v) { return v; });
        return;
    }
    // One sample to the target depth; alpha never takes the gamma.
    auto colour = [&](uint32_t v, bool isAlpha) -> uint32_t {
        // The table is applied to 8-bit values: before widening for an 8-bit source, after
        // narrowing for a 16-bit one. Samples that are 16 bits on both sides pass without gamma.
        const bool g = gamma && !isAlpha;
        if (!s16) {
            const uint32_t v8 = g ? table[v] : v;
            if (!t16)
                return v8;
            // An 8-bit source marked for swapping wants its 16-bit results swapped too.
            const uint32_t w = Scale8To16(v8);
            return swap ? __builtin_bswap16(uint16_t(w)) : w;
        }
        if (t16)
            return v;
        const uint32_t v8 = Scale16To8(v);
        return g ? table[v8] : v8;
    };
    // Alpha is written only when both sides have it; a target alpha alone stays untouched.
    const bool copyAlpha = sAlpha && tAlpha;
    ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
        const uint32_t c0 = colour(read(s, 0), false), c1 = colour(read(s, 1), false),
                       c2 = colour(read(s, 2), false);
        if (sourceBgr)
            write(t, c2, c1, c0);
        else
            write(t, c0, c1, c2);
        if (copyAlpha)
            write.Alpha(t, colour(read(s, 3), true));
    });
}

// Red, green and blue come from cyan, magenta and yellow in turn, each darkened by black, which is
// sample 3. A target alpha keeps its old value.
void TColorManager::ConvertCmyk(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                                uint8_t mask) {
    const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
    if (!s16 && !t16 && mask == 0xFF) {
        const bool planar = source.size() > 1;
        const size_t sStep = planar ? 1 : 4, tStep = (targetOptions_ & coAlpha) ? 4 : 3;
        const uint8_t *c = source[0].data();
        const uint8_t *m = planar ? source[1].data() : c + 1;
        const uint8_t *y = planar ? source[2].data() : c + 2;
        const uint8_t *k = planar ? source[3].data() : c + 3;
        const bool targetBgr = IsBgr(targetScheme_);
        const size_t red = targetBgr ? 2 : 0, blue = targetBgr ? 0 : 2;
        uint8_t *out = target.data();
        // Ink 100 with black 50 gives 100 - 19 + 50 = 131, so the colour is 124; black 255 gives 0
        // for any ink.
        auto ink = [](uint32_t x, uint32_t black) {
            // 255 - (x - x * black / 255 + black), never below 0.
            return uint8_t(255 - std::min<uint32_t>(255, x - x * black / 255 + black));
        };
        for (size_t i = 0, si = 0; i < count; ++i, si += sStep, out += tStep) {
            const uint32_t black = k[si];
            out[red] = ink(c[si], black);
            out[1] = ink(m[si], black);
            out[blue] = ink(y[si], black);
        }
        return;
    }
    // 16-bit samples are read in the file's order without touching the caller's row.
    const SampleReader read = ReaderFor(source, 4, sourceBPS_, sourceOptions_);
    const ColourWriter write = WriterFor(target, targetBPS_, targetOptions_, targetScheme_);
    ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
        // The product of two 16-bit samples can pass the range of int32_t, hence the 64-bit
        // operands.
        const int64_t k = read(s, 3);
        uint32_t out[3];
        for (unsigned i = 0; i < 3; ++i) {
            const int64_t x = read(s, i);
            if (!s16) {
                const uint32_t v = Clamp8(int32_t(255 - (x - x * k / 255 + k)));
                out[i] = t16 ? Scale8To16(v) : v;
            } else {
                // The sum is formed at 16 bits and only then narrowed. No ink with black 32768
                // gives a sum of 32768, which is 127 at 8 bits, so the result is 128.
                const int64_t sum = x - x * k / 65535 + k;
                out[i] = t16 ? uint32_t(std::clamp<int64_t>(65535 - sum, 0, 65535))
                             : Clamp8(int32_t(255 - sum * 255 / 65535));
            }
        }
        write(t, out[0], out[1], out[2]);
    });
}

// Undoes the source's encoding to get L, a and b as real numbers, then leaves the colour
// conversion to LabD50ToSrgb. The two option flags are independent: one tells how L is scaled, the
// other how chroma is stored.
void TColorManager::ConvertLab(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                               uint8_t mask) {
    const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
    const SampleReader read = ReaderFor(source, 3, sourceBPS_, sourceOptions_);
    const ColourWriter write = WriterFor(target, targetBPS_, targetOptions_, targetScheme_);
    const bool byteRange = sourceOptions_ & coLabByteRange;
    const bool offset = sourceOptions_ & coLabChromaOffset;
    const double outMax = t16 ? 65535.0 : 255.0;
    ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
        const uint32_t l = read(s, 0), a = read(s, 1), b = read(s, 2);
        double L, A, B;
        if (!s16) {
            // With the byte range, 255 is L = 100; without it the byte is L itself. A chroma byte
            // of 200 is 200 - 128 = 72 with the offset and -56 as a signed byte.
            L = byteRange ? l / 2.55 : l;
            A = offset ? int(a) - 128 : int8_t(a);
            B = offset ? int(b) - 128 : int8_t(b);
        } else {
            // 16-bit chroma counts 256 steps per unit, with or without the offset.
            L = byteRange ? l / 655.35 : l;
            A = (offset ? int(a) - 32768 : int16_t(a)) / 256.0;
            B = (offset ? int(b) - 32768 : int16_t(b)) / 256.0;
        }
        const auto rgb = LabD50ToSrgb(L, A, B);
        write(t, uint32_t(std::lround(rgb[0] * outMax)), uint32_t(std::lround(rgb[1] * outMax)),
              uint32_t(std::lround(rgb[2] * outMax)));
    });
}

void TColorManager::ConvertYCbCr(SourcePlanes source, std::span<uint8_t> target, uint32_t count,
                                 uint8_t mask) {
    const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
    const SampleReader read = ReaderFor(source, 3, sourceBPS_, sourceOptions_);
    const ColourWriter write = WriterFor(target, targetBPS_, targetOptions_, targetScheme_);
    ForEachPixel(count, mask, [&](uint32_t t, uint32_t s) {
        uint32_t y = read(s, 0), cb = read(s, 1), cr = read(s, 2);
        if (s16 && t16 && photoYCC_) {
            // With cb 40092 and cr 35209 both differences are 0 and all three colours equal 1.3584
            // * y. That can pass 65535 (y 65535 gives about 89023), so the clamp has to come
            // before the cast to an integer.
            const double yy = 1.3584 * y, c1 = double(cb) - 40092, c2 = double(cr) - 35209;
            auto clamp16 = [](double v) {
                return uint32_t(std::clamp(std::round(v), 0.0, 65535.0));
            };
            write(t, clamp16(yy + 1.8215 * c2), clamp16(yy - 0.9271435 * c2 - 0.4302726 * c1),
                  clamp16(yy + 2.2179 * c1));
            return;
        }
        if (s16) {
            // The tables are indexed with 8-bit chroma, so 16-bit samples lose their low part
            // here, and a 16-bit target gets at most 256 levels a channel.
            y = Scale16To8(y);
            cb = Scale16To8(cb);
            cr = Scale16To8(cr);
        }
        const int32_t yi = int32_t(y);
        uint32_t r = Clamp8(yi + crToRed_[cr]);
        uint32_t g = Clamp8(yi + cbToGreen_[cb] + crToGreen_[cr]);
        uint32_t b = Clamp8(yi + cbToBlue_[cb]);
        if (t16) {
            r = Scale8To16(r);
            g = Scale8To16(g);
            b = Scale8To16(b);
        }
        write(t, r, g, b);
    });
}

// One source row of units holds v picture rows. The call that finds curSubsamplingRow_ at 0
// decodes all of them, the first into the target and the rest into subsamplingBuffers_; the next v
// - 1 calls ignore `source` and copy a stored row. Rows therefore have to be asked for in order
// and with the same `count`. The target has three bytes a pixel, and the mask is not used.
void TColorManager::ConvertYCbCrSubsampled(SourcePlanes source, std::span<uint8_t> target,
                                           uint32_t count, uint8_t /*mask*/) {
    const unsigned h = hSubSampling_, v = vSubSampling_;
    const size_t rowBytes = size_t(count) * 3;
    const bool bgr = IsBgr(targetScheme_);
    if (curSubsamplingRow_ > 0) {
        const auto &row = subsamplingBuffers_[size_t(curSubsamplingRow_ - 1)];
        std::memcpy(target.data(), row.data(), std::min(rowBytes, row.size()));
    } else {
        // v has to be at least 1; with 1 there are no stored rows. A buffer left longer by a wider
        // row is kept, so the copy above is limited to the current row's bytes.
        subsamplingBuffers_.resize(v - 1);
        for (auto &row : subsamplingBuffers_)
            if (row.size() < rowBytes)
                row.assign(rowBytes, 0);
        const bool planar = source.size() > 1;
        const uint8_t *luma = source[0].data();
        const uint8_t *cbPlane = planar ? source[1].data() : nullptr;
        const uint8_t *crPlane = planar ? source[2].data() : nullptr;
        auto put = [&](uint8_t *row, uint32_t x, int32_t y, uint8_t cb, uint8_t cr) {
            uint8_t *p = row + size_t(x) * 3;
            const uint8_t r = Clamp8(y + crToRed_[cr]);
            const uint8_t g = Clamp8(y + cbToGreen_[cb] + crToGreen_[cr]);
            const uint8_t b = Clamp8(y + cbToBlue_[cb]);
            p[0] = bgr ? b : r;
            p[1] = g;
            p[2] = bgr ? r : b;
        };
        uint32_t x = 0;
        for (size_t unit = 0; x < count; ++unit, x += h) {
            // A unit is h * v luma bytes, row by row, then one Cb and one Cr: 6 bytes for 2 x 2.
            // The luma plane of planar data keeps the same unit order, 4 bytes each, and the
            // chroma planes have one byte a unit.
            const uint8_t *unitLuma = luma + unit * (planar ? h * v : h * v + 2);
            const uint8_t cb = planar ? cbPlane[unit] : unitLuma[h * v];
            const uint8_t cr = planar ? crPlane[unit] : unitLuma[h * v + 1];
            // The last unit of a row whose width is no multiple of h is cut at the row's end.
            const uint32_t width = std::min<uint32_t>(h, count - x);
            for (unsigned row = 0; row < v; ++row) {
                uint8_t *out = row == 0 ? target.data() : subsamplingBuffers_[row - 1].data();
                for (uint32_t i = 0; i < width; ++i)
                    put(out, x + i, unitLuma[row * h + i], cb, cr);
            }
        }
    }
    // Wraps to 0 after v calls, which makes the next call decode again.
    curSubsamplingRow_ = int32_t((unsigned(curSubsamplingRow_) + 1) % v);
}

} // namespace vistarel::readers
