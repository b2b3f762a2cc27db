// libFuzzer target: the SGI reader over arbitrary bytes, its header facts and its load, from memory
// and through a small buffer. Only a picture or an exception of the readers' family may come out.
#include "fuzz/buffered_twin.h"
#include "readers/graphic_errors.h"
#include "readers/sgi/sgi_graphic.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    const std::span<const uint8_t> bytes(data, size);
    TSGIGraphic reader;
    bool loaded = false;
    try {
        TSGIGraphic::CanLoad(bytes);
        reader.ReadImageProperties(bytes, 0);
        reader.LoadFromMemory(bytes, 0);
        loaded = true;
    } catch (const EGraphicError &) {
    }
    ExpectSameThroughBuffer(bytes, reader, loaded);
    return 0;
}
