// A metadata block: raw bytes found in a container (a JPEG segment, a Photoshop resource, a
// TIFF tag) that can tell whether they hold an Exif block, IPTC datasets or an XMP packet.
// The tests only read bytes the block holds and never throw. No Qt here.
#pragma once

#include "metadata/stream.h"

#include <cstdint>
#include <memory>
#include <span>

namespace orvex {

// What can be saved to and loaded from a stream, and knows when it has nothing to save.
class IStreamPersistEx {
public:
    virtual ~IStreamPersistEx() = default;
    virtual void LoadFromStream(Stream &stream) = 0;
    virtual void SaveToStream(Stream &stream) const = 0;
    virtual bool Empty() const = 0;
};

class IMetadataBlock {
public:
    virtual ~IMetadataBlock() = default;
    // The block's bytes as a stream (read-only for found TIFF tags).
    virtual Stream &Data() = 0;
    virtual std::span<const uint8_t> DataBytes() const = 0;
    // With checkID set, the container's identifier must say so as well.
    virtual bool IsExifBlock(bool checkID = true) const;
    virtual bool IsIPTCBlock(bool checkID = true) const;
    virtual bool IsXMPBlock(bool checkID = true) const;
    // The container says the block holds Exif data, whether its bytes are Exif data or not: a
    // block that claims it and is not one is an Exif block that cannot be read.
    virtual bool ClaimsExif() const { return false; }

protected:
    virtual bool HasExifID() const { return false; }
    virtual bool HasIPTCID() const { return false; }
    virtual bool HasXMPID() const { return false; }
    // The identifier is XMP's alone (a TIFF tag 700, a Photoshop resource 1060), not that of a
    // segment other data share: a packet that starts with an XML declaration is taken too.
    virtual bool HasOwnXMPID() const { return false; }
};

// The content tests on bare bytes.
// Longer than 7 bytes; an optional "Exif\0\0"; then "II" or "MM" and 42 in either order.
bool IsExifData(std::span<const uint8_t> data);
// "Exif" and a zero byte at the start, or up to four bytes in (as exiftool finds them).
bool HasExifSignature(std::span<const uint8_t> data);
// Starts with a valid IPTC dataset header.
bool IsIPTCData(std::span<const uint8_t> data);
// Longer than 19 bytes; an optional XMP namespace signature; then an XMP packet, with or
// without its "<?xpacket" wrapper. A packet that starts with an XML declaration counts after
// the signature, or when the container says the block is XMP (`ownID`).
bool IsXMPData(std::span<const uint8_t> data, bool ownID = false);
// The 29-byte signature ("http://ns.adobe.com/xap/1.0/" and a zero byte) before the packet in
// a JPEG APP1 segment.
std::span<const uint8_t> XMPSignature();

class TMetadataBlock : public IMetadataBlock {
public:
    // A memory stream that refuses every change while DisableChanges is set.
    class TDataStream : public TMemoryStream {
    public:
        bool DisableChanges = false;
        void Write(const void *buffer, size_t count) override;
        void SetSize(int64_t size) override;
        using TMemoryStream::Write;
    };

    TMetadataBlock() = default;
    // The source's saved bytes, the stream left after them.
    explicit TMetadataBlock(const IStreamPersistEx *source);
    // Copies count bytes from the stream's position.
    TMetadataBlock(Stream &stream, int64_t count);

    Stream &Data() override { return FData; }
    std::span<const uint8_t> DataBytes() const override { return FData.Bytes(); }
    TDataStream &DataStream() { return FData; }

protected:
    TDataStream FData;
};

} // namespace orvex
