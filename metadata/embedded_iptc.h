// The IPTC datasets an Exif block carries (IFD0 tag 33723), held as their raw bytes until the
// IPTC record model reads them. Nothing is parsed here: loading a photo only attaches the
// bytes, and a load always starts from an empty holder. No Qt here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

class TEmbeddedIPTC {
public:
    // The bytes to parse on first use.
    void DataToLazyLoad(std::span<const uint8_t> data) { FData.assign(data.begin(), data.end()); }
    const std::vector<uint8_t> &Data() const { return FData; }
    bool Empty() const { return FData.empty(); }
    void Clear() { FData.clear(); }

private:
    std::vector<uint8_t> FData;
};

} // namespace orvex
