/*
 * Reads and writes the header in front of an IPTC dataset, taking the length from the 16-bit field
 * itself or from the extra bytes that ExtendedLengthBytes counts, and writing just two of the
 * forms that the reader accepts.
 */
#include "metadata/iptc_header.h"

namespace orvex {

namespace {

// How many length bytes follow an extended length field; 0 when the field is not one.
int ExtendedLengthBytes(uint16_t field) {
    switch (field) {
    case 0xFFFC:
        return 4;
    case 0xFFFE:
        return 2;
    case 0xFFFF:
        return 1;
    default:
        break;
    }
    // Clears the top bit: 0x8004 gives 4, while 0x8000 and 0x8005 give 0 and so make the header
    // invalid. The three older values are matched above because their low bits are far outside 1
    // to 4.
    const int count = field & 0x7FFF;
    return count >= 1 && count <= 4 ? count : 0;
}

} // namespace

bool TryReadIPTCHeader(Stream &stream, TIPTCTagHeader &header, bool peek) {
    const int64_t start = stream.Position();
    uint8_t b[5];
    if (stream.Read(b, 5) != 5) {
        stream.SetPosition(start);
        return false;
    }
    bool valid = b[0] == 0x1C && b[1] >= 1 && b[1] <= 9;
    int64_t length = 0;
    if (valid) {
        const uint16_t field = uint16_t(b[3] << 8 | b[4]);
        if (field < 0x8000) {
            length = field;
        } else {
            const int extra = ExtendedLengthBytes(field);
            uint8_t e[4];
            if (extra == 0 || stream.Read(e, size_t(extra)) != size_t(extra)) {
                valid = false;
            } else {
                // Big-endian: after 0x8002 the bytes 01 00 give 256. Four bytes still fit the
                // signed 64-bit length without turning negative.
                for (int i = 0; i < extra; ++i)
                    length = length << 8 | e[i];
            }
        }
    }
    // The caller's header is filled in only on success and keeps its old values otherwise.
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

void WriteIPTCHeader(Stream &stream, uint8_t record, uint8_t dataset, uint32_t length) {
    // 0x7FFF is the largest length that leaves the top bit clear. 40000 takes the long form and
    // ends in 80 04 00 00 9C 40.
    if (length <= 0x7FFF) {
        const uint8_t b[5] = {0x1C, record, dataset, uint8_t(length >> 8), uint8_t(length)};
        stream.Write(b, 5);
        return;
    }
    const uint8_t b[9] = {0x1C,
                          record,
                          dataset,
                          0x80,
                          0x04,
                          uint8_t(length >> 24),
                          uint8_t(length >> 16),
                          uint8_t(length >> 8),
                          uint8_t(length)};
    stream.Write(b, 9);
}

} // namespace orvex
