// libFuzzer target: the CUT reader over arbitrary bytes (without palette file), its header facts
// and its load. Only a picture or an exception of the readers' family may come out.
#include "readers/cut/cut_graphic.h"
#include "readers/graphic_errors.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    const std::span<const uint8_t> bytes(data, size);
    TCUTGraphic reader;
    try {
        TCUTGraphic::CanLoad(bytes);
        reader.ReadImageProperties(bytes, 0);
        reader.LoadFromMemory(bytes, 0);
    } catch (const EGraphicError &) {
    }
    return 0;
}
