// Serialising the XMP model in the packet's fixed layout (internal to the XMP packet).
#pragma once

#include <string>

namespace orvex {

class TXMPPacket;

// The whole packet, UTF-8, well-formed whatever the model holds.
std::string SerializeXMPPacket(const TXMPPacket &packet);

} // namespace orvex
