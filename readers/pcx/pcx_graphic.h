// Reader of ZSoft PCX files (pcx, pcc, scr): 1, 2, 4 and 8 bits in one plane, 4, 8 or 16
// colours in two to four planes of 1 bit and 24-bit colour in three planes of 8 bits,
// run-length encoded or not, with the header's colours (two of them for 1 bit), the
// 256-colour block at the end of the file, a grey palette, or black and white and the Windows
// 16-colour palette where the file gives no colours.
//
// The size, the bytes per line and the data are checked before anything is allocated; data
// that ends early or a plane layout PCX does not define end the load with EInvalidGraphic.
// The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TPCXGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than a header, byte 10 or 12 first, version 0, 2, 3 or 5 and encoding 0 or 1.
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromSource(ByteSource &source, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;
};

} // namespace vistarel::readers
