// Reader of Kodak PhotoCD image packs (pcd). The image index chooses the level, from
// 192 x 128 pixels (level 0, what the picture loader gives) doubling up to 6144 x 4096
// (level 5); levels above the 768 x 512 base are interpolated from the base, their Huffman
// residuals are not decoded. PhotoYCC becomes BGR, turned as the pack says. Overview packs
// give an empty picture.
//
// The level's data is checked against the bytes there are before anything is allocated; a
// pack cut short ends the load with EInvalidGraphic. The file's bytes are never written.
// No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TPCDGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than three sectors, "PCD_OPA" at the start or "PCD" at byte 2048.
    static bool CanLoad(std::span<const uint8_t> data);

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;
};

// Doubles the `width` x `height` area at the start of an 8-bit plane whose rows lie `stride`
// bytes apart into 2 `width` x 2 `height`, in place: new samples are the rounded means of
// their neighbours. EGraphicAssertionFailed when the plane cannot hold the result.
void InterpolatePlane2x(size_t width, size_t height, size_t stride, std::span<uint8_t> plane);

} // namespace vistarel::readers
