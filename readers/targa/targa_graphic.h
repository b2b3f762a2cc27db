// Reader and writer of Truevision Targa files (tga, vst, vda, win, icb): uncompressed or
// run-length encoded, 8-bit colour-mapped or grey, 16-bit grey with alpha, 15-, 16-, 24- and
// 32-bit colour (32 bits with their alpha), stored bottom-up or top-down, left to right or
// right to left.
//
// The header, the colour map and the pixel data are checked against the bytes there are and
// the picture against the pixel budget before anything is allocated; data that ends early
// ends the load with EInvalidGraphic. The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

#include <ostream>

namespace vistarel::readers {

class TTargaGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than a header, with an image type, colour map type, entry size and pixel size that
    // Targa knows.
    static bool CanLoad(std::span<const uint8_t> data);

    // Writes the picture as a Targa file, run-length encoded or not, top row first: 1- and
    // 4-bit pictures as 8-bit colour-mapped ones, 32-bit ones with 8 bits of straight alpha.
    // An empty picture, or one too large for Targa's 16-bit sizes, is refused with
    // EInvalidGraphic before anything is written; a stream that fails raises EOSError.
    void SaveToStream(std::ostream &stream, bool compressed = true);

protected:
    void DoLoadFromSource(ByteSource &source, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;
};

} // namespace vistarel::readers
