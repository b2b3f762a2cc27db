// Reader of Arts & Letters GED files (ged), whose picture is a Windows device-independent
// bitmap after a short header: drawn as a device shows it, onto a 24-bit picture.
//
// A header that cannot be read leaves the picture empty; a bitmap of a depth or compression
// that does not exist, or whose bits pass the end of the file, ends the load with
// EInvalidGraphic. The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TGEDGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // "A&L-" and a zero byte first (in any case), byte 31 at least 133, byte 32 "_" and byte
    // 127 "Q".
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    // The offset of the bitmap's header, or 0 when the file's header is not as expected.
    static uint64_t BitmapHeaderOffset(std::span<const uint8_t> data);
};

} // namespace vistarel::readers
