#include "metadata/iptc_header.h"

#include "metadata/byte_order.h"

namespace orvex {

bool TryReadIPTCHeader(Stream &stream, TIPTCTagHeader &header, bool peek) {
    const int64_t start = stream.Position();
    uint8_t b[5];
    if (!TryReadBuffer(stream, b, 5))
        return false;
    bool valid = b[0] == 0x1C && b[1] >= 1 && b[1] <= 9;
    int64_t length = 0;
    if (valid) {
        uint16_t raw = uint16_t(b[3] << 8 | b[4]);
        if (raw < 0x8000) {
            length = raw;
        } else {
            int extra = raw == 0xFFFC ? 4 : raw == 0xFFFE ? 2 : raw == 0xFFFF ? 1 : 0;
            uint8_t e[4];
            if (extra == 0 || !TryReadBuffer(stream, e, size_t(extra))) {
                valid = false;
            } else {
                for (int i = 0; i < extra; ++i)
                    length = length << 8 | e[i];
            }
        }
    }
    if (valid) {
        header.Marker = b[0];
        header.SectionID = b[1];
        header.TagID = b[2];
        header.DataLength = length;
    }
    if (!valid || peek)
        stream.SetPosition(start);
    return valid;
}

} // namespace orvex
