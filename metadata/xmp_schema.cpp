/*
 * Keeps the properties of one namespace in a vector of owned objects and passes changes up to the
 * packet. Adding, removing and namespace edits end in Changed(), which stays silent while this
 * schema or its packet is loading. A new namespace reaches the properties that share it before the
 * packet is told. The vector holds pointers, so a property keeps its address while others are
 * added or removed.
 */
#include "metadata/xmp_schema.h"

#include "metadata/exceptions.h"
#include "metadata/xmp_exceptions.h"
#include "metadata/xmp_packet.h"

#include <algorithm>

namespace orvex {

namespace {

// A URI that is not known gets an empty prefix, and AddProperty refuses to work until one is set.
TXMPNamespaceInfo NamespaceOfURI(std::string_view uri) {
    TXMPNamespace kind = FindXMPNamespace(uri);
    return kind != xsUnknown ? TXMPNamespaceInfo(kind) : TXMPNamespaceInfo("", uri);
}

} // namespace

TXMPSchema::TXMPSchema(TXMPPacket &owner, std::string_view uri)
    : FNamespaceInfo(NamespaceOfURI(uri)), FOwner(&owner) {
    // The handler holds this schema's address, which stays right because a schema can be neither
    // copied nor moved.
    FNamespaceInfo.OnChange = [this] { NamespaceChanged(); };
}

TXMPSchema::~TXMPSchema() = default;

void TXMPSchema::Changed() {
    if (!FLoadingProperty && !FOwner->FLoading)
        FOwner->Changed(true);
}

void TXMPSchema::NamespaceChanged() {
    for (auto &property : FProperties)
        if (property->FParentNamespace)
            property->InheritNamespace(FNamespaceInfo);
    Changed();
}

TXMPProperty &TXMPSchema::GetProperty(int index) const {
    if (index < 0 || size_t(index) >= FProperties.size())
        throw EListError(index);
    return *FProperties[size_t(index)];
}

TXMPProperty &TXMPSchema::AddProperty(std::string_view name) {
    if (FNamespaceInfo.Prefix().empty())
        throw EInvalidXMPOperation("The schema's PreferredPrefix property must be set before a "
                                   "new item can be added");
    if (!IsXMLNCName(name))
        throw EInvalidXMPOperation("Property name is not a valid XML name");
    auto property = std::make_unique<TXMPProperty>(*this, nullptr);
    // The name is written straight to the field, so the packet hears of the addition once, when
    // the property is already in the list.
    property->FName = name;
    FProperties.push_back(std::move(property));
    Changed();
    return *FProperties.back();
}

bool TXMPSchema::FindProperty(std::string_view name, TXMPProperty *&property) const {
    property = FindProperty(name);
    return property != nullptr;
}

TXMPProperty *TXMPSchema::FindProperty(std::string_view name) const {
    for (const auto &property : FProperties)
        if (property->FName == name)
            return property.get();
    return nullptr;
}

TXMPProperty &TXMPSchema::FindOrAddProperty(std::string_view name) {
    if (TXMPProperty *found = FindProperty(name))
        return *found;
    return AddProperty(name);
}

bool TXMPSchema::RemoveProperty(std::string_view name) {
    return RemoveProperties(std::span<const std::string_view>(&name, 1));
}

bool TXMPSchema::RemoveProperties(std::span<const std::string_view> names) {
    bool removed = false;
    // Going backwards keeps the indexes still to visit unchanged by an erase: with four
    // properties, erasing 2 moves 3 down to 2, and the next one looked at is 1.
    for (size_t i = FProperties.size(); i-- > 0;) {
        if (std::find(names.begin(), names.end(), FProperties[i]->FName) != names.end()) {
            FProperties.erase(FProperties.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    }
    if (removed)
        Changed();
    return removed;
}

bool TXMPSchema::RemoveProperties(std::initializer_list<std::string_view> names) {
    return RemoveProperties(std::span<const std::string_view>(names.begin(), names.size()));
}

} // namespace orvex
