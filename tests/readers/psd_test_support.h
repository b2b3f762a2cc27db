// Shared by the PSD tests: the decoded picture as packed RGB bytes, as ImageMagick's
// `rgb:` output gives them, and ImageMagick's own answer for a file.
#pragma once

#include "readers/bitmap.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <string>

namespace vistarel::readers::test {

inline std::string RgbBytes(const Bitmap &bitmap) {
    std::string out;
    out.reserve(size_t(bitmap.Width()) * size_t(bitmap.Height()) * 3);
    const auto &palette = bitmap.Palette();
    auto fromPalette = [&](size_t index) {
        const PaletteColor c = index < palette.size() ? palette[index] : 0;
        out += char(c >> 16 & 0xFF);
        out += char(c >> 8 & 0xFF);
        out += char(c & 0xFF);
    };
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t *row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            switch (bitmap.Format()) {
            case PixelFormat::pf1bit:
                fromPalette(row[x / 8] >> (7 - x % 8) & 1);
                break;
            case PixelFormat::pf8bit:
                fromPalette(row[x]);
                break;
            case PixelFormat::pf24bit:
                out += char(row[3 * x + 2]);
                out += char(row[3 * x + 1]);
                out += char(row[3 * x]);
                break;
            case PixelFormat::pf32bit:
                out += char(row[4 * x + 2]);
                out += char(row[4 * x + 1]);
                out += char(row[4 * x]);
                break;
            default:
                return {};
            }
        }
    }
    return out;
}

// ImageMagick's 8-bit RGB of the first image (the merged one for PSD); empty on failure.
inline std::string MagickRgb(const std::filesystem::path &file) {
    const auto result =
        vistarel::test::RunCommand({"convert", file.string() + "[0]", "-depth", "8", "rgb:-"});
    return result.exitCode == 0 ? result.out : std::string();
}

inline int MaxDifference(const std::string &a, const std::string &b) {
    if (a.size() != b.size() || a.empty())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

} // namespace vistarel::readers::test
