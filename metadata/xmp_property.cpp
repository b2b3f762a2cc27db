/*
 * Implements one node of the XMP tree: a simple value, a structure of named fields, or an Alt, Bag
 * or Seq array. The kind decides how sub-properties are named and how a single text is read from
 * or written to the node; the typed readers and writers all go through ReadValue and WriteValue. A
 * node copies the namespace of its parent or schema and follows its changes until it gets one of
 * its own. Edits end in Changed, which passes the news to the schema, and setters that find
 * nothing to alter return before that.
 */
#include "metadata/xmp_property.h"

#include "metadata/text_helpers.h"
#include "metadata/xmp_date_time.h"
#include "metadata/xmp_exceptions.h"
#include "metadata/xmp_packet.h"
#include "metadata/xmp_schema.h"
#include "metadata/xmp_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace orvex {

namespace {

std::string SubPropName(size_t index) {
    return fmt::format("SubProp{}", index);
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

TXMPProperty::TXMPProperty(TXMPSchema &schema, TXMPProperty *parentProperty)
    : FNamespaceInfo(parentProperty ? parentProperty->FNamespaceInfo : schema.FNamespaceInfo),
      FParentProperty(parentProperty), FSchema(&schema) {
    // The handler is bound to this object, so that an edit of its namespace information reaches
    // its own NamespaceChanged and not that of the parent it was copied from.
    FNamespaceInfo.OnChange = [this] { NamespaceChanged(); };
}

TXMPProperty::~TXMPProperty() = default;

void TXMPProperty::Changed() {
    FSchema->Changed();
}

int TXMPProperty::Depth() const {
    int depth = 1;
    for (const TXMPProperty *p = FParentProperty; p; p = p->FParentProperty)
        ++depth;
    return depth;
}

// Relies on the order of the enumeration: the array kinds must be those from xpAltArray on, with
// xpSimple and xpStructure before it.
bool TXMPProperty::IsItem() const {
    return FParentProperty && FParentProperty->FKind >= xpAltArray;
}

bool TXMPProperty::HasNamedSubProperties(TXMPPropertyKind kind) {
    return kind == xpStructure || kind == xpAltArray;
}

bool TXMPProperty::SupportsSubProperties(TXMPPropertyKind kind) {
    return kind != xpSimple;
}

// Runs when the property's own namespace is edited. The property stops following its parent, and
// the sub-properties that follow this one are brought along, while those with a namespace of their
// own are left alone.
void TXMPProperty::NamespaceChanged() {
    FParentNamespace = false;
    for (auto &sub : FSubProperties)
        if (sub->FParentNamespace)
            sub->InheritNamespace(FNamespaceInfo);
    Changed();
}

void TXMPProperty::InheritNamespace(const TXMPNamespaceInfo &ns) {
    // The handler is taken off during the assignment. Otherwise NamespaceChanged would clear
    // FParentNamespace, the very link being followed, and report a change for every descendant
    // instead of once by the caller. Moving a handler out need not leave it empty, hence the
    // explicit nullptr.
    auto handler = std::move(FNamespaceInfo.OnChange);
    FNamespaceInfo.OnChange = nullptr;
    FNamespaceInfo.Assign(ns);
    FNamespaceInfo.OnChange = std::move(handler);
    for (auto &sub : FSubProperties)
        if (sub->FParentNamespace)
            sub->InheritNamespace(ns);
}

// Makes the existing names fit the new kind. In a structure the third field, if named "en us",
// becomes "SubProp2"; an Alt array accepts any name that is not empty, and items of a Bag or Seq
// lose theirs.
void TXMPProperty::NameSubPropertiesForKind() {
    for (size_t i = 0; i < FSubProperties.size(); ++i) {
        TXMPProperty &sub = *FSubProperties[i];
        if (FKind == xpStructure) {
            // Field names become element names: anything else could not be written.
            if (!IsXMLNCName(sub.FName))
                sub.FName = SubPropName(i);
        } else if (FKind == xpAltArray) {
            if (sub.FName.empty())
                sub.FName = SubPropName(i);
        } else {
            sub.FName.clear();
        }
    }
}

void TXMPProperty::SetKind(TXMPPropertyKind kind) {
    if (kind == FKind || kind > xpSeqArray)
        return;
    FKind = kind;
    // A simple property has no sub-properties, so they are destroyed and references to them become
    // invalid. Between the other kinds they are kept and at most renamed.
    if (kind == xpSimple)
        FSubProperties.clear();
    else
        NameSubPropertiesForKind();
    Changed();
}

void TXMPProperty::SetName(std::string_view name) {
    if (name.empty())
        throw EAssertionFailed();
    if (name == FName)
        return;
    // The name of a field or top-level property becomes an element name and must be an NCName. An
    // item is written as rdf:li, so its name may be any non-empty text, such as a language.
    if (!IsItem() && !IsXMLNCName(name))
        throw EInvalidXMPOperation("Property name is not a valid XML name");
    FName = name;
    Changed();
}

void TXMPProperty::SetParentNamespace(bool value) {
    if (value == FParentNamespace)
        return;
    // Switching on replaces the current namespace by that of the parent, or of the schema at the
    // top level. Switching off changes no prefix or URI; the property just stops following, and
    // the writer then declares the namespace on its element.
    if (value) {
        InheritNamespace(FParentProperty ? FParentProperty->FNamespaceInfo
                                         : FSchema->FNamespaceInfo);
        FParentNamespace = true;
    } else {
        FParentNamespace = false;
    }
    Changed();
}

// Creates a sub-property without attaching it or reporting a change, which is left to the caller.
// With the depth test a new one lies at kMaxXMPPropertyDepth at most, the same limit the reader
// applies. For a Bag or Seq the name is ignored.
std::unique_ptr<TXMPProperty> TXMPProperty::NewSubProperty(std::string_view name) {
    if (!SupportsSubProperties())
        throw EInvalidXMPOperation("Property type does not support sub-properties");
    if (Depth() >= kMaxXMPPropertyDepth)
        throw EInvalidXMPOperation("Properties are nested too deeply");
    auto sub = std::make_unique<TXMPProperty>(*FSchema, this);
    if (HasNamedSubProperties()) {
        if (name.empty())
            throw EInvalidXMPOperation("Sub-properties must be named");
        if (FKind == xpStructure && !IsXMLNCName(name))
            throw EInvalidXMPOperation("Property name is not a valid XML name");
        sub->FName = name;
    }
    return sub;
}

// Does not look for an existing sub-property of that name, so duplicates are possible;
// GetSubPropertyByName looks first. The reference survives later additions, because the list holds
// pointers.
TXMPProperty &TXMPProperty::AddSubProperty(std::string_view name) {
    FSubProperties.push_back(NewSubProperty(name));
    Changed();
    return *FSubProperties.back();
}

void TXMPProperty::SetSubPropertyCount(int count) {
    if (!SupportsSubProperties())
        throw EInvalidXMPOperation("Property type does not support sub-properties");
    // A negative count is treated as zero. Shrinking drops sub-properties from the end, and
    // growing names new ones after their index, so going from 2 to 4 adds "SubProp2" and
    // "SubProp3" where the kind has names.
    size_t wanted = count < 0 ? 0 : size_t(count);
    if (wanted == FSubProperties.size())
        return;
    if (wanted < FSubProperties.size()) {
        FSubProperties.resize(wanted);
    } else {
        while (FSubProperties.size() < wanted)
            FSubProperties.push_back(NewSubProperty(SubPropName(FSubProperties.size())));
    }
    Changed();
}

TXMPProperty &TXMPProperty::GetSubProperty(int index) const {
    if (index < 0 || size_t(index) >= FSubProperties.size())
        throw EListError(index);
    return *FSubProperties[size_t(index)];
}

bool TXMPProperty::FindSubProperty(std::string_view name, TXMPProperty *&prop) const {
    prop = FindSubProperty(name);
    return prop != nullptr;
}

TXMPProperty *TXMPProperty::FindSubProperty(std::string_view name) const {
    // Searched from the end, so among several of the same name the last one added is found.
    for (auto it = FSubProperties.rbegin(); it != FSubProperties.rend(); ++it)
        if ((*it)->FName == name)
            return it->get();
    return nullptr;
}

TXMPProperty &TXMPProperty::GetSubPropertyByName(std::string_view name) {
    if (TXMPProperty *found = FindSubProperty(name))
        return *found;
    return AddSubProperty(name);
}

bool TXMPProperty::RemoveSubProperty(std::string_view name) {
    for (auto it = FSubProperties.begin(); it != FSubProperties.end(); ++it)
        if ((*it)->FName == name) {
            FSubProperties.erase(it);
            Changed();
            return true;
        }
    return false;
}

// An empty value counts as missing and gives the default. An Alt array answers with its
// "x-default" item alone, not with another language.
std::string TXMPProperty::ReadValue(std::string_view defaultValue) const {
    switch (FKind) {
    case xpSimple:
        return FValue.empty() ? std::string(defaultValue) : FValue;
    case xpAltArray:
        if (const TXMPProperty *item = FindSubProperty("x-default"))
            return item->ReadValue(defaultValue);
        return std::string(defaultValue);
    case xpBagArray:
    case xpSeqArray: {
        if (FSubProperties.empty())
            return std::string(defaultValue);
        if (FSubProperties.size() == 1)
            return FSubProperties[0]->ReadValue(defaultValue);
        // Items are joined by commas without the default, so "a", an empty item and "b" give
        // "a,,b". Only an empty array or a single item falls back to the default.
        std::string joined;
        for (size_t i = 0; i < FSubProperties.size(); ++i) {
            if (i > 0)
                joined += ',';
            joined += FSubProperties[i]->ReadValue();
        }
        return joined;
    }
    case xpStructure:
        // A value with qualifiers keeps the value itself in rdf:value.
        for (const auto &field : FSubProperties)
            if (field->FName == "value" && field->FNamespaceInfo.Kind() == xsRDF)
                return field->ReadValue(defaultValue);
        break;
    }
    return std::string(defaultValue);
}

bool TXMPProperty::ReadBool(bool defaultValue) const {
    std::string text = ReadValue();
    if (EqualsIgnoringAsciiCase(text, "true") || text == "1")
        return true;
    if (EqualsIgnoringAsciiCase(text, "false") || text == "0")
        return false;
    return defaultValue;
}

// Text that is no number and numbers beyond 32 bits both give the default: 2147483647 is returned,
// 2147483648 is not.
int32_t TXMPProperty::ReadInteger(int32_t defaultValue) const {
    auto value = ParseInt64(ReadValue());
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max())
        return defaultValue;
    return int32_t(*value);
}

double TXMPProperty::ReadDateTime(double defaultValue) const {
    return XMPStringToDateTime(ReadValue()).value_or(defaultValue);
}

void TXMPProperty::WriteValue(std::string_view newValue) {
    switch (FKind) {
    case xpSimple:
        if (FValue != newValue) {
            FValue = newValue;
            Changed();
        }
        return;
    case xpStructure:
        throw EInvalidXMPOperation("Cannot assign a single value to a structure property");
    case xpAltArray:
        GetSubPropertyByName("x-default").WriteValue(newValue);
        return;
    case xpBagArray:
    case xpSeqArray: {
        // Commas and semicolons both separate items, and blanks around each are trimmed: "a; b,c"
        // gives three items. One empty piece at the end is dropped, so "a,b," gives two items and
        // an empty text none, while "a,,b" keeps its empty middle item.
        std::vector<std::string_view> pieces;
        size_t start = 0;
        for (;;) {
            size_t end = newValue.find_first_of(",;", start);
            pieces.push_back(TrimBlanks(newValue.substr(start, end - start)));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        if (!pieces.empty() && pieces.back().empty())
            pieces.pop_back();
        // Existing items are reused and the count adjusted to fit. Each is made simple before it
        // is written, since an item that was a structure would refuse a single value and an array
        // would split it again.
        SetSubPropertyCount(int(pieces.size()));
        for (size_t i = 0; i < pieces.size(); ++i) {
            TXMPProperty &item = *FSubProperties[i];
            item.SetKind(xpSimple);
            item.WriteValue(pieces[i]);
        }
        return;
    }
    }
}

void TXMPProperty::WriteBool(bool newValue) {
    // ReadBool ignores case, so these spellings read back as the same values.
    WriteValue(newValue ? "True" : "False");
}

void TXMPProperty::WriteInteger(int64_t newValue) {
    WriteValue(fmt::format("{}", newValue));
}

void TXMPProperty::WriteDateTime(double newValue, bool applyLocalBias) {
    WriteValue(DateTimeToXMPString(newValue, applyLocalBias));
}

// Applies the packet's update policy to one named sub-property. An empty value removes it under
// any policy, xwRemove removes it whatever the value, and xwUpdateIfExists changes it only when it
// is there. subPropKind must not be xpStructure, since WriteValue throws for that kind.
void TXMPProperty::UpdateSubProperty(std::string_view subPropName, TXMPPropertyKind subPropKind,
                                     std::string_view newValue) {
    if (subPropName.empty())
        return;
    TXMPWritePolicy policy = FSchema->Owner().UpdatePolicy();
    if (policy == xwRemove || newValue.empty()) {
        RemoveSubProperty(subPropName);
        return;
    }
    TXMPProperty *sub = FindSubProperty(subPropName);
    if (!sub) {
        if (policy == xwUpdateIfExists)
            return;
        // Sub-properties can be found by name only in a structure or an Alt array, so the other
        // kinds become a structure first. An Alt array stays one, and the name is then a language.
        if (FKind == xpSimple || FKind == xpBagArray || FKind == xpSeqArray)
            SetKind(xpStructure);
        sub = &AddSubProperty(subPropName);
    }
    sub->SetKind(subPropKind);
    sub->WriteValue(newValue);
}

void TXMPProperty::UpdateSubProperty(std::string_view subPropName, std::string_view newValue) {
    UpdateSubProperty(subPropName, xpSimple, newValue);
}

// Without this overload a string literal would choose the one for bool, because a pointer converts
// to bool before it converts to a string_view. A null pointer counts as empty text and so removes
// the sub-property.
void TXMPProperty::UpdateSubProperty(std::string_view subPropName, const char *newValue) {
    UpdateSubProperty(subPropName, xpSimple, std::string_view(newValue ? newValue : ""));
}

void TXMPProperty::UpdateSubProperty(std::string_view subPropName, int newValue) {
    UpdateSubProperty(subPropName, xpSimple, fmt::format("{}", newValue));
}

// False is written as the text "False", which is not empty, so it does not remove the
// sub-property.
void TXMPProperty::UpdateSubProperty(std::string_view subPropName, bool newValue) {
    UpdateSubProperty(subPropName, xpSimple, newValue ? "True" : "False");
}

} // namespace orvex
