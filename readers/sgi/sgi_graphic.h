// Reader of SGI images (sgi, rgba, rgb, bw): 8 or 16 bits per channel, verbatim or
// run-length encoded; three channels give BGR, four BGRA with their alpha, any other count a
// grey picture of the first channel. Rows are stored bottom first.
//
// The row tables, every row's offset and length, and the planes are checked against the
// bytes there are, and the picture against the pixel budget, before anything is allocated;
// a row that decodes short ends the load with EInvalidGraphic. The file's bytes are never
// written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TSGIGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than a header, the magic 474, 1 or 2 bytes per channel and 1 to 3 dimensions.
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromSource(ByteSource &source, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    // Start offset and length of every compressed row, channel after channel.
    std::vector<uint32_t> FRowStart, FRowSize;
};

} // namespace vistarel::readers
