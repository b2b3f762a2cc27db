// libFuzzer target: the Paint Shop Pro reader over arbitrary bytes, its header facts and its load.
// Only a picture or an exception of the readers' family may come out.
#include "readers/graphic_errors.h"
#include "readers/psp/psp_graphic.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    const std::span<const uint8_t> bytes(data, size);
    TPSPGraphic reader;
    try {
        TPSPGraphic::CanLoad(bytes);
        reader.ReadImageProperties(bytes, 0);
        reader.LoadFromMemory(bytes, 0);
    } catch (const EGraphicError &) {
    }
    return 0;
}
