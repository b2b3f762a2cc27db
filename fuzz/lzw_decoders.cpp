// libFuzzer target: the TIFF and GIF LZW decoders. The first byte picks the variant (and the
// GIF code size), the next two the output room; the rest is the coded data. Input and output
// are buffers of exactly their size, so ASan sees any access past them.
#include "readers/decoders/lzw_decoders.h"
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
    std::unique_ptr<TDecoder> decoder;
    try {
        if (data[0] < 128)
            decoder = std::make_unique<TTIFFLZWDecoder>();
        else
            decoder = std::make_unique<TGIFLZWDecoder>(uint8_t(data[0] % 13));
    } catch (const EInvalidGraphic &) {
        return 0;
    }
    const size_t room = size_t(data[1]) << 8 | data[2];
    const std::vector<uint8_t> input(data + 3, data + size);
    std::vector<uint8_t> output(room);
    const DecodeResult r = decoder->Decode(input, output);
    if (r.consumed > input.size() || r.produced > output.size())
        std::abort();
    return 0;
}
