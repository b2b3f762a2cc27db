// Shared by the TIFF, EPS and PNG reader tests: a decoded picture as 8-bit RGBA, and the
// pixels of the oracles (tiff2rgba, ImageMagick) in the same form.
#pragma once

#include "readers/bitmap.h"
#include "tests/readers/tiff_strips.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vistarel::readers::test {

using Rgba = std::vector<uint8_t>;

// The picture as straight RGBA, 4 bytes a pixel; pictures without defined alpha are opaque.
inline Rgba ToRgba(const Bitmap &bitmap) {
    Rgba out;
    out.reserve(size_t(bitmap.Width()) * size_t(bitmap.Height()) * 4);
    const auto &palette = bitmap.Palette();
    const bool alpha = bitmap.Alpha() != AlphaFormat::afIgnored;
    auto put = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        out.push_back(r);
        out.push_back(g);
        out.push_back(b);
        out.push_back(a);
    };
    auto fromPalette = [&](size_t index) {
        const PaletteColor c = index < palette.size() ? palette[index] : 0xFF000000u;
        put(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255);
    };
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t *row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            switch (bitmap.Format()) {
            case PixelFormat::pf1bit:
                fromPalette(row[x / 8] >> (7 - x % 8) & 1);
                break;
            case PixelFormat::pf4bit:
                fromPalette(row[x / 2] >> (x % 2 ? 0 : 4) & 15);
                break;
            case PixelFormat::pf8bit:
                fromPalette(row[x]);
                break;
            case PixelFormat::pf24bit:
                put(row[3 * x + 2], row[3 * x + 1], row[3 * x], 255);
                break;
            case PixelFormat::pf32bit: {
                const uint8_t *p = row + 4 * x;
                uint8_t r = p[2], g = p[1], b = p[0], a = alpha ? p[3] : 255;
                // Back to straight colours from premultiplied ones.
                if (bitmap.Alpha() == AlphaFormat::afPremultiplied && a != 0 && a != 255) {
                    r = uint8_t(std::min(255, (r * 255 + a / 2) / a));
                    g = uint8_t(std::min(255, (g * 255 + a / 2) / a));
                    b = uint8_t(std::min(255, (b * 255 + a / 2) / a));
                }
                put(r, g, b, a);
                break;
            }
            default:
                return {};
            }
        }
    }
    return out;
}

// Colours multiplied by their alpha, as libtiff's RGBA interface gives them.
inline Rgba Premultiplied(Rgba rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = uint8_t((rgba[i + c] * rgba[i + 3] + 127) / 255);
    return rgba;
}

// What tiff2rgba makes of a TIFF file (premultiplied RGBA, top row first); empty when it
// cannot read the file.
inline Rgba Tiff2Rgba(const std::filesystem::path &file, const std::filesystem::path &work) {
    const auto out = work / "tiff2rgba.tif";
    std::filesystem::remove(out);
    const auto r =
        vistarel::test::RunCommand({"tiff2rgba", "-c", "none", file.string(), out.string()});
    if (r.exitCode != 0 || !std::filesystem::exists(out))
        return {};
    const TiffStrips t = ReadTiffStrips(out);
    if (t.Tag(277) != 4)
        return {};
    Rgba rgba = t.Joined();
    // tiff2rgba keeps the fill order of its input.
    if (t.Tag(266, 1) == 2)
        for (uint8_t &b : rgba)
            b = uint8_t((b * 0x0202020202ULL & 0x010884422010ULL) % 1023);
    return rgba;
}

// ImageMagick's straight 8-bit RGBA of the first image; empty on failure.
inline Rgba MagickRgba(const std::filesystem::path &file) {
    const auto r =
        vistarel::test::RunCommand({"convert", file.string() + "[0]", "-depth", "8", "rgba:-"});
    return r.exitCode == 0 ? Rgba(r.out.begin(), r.out.end()) : Rgba();
}

// Largest difference of one channel; 256 when the sizes differ or one is empty.
inline int MaxDifference(const Rgba &a, const Rgba &b) {
    if (a.size() != b.size() || a.empty())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Mean difference of one channel; 256 when the sizes differ or one is empty.
inline double MeanDifference(const Rgba &a, const Rgba &b) {
    if (a.size() != b.size() || a.empty())
        return 256;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

} // namespace vistarel::readers::test
