// ThunderScan 4-bit compression (TIFF compression 32809): rows of `width` pixels, two per
// byte, high nibble first, each row starting on a new byte.
#pragma once

#include "readers/decoders/decoder.h"

namespace vistarel::readers {

class TThunderDecoder : public TDecoder {
public:
    // `width`: pixels of one row (the image width).
    explicit TThunderDecoder(uint32_t width) : width_(width) {}
    // Decodes rows of (width + 1) / 2 bytes until `dest` or the input is used up.
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;

private:
    uint32_t width_;
};

} // namespace vistarel::readers
