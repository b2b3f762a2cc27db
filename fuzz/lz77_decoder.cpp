// libFuzzer target: the deflate decoder, fed in pieces as the PNG reader feeds it or once per
// strip with automatic reset as the TIFF reader does. The first byte picks the mode and the
// piece size; the second the output room.
#include "readers/decoders/lz77_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    if (size < 2)
        return 0;
    const bool autoReset = data[0] & 1;
    const size_t piece = 1 + (data[0] >> 1);
    std::vector<uint8_t> output(size_t(data[1]) * 64);
    TLZ77Decoder zip(Z_PARTIAL_FLUSH, autoReset);
    zip.DecodeInit();
    size_t at = 2, produced = 0;
    while (at < size && !zip.StreamEnded() && !zip.Failed()) {
        const std::vector<uint8_t> input(data + at, data + std::min(size, at + piece));
        const DecodeResult r =
            zip.Decode(input, std::span(output).subspan(autoReset ? 0 : produced));
        if (r.consumed > input.size() || r.produced > output.size())
            std::abort();
        if (!autoReset)
            produced += r.produced;
        at += input.size();
    }
    zip.DecodeEnd();
    return 0;
}
