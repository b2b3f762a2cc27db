// Parsing an XMP packet's bytes into the model (internal to the XMP packet).
#pragma once

#include <cstdint>
#include <span>

namespace orvex {

class TXMPPacket;

class TXMPPacketReader {
public:
    // Replaces the packet's content with the packet in the bytes (a JPEG APP1 namespace
    // header already skipped); false, and the packet untouched, when they are not one.
    static bool Load(TXMPPacket &packet, std::span<const uint8_t> bytes);

private:
    class Builder;
};

} // namespace orvex
