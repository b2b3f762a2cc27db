// Shared by the reader tests: a decoded picture as 8-bit RGBA, and the pixels of the oracles
// (tiff2rgba, ImageMagick, netpbm) in the same form.
#pragma once

#include "readers/bitmap.h"
#include "readers/graphic_errors.h"
#include "tests/readers/tiff_strips.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vistarel::readers::test {

using Rgba = std::vector<uint8_t>;

// Little-endian numbers appended to a file made by hand.
inline void Put16(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t> &b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The French reason a reader gives for refusing, or "" when `load` raises no EInvalidGraphic.
template <typename Load> std::string RefusalText(Load &&load) {
    try {
        load();
    } catch (const EInvalidGraphic &e) {
        return e.what();
    }
    return {};
}

// The picture as straight RGBA, 4 bytes a pixel; pictures without defined alpha are opaque,
// but for the pixels of a transparent palette index.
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
    const auto &transparentIndex = bitmap.TransparentIndex();
    auto fromPalette = [&](size_t index) {
        const PaletteColor c = index < palette.size() ? palette[index] : 0xFF000000u;
        put(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c),
            transparentIndex && *transparentIndex == index ? 0 : 255);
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
            case PixelFormat::pf15bit: {
                // Five bits widened as a display shows them: the high bits repeated below.
                const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                auto widen = [](unsigned c) { return uint8_t(c << 3 | c >> 2); };
                put(widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31), 255);
                break;
            }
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

// ImageMagick's straight 8-bit RGBA of the first image; empty on failure. `options` go
// between the file and the output (for instance "-auto-orient": ImageMagick keeps a Targa
// file's stored row order and only notes its orientation).
inline Rgba MagickRgba(const std::filesystem::path &file,
                       const std::vector<std::string> &options = {}) {
    std::vector<std::string> argv = {"convert", file.string() + "[0]"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-depth", "8", "rgba:-"});
    const auto r = vistarel::test::RunCommand(argv);
    return r.exitCode == 0 ? Rgba(r.out.begin(), r.out.end()) : Rgba();
}

// A netpbm picture (P5, P6 or P7 of any depth and maxval) as straight 8-bit RGBA, samples
// rescaled with rounding; `alpha`, when given, is a P5 map of the alpha. Empty when malformed.
inline Rgba NetpbmRgba(const std::string &bytes, const std::string &alpha = {}) {
    struct Map {
        int width = 0, height = 0, depth = 0;
        unsigned maxval = 0;
        size_t start = 0;
    };
    auto parse = [](const std::string &b) {
        Map m;
        size_t pos = 0;
        auto token = [&]() {
            for (;;) {
                while (pos < b.size() && std::isspace(static_cast<unsigned char>(b[pos])))
                    ++pos;
                if (pos < b.size() && b[pos] == '#') {
                    while (pos < b.size() && b[pos] != '\n')
                        ++pos;
                    continue;
                }
                break;
            }
            const size_t first = pos;
            while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos])))
                ++pos;
            return b.substr(first, pos - first);
        };
        const std::string magic = token();
        if (magic == "P7") {
            for (std::string key = token(); !key.empty() && key != "ENDHDR"; key = token()) {
                if (key == "WIDTH")
                    m.width = std::atoi(token().c_str());
                else if (key == "HEIGHT")
                    m.height = std::atoi(token().c_str());
                else if (key == "DEPTH")
                    m.depth = std::atoi(token().c_str());
                else if (key == "MAXVAL")
                    m.maxval = unsigned(std::atoi(token().c_str()));
                else if (key == "TUPLTYPE")
                    token();
            }
        } else if (magic == "P5" || magic == "P6") {
            m.depth = magic == "P6" ? 3 : 1;
            m.width = std::atoi(token().c_str());
            m.height = std::atoi(token().c_str());
            m.maxval = unsigned(std::atoi(token().c_str()));
        } else {
            return Map();
        }
        m.start = pos + 1;
        const size_t sampleBytes = m.maxval > 255 ? 2 : 1;
        if (m.width <= 0 || m.height <= 0 || m.depth < 1 || m.depth > 4 || m.maxval == 0 ||
            b.size() < m.start + size_t(m.width) * size_t(m.height) * size_t(m.depth) * sampleBytes)
            return Map();
        return m;
    };
    const Map m = parse(bytes);
    if (m.width == 0)
        return {};
    Map a;
    if (!alpha.empty()) {
        a = parse(alpha);
        if (a.width != m.width || a.height != m.height || a.depth != 1)
            return {};
    }
    auto sampler = [](const std::string &b, const Map &map) {
        return [&b, &map, at = map.start]() mutable {
            unsigned v = static_cast<unsigned char>(b[at++]);
            if (map.maxval > 255)
                v = v << 8 | static_cast<unsigned char>(b[at++]);
            return uint8_t((v * 255 + map.maxval / 2) / map.maxval);
        };
    };
    auto sample = sampler(bytes, m);
    auto alphaSample = sampler(alpha, a);
    Rgba out;
    for (int i = 0; i < m.width * m.height; ++i) {
        uint8_t v[4] = {0, 0, 0, 255};
        for (int c = 0; c < m.depth; ++c)
            v[c] = sample();
        const bool grey = m.depth <= 2;
        out.push_back(v[0]);
        out.push_back(grey ? v[0] : v[1]);
        out.push_back(grey ? v[0] : v[2]);
        out.push_back(alpha.empty() ? (m.depth == 2 || m.depth == 4 ? v[m.depth - 1] : 255)
                                    : alphaSample());
    }
    return out;
}

// What a netpbm converter prints for the file, as RGBA; empty when it fails.
inline Rgba NetpbmRgba(const std::vector<std::string> &argv) {
    const auto r = vistarel::test::RunCommand(argv);
    return r.exitCode == 0 ? NetpbmRgba(r.out) : Rgba();
}

// The colour channels only (alpha set opaque), for oracles that leave transparency aside.
inline Rgba Opaque(Rgba rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return rgba;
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
