// libFuzzer target: the Targa reader over arbitrary bytes, its header facts and its load, from
// memory and through a small buffer, and its writer over what it read. Only a picture or an
// exception of the readers' family may come out.
#include "fuzz/buffered_twin.h"
#include "readers/graphic_errors.h"
#include "readers/targa/targa_graphic.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    const std::span<const uint8_t> bytes(data, size);
    TTargaGraphic reader;
    bool loaded = false;
    try {
        TTargaGraphic::CanLoad(bytes);
        reader.ReadImageProperties(bytes, 0);
        reader.LoadFromMemory(bytes, 0);
        loaded = true;
        // A picture read is written again, compressed or not as the first byte says.
        if (!reader.Picture().Empty()) {
            std::ostringstream out;
            reader.SaveToStream(out, size > 0 && (data[0] & 1));
        }
    } catch (const EGraphicError &) {
    }
    ExpectSameThroughBuffer(bytes, reader, loaded);
    return 0;
}
