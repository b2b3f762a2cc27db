// Reader of Autodesk Animator cels and pictures (cel, pic): 8-bit colour-mapped pixels with
// a 256-colour palette of 6-bit components.
//
// Files without the Autodesk magic are refused; the pixels must all be in the file, else the
// load ends with EInvalidGraphic before anything is allocated. The file's bytes are never
// written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TAutodeskGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than a header, the magic $9119, 8 bits and no compression.
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;
};

} // namespace vistarel::readers
