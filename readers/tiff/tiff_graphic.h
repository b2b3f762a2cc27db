// Reader of TIFF files (tif, tiff, fax) and of the TIFF preview inside EPS files (eps):
// the first image, in strips or tiles, chunky or planar, 1 to 16 bits per sample, grey,
// palette, RGB(A), CMYK, YCbCr (subsampled too) and CIE L*a*b*, uncompressed, PackBits, LZW,
// deflate, CCITT fax (modified Huffman, Group 3, Group 4), JPEG and ThunderScan, with the
// horizontal predictor.
//
// Every offset, count and size of the file is checked against the bytes there are and
// against the pixel budget before it is used; a strip that decodes short, an unsupported
// layout or compression, and damaged data end the load with EInvalidGraphic, except fax data
// whose last line is short, which is completed in white with a warning as libtiff does. The
// file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TiffDirectory;

class TTIFFGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // "II" or "MM", version 42 and a first directory inside the data.
    static bool CanLoad(std::span<const uint8_t> data);

    const std::vector<float> &YCbCrCoefficients() const { return FYCbCrCoefficients; }
    uint32_t YCbCrPositioning() const { return FYCbCrPositioning; }

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

    // The TIFF data that starts at `data`'s first byte.
    void LoadTiff(std::span<const uint8_t> data);
    bool ReadTiffProperties(std::span<const uint8_t> data, uint32_t imageIndex);

private:
    void ReadProperties(const TiffDirectory &ifd);

    uint32_t FYCbCrPositioning = 1;
    std::vector<float> FYCbCrCoefficients;
};

class TEPSGraphic : public TTIFFGraphic {
public:
    static const GraphicClass Class;

    // The binary header's magic and a TIFF preview after it.
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    // The properties of the TIFF preview.
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    // The preview's bytes; EInvalidGraphic when the header is not an EPS header or points
    // outside the file.
    static std::span<const uint8_t> Preview(std::span<const uint8_t> data);
};

} // namespace vistarel::readers
