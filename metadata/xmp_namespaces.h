// The namespaces an XMP packet knows by kind, and the namespace of one schema or property:
// a known kind, or a custom prefix and URI. Texts are UTF-8. No Qt here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvex {

enum TXMPNamespace : uint8_t {
    xsUnknown,
    xsRDF,
    xsCameraRaw,
    xsColorant,
    xsDimensions,
    xsDublinCore,
    xsFont,
    xsExif,
    xsExifAux,
    xsIPTC,
    xsJob,
    xsMicrosoftPhoto,
    xsPDF,
    xsPhotoshop,
    xsResourceEvent,
    xsResourceRef,
    xsThumbnail,
    xsTIFF,
    xsVersion,
    xsXMPBasic,
    xsXMPBasicJobTicket,
    xsXMPDynamicMedia,
    xsXMPMediaManagement,
    xsXMPPagedText,
    xsXMPRights
};
// The known kinds: xsRDF to xsXMPRights.
using TXMPKnownNamespace = TXMPNamespace;
constexpr TXMPNamespace kFirstKnownXMPNamespace = xsRDF;
constexpr TXMPNamespace kLastKnownXMPNamespace = xsXMPRights;

// The URI of a known namespace; empty for xsUnknown.
const std::string &GetXMPNamespaceURI(TXMPNamespace kind);
// Its usual prefix; empty for xsUnknown.
const std::string &GetXMPNamespacePreferredPrefix(TXMPNamespace kind);
// The kind whose URI is exactly this one (case-sensitive), else xsUnknown.
TXMPNamespace FindXMPNamespace(std::string_view uri);

// The namespaces XML itself fixes.
std::string_view XMLNamespaceURI();     // bound to the "xml" prefix
std::string_view XMLNSNamespaceURI();   // of xmlns declarations
std::string_view XMPMetaNamespaceURI(); // of x:xmpmeta

class TXMPNamespaceInfo {
public:
    explicit TXMPNamespaceInfo(TXMPNamespace kind = xsUnknown);
    // A custom namespace (its kind is still found from the URI when it is a known one).
    TXMPNamespaceInfo(std::string_view preferredPrefix, std::string_view uri);
    // A copy of prefix, URI and kind; the notification is not copied.
    TXMPNamespaceInfo(const TXMPNamespaceInfo &source);
    TXMPNamespaceInfo &operator=(const TXMPNamespaceInfo &) = delete;

    // Copies prefix, URI and kind, and notifies.
    void Assign(const TXMPNamespaceInfo &source);
    // When the kind differs: drops the custom prefix and URI, takes the kind, notifies.
    void Assign(TXMPNamespace kind);
    // When prefix or URI differ: the kind of the URI, the prefix and the URI, and notifies.
    void Assign(std::string_view prefix, std::string_view uri);

    TXMPNamespace Kind() const { return FKind; }
    // The custom prefix when set, else the known kind's usual prefix (empty for xsUnknown).
    const std::string &Prefix() const;
    // A different prefix becomes the custom prefix, and notifies.
    void SetPrefix(std::string_view prefix);
    // The known kind's URI, else the custom URI.
    const std::string &URI() const;
    bool SameNamespaceAs(const TXMPNamespaceInfo &other) const;

    // Called after every change.
    std::function<void()> OnChange;

private:
    void Changed();

    std::string FCustomPrefix;
    std::string FCustomURI;
    TXMPNamespace FKind = xsUnknown;
};

} // namespace orvex
