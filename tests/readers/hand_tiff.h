// For the TIFF tests: a little-endian TIFF file made by hand from its directory entries and
// its strips, for layouts no tool writes.
#pragma once

#include "tests/readers/reader_test_support.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vistarel::readers::test {

struct Entry {
    uint16_t tag;
    uint16_t type; // 3 SHORT, 4 LONG, 7 UNDEFINED (bytes)
    std::vector<uint32_t> values;
};

// A little-endian TIFF of the entries and of the strips stored after them; the strip offsets
// and byte counts are added.
inline std::vector<uint8_t> HandTiff(std::vector<Entry> entries,
                                     const std::vector<std::vector<uint8_t>> &strips) {
    std::vector<uint32_t> counts;
    for (const auto &s : strips)
        counts.push_back(uint32_t(s.size()));
    entries.push_back({273, 4, std::vector<uint32_t>(strips.size())});
    entries.push_back({279, 4, counts});
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    auto bytesOf = [](const Entry &e) {
        return e.values.size() * (e.type == 7 ? 1 : e.type == 3 ? 2 : 4);
    };
    uint32_t at = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    for (const Entry &e : entries)
        if (bytesOf(e) > 4)
            at += uint32_t(bytesOf(e));
    for (Entry &e : entries)
        if (e.tag == 273)
            for (size_t i = 0; i < strips.size(); ++i) {
                e.values[i] = at;
                at += counts[i];
            }
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::vector<uint8_t> outside;
    const uint32_t outsideAt = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    Put16(b, uint32_t(entries.size()));
    for (const Entry &e : entries) {
        Put16(b, e.tag);
        Put16(b, e.type);
        Put32(b, uint32_t(e.values.size()));
        std::vector<uint8_t> values;
        for (uint32_t v : e.values) {
            if (e.type == 7)
                values.push_back(uint8_t(v));
            else
                e.type == 3 ? Put16(values, v) : Put32(values, v);
        }
        if (values.size() > 4) {
            Put32(b, outsideAt + uint32_t(outside.size()));
            outside.insert(outside.end(), values.begin(), values.end());
        } else {
            values.resize(4, 0);
            b.insert(b.end(), values.begin(), values.end());
        }
    }
    Put32(b, 0);
    b.insert(b.end(), outside.begin(), outside.end());
    for (const auto &s : strips)
        b.insert(b.end(), s.begin(), s.end());
    return b;
}

} // namespace vistarel::readers::test
