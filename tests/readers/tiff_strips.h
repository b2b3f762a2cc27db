// For the decoder tests: the strips (or tiles) of the first image of a TIFF file as stored,
// read with a minimal parser of the test's own, so that data compressed by libtiff's
// encoders can be handed to our decoders directly.
#pragma once

#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace vistarel::readers::test {

struct TiffStrips {
    bool bigEndian = false;
    std::map<uint16_t, std::vector<uint32_t>> tags; // numeric tags (BYTE, SHORT, LONG)
    std::vector<std::vector<uint8_t>> strips;       // strips, or tiles when tiled

    uint32_t Tag(uint16_t tag, uint32_t fallback = 0) const {
        const auto it = tags.find(tag);
        return it == tags.end() || it->second.empty() ? fallback : it->second[0];
    }
    // The strips joined.
    std::vector<uint8_t> Joined() const {
        std::vector<uint8_t> all;
        for (const auto &s : strips)
            all.insert(all.end(), s.begin(), s.end());
        return all;
    }
};

inline TiffStrips ReadTiffStrips(const std::filesystem::path &file) {
    const std::vector<unsigned char> bytes = vistarel::test::ReadFileBytes(file);
    TiffStrips t;
    if (bytes.size() < 8)
        return t;
    t.bigEndian = bytes[0] == 'M';
    auto u16 = [&](size_t at) -> uint32_t {
        if (at + 2 > bytes.size())
            return 0;
        return t.bigEndian ? uint32_t(bytes[at] << 8 | bytes[at + 1])
                           : uint32_t(bytes[at] | bytes[at + 1] << 8);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        if (at + 4 > bytes.size())
            return 0;
        return t.bigEndian ? uint32_t(u16(at)) << 16 | u16(at + 2)
                           : u16(at) | uint32_t(u16(at + 2)) << 16;
    };
    const size_t ifd = u32(4);
    const uint32_t count = u16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint16_t tag = uint16_t(u16(e));
        const uint32_t type = u16(e + 2), n = u32(e + 4);
        const size_t size = type == 1 || type == 7 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 0;
        if (size == 0)
            continue;
        const size_t at = size * n <= 4 ? e + 8 : u32(e + 8);
        std::vector<uint32_t> values;
        for (uint32_t k = 0; k < n; ++k)
            values.push_back(size == 1   ? (at + k < bytes.size() ? bytes[at + k] : 0u)
                             : size == 2 ? u16(at + 2 * k)
                                         : u32(at + 4 * k));
        t.tags[tag] = std::move(values);
    }
    const bool tiled = t.tags.count(324) != 0;
    const auto &offsets = t.tags[tiled ? 324 : 273];
    const auto &counts = t.tags[tiled ? 325 : 279];
    for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i) {
        const size_t from = std::min<size_t>(offsets[i], bytes.size());
        const size_t to = std::min<size_t>(from + counts[i], bytes.size());
        t.strips.emplace_back(bytes.begin() + long(from), bytes.begin() + long(to));
    }
    return t;
}

} // namespace vistarel::readers::test
