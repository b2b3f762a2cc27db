// Pixels from outside decoders (djpeg, ImageMagick) as QImages, and their comparison, for the
// image tests.
#pragma once

#include "tests/support/test_support.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vistarel::test {

// A binary PGM (P5) or PPM (P6) with 8-bit samples, as RGB32; null when malformed.
inline QImage ImageFromNetpbm(const std::string &bytes) {
    size_t pos = 0;
    auto token = [&]() -> std::string {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        const size_t start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return bytes.substr(start, pos - start);
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6")
        return {};
    const int width = std::atoi(token().c_str());
    const int height = std::atoi(token().c_str());
    const int maxval = std::atoi(token().c_str());
    ++pos;  // the single blank after maxval
    const int channels = magic == "P6" ? 3 : 1;
    if (width <= 0 || height <= 0 || maxval != 255 ||
        bytes.size() - pos != size_t(width) * size_t(height) * size_t(channels))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + pos);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, p += channels)
            line[x] = channels == 3 ? qRgb(p[0], p[1], p[2]) : qRgb(p[0], p[0], p[0]);
    }
    return image;
}

// What `djpeg -scale 1/N -dct fast -nosmooth` decodes; its exit code 2 only reports warnings
// (corrupt data it decoded through).
inline QImage DjpegPixels(const std::filesystem::path &file, int divisor) {
    const auto result = RunCommand({"djpeg", "-scale", "1/" + std::to_string(divisor), "-dct",
                                    "fast", "-nosmooth", "-pnm", file.string()});
    if (result.exitCode != 0 && result.exitCode != 2)
        return {};
    return ImageFromNetpbm(result.out);
}

// ImageMagick's 8-bit RGBA of the first frame, as ARGB32 of the given size; null when the
// byte count does not match that size.
inline QImage MagickRgba(const std::filesystem::path &file, int width, int height) {
    const auto result = RunCommand({"convert", file.string() + "[0]", "-depth", "8", "rgba:-"});
    if (result.exitCode != 0 || result.out.size() != size_t(width) * size_t(height) * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto *p = reinterpret_cast<const unsigned char *>(result.out.data());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, p += 4)
            line[x] = qRgba(p[0], p[1], p[2], p[3]);
    }
    return image;
}

// Largest difference of one channel (alpha included) between two images of the same size, or
// 256 when their sizes differ or one is null.
inline int MaxChannelDifference(const QImage &a, const QImage &b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])),
                              std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return worst;
}

// Makes a picture with ImageMagick: `convert <args...> <output>`; false on failure.
inline bool MakeWithMagick(std::vector<std::string> args, const std::filesystem::path &output) {
    args.insert(args.begin(), "convert");
    args.push_back(output.string());
    return RunCommand(args).exitCode == 0;
}

}  // namespace vistarel::test
