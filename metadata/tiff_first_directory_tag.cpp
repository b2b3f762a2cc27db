/*
 * Reads or replaces one tag in the first directory of a TIFF by working on the raw 12-byte
 * entries. Both public functions start from ReadFirstDirectory, which accepts a directory only
 * when its whole table lies inside the stream. The rewriter copies the input, blanks the old data
 * where no other entry of that directory uses it, then appends the new data and a new table. The
 * header is redirected last, once the table it will point to has been written.
 */
#include "metadata/tiff_first_directory_tag.h"

#include "metadata/byte_order.h"
#include "metadata/exceptions.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <array>

namespace orvex {

namespace {

// The value field is kept as raw bytes, so entries that are not replaced can be copied to the new
// table without knowing their type.
struct RawEntry {
    uint16_t id = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> value{}; // inline data or offset, in file order
};

struct FirstDirectory {
    TEndianness endianness = TEndianness::SmallEndian;
    int64_t offset = 0; // from the TIFF start
    std::vector<RawEntry> entries;
    uint32_t nextOffset = 0;
};

// Bytes per element, or 0 for a type not listed. A zero makes the data length 0, so the reader
// returns such a tag as present but empty, and the rewriter leaves its old data alone.
int64_t TypeSize(uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

uint32_t FromFileOrder(const std::array<uint8_t, 4> &b, TEndianness e) {
    if (e == TEndianness::BigEndian)
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// The first directory of the TIFF at base, bounds-checked against the stream.
std::optional<FirstDirectory> ReadFirstDirectory(Stream &stream, int64_t base) {
    const int64_t size = stream.Size();
    stream.SetPosition(base);
    FirstDirectory dir;
    if (!TryReadTiffHeader(stream, dir.endianness))
        return std::nullopt;
    stream.SetPosition(base + 4);
    uint32_t offset = 0;
    uint16_t count = 0;
    // An offset below 8 would place the directory inside the header.
    if (!TryReadLongWord(stream, dir.endianness, offset) || offset < 8 ||
        base + int64_t(offset) + 2 > size)
        return std::nullopt;
    dir.offset = offset;
    stream.SetPosition(base + int64_t(offset));
    // The table takes 2 bytes for the count, 12 an entry and 4 for the next offset, so 10 entries
    // need 126. Checking this first also keeps a false count from sizing the vector.
    if (!TryReadWord(stream, dir.endianness, count) ||
        base + int64_t(offset) + 2 + 12 * int64_t(count) + 4 > size)
        return std::nullopt;
    dir.entries.resize(count);
    for (auto &entry : dir.entries) {
        entry.id = ReadWord(stream, dir.endianness);
        entry.type = ReadWord(stream, dir.endianness);
        entry.count = ReadLongWord(stream, dir.endianness);
        stream.ReadBuffer(entry.value.data(), 4);
    }
    dir.nextOffset = ReadLongWord(stream, dir.endianness);
    return dir;
}

} // namespace

std::optional<std::vector<uint8_t>> ReadTiffFirstDirectoryTag(Stream &stream, uint16_t tagID) {
    const int64_t base = stream.Position();
    std::optional<std::vector<uint8_t>> result;
    try {
        if (auto dir = ReadFirstDirectory(stream, base)) {
            for (const auto &entry : dir->entries) {
                if (entry.id != tagID)
                    continue;
                const int64_t bytes = TypeSize(entry.type) * int64_t(entry.count);
                // Up to four bytes sit in the value field itself, starting at its first byte in
                // either byte order: one 16-bit number is the first two bytes. Longer data, such
                // as one 8-byte fraction, is reached through the field as an offset from base.
                if (bytes <= 4) {
                    result.emplace(entry.value.begin(), entry.value.begin() + bytes);
                } else {
                    const int64_t at = base + int64_t(FromFileOrder(entry.value, dir->endianness));
                    if (at + bytes <= stream.Size()) {
                        std::vector<uint8_t> data(static_cast<size_t>(bytes));
                        stream.SetPosition(at);
                        stream.ReadBuffer(data.data(), data.size());
                        result = std::move(data);
                    }
                }
                // Only the first entry with this ID counts, even when its data does not fit.
                break;
            }
        }
    } catch (const EMetadataError &) {
        result.reset();
    }
    // Reached after a caught read error as well, which is how the position stays unchanged for the
    // caller.
    stream.SetPosition(base);
    return result;
}

void RewriteTiffFirstDirectoryTag(Stream &input, Stream &output, uint16_t tagID, uint16_t dataType,
                                  std::span<const uint8_t> data) {
    auto dir = ReadFirstDirectory(input, 0);
    if (!dir)
        throw EInvalidTiffData();
    const TEndianness e = dir->endianness;
    // Drops each entry with this ID, duplicates included. With empty data nothing is put back, and
    // that is the removal.
    std::vector<RawEntry> entries;
    for (const auto &entry : dir->entries)
        if (entry.id != tagID)
            entries.push_back(entry);
    const int64_t elementSize = std::max<int64_t>(TypeSize(dataType), 1);
    // Tested before anything is written to the output. Six bytes for a type of four-byte elements
    // would throw, while an unlisted type counts as single bytes.
    if (!data.empty() && int64_t(data.size()) % elementSize != 0)
        throw EInvalidTiffData("Tag data does not fill whole elements");

    // The copy keeps each byte at its old position, which is why offsets read from the input can
    // be used on the output below. The output must be empty for this to hold.
    input.SetPosition(0);
    output.CopyRest(input);
    // The replaced data is zeroed: removed metadata must not linger in the file.
    for (const auto &entry : dir->entries) {
        const int64_t bytes = TypeSize(entry.type) * int64_t(entry.count);
        if (entry.id != tagID || bytes <= 4)
            continue;
        const int64_t at = FromFileOrder(entry.value, e);
        const int64_t tableAt = dir->offset,
                      tableEnd = tableAt + 6 + 12 * int64_t(dir->entries.size());
        // Two ranges overlap when each starts before the other ends. Zeroing a range that touches
        // the old table or another entry's data would destroy bytes still in use.
        bool shared = at < tableEnd && tableAt < at + bytes;
        for (const auto &other : dir->entries) {
            const int64_t otherBytes = TypeSize(other.type) * int64_t(other.count);
            const int64_t otherAt = FromFileOrder(other.value, e);
            if (other.id != tagID && otherBytes > 4 && otherAt < at + bytes &&
                at < otherAt + otherBytes)
                shared = true;
        }
        // The lower bound protects the header, the upper one keeps a bad offset from making the
        // file longer.
        if (!shared && at >= 8 && at + bytes <= output.Size()) {
            output.SetPosition(at);
            const std::vector<uint8_t> zeros(size_t(bytes), 0);
            output.Write(zeros.data(), zeros.size());
        }
    }
    int64_t end = output.Size();
    // The zeroing has moved the position, so appending has to start from the end again.
    output.SetPosition(end);
    const uint8_t zero[4] = {};
    if (!data.empty()) {
        RawEntry entry;
        entry.id = tagID;
        entry.type = dataType;
        entry.count = uint32_t(int64_t(data.size()) / elementSize);
        if (data.size() <= 4) {
            // The bytes are stored as given, so the caller must supply them in the input's byte
            // order. Unused bytes of the field stay zero.
            std::copy(data.begin(), data.end(), entry.value.begin());
        } else {
            // TIFF data starts on an even offset: a file of 1001 bytes gets one filler byte and
            // the data goes to 1002.
            if (end % 2 != 0)
                output.Write(zero, 1);
            const int64_t at = output.Position();
            if (at + int64_t(data.size()) > 0xFFFFFFFFLL)
                throw EInvalidTiffData("TIFF file too large for its offsets");
            output.Write(data.data(), data.size());
            // A small memory stream turns the offset into four bytes in the file's order, the form
            // the value field needs.
            TMemoryStream offset;
            WriteLongWord(offset, uint32_t(at), e);
            std::copy_n(offset.Memory(), 4, entry.value.begin());
        }
        // TIFF wants entries in ascending order of ID, so the new one goes before the first larger
        // ID: 271 lands between 270 and 306.
        auto place = std::find_if(entries.begin(), entries.end(),
                                  [tagID](const RawEntry &x) { return x.id > tagID; });
        entries.insert(place, entry);
    }
    // The table stores its entry count in 16 bits, and adding a tag to a full directory would
    // exceed them.
    if (entries.size() > 0xFFFF)
        throw EInvalidTiffData();
    // Data of odd length has moved the end to an odd offset again, and the directory must start on
    // an even one.
    if (output.Position() % 2 != 0)
        output.Write(zero, 1);
    const int64_t directoryAt = output.Position();
    if (directoryAt + 2 + 12 * int64_t(entries.size()) + 4 > 0xFFFFFFFFLL)
        throw EInvalidTiffData("TIFF file too large for its offsets");
    TMemoryStream table;
    WriteWord(table, uint16_t(entries.size()), e);
    for (const auto &entry : entries) {
        WriteWord(table, entry.id, e);
        WriteWord(table, entry.type, e);
        WriteLongWord(table, entry.count, e);
        table.Write(entry.value.data(), 4);
    }
    // Carrying the old link over keeps the rest of the directory chain reachable from the new
    // table.
    WriteLongWord(table, dir->nextOffset, e);
    output.Write(table.Memory(), size_t(table.Size()));
    end = output.Position();
    output.SetPosition(4);
    WriteLongWord(output, uint32_t(directoryAt), e);
    output.SetPosition(end);
}

} // namespace orvex
