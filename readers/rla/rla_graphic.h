// Reader of Wavefront RLA and RPF images (rla, rpf): three colour channels of 8 or 16 bits
// and an optional matte channel as alpha, each scan line's channels run-length encoded, the
// file's gamma applied for a display gamma of 2.2. Files whose colour channels are no RGB
// are refused.
//
// The scan line table and every scan line's channels are read inside the data, and the
// picture is checked against what the data can give before it is allocated; data that ends
// early ends the load with EInvalidGraphic. The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TRLAGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than a header, revision $FFFE and colour channels of kind "rgb" or "xyz".
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;
};

} // namespace vistarel::readers
