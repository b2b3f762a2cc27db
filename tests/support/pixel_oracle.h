// Pixels from outside decoders (djpeg, ImageMagick) as QImages, and their comparison, for the
// image tests.
#pragma once

#include "tests/support/test_support.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vistarel::test {

// A path as Qt takes it.
inline QString QPath(const std::filesystem::path &p) {
    return QString::fromStdString(p.string());
}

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
    ++pos; // the single blank after maxval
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

// A PAM picture (netpbm's pngtopam -alphapam): grey, grey+alpha, RGB or RGBA, any maxval
// (rescaled to 8 bits, rounded), as ARGB32; null when malformed.
inline QImage ImageFromPam(const std::string &bytes) {
    const size_t end = bytes.find("ENDHDR\n");
    if (bytes.rfind("P7\n", 0) != 0 || end == std::string::npos)
        return {};
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::istringstream header(bytes.substr(3, end - 3));
    for (std::string key; header >> key;) {
        if (key == "WIDTH")
            header >> width;
        else if (key == "HEIGHT")
            header >> height;
        else if (key == "DEPTH")
            header >> depth;
        else if (key == "MAXVAL")
            header >> maxval;
        else
            header.ignore(1 << 20, '\n');
    }
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    const size_t start = end + 7;
    if (width <= 0 || height <= 0 || depth < 1 || depth > 4 || maxval < 1 || maxval > 65535 ||
        bytes.size() - start != size_t(width) * size_t(height) * size_t(depth) * sampleBytes)
        return {};
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + start);
    auto sample = [&]() {
        int v = *p++;
        if (sampleBytes == 2)
            v = v << 8 | *p++;
        return (v * 255 + maxval / 2) / maxval;
    };
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int v[4];
            for (int c = 0; c < depth; ++c)
                v[c] = sample();
            line[x] = depth <= 2 ? qRgba(v[0], v[0], v[0], depth == 2 ? v[1] : 255)
                                 : qRgba(v[0], v[1], v[2], depth == 4 ? v[3] : 255);
        }
    }
    return image;
}

// A PNG's stored samples as netpbm decodes them, with no gamma applied (ImageMagick would
// apply the file's gAMA chunk).
inline QImage NetpbmPngPixels(const std::filesystem::path &file) {
    const auto result = RunCommand({"pngtopam", "-alphapam", file.string()});
    return result.exitCode == 0 ? ImageFromPam(result.out) : QImage();
}

// Largest difference of one channel (alpha included) between two images of the same size, or
// 256 when their sizes differ or one is null.
inline int MaxChannelDifference(const QImage &a, const QImage &b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 256;
    // Premultiplied pictures are compared premultiplied; anything else as straight ARGB32.
    const auto format = a.format() == QImage::Format_ARGB32_Premultiplied &&
                                b.format() == QImage::Format_ARGB32_Premultiplied
                            ? QImage::Format_ARGB32_Premultiplied
                            : QImage::Format_ARGB32;
    const QImage x = a.convertToFormat(format);
    const QImage y = b.convertToFormat(format);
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

// Mean difference of the three colour channels over two images of the same size (0 to 255),
// or 256 when their sizes differ or one is null: a whole-picture likeness that forgives the
// differences of two resamplers.
inline double MeanChannelDifference(const QImage &a, const QImage &b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double somme = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            somme += std::abs(qRed(p[col]) - qRed(q[col])) +
                     std::abs(qGreen(p[col]) - qGreen(q[col])) +
                     std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return somme / (3.0 * x.width() * x.height());
}

// ImageMagick's upright picture of a photo (its EXIF Orientation applied by -auto-orient),
// resized to the given size; null on failure.
inline QImage MagickAutoOriented(const std::filesystem::path &file, QSize size) {
    const auto result =
        RunCommand({"convert", file.string() + "[0]", "-auto-orient", "-resize",
                    std::to_string(size.width()) + "x" + std::to_string(size.height()) + "!",
                    "-depth", "8", "ppm:-"});
    return result.exitCode == 0 ? ImageFromNetpbm(result.out) : QImage();
}

// The size of ImageMagick's upright picture of a photo; empty on failure.
inline QSize MagickAutoOrientedSize(const std::filesystem::path &file) {
    const auto result =
        RunCommand({"convert", file.string() + "[0]", "-auto-orient", "-format", "%w %h", "info:"});
    std::istringstream dims(result.out);
    int w = 0, h = 0;
    if (result.exitCode != 0 || !(dims >> w >> h))
        return {};
    return {w, h};
}

// Makes a picture with ImageMagick: `convert <args...> <output>`; false on failure.
inline bool MakeWithMagick(std::vector<std::string> args, const std::filesystem::path &output) {
    args.insert(args.begin(), "convert");
    args.push_back(output.string());
    return RunCommand(args).exitCode == 0;
}

} // namespace vistarel::test
