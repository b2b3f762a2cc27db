// The XMP side of the library's exception family. No Qt here.
#pragma once

#include "metadata/exceptions.h"

namespace orvex {

// A packet that is not well-formed XML, has no rdf:RDF element, uses a prefix it never
// declares or nests deeper than the model allows.
class EInvalidXMPPacket : public EOrvexExifException {
public:
    EInvalidXMPPacket() : EOrvexExifException("XMP packet is not valid") {}
    using EOrvexExifException::EOrvexExifException;
};

// A misuse of the XMP model (sub-properties of a simple property, a nameless field, ...).
class EInvalidXMPOperation : public EOrvexExifException {
public:
    using EOrvexExifException::EOrvexExifException;
};

} // namespace orvex
