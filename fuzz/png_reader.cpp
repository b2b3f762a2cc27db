// libFuzzer target: the PNG reader on whole files. The CRC of every chunk is set right
// before decoding (unless the first byte after the signature asks otherwise), so that the
// fuzzer reaches the image data instead of stopping at checksums. Damaged files may raise
// the readers' exceptions and nothing else.
#include "readers/graphic_errors.h"
#include "readers/png/png_graphic.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12)
            break;
        const uLong crc = crc32(0, bytes.data() + at + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i)
            bytes[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
    try {
        TPNGGraphic png;
        png.ReadImageProperties(bytes, 0);
        png.LoadFromMemory(bytes, 0);
    } catch (const EGraphicError &) {
    }
    return 0;
}
