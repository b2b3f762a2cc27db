// One property of an XMP schema: a simple value, a structure or an Alt, Bag or Seq array,
// with its sub-properties. Reading never changes a property; every change notifies the
// schema and so the packet. Texts are UTF-8. No Qt here.
#pragma once

#include "metadata/xmp_enumerator.h"
#include "metadata/xmp_namespaces.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class TXMPSchema;

enum TXMPPropertyKind : uint8_t { xpSimple, xpStructure, xpAltArray, xpBagArray, xpSeqArray };

// How deep properties may nest inside one another (a top-level property is at depth 1).
constexpr int kMaxXMPPropertyDepth = 32;

// Whether a text is an XML name without a colon (what a prefix or a property name must be).
bool IsXMLNCName(std::string_view text);

class TXMPProperty {
public:
    // Properties are made by TXMPSchema::AddProperty and TXMPProperty::AddSubProperty.
    TXMPProperty(TXMPSchema &schema, TXMPProperty *parentProperty);
    ~TXMPProperty();
    TXMPProperty(const TXMPProperty &) = delete;
    TXMPProperty &operator=(const TXMPProperty &) = delete;

    TXMPPropertyKind Kind() const { return FKind; }
    // Structure and Alt: nameless sub-properties get "SubProp" and their index; Bag and
    // Seq: sub-properties lose their names; simple: sub-properties are freed.
    void SetKind(TXMPPropertyKind kind);
    // The local name; an Alt item's language; empty for Bag and Seq items.
    const std::string &Name() const { return FName; }
    // EAssertionFailed for an empty name; EInvalidXMPOperation for a name that cannot be an
    // element name (properties and structure fields).
    void SetName(std::string_view name);
    const TXMPNamespaceInfo &NamespaceInfo() const { return FNamespaceInfo; }
    TXMPNamespaceInfo &NamespaceInfo() { return FNamespaceInfo; }
    // True while the namespace is the parent property's (or the schema's at the top level).
    bool ParentNamespace() const { return FParentNamespace; }
    void SetParentNamespace(bool value);
    TXMPProperty *ParentProperty() const { return FParentProperty; }
    TXMPSchema &Schema() const { return *FSchema; }
    // 1 for a top-level property.
    int Depth() const;
    // An item is a sub-property of an array.
    bool IsItem() const;

    static bool HasNamedSubProperties(TXMPPropertyKind kind);
    static bool SupportsSubProperties(TXMPPropertyKind kind);
    bool HasNamedSubProperties() const { return HasNamedSubProperties(FKind); }
    bool SupportsSubProperties() const { return SupportsSubProperties(FKind); }

    int SubPropertyCount() const { return int(FSubProperties.size()); }
    // Negative counts are 0; shrinking frees the last items, growing appends new ones.
    void SetSubPropertyCount(int count);
    // ERangeError outside 0..SubPropertyCount-1.
    TXMPProperty &GetSubProperty(int index) const;
    TXMPProperty &AddSubProperty(std::string_view name);
    // Searches from the last sub-property back; names compared exactly.
    bool FindSubProperty(std::string_view name, TXMPProperty *&prop) const;
    TXMPProperty *FindSubProperty(std::string_view name) const;
    TXMPProperty &GetSubPropertyByName(std::string_view name);
    // Removes the first sub-property of that name.
    bool RemoveSubProperty(std::string_view name);
    // The sub-properties in order, for a range-for.
    TXMPEnumerator<TXMPProperty> GetEnumerator() const {
        return TXMPEnumerator<TXMPProperty>(FSubProperties);
    }
    auto begin() const { return GetEnumerator().begin(); }
    auto end() const { return GetEnumerator().end(); }

    // The stored text of a simple property.
    const std::string &Value() const { return FValue; }
    // Simple: the value, or the default when empty. Alt: the "x-default" item's value (the
    // default without one). Bag, Seq: the default when empty, the single item's value, or
    // every item's value joined by ",". Structure: its rdf:value field (a value with
    // qualifiers), else the default.
    std::string ReadValue(std::string_view defaultValue = {}) const;
    // "True"/"False" in any case, "1" or "0"; else the default.
    bool ReadBool(bool defaultValue) const;
    int32_t ReadInteger(int32_t defaultValue) const;
    // The value read as an XMP date, in local time; the default when it is not one.
    double ReadDateTime(double defaultValue) const;

    // Simple: the value. Structure: EInvalidXMPOperation. Alt: the "x-default" item (added
    // when missing). Bag, Seq: one item for each piece between "," and ";".
    void WriteValue(std::string_view newValue);
    void WriteBool(bool newValue);
    void WriteInteger(int64_t newValue);
    // The XMP date text, with the local time zone's offset when asked.
    void WriteDateTime(double newValue, bool applyLocalBias = true);

    // Under the packet's write policy: removed with xwRemove or an empty value, not created
    // under xwUpdateIfExists; a simple, Bag or Seq property becomes a structure first.
    void UpdateSubProperty(std::string_view subPropName, TXMPPropertyKind subPropKind,
                           std::string_view newValue);
    void UpdateSubProperty(std::string_view subPropName, std::string_view newValue);
    void UpdateSubProperty(std::string_view subPropName, const char *newValue);
    void UpdateSubProperty(std::string_view subPropName, int newValue);
    void UpdateSubProperty(std::string_view subPropName, bool newValue);

private:
    friend class TXMPSchema;
    friend class TXMPPacket;
    friend class TXMPPacketReader;

    void Changed();
    void NamespaceChanged();
    void InheritNamespace(const TXMPNamespaceInfo &ns);
    void NameSubPropertiesForKind();
    std::unique_ptr<TXMPProperty> NewSubProperty(std::string_view name);
    // Sets the value without notification (loading).
    void LoadValue(std::string value) { FValue = std::move(value); }

    TXMPPropertyKind FKind = xpSimple;
    std::string FName;
    TXMPNamespaceInfo FNamespaceInfo;
    bool FParentNamespace = true;
    TXMPProperty *FParentProperty = nullptr;
    TXMPSchema *FSchema = nullptr;
    std::vector<std::unique_ptr<TXMPProperty>> FSubProperties;
    std::string FValue;
};

} // namespace orvex
