// libFuzzer target: the JPEG decoder of the TIFF reader. The first byte sets the output room
// (in 256-byte steps); the rest is one stream, decoded once as tables and once as an image.
// The output buffer is exactly its size, so ASan sees any write past it.
#include "readers/decoders/jpeg_decoder.h"
#include "readers/graphic_errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    if (size < 1)
        return 0;
    const std::vector<uint8_t> stream(data + 1, data + size);
    std::vector<uint8_t> output(size_t(data[0]) * 256);
    try {
        TImageProperties properties;
        properties.JPEGTables = stream;
        TJPEGDecoder withTables(properties);
        const DecodeResult r = withTables.Decode(stream, output);
        if (r.produced > output.size())
            std::abort();
    } catch (const EGraphicError &) {
    }
    try {
        TImageProperties none;
        TJPEGDecoder decoder(none);
        decoder.Decode(stream, output);
    } catch (const EGraphicError &) {
    }
    return 0;
}
