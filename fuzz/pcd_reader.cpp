// libFuzzer target: the PhotoCD reader. The first byte chooses the level (0 to 2); the rest
// is the start of a pack, padded with zeros to the size that level needs, so that small
// inputs reach the picture data. Only a picture or an exception of the readers' family may
// come out.
#include "readers/graphic_errors.h"
#include "readers/pcd/pcd_graphic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    if (size == 0)
        return 0;
    const uint32_t level = data[0] % 3;
    // The end of the level's data: sector 4, 23 or 96 and three bytes a pixel pair.
    constexpr size_t kEnd[] = {4 * 2048 + 36864, 23 * 2048 + 147456, 96 * 2048 + 589824};
    std::vector<uint8_t> bytes(data + 1, data + size);
    // A short input stays short now and then, for the bound checks.
    if (!(data[0] & 0x80) && bytes.size() < kEnd[level])
        bytes.resize(kEnd[level], 0);
    TPCDGraphic reader;
    try {
        TPCDGraphic::CanLoad(bytes);
        reader.ReadImageProperties(bytes, 7);
        reader.LoadFromMemory(bytes, level);
    } catch (const EGraphicError &) {
    }
    return 0;
}
