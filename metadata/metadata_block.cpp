/*
 * Tells from a block's bytes whether they hold Exif, IPTC or XMP data, and keeps such bytes in a
 * memory stream. The member tests ask the derived class about the container's identifier first,
 * unless the caller waives that, and then pass the bytes to the free functions, which also work
 * without a block. XMP text is narrowed to single bytes before it is examined, so that one set of
 * comparisons serves 8-bit, UTF-16 and UTF-32 packets.
 */
#include "metadata/metadata_block.h"

#include "metadata/exceptions.h"
#include "metadata/iptc_header.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace orvex {

namespace {

constexpr uint8_t kXMPSignature[29] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.',
                                       'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/',
                                       'x', 'a', 'p', '/', '1', '.', '0', '/', 0};

// The prefix carries its own length and may hold zero bytes: built from the pointer alone,
// "Exif\0\0" would end after four characters.
bool StartsWith(std::span<const uint8_t> data, std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

} // namespace

std::span<const uint8_t> XMPSignature() {
    return kXMPSignature;
}

bool IsExifData(std::span<const uint8_t> data) {
    if (data.size() <= 7)
        return false;
    if (StartsWith(data, std::string_view("Exif\0\0", 6)))
        data = data.subspan(6);
    // The size is tested again once the prefix is gone: 8 bytes that start with it leave 2, too
    // few for the four read below.
    if (data.size() < 4)
        return false;
    bool order = (data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M');
    bool magic = (data[2] == 0x2A && data[3] == 0) || (data[2] == 0 && data[3] == 0x2A);
    return order && magic;
}

bool HasExifSignature(std::span<const uint8_t> data) {
    constexpr std::string_view signature("Exif\0", 5);
    // The second condition keeps the five compared bytes inside the data: a match at offset 4
    // needs at least 9 bytes.
    for (size_t at = 0; at <= 4 && at + signature.size() <= data.size(); ++at)
        if (StartsWith(data.subspan(at), signature))
            return true;
    return false;
}

bool IsIPTCData(std::span<const uint8_t> data) {
    TUserMemoryStream stream(data);
    TIPTCTagHeader header;
    return TryReadIPTCHeader(stream, header, true);
}

namespace {

// The first characters of a text as single bytes, whatever its encoding: UTF-16 and UTF-32
// (told by their byte-order mark or by the zero bytes around the first character) are
// narrowed, their characters beyond ASCII becoming 0x80; 8-bit text is taken as it is.
std::string TextHead(std::span<const uint8_t> data, size_t count) {
    auto starts = [&](std::initializer_list<uint8_t> prefix) {
        return data.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), data.begin());
    };
    size_t unit = 1;
    bool big = false;
    size_t skip = 0;
    // The four-byte marks come first because FF FE 00 00 also begins with the UTF-16 mark FF FE.
    // Without a mark the zero bytes decide: 3C 00 00 00 is little-endian UTF-32, 3C 00 3F 00
    // little-endian UTF-16.
    if (starts({0x00, 0x00, 0xFE, 0xFF}))
        unit = 4, big = true, skip = 4;
    else if (starts({0xFF, 0xFE, 0x00, 0x00}))
        unit = 4, skip = 4;
    else if (starts({0xFE, 0xFF}))
        unit = 2, big = true, skip = 2;
    else if (starts({0xFF, 0xFE}))
        unit = 2, skip = 2;
    else if (data.size() >= 4 && data[0] && !data[1] && !data[2] && !data[3])
        unit = 4;
    else if (data.size() >= 4 && !data[0] && !data[1] && !data[2] && data[3])
        unit = 4, big = true;
    else if (data.size() >= 4 && data[0] && !data[1] && data[2] && !data[3])
        unit = 2;
    else if (data.size() >= 4 && !data[0] && data[1] && !data[2] && data[3])
        unit = 2, big = true;
    std::string head;
    // The limit counts characters, not bytes: 64 of them span 256 bytes of UTF-32. An incomplete
    // unit at the end is dropped.
    for (size_t pos = skip; pos + unit <= data.size() && head.size() < count; pos += unit) {
        uint32_t c = 0;
        for (size_t i = 0; i < unit; ++i)
            c |= uint32_t(data[pos + i]) << (8 * (big ? unit - 1 - i : i));
        head += unit == 1 || c < 0x80 ? char(c) : char(0x80);
    }
    return head;
}

} // namespace

bool IsXMPData(std::span<const uint8_t> data, bool ownID) {
    if (data.size() <= 19)
        return false;
    bool signed_ = data.size() >= 29 && std::memcmp(data.data(), kXMPSignature, 29) == 0;
    if (signed_)
        data = data.subspan(29);
    std::string text = TextHead(data, 64);
    // Only a view of `text`, which must stay alive and unchanged while `head` is trimmed.
    std::string_view head = text;
    if (head.substr(0, 10) == "<?xpacket ")
        return true;
    // Packets without the optional wrapper: a UTF-8 byte-order mark and blanks may precede
    // the root element.
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    while (!head.empty() &&
           (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
        head.remove_prefix(1);
    auto starts = [&](std::string_view p) { return head.substr(0, p.size()) == p; };
    return starts("<x:xmpmeta") || starts("<x:xapmeta") || starts("<rdf:RDF") ||
           ((signed_ || ownID) && starts("<?xml"));
}

bool IMetadataBlock::IsExifBlock(bool checkID) const {
    return (!checkID || HasExifID()) && IsExifData(DataBytes());
}

bool IMetadataBlock::IsIPTCBlock(bool checkID) const {
    return (!checkID || HasIPTCID()) && IsIPTCData(DataBytes());
}

bool IMetadataBlock::IsXMPBlock(bool checkID) const {
    // With checkID off the container has no say, so a packet starting with an XML declaration then
    // needs the signature.
    return (!checkID || HasXMPID()) && IsXMPData(DataBytes(), checkID && HasOwnXMPID());
}

// The refusal comes before the base call, so a rejected write leaves the held bytes as they were.
void TMetadataBlock::TDataStream::Write(const void *buffer, size_t count) {
    if (DisableChanges)
        throw EStreamError("Stream is read-only");
    TMemoryStream::Write(buffer, count);
}

void TMetadataBlock::TDataStream::SetSize(int64_t size) {
    if (DisableChanges)
        throw EStreamError("Stream is read-only");
    TMemoryStream::SetSize(size);
}

TMetadataBlock::TMetadataBlock(const IStreamPersistEx *source) {
    if (source)
        source->SaveToStream(FData);
}

TMetadataBlock::TMetadataBlock(Stream &stream, int64_t count) {
    // A count of zero or less gives an empty block and leaves the stream where it is. A larger one
    // is checked against what remains before anything is copied.
    if (count > 0) {
        if (count > stream.Remaining())
            throw EReadError();
        FData.CopyFrom(stream, count);
    }
}

} // namespace orvex
