// Parsing an XMP packet's bytes into the model (internal to the XMP packet).
#pragma once

#include <cstdint>
#include <span>

namespace pugi {
class xml_document;
}

namespace orvex {

class TXMPPacket;

// Parses a packet's bytes (a JPEG APP1 namespace header already skipped) the way the reader
// does: encoding from a byte-order mark or the zero bytes, zero bytes of an 8-bit packet read
// as blanks, comments and processing instructions kept, no DTD. False when it is not XML.
bool ParseXMPDocument(pugi::xml_document &document, std::span<const uint8_t> bytes);

class TXMPPacketReader {
public:
    // Replaces the packet's content with the packet in the bytes (a JPEG APP1 namespace
    // header already skipped); false, and the packet untouched, when they are not one.
    static bool Load(TXMPPacket &packet, std::span<const uint8_t> bytes);

private:
    class Builder;
};

} // namespace orvex
