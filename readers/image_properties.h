// What a reader learns of a file from its header, before any pixel is decoded. No Qt here.
#pragma once

#include "readers/color_manager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vistarel::readers {

enum class TCompressionType : uint8_t {
    ctUnknown,
    ctNone,
    ctRLE,
    ctPackedBits,
    ctLZW,
    ctFax3,
    ct2DFax3,
    ctFaxRLE,
    ctFax4,
    ctFaxRLEW,
    ctLZ77,
    ctJPEG,
    ctOJPEG,
    ctThunderscan,
    ctNext,
    ctIT8CTPAD,
    ctIT8LW,
    ctIT8MP,
    ctIT8BL,
    ctPixarFilm,
    ctPixarLog,
    ctDCS,
    ctJBIG,
    ctPCDHuffmann,
    ctPlainZip,
    ctPredictedZip,
    ctSGILog,
    ctSGILog24
};

// A set of image options, as bits.
enum TImageOption : uint8_t {
    ioTiled = 1 << 0,
    ioBigEndian = 1 << 1,
    ioMinIsWhite = 1 << 2,
    ioReversed = 1 << 3,
    ioUseGamma = 1 << 4,
};

// Which fields a format fills is told by its reader; the others keep their reset values.
struct TImageProperties {
    uint32_t Version = 0;
    uint8_t Options = 0; // TImageOption bits
    int32_t Width = 0, Height = 0;
    TColorScheme ColorScheme = TColorScheme::csUnknown;
    uint8_t BitsPerSample = 0;
    uint8_t SamplesPerPixel = 0;
    uint8_t BitsPerPixel = 0;
    TCompressionType Compression = TCompressionType::ctUnknown;
    float FileGamma = 1.0f;
    float XResolution = 0, YResolution = 0;
    bool Interlaced = false;
    bool HasAlpha = false;
    uint32_t ImageCount = 0;
    std::string Comment;
    bool Overview = false;
    uint8_t Rotate = 0;
    bool LocalColorTable = false;
    bool BottomUp = false;
    uint8_t FilterMode = 0;
    uint16_t Orientation = 0;
    uint32_t FirstIFD = 0;
    uint32_t BytesPerLine = 0;
    std::vector<uint8_t> YCbCrSubSampling;
    std::vector<uint8_t> JPEGTables;
    int32_t Predictor = 0;
    uint32_t CurrentRow = 0;
    int32_t CurrentStrip = 0;
    int32_t StripCount = 0;
    std::vector<uint32_t> RowsPerStrip;
    uint32_t TileWidth = 0, TileLength = 0;
    uint32_t JPEGColorMode = 0, JPEGTablesMode = 0;
    uint32_t PlanarConfig = 0;
    uint32_t JPEGOffset = 0, JPEGSize = 0;
    uint16_t JPEGProc = 0;
    std::vector<uint32_t> QTables, HuffDCTables, HuffACTables;
};

} // namespace vistarel::readers
