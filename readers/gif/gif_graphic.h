// Reader of GIF files (gif): the first image of the file into an 8-bit picture, with the
// palette in force for it (its local table, else the global one), its transparent palette
// index and the file's comments. Frames after the first are not read.
//
// Every block is read inside the data; the image's size is checked against what its LZW data
// can give before anything is allocated, and data that ends early ends the load with
// EInvalidGraphic. The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TGIFGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // At least 23 bytes and "GIF" first, in any case.
    static bool CanLoad(std::span<const uint8_t> data);

    // Whether the graphic control extension before the image names a transparent index.
    bool Transparent() const { return FTransparent; }
    uint8_t TransparentIndex() const { return FTransparentIndex; }

protected:
    void DoLoadFromSource(ByteSource &source, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    // The header facts from the source's start; false when it is no GIF.
    bool ReadProperties(ByteSource &source);
    // Walks the extension blocks up to the image descriptor (true, the descriptor's ","
    // read) or the trailer (false).
    bool WalkExtensions(ByteSource &source);

    bool FTransparent = false;
    uint8_t FTransparentIndex = 0;
};

} // namespace vistarel::readers
