// Shared by the fuzz targets of the readers that decode in one pass: the same bytes read
// through a small buffer, as a file is read, must give the same picture as the load from
// memory, or fail as it did.
#pragma once

#include "readers/byte_source.h"
#include "readers/graphic_errors.h"

#include <algorithm>
#include <cstdlib>
#include <span>

template <typename Reader>
void ExpectSameThroughBuffer(std::span<const uint8_t> bytes, const Reader &fromMemory,
                             bool loaded) {
    using namespace vistarel::readers;
    ByteSource source(bytes, 1 + bytes.size() % 61);
    Reader buffered;
    try {
        buffered.LoadFromSource(source, 0);
    } catch (const EGraphicError &) {
        if (loaded)
            std::abort();
        return;
    }
    if (!loaded ||
        !std::ranges::equal(buffered.Picture().Pixels(), fromMemory.Picture().Pixels()) ||
        buffered.Picture().Palette() != fromMemory.Picture().Palette())
        std::abort();
}
