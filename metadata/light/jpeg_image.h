// A JPEG image for the light reader's writer: either the compressed bytes of a file, left
// as they are while nobody changes the picture, or 8-bit pixels to be encoded with
// libjpeg-turbo. Keeping the original bytes means an unchanged photo is never re-encoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lightexif {

class JpegImage {
public:
    // Throw std::runtime_error when the bytes are not a readable JPEG.
    static JpegImage FromFile(const std::filesystem::path &path);
    static JpegImage FromBytes(std::string bytes);
    // `components` is 1 (grey) or 3 (RGB); pixels are rows of width × components bytes.
    static JpegImage FromPixels(int width, int height, int components,
                                std::vector<std::uint8_t> pixels, int quality = 90);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Components() const { return components_; }
    int Quality() const { return quality_; }
    // True when the picture must be encoded (made from pixels).
    bool Changed() const { return original_.empty(); }
    const std::string &Compressed() const { return original_; }
    const std::vector<std::uint8_t> &Pixels() const { return pixels_; }

    // The decoded pixels (grey or RGB).
    std::vector<std::uint8_t> Decode() const;

    // Encodes the pixels; each marker (code, payload without length bytes) is written right
    // after the start of image, in order, with jpeg_write_marker. No JFIF header of its own.
    std::string Encode(const std::vector<std::pair<int, std::string>> &markers) const;

private:
    int width_ = 0, height_ = 0, components_ = 0, quality_ = 90;
    std::string original_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace lightexif
