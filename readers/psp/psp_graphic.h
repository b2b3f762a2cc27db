// Reader of Paint Shop Pro images (psp, pfr, tub; file format 3 and later): the first raster
// layer of the layer bank, uncompressed, run-length or deflate compressed, in 1-, 4- or 8-bit
// colour-mapped or grey, or in 24-bit colour with its transparency as alpha, placed by its
// layer rectangle and clipped to the picture.
//
// Every block, chunk and channel is read inside its parent's stated length and the file's
// bytes; the channels are checked against what their data can give before anything is
// allocated. JPEG-compressed channels and channels that decode short end the load with
// EInvalidGraphic. The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class ByteCursor;

class TPSPGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // At least 37 bytes, "Paint Shop Pro Image File" first in any case and major version 3
    // or later.
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    // Reads a layer block; false when the layer is no raster layer (it is skipped).
    bool ReadLayer(ByteCursor &layer);
};

} // namespace vistarel::readers
