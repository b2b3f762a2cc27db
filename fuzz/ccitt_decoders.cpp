// libFuzzer target: the fax decoders. The first byte picks the decoder and its options, the
// next two the row width; the output holds 16 rows. Damaged data may raise the readers'
// exception (uncompressed-mode codes) and nothing else.
#include "readers/decoders/ccitt_decoders.h"
#include "readers/graphic_errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    if (size < 3)
        return 0;
    const uint8_t pick = data[0];
    const uint32_t width = 1u + (uint32_t(data[1]) << 8 | data[2]) % 4000;
    const bool swap = pick & 0x10, aligned = pick & 0x20;
    const uint32_t options = pick >> 6;
    std::unique_ptr<TDecoder> decoder;
    switch (pick % 3) {
    case 0:
        decoder = std::make_unique<TCCITTMHDecoder>(options, swap, aligned, width);
        break;
    case 1:
        decoder = std::make_unique<TCCITTFax3Decoder>(options, swap, false, width);
        break;
    default:
        decoder = std::make_unique<TCCITTFax4Decoder>(options, swap, false, width);
        break;
    }
    const std::vector<uint8_t> input(data + 3, data + size);
    std::vector<uint8_t> output(size_t(width + 7) / 8 * 16 - (pick & 8 ? 1 : 0));
    try {
        const DecodeResult r = decoder->Decode(input, output);
        if (r.consumed > input.size() || r.produced > output.size())
            std::abort();
    } catch (const EInvalidGraphic &) {
    }
    return 0;
}
