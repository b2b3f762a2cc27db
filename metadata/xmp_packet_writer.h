// Serialising the XMP model in the packet's fixed layout (internal to the XMP packet).
#pragma once

#include <string>

namespace orvex {

class TXMPPacket;
class TXMPProperty;

// The whole packet, UTF-8, well-formed whatever the model holds.
std::string SerializeXMPPacket(const TXMPPacket &packet);
// One property as the packet writes it, from its opening element to its closing one; empty
// for a property the packet would leave out.
std::string SerializeXMPProperty(const TXMPProperty &property);

} // namespace orvex
