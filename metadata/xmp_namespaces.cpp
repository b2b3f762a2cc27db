/*
 * Maps the XMP namespaces known by kind to their URIs and usual prefixes through one fixed table,
 * and builds the namespace of a single schema or property on top of it. Such an object stores a
 * kind plus optional custom texts, and its getters work out the effective prefix and URI from the
 * two. The kind is looked up again when a new URI is assigned, and changes end in one optional
 * callback.
 */
#include "metadata/xmp_namespaces.h"

#include <array>

namespace orvex {

namespace {

struct KnownNamespace {
    std::string prefix;
    std::string uri;
};

// The kind is the index, so rows must stand in the order of the TXMPNamespace values, with the
// empty row 0 for xsUnknown. The table is built on first use and lives until the program ends,
// which keeps the returned references valid.
const std::array<KnownNamespace, kLastKnownXMPNamespace + 1> &KnownNamespaces() {
    static const std::array<KnownNamespace, kLastKnownXMPNamespace + 1> table = {{
        {"", ""},
        {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
        {"crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
        {"xmpG", "http://ns.adobe.com/xap/1.0/g/"},
        {"stDim", "http://ns.adobe.com/xap/1.0/sType/Dimensions#"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
        {"stFnt", "http://ns.adobe.com/xap/1.0/sType/Font#"},
        {"exif", "http://ns.adobe.com/exif/1.0/"},
        {"aux", "http://ns.adobe.com/exif/1.0/aux/"},
        {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
        {"stJob", "http://ns.adobe.com/xap/1.0/sType/Job#"},
        {"MicrosoftPhoto", "http://ns.microsoft.com/photo/1.0/"},
        {"pdf", "http://ns.adobe.com/pdf/1.3/"},
        {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
        {"stEvt", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"},
        {"stRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#"},
        {"xmpGImg", "http://ns.adobe.com/xap/1.0/g/img/"},
        {"tiff", "http://ns.adobe.com/tiff/1.0/"},
        {"stVer", "http://ns.adobe.com/xap/1.0/sType/Version#"},
        {"xmp", "http://ns.adobe.com/xap/1.0/"},
        {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
        {"xmpDM", "http://ns.adobe.com/xmp/1.0/DynamicMedia/"},
        {"xmpMM", "http://ns.adobe.com/xap/1.0/mm/"},
        {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"},
        {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    }};
    return table;
}

} // namespace

const std::string &GetXMPNamespaceURI(TXMPNamespace kind) {
    // A value beyond the last kind falls back to row 0 and gives an empty text instead of reading
    // past the table.
    return KnownNamespaces()[kind <= kLastKnownXMPNamespace ? kind : xsUnknown].uri;
}

const std::string &GetXMPNamespacePreferredPrefix(TXMPNamespace kind) {
    return KnownNamespaces()[kind <= kLastKnownXMPNamespace ? kind : xsUnknown].prefix;
}

TXMPNamespace FindXMPNamespace(std::string_view uri) {
    const auto &table = KnownNamespaces();
    // Row 0 is left out; an empty URI matches no row and still ends as xsUnknown.
    for (int kind = kFirstKnownXMPNamespace; kind <= kLastKnownXMPNamespace; ++kind)
        if (table[size_t(kind)].uri == uri)
            return TXMPNamespace(kind);
    return xsUnknown;
}

std::string_view XMLNamespaceURI() {
    return "http://www.w3.org/XML/1998/namespace";
}

std::string_view XMLNSNamespaceURI() {
    return "http://www.w3.org/2000/xmlns/";
}

std::string_view XMPMetaNamespaceURI() {
    return "adobe:ns:meta/";
}

TXMPNamespaceInfo::TXMPNamespaceInfo(TXMPNamespace kind)
    : FKind(kind <= kLastKnownXMPNamespace ? kind : xsUnknown) {}

// The custom prefix is kept even when the URI is a known one, so it wins over the usual prefix.
TXMPNamespaceInfo::TXMPNamespaceInfo(std::string_view preferredPrefix, std::string_view uri)
    : FCustomPrefix(preferredPrefix), FCustomURI(uri), FKind(FindXMPNamespace(uri)) {}

TXMPNamespaceInfo::TXMPNamespaceInfo(const TXMPNamespaceInfo &source)
    : FCustomPrefix(source.FCustomPrefix), FCustomURI(source.FCustomURI), FKind(source.FKind) {}

void TXMPNamespaceInfo::Assign(const TXMPNamespaceInfo &source) {
    if (&source == this)
        return;
    FCustomPrefix = source.FCustomPrefix;
    FCustomURI = source.FCustomURI;
    FKind = source.FKind;
    Changed();
}

void TXMPNamespaceInfo::Assign(TXMPNamespace kind) {
    if (kind > kLastKnownXMPNamespace)
        kind = xsUnknown;
    // A custom prefix survives when the kind is the one already held.
    if (kind == FKind)
        return;
    FCustomPrefix.clear();
    FCustomURI.clear();
    FKind = kind;
    Changed();
}

void TXMPNamespaceInfo::Assign(std::string_view prefix, std::string_view uri) {
    // Compared with the effective values, so giving a known kind its usual prefix and URI again
    // counts as no change.
    if (prefix == Prefix() && uri == URI())
        return;
    FKind = FindXMPNamespace(uri);
    FCustomPrefix = prefix;
    FCustomURI = uri;
    Changed();
}

const std::string &TXMPNamespaceInfo::Prefix() const {
    // An empty custom prefix means none is set, so SetPrefix with an empty text brings back a
    // known kind's usual prefix.
    return FCustomPrefix.empty() ? GetXMPNamespacePreferredPrefix(FKind) : FCustomPrefix;
}

void TXMPNamespaceInfo::SetPrefix(std::string_view prefix) {
    if (prefix == Prefix())
        return;
    FCustomPrefix = prefix;
    Changed();
}

const std::string &TXMPNamespaceInfo::URI() const {
    // With a known kind a stored custom URI is the same text, because the kind came from an exact
    // match.
    return FKind != xsUnknown ? GetXMPNamespaceURI(FKind) : FCustomURI;
}

bool TXMPNamespaceInfo::SameNamespaceAs(const TXMPNamespaceInfo &other) const {
    // The same URI under two different prefixes counts as different.
    return URI() == other.URI() && Prefix() == other.Prefix();
}

void TXMPNamespaceInfo::Changed() {
    if (OnChange)
        OnChange();
}

} // namespace orvex
