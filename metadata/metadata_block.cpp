#include "metadata/metadata_block.h"

#include "metadata/exceptions.h"
#include "metadata/iptc_header.h"

#include <cstring>
#include <string_view>

namespace orvex {

namespace {

constexpr uint8_t kXMPSignature[29] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.',
                                       'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/',
                                       'x', 'a', 'p', '/', '1', '.', '0', '/', 0};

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
    if (data.size() < 4)
        return false;
    bool order = (data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M');
    bool magic = (data[2] == 0x2A && data[3] == 0) || (data[2] == 0 && data[3] == 0x2A);
    return order && magic;
}

bool IsIPTCData(std::span<const uint8_t> data) {
    TUserMemoryStream stream(data);
    TIPTCTagHeader header;
    return TryReadIPTCHeader(stream, header, true);
}

bool IsXMPData(std::span<const uint8_t> data) {
    if (data.size() <= 19)
        return false;
    bool signed_ = data.size() >= 29 && std::memcmp(data.data(), kXMPSignature, 29) == 0;
    if (signed_)
        data = data.subspan(29);
    if (StartsWith(data, "<?xpacket "))
        return true;
    // Packets without the optional wrapper: a UTF-8 byte-order mark and blanks may precede
    // the root element.
    if (StartsWith(data, "\xEF\xBB\xBF"))
        data = data.subspan(3);
    while (!data.empty() &&
           (data[0] == ' ' || data[0] == '\t' || data[0] == '\r' || data[0] == '\n'))
        data = data.subspan(1);
    return StartsWith(data, "<x:xmpmeta") || StartsWith(data, "<x:xapmeta") ||
           StartsWith(data, "<rdf:RDF") || (signed_ && StartsWith(data, "<?xml"));
}

bool IMetadataBlock::IsExifBlock(bool checkID) const {
    return (!checkID || HasExifID()) && IsExifData(DataBytes());
}

bool IMetadataBlock::IsIPTCBlock(bool checkID) const {
    return (!checkID || HasIPTCID()) && IsIPTCData(DataBytes());
}

bool IMetadataBlock::IsXMPBlock(bool checkID) const {
    return (!checkID || HasXMPID()) && IsXMPData(DataBytes());
}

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
    if (count > 0) {
        if (count > stream.Remaining())
            throw EReadError();
        FData.CopyFrom(stream, count);
    }
}

} // namespace orvex
