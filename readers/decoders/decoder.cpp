/*
 * Gives decoders without an encoder a default that stores nothing.
 */
#include "readers/decoders/decoder.h"

namespace vistarel::readers {

size_t TDecoder::Encode(std::span<const uint8_t>, uint32_t, std::span<uint8_t>) {
    return 0;
}

} // namespace vistarel::readers
