// Small builders of hand-made TIFF structures and JPEG files for the metadata tests.
#pragma once

#include "metadata/metadata_block.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::test {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = false) : big_(bigEndian) {}
    Bytes bytes;

    ByteWriter &u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter &u16(uint16_t v) {
        if (big_)
            return u8(uint8_t(v >> 8)).u8(uint8_t(v));
        return u8(uint8_t(v)).u8(uint8_t(v >> 8));
    }
    ByteWriter &u32(uint32_t v) {
        if (big_)
            return u16(uint16_t(v >> 16)).u16(uint16_t(v));
        return u16(uint16_t(v)).u16(uint16_t(v >> 16));
    }
    ByteWriter &text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter &raw(const Bytes &b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter &fill(size_t n, uint8_t v = 0) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    size_t size() const { return bytes.size(); }
    void patch32(size_t at, uint32_t v) {
        ByteWriter w(big_);
        w.u32(v);
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = w.bytes[size_t(i)];
    }

private:
    bool big_;
};

struct Entry {
    uint16_t id;
    uint16_t type;
    uint32_t count;
    uint32_t value; // inline value (already left-aligned as the test wants) or offset
};

// A TIFF header followed by directories written one after the other; each directory's
// next offset points to the following one unless told otherwise.
inline ByteWriter TiffHeader(bool big, uint32_t firstOffset = 8) {
    ByteWriter w(big);
    w.text(big ? "MM" : "II").u16(42).u32(firstOffset);
    return w;
}

inline void AppendDirectory(ByteWriter &w, const std::vector<Entry> &entries, uint32_t next) {
    w.u16(uint16_t(entries.size()));
    for (const auto &e : entries) {
        w.u16(e.id).u16(e.type).u32(e.count);
        if (e.type == 3 && e.count == 1) {
            w.u16(uint16_t(e.value)).u16(0);
        } else {
            w.u32(e.value);
        }
    }
    w.u32(next);
}

// A minimal JPEG: SOI, the given segments (marker, data), SOS with a short scan, EOI.
struct Segment {
    uint8_t marker;
    Bytes data;
};

inline Bytes SegmentBytes(uint8_t marker, const Bytes &data) {
    Bytes out = {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes MakeJpeg(const std::vector<Segment> &segments, bool withEnd = true) {
    Bytes out = {0xFF, 0xD8};
    for (const auto &s : segments) {
        auto b = SegmentBytes(s.marker, s.data);
        out.insert(out.end(), b.begin(), b.end());
    }
    auto sos = SegmentBytes(0xDA, Bytes{1, 1, 0, 0, 0x3F, 0});
    out.insert(out.end(), sos.begin(), sos.end());
    for (uint8_t b : {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78})
        out.push_back(b);
    if (withEnd) {
        out.push_back(0xFF);
        out.push_back(0xD9);
    }
    return out;
}

inline Bytes ToBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A persistent object that is just its bytes: loads the rest of a stream, saves them back.
class PersistBytes : public IStreamPersistEx {
public:
    PersistBytes() = default;
    explicit PersistBytes(Bytes b) : bytes(std::move(b)) {}
    void LoadFromStream(Stream &s) override {
        bytes.resize(size_t(s.Remaining()));
        s.ReadBuffer(bytes.data(), bytes.size());
    }
    void SaveToStream(Stream &s) const override { s.Write(bytes); }
    bool Empty() const override { return bytes.empty(); }
    Bytes bytes;
};

} // namespace orvex::test
