// libFuzzer target: the colour manager's converter choice, row conversion and palettes on
// settings and rows taken from the input. Rows and planes are exactly as long as the input
// gives them, so any read or write outside them is seen by ASan.
#include "readers/color_manager.h"
#include "readers/graphic_errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    if (size < 10)
        return 0;
    TColorManager m;
    try {
        m.SetSourceColorScheme(TColorScheme(data[0] % 17));
        m.SetTargetColorScheme(TColorScheme(data[1] % 17));
        m.SetSourceBitsPerSample(uint8_t(1 + data[2] % 16));
        m.SetTargetBitsPerSample(uint8_t(1 + data[3] % 16));
        m.SetSourceOptions(data[4] & 0x1F);
        m.SetTargetOptions(data[5] & 0x1F);
        const float coefficients[] = {data[6] / 255.0f, data[7] / 255.0f, 0.114f};
        m.SetYCbCrParameters(coefficients, uint8_t(1 << (data[8] % 3)),
                             uint8_t(1 << ((data[8] >> 2) % 3)));
    } catch (const EGraphicError &) {
    }
    const uint8_t mask = data[9] & 0x80 ? 0xFF : data[9];
    const size_t planes = 1 + (data[9] & 3);
    std::vector<std::vector<uint8_t>> rows(planes);
    const size_t body = size - 10, share = body / planes;
    for (size_t p = 0; p < planes; ++p)
        rows[p].assign(data + 10 + p * share, data + 10 + (p + 1) * share);
    std::vector<std::span<const uint8_t>> spans(rows.begin(), rows.end());
    const uint32_t count = uint32_t(share % 97);
    std::vector<uint8_t> target(size_t(count) * 8);
    for (int row = 0; row < 5; ++row) {
        try {
            m.ConvertRow(spans, target, count, mask);
        } catch (const EGraphicError &) {
        }
    }
    try {
        m.CreateColorPalette(spans, TRawPaletteFormat(data[5] % 8), data[6] * 300u, data[7] & 1);
        m.CreateGrayscalePalette(data[7] & 2);
    } catch (const EGraphicError &) {
    }
    return 0;
}
