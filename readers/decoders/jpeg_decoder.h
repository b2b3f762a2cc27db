// The JPEG decompressor of JPEG-compressed TIFF data (compression 7): sequential
// Huffman-coded DCT of 8-bit precision with or without restart intervals, one complete
// (usually abbreviated) JPEG stream per strip or tile, with the tables of the file's
// JPEGTables tag loaded once.
//
// A stream is decoded into `dest` in the layout TIFF uses for uncompressed data: plain
// interleaved samples, or the data units of subsampled YCbCr (for each unit of Hmax x Vmax
// pixels, each component's H x V samples in row order). Nothing is written outside `dest`
// (a frame larger than the strip is cut, `clipped`); every marker, length, table number and
// sampling factor is checked, and everything the decoder cannot decode raises
// EInvalidGraphic. The input is never written.
#pragma once

#include "readers/decoders/decoder.h"
#include "readers/image_properties.h"

#include <array>
#include <memory>
#include <vector>

namespace vistarel::readers {

// The natural (row x 8 + column) index of each zig-zag position.
extern const std::array<uint8_t, 64> ZigZagToNatural;

class TJPEGDecoder : public TDecoder {
public:
    // Loads the tables of `properties.JPEGTables` when there are any.
    explicit TJPEGDecoder(const TImageProperties &properties);
    ~TJPEGDecoder() override;

    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;

    // The frame of the last stream decoded.
    uint32_t FrameWidth() const { return fX; }
    uint32_t FrameHeight() const { return fY; }
    size_t ComponentCount() const { return fColorComponents.size(); }
    // Bytes of one row of data units.
    size_t RowSize() const { return fRowSize; }

    struct THuffmanTable;

private:
    struct TJpegComponentDescriptor {
        uint8_t ComponentID = 0, HSampling = 1, VSampling = 1, QuantID = 0;
        uint32_t SampleOffset = 0;
    };
    struct TJpegScanHeader {
        uint8_t ComponentSelector = 0, Td = 0, Ta = 0;
    };
    class Reader;

    void ReadQuantTables(Reader &in);
    void ReadHuffmanTables(Reader &in);
    void ReadRestartInterval(Reader &in);
    void ReadFrame(Reader &in, uint16_t marker);
    void ReadScanHeader(Reader &in);
    void DecodeScan(Reader &in, std::span<uint8_t> dest, DecodeResult &result);
    void DecodeBlock(Reader &in, size_t scanIndex, std::array<float, 64> &block);

    TImageProperties FImageProperties;
    std::array<std::array<float, 64>, 4> FQuantTables{};
    std::array<bool, 4> FQuantDefined{};
    // AC tables 0 to 3, then DC tables 0 to 3; null until defined.
    std::array<std::unique_ptr<THuffmanTable>, 8> FHuffmanTables;

    uint16_t fFrameType = 0;
    uint8_t fPrecision = 0;
    std::vector<TJpegComponentDescriptor> fColorComponents;
    uint32_t fX = 0, fY = 0;
    uint32_t fHMax = 1, fVMax = 1;
    size_t fInterleavedBlockSize = 0;
    size_t fRowSize = 0;
    uint32_t fBlocksPerRow = 0, fBlocksPerCol = 0;
    // MCUs between restart markers (0: none), of the stream being decoded and of the tables.
    uint16_t fRestartInterval = 0, fTablesRestartInterval = 0;
    std::array<int32_t, 4> PRED{};
    std::vector<TJpegScanHeader> ScanHeaders;
};

} // namespace vistarel::readers
