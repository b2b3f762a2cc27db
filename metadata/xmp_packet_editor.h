// A changed XMP packet written as the packet it was read from, with only the top-level
// properties that changed replaced (where they stood), removed or added: every other
// property, attribute, qualifier, comment, the toolkit name (x:xmptk) and the layout stay as
// the bytes held them. And the facts of a packet's document, for a save to compare the packet
// a file held with the one it writes. Internal to the XMP packet and the savers. No Qt here.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace orvex {

class TXMPPacket;

// A top-level property: its namespace URI, its name and its rank among the properties of that
// name (in document order). The attributes of x:xmpmeta and of each rdf:Description are keyed
// with the URIs "x:xmpmeta" and "rdf:Description" (the rank giving the description).
struct TXMPPropertyKey {
    std::string URI;
    std::string Name;
    int Occurrence = 0;
    auto operator<=>(const TXMPPropertyKey &) const = default;
};

// The top-level properties whose content differs between two packets (added, removed or
// changed).
std::set<TXMPPropertyKey> ChangedXMPProperties(const TXMPPacket &was, const TXMPPacket &now);

// The source bytes with the properties that differ between the packet they hold and `edited`
// written anew; nothing when the bytes do not parse or the result would not read back as
// `edited`.
std::optional<std::string> EditXMPPacket(std::span<const uint8_t> source, const TXMPPacket &edited);

// Every property of a packet's document in one canonical form (namespace URIs for prefixes,
// attributes in order of name, every text blanks included, a simple value alike as an attribute
// or an element). Nothing when the bytes hold no XMP packet.
std::optional<std::map<TXMPPropertyKey, std::string>>
XMPDocumentFacts(std::span<const uint8_t> packet);

} // namespace orvex
