// libFuzzer target: the TIFF reader on whole files, and the EPS reader when the data starts
// with the EPS magic. Damaged files may raise the readers' exceptions and nothing else.
#include "readers/graphic_errors.h"
#include "readers/tiff/tiff_graphic.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    const std::span<const uint8_t> bytes(data, size);
    try {
        if (size >= 4 && data[0] == 0xC5) {
            TEPSGraphic eps;
            eps.ReadImageProperties(bytes, 0);
            eps.LoadFromMemory(bytes, 0);
        } else {
            TTIFFGraphic tiff;
            tiff.ReadImageProperties(bytes, 1);
            tiff.LoadFromMemory(bytes, 0);
        }
    } catch (const EGraphicError &) {
    }
    return 0;
}
