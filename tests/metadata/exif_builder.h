// Hand-made Exif blocks for the Exif data object's tests: IFD0, the Exif, GPS and IFD1
// directories with their values in either byte order, an optional thumbnail, and the JPEG
// that carries the block in APP1. Offsets are computed here, so a test only lists its tags.
#pragma once

#include "tests/metadata/byte_builders.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvex::test {

// One directory entry as the test wants it. Build writes count as given and never checks it
// against data, so a hand-made entry must keep the two in step: count is in units of type, e.g.
// type 4 with count 3 needs 12 bytes.
struct ExifTag {
    uint16_t id;
    uint16_t type;
    uint32_t count;
    Bytes data; // already in the block's byte order
};

// Collects tags per directory and lays them out in Build: IFD0, Exif, GPS, IFD1, then the
// thumbnail. The byte order is fixed at construction because the value helpers encode with it at
// once; a tag made by a builder of the other order would carry swapped values.
class ExifBuilder {
public:
    explicit ExifBuilder(bool big = false) : big_(big) {}

    Bytes Rationals(std::initializer_list<std::pair<uint32_t, uint32_t>> values) const {
        ByteWriter w(big_);
        for (auto [n, d] : values)
            w.u32(n).u32(d);
        return w.bytes;
    }
    Bytes Shorts(std::initializer_list<uint16_t> values) const {
        ByteWriter w(big_);
        for (auto v : values)
            w.u16(v);
        return w.bytes;
    }
    Bytes Longs(std::initializer_list<uint32_t> values) const {
        ByteWriter w(big_);
        for (auto v : values)
            w.u32(v);
        return w.bytes;
    }
    // The count includes the closing zero that is added here, so "Model X" is stored with count 8.
    // Static, since text has no byte order.
    static ExifTag Ascii(uint16_t id, std::string_view text) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return {id, 2, uint32_t(b.size()), b};
    }
    ExifTag Rational(uint16_t id, std::initializer_list<std::pair<uint32_t, uint32_t>> v) const {
        return {id, 5, uint32_t(v.size()), Rationals(v)};
    }
    ExifTag Short(uint16_t id, std::initializer_list<uint16_t> v) const {
        return {id, 3, uint32_t(v.size()), Shorts(v)};
    }
    static ExifTag Undefined(uint16_t id, const Bytes &bytes) {
        return {id, 7, uint32_t(bytes.size()), bytes};
    }

    // IFD0 is written even when empty; the other three are left out when they hold no tags. A
    // thumbnail without any ifd1 tag is ignored.
    std::vector<ExifTag> ifd0, exif, gps, ifd1;
    Bytes thumbnail; // with ifd1 not empty: tags 513 and 514 are added

    // The TIFF structure (no "Exif" header).
    Bytes Build() const {
        // Works on copies, so pointers and thumbnail tags never reach the public lists and Build
        // can be called again after more tags are added.
        std::vector<ExifTag> d0 = ifd0, de = exif, dg = gps, d1 = ifd1;
        // Placeholders for the pointers, patched once the offsets are known.
        if (!de.empty())
            d0.push_back({34665, 4, 1, Longs({0})});
        if (!dg.empty())
            d0.push_back({34853, 4, 1, Longs({0})});
        if (!d1.empty() && !thumbnail.empty()) {
            d1.push_back({513, 4, 1, Longs({0})});
            d1.push_back({514, 4, 1, Longs({uint32_t(thumbnail.size())})});
        }
        // TIFF wants entries in ascending tag order, and the pointers were appended last. A stable
        // sort keeps duplicate IDs in the order the test listed them.
        auto sorted = [](std::vector<ExifTag> &tags) {
            std::stable_sort(tags.begin(), tags.end(),
                             [](const ExifTag &a, const ExifTag &b) { return a.id < b.id; });
        };
        for (auto *dir : {&d0, &de, &dg, &d1})
            sorted(*dir);
        // Bytes of one directory: count, 12 per entry, next offset, then each value over 4 bytes
        // padded to even. For three entries with values of 6, 8 and 4 bytes: 2 + 36 + 4 + 6 + 8 =
        // 56. This must match what write produces, or later offsets point to the wrong place.
        auto dirSize = [](const std::vector<ExifTag> &tags) {
            uint32_t size = 2 + 12 * uint32_t(tags.size()) + 4;
            for (const auto &t : tags)
                if (t.data.size() > 4)
                    size += uint32_t(t.data.size() + (t.data.size() & 1));
            return size;
        };
        // Each block starts where the one before ends, and an absent one takes no room. With an
        // IFD0 of 56 bytes and an Exif directory of 50: oe = 64, og = 114, and without GPS tags o1
        // = 114 as well.
        const uint32_t o0 = 8, oe = o0 + dirSize(d0), og = oe + (de.empty() ? 0 : dirSize(de)),
                       o1 = og + (dg.empty() ? 0 : dirSize(dg)),
                       ot = o1 + (d1.empty() ? 0 : dirSize(d1));
        // Swaps a 4-byte value for another of 4 bytes, so the sizes computed above stay right. It
        // also overwrites a tag with this ID that the test put in itself.
        auto patch = [&](std::vector<ExifTag> &tags, uint16_t id, uint32_t value) {
            for (auto &t : tags)
                if (t.id == id)
                    t.data = Longs({value});
        };
        patch(d0, 34665, oe);
        patch(d0, 34853, og);
        patch(d1, 513, ot);
        ByteWriter w(big_);
        const uint8_t order = big_ ? 'M' : 'I';
        w.u8(order).u8(order).u16(42).u32(o0);
        // Appends at the writer's end, so calls must follow the order of the offsets, with at
        // equal to the bytes written so far. Long values gather in area while the entries are
        // written, as they belong behind the table.
        auto write = [&](const std::vector<ExifTag> &tags, uint32_t at, uint32_t next) {
            uint32_t data = at + 2 + 12 * uint32_t(tags.size()) + 4;
            Bytes area;
            w.u16(uint16_t(tags.size()));
            for (const auto &t : tags) {
                w.u16(t.id).u16(t.type).u32(t.count);
                if (t.data.size() <= 4) {
                    // Short values sit in the entry itself, first byte first and zero-filled
                    // behind, in both byte orders: SHORT 640 becomes 80 02 00 00 or 02 80 00 00.
                    Bytes inl = t.data;
                    inl.resize(4, 0);
                    w.raw(inl);
                } else {
                    w.u32(data + uint32_t(area.size()));
                    area.insert(area.end(), t.data.begin(), t.data.end());
                    if (t.data.size() & 1)
                        area.push_back(0);
                }
            }
            w.u32(next);
            w.raw(area);
        };
        // The next offset links just IFD0 to IFD1; Exif and GPS are reached through their pointer
        // tags and end with 0.
        write(d0, o0, d1.empty() ? 0 : o1);
        if (!de.empty())
            write(de, oe, 0);
        if (!dg.empty())
            write(dg, og, 0);
        if (!d1.empty())
            write(d1, o1, 0);
        if (!d1.empty())
            w.raw(thumbnail);
        return w.bytes;
    }

    // A JPEG whose first APP1 segment holds "Exif\0\0" and the block.
    Bytes Jpeg(std::vector<Segment> more = {}) const {
        // The explicit length 6 keeps the two zero bytes, at which a plain literal would be cut.
        // Offsets in the block count from behind these six bytes.
        Bytes app1 = ToBytes(std::string_view("Exif\0\0", 6));
        const Bytes block = Build();
        app1.insert(app1.end(), block.begin(), block.end());
        std::vector<Segment> segments = {{0xE1, app1}};
        segments.insert(segments.end(), more.begin(), more.end());
        return MakeJpeg(segments);
    }

private:
    bool big_;
};

} // namespace orvex::test
