// One schema of an XMP packet: the properties of one namespace, in document order. Texts are
// UTF-8. No Qt here.
#pragma once

#include "metadata/xmp_property.h"

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class TXMPPacket;

class TXMPSchema {
public:
    // A known namespace when the URI is known, else a custom one without prefix. Schemas are
    // made by TXMPPacket::FindOrAddSchema.
    TXMPSchema(TXMPPacket &owner, std::string_view uri);
    ~TXMPSchema();
    TXMPSchema(const TXMPSchema &) = delete;
    TXMPSchema &operator=(const TXMPSchema &) = delete;

    const TXMPNamespaceInfo &NamespaceInfo() const { return FNamespaceInfo; }
    TXMPNamespaceInfo &NamespaceInfo() { return FNamespaceInfo; }
    const std::string &URI() const { return FNamespaceInfo.URI(); }
    const std::string &PreferredPrefix() const { return FNamespaceInfo.Prefix(); }
    TXMPPacket &Owner() const { return *FOwner; }

    int PropertyCount() const { return int(FProperties.size()); }
    // ERangeError outside 0..PropertyCount-1.
    TXMPProperty &GetProperty(int index) const;
    // EInvalidXMPOperation when the schema has no prefix or the name cannot be an element
    // name.
    TXMPProperty &AddProperty(std::string_view name);
    // The first property of that name from the start; names compared exactly.
    bool FindProperty(std::string_view name, TXMPProperty *&property) const;
    TXMPProperty *FindProperty(std::string_view name) const;
    TXMPProperty &FindOrAddProperty(std::string_view name);
    // Remove every property of the name(s); true when one was removed.
    bool RemoveProperty(std::string_view name);
    bool RemoveProperties(std::span<const std::string_view> names);
    bool RemoveProperties(std::initializer_list<std::string_view> names);
    // The properties in order, for a range-for.
    TXMPEnumerator<TXMPProperty> GetEnumerator() const {
        return TXMPEnumerator<TXMPProperty>(FProperties);
    }
    auto begin() const { return GetEnumerator().begin(); }
    auto end() const { return GetEnumerator().end(); }

private:
    friend class TXMPProperty;
    friend class TXMPPacket;
    friend class TXMPPacketReader;

    void Changed();
    void NamespaceChanged();

    bool FLoadingProperty = false;
    TXMPNamespaceInfo FNamespaceInfo;
    TXMPPacket *FOwner;
    std::vector<std::unique_ptr<TXMPProperty>> FProperties;
};

} // namespace orvex
