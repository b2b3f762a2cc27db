/*
 * Holds an XMP packet as a sorted list of schemas and moves it between bytes, text and that model.
 * A block of metadata can be handed over unparsed; the first access to the model parses it, and a
 * save before that copies its bytes. Saving prefers cached text, then the unparsed block, then an
 * edit of the source bytes, and serializes the whole model as the last resort. Changes to the
 * model must go through Changed(true), which drops the cached text, or a later save would write
 * the old packet. The update methods apply the packet's update policy, while the plain write
 * methods bypass it.
 */
#include "metadata/xmp_packet.h"

#include "metadata/exceptions.h"
#include "metadata/tag_values.h"
#include "metadata/xmp_date_time.h"
#include "metadata/xmp_packet_editor.h"
#include "metadata/xmp_packet_reader.h"
#include "metadata/xmp_packet_writer.h"
#include "metadata/xmp_text.h"
#include "platform/base/atomic_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace orvex {

namespace {

// Ascending URI order ignoring case; URIs that differ only in case stay apart.
bool SchemaURILess(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
        if (x != y)
            return x < y;
    }
    // When one URI is the start of the other, the shorter comes first: ".../exif/1.0/" stands
    // before ".../exif/1.0/aux/".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Blanks and control characters at the end go (what a fixed-length Exif text leaves).
std::string_view TrimRight(std::string_view text) {
    // The cast matters for UTF-8: where char is signed, the last byte of an accented letter is
    // negative and would be cut off as if it were a control character.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::span<const uint8_t> WithoutSignature(std::span<const uint8_t> bytes) {
    std::span<const uint8_t> signature = XMPSignature();
    // The length is tested first so that memcmp does not read past a short block. The result is a
    // view into the same bytes, not a copy.
    if (bytes.size() > signature.size() - 1 &&
        std::memcmp(bytes.data(), signature.data(), signature.size()) == 0)
        return bytes.subspan(signature.size());
    return bytes;
}

} // namespace

TXMPPacket::TXMPPacket() = default;
TXMPPacket::~TXMPPacket() = default;

// Resets the model and its load state without notifying and without touching FRawXMLCache; Clear
// and SetDataToLazyLoad see to both afterwards. Dropping FSourceBytes makes the next save of a
// changed model serialize it in full instead of editing the old bytes.
void TXMPPacket::ClearContent() {
    FDataToLazyLoad.reset();
    FSourceBytes.clear();
    FLazyLoadFailed = false;
    FUnreadableDataReplaced = false;
    FSchemas.clear();
    FAboutAttributeValue.clear();
}

void TXMPPacket::Clear() {
    // Taken before ClearContent empties both. The cached text goes in either case, or RawXML would
    // still return the old packet.
    bool hadContent = !FSchemas.empty() || !FAboutAttributeValue.empty();
    ClearContent();
    if (hadContent)
        Changed(true);
    else
        FRawXMLCache.clear();
}

void TXMPPacket::Assign(const TXMPPacket *source) {
    if (!source) {
        Clear();
    } else if (source == this) {
        return;
    } else if (source->FDataToLazyLoad) {
        // The block is shared rather than parsed, so copying a packet that has not been read yet
        // stays cheap and each copy parses it when needed.
        SetDataToLazyLoad(source->FDataToLazyLoad);
    } else {
        // A parsed packet is copied through its text, so the source may serialize itself here and
        // this packet reports a load error like any other load.
        SetRawXML(source->RawXML());
    }
}

bool TXMPPacket::Empty() const {
    // Answers without parsing: a block still held counts as content, even one that could not be
    // read.
    return !FDataToLazyLoad && FSchemas.empty();
}

// Called at the start of the accessors, which is why it is const and changes the model through
// const_cast. It does nothing once the block has been parsed or has failed, so a failure is
// reported once and not on each later read.
void TXMPPacket::ParsePendingBlock() const {
    if (!FDataToLazyLoad || FLazyLoadFailed)
        return;
    auto *self = const_cast<TXMPPacket *>(this);
    // This second reference keeps the bytes alive while the load releases the packet's own.
    std::shared_ptr<IMetadataBlock> block = FDataToLazyLoad;
    std::span<const uint8_t> bytes = WithoutSignature(block->DataBytes());
    if (TXMPPacketReader::Load(*self, bytes))
        return; // the load dropped the block
    // Kept so that an unchanged save writes the bytes back; the next change drops it.
    FLazyLoadFailed = true;
    // The flag is set before the error is reported, so a handler that reads the model does not
    // start the parse again. The handler gets the whole block, signature included.
    TUserMemoryStream source(block->DataBytes());
    self->DoLoadError(source);
}

int TXMPPacket::SchemaCount() const {
    ParsePendingBlock();
    return int(FSchemas.size());
}

TXMPSchema &TXMPPacket::Schemas(int index) const {
    ParsePendingBlock();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= FSchemas.size())
        throw EListError(index);
    return *FSchemas[size_t(index)];
}

// Compares URIs exactly, case included, and leaves a pending block alone; its callers here parse
// that block first.
TXMPSchema *TXMPPacket::FindSchemaNoLoad(std::string_view uri) const {
    for (const auto &schema : FSchemas)
        if (schema->URI() == uri)
            return schema.get();
    return nullptr;
}

bool TXMPPacket::FindSchema(std::string_view uri, TXMPSchema *&schema) const {
    schema = FindSchema(uri);
    return schema != nullptr;
}

bool TXMPPacket::FindSchema(TXMPNamespace kind, TXMPSchema *&schema) const {
    schema = FindSchema(kind);
    return schema != nullptr;
}

TXMPSchema *TXMPPacket::FindSchema(std::string_view uri) const {
    ParsePendingBlock();
    return FindSchemaNoLoad(uri);
}

TXMPSchema *TXMPPacket::FindSchema(TXMPNamespace kind) const {
    // Unknown has no URI to look for, so the answer comes without parsing a pending block.
    if (kind == xsUnknown)
        return nullptr;
    return FindSchema(GetXMPNamespaceURI(kind));
}

std::vector<std::unique_ptr<TXMPSchema>>::iterator
TXMPPacket::SchemaPosition(std::string_view uri) {
    // The binary search relies on FSchemas being sorted by SchemaURILess, so a schema must be
    // inserted at the position found here and its URI must not change its place afterwards.
    return std::lower_bound(FSchemas.begin(), FSchemas.end(), uri,
                            [](const std::unique_ptr<TXMPSchema> &schema, std::string_view key) {
                                return SchemaURILess(schema->URI(), key);
                            });
}

TXMPSchema &TXMPPacket::FindOrAddSchema(std::string_view uri) {
    ParsePendingBlock();
    // An existing schema is returned before the URI is checked, and without a notification.
    if (TXMPSchema *found = FindSchemaNoLoad(uri))
        return *found;
    if (uri.empty())
        throw EInvalidXMPOperation("A schema needs a namespace URI");
    auto position = SchemaPosition(uri);
    // The list holds pointers, so references to schemas handed out earlier stay valid when an
    // insertion moves the elements.
    TXMPSchema &schema = **FSchemas.insert(position, std::make_unique<TXMPSchema>(*this, uri));
    // While FLoading is set, added schemas are not notified one by one; TryLoadFromStream notifies
    // once when the load is done.
    if (!FLoading)
        Changed(true);
    return schema;
}

TXMPSchema &TXMPPacket::FindOrAddSchema(TXMPNamespace kind) {
    // Checked here because the URI lookup turns both cases into an empty text.
    if (kind == xsUnknown || kind > kLastKnownXMPNamespace)
        throw EInvalidXMPOperation("A schema needs a namespace URI");
    return FindOrAddSchema(GetXMPNamespaceURI(kind));
}

const std::string &TXMPPacket::AboutAttributeValue() const {
    ParsePendingBlock();
    return FAboutAttributeValue;
}

void TXMPPacket::SetAboutAttributeValue(std::string_view value) {
    // A pending block is parsed first, so the comparison uses the loaded value and a later parse
    // cannot overwrite the new one.
    ParsePendingBlock();
    if (value == FAboutAttributeValue)
        return;
    FAboutAttributeValue = value;
    Changed(true);
}

void TXMPPacket::LoadFromStream(Stream &stream) {
    // Remembered so that an error handler finds the stream at the start of the packet and can read
    // it again.
    int64_t start = stream.Position();
    if (!TryLoadFromStream(stream)) {
        stream.SetPosition(start);
        DoLoadError(stream);
    }
}

// Reads everything from the current position to the end of the stream, so the packet must be the
// last thing in it. A leading signature is optional. On a failed parse the stream goes back to
// where it was, and no error is reported.
bool TXMPPacket::TryLoadFromStream(Stream &stream) {
    int64_t start = stream.Position();
    int64_t size = stream.Size();
    // A position beyond the end would give a negative size, which is taken as no bytes.
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, size - start)));
    if (!bytes.empty())
        stream.ReadBuffer(bytes.data(), bytes.size());
    if (!TXMPPacketReader::Load(*this, WithoutSignature(bytes))) {
        stream.SetPosition(start);
        return false;
    }
    // Listeners are told, but FRawXMLCache stays as the load left it.
    Changed(false);
    return true;
}

void TXMPPacket::LoadFromFile(const std::filesystem::path &fileName) {
    TFileStream stream(fileName, TFileStream::Mode::Read);
    LoadFromStream(stream);
}

// Const, yet it fills FRawXMLCache when it has to produce text, so that repeated saves of an
// unchanged packet do not serialize again.
void TXMPPacket::SaveToStream(Stream &stream) const {
    if (!FRawXMLCache.empty()) {
        stream.WriteBuffer(FRawXMLCache.data(), FRawXMLCache.size());
        if (FRawXMLCache.back() != ' ')
            stream.WriteBuffer(" ", 1);
        return;
    }
    // A block that is still pending or could not be parsed is written back byte for byte, without
    // its signature.
    if (FDataToLazyLoad) {
        std::span<const uint8_t> bytes = WithoutSignature(FDataToLazyLoad->DataBytes());
        stream.Write(bytes);
        return;
    }
    // A packet read from bytes keeps everything it does not change, as those bytes hold it.
    std::optional<std::string> edited;
    if (!FSourceBytes.empty())
        edited = EditXMPPacket(FSourceBytes, *this);
    // Without source bytes, or when the edit gives no result, the whole model is serialized.
    FRawXMLCache = edited ? std::move(*edited) : SerializeXMPPacket(*this);
    stream.WriteBuffer(FRawXMLCache.data(), FRawXMLCache.size());
}

void TXMPPacket::SaveToFile(const std::filesystem::path &fileName) const {
    // The packet is built in memory first, so an error while producing it comes before the target
    // file is touched.
    TMemoryStream memory;
    SaveToStream(memory);
    std::string error;
    if (!vistarel::files::WriteFileAtomically(fileName, memory.Bytes(), &error))
        throw EWriteError(error.empty() ? std::string("Erreur d'écriture du flux") : error);
}

// The reference points at the cache itself, so its text lasts only until the next change of the
// packet.
const std::string &TXMPPacket::RawXML() const {
    if (FRawXMLCache.empty()) {
        TMemoryStream memory;
        SaveToStream(memory);
        const std::vector<uint8_t> &bytes = memory.Bytes();
        // Needed for a pending block, which SaveToStream writes without filling the cache. After a
        // serialization it stores the same text again.
        FRawXMLCache.assign(bytes.begin(), bytes.end());
    }
    return FRawXMLCache;
}

void TXMPPacket::SetRawXML(std::string_view value) {
    // An empty text means an empty packet here, not a load error.
    if (value.empty()) {
        Clear();
        return;
    }
    TUserMemoryStream stream(value.data(), value.size());
    LoadFromStream(stream);
}

void TXMPPacket::SetDataToLazyLoad(std::shared_ptr<IMetadataBlock> block) {
    if (block == FDataToLazyLoad)
        return;
    // ClearContent has to come first: it resets the block pointer, and it clears FLazyLoadFailed,
    // with which Changed would drop the new block at once. A null block simply leaves the packet
    // empty.
    ClearContent();
    FDataToLazyLoad = std::move(block);
    Changed(true);
}

// The flags and the cache are settled before OnChange runs, so a listener that saves or reads the
// packet sees the new state.
void TXMPPacket::Changed(bool resetRawXMLCache) {
    if (resetRawXMLCache)
        FRawXMLCache.clear();
    if (FLazyLoadFailed) {
        // The model changed after its packet could not be parsed: what the model holds now
        // replaces the unreadable bytes.
        FDataToLazyLoad.reset();
        FLazyLoadFailed = false;
        FUnreadableDataReplaced = true;
    }
    if (OnChange)
        OnChange();
}

// With a handler set, the load methods return normally after a failure; without one they throw.
void TXMPPacket::DoLoadError(Stream &source) {
    if (OnLoadError)
        OnLoadError(*this, source);
    else
        throw EInvalidXMPPacket();
}

// Updates ---------------------------------------------------------------------------------

void TXMPPacket::UpdateSimpleProperty(TXMPNamespace schemaKind, std::string_view propName,
                                      std::string_view newValue, TXMPPropertyKind propKind,
                                      TXMPWritePolicy policy) {
    // An empty value means removal under every policy, so the update methods never store an empty
    // text passed to them.
    if (policy == xwRemove || newValue.empty()) {
        RemoveProperty(schemaKind, propName);
        return;
    }
    TXMPSchema *schema = FindSchema(schemaKind);
    TXMPProperty *property = schema ? schema->FindProperty(propName) : nullptr;
    if (!property) {
        // Returns before FindOrAddSchema, so this policy does not leave an empty schema behind.
        if (policy == xwUpdateIfExists)
            return;
        property = &FindOrAddSchema(schemaKind).AddProperty(propName);
    }
    // The kind comes first, so that WriteValue works on a property of the requested kind even when
    // an existing one had another. Trailing padding is cut: "ABC" followed by two blanks is stored
    // as "ABC".
    property->SetKind(propKind);
    property->WriteValue(TrimRight(newValue));
}

void TXMPPacket::UpdateProperty(TXMPNamespace schemaKind, std::string_view propName,
                                std::string_view newValue, TXMPPropertyKind propKind) {
    // Nothing to address, so nothing happens. The test also makes propName[0] below valid.
    if (propName.empty() || schemaKind == xsUnknown)
        return;
    UpdateSimpleProperty(schemaKind, propName, newValue, propKind, FUpdatePolicy);
    // Some writers spell the TIFF properties in lower case: keep such a twin in step, never
    // create one.
    if (schemaKind == xsTIFF && propKind == xpSimple &&
        !(propName[0] >= 'a' && propName[0] <= 'z')) {
        std::string lower(propName);
        std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
        // "ImageWidth" has the twin "imagewidth". Only xwAlwaysUpdate is weakened for it; xwRemove
        // passes through, so a removal takes both.
        if (lower != propName)
            UpdateSimpleProperty(schemaKind, lower, newValue, propKind,
                                 FUpdatePolicy == xwAlwaysUpdate ? xwUpdateIfExists
                                                                 : FUpdatePolicy);
    }
}

void TXMPPacket::UpdateProperty(TXMPNamespace schemaKind, std::string_view propName,
                                const char *newValue, TXMPPropertyKind propKind) {
    // A null pointer counts as an empty text and so removes the property.
    UpdateProperty(schemaKind, propName, std::string_view(newValue ? newValue : ""), propKind);
}

void TXMPPacket::UpdateProperty(TXMPNamespace schemaKind, std::string_view propName,
                                int64_t newValue) {
    // The formatted string lives until the call returns, which keeps the view valid.
    UpdateProperty(schemaKind, propName, std::string_view(fmt::format("{}", newValue)), xpSimple);
}

// Rewrites a whole array, item by item, under the same policy rules as a simple property: an empty
// list removes it, and xwUpdateIfExists does not create it.
void TXMPPacket::UpdateArrayProperty(TXMPNamespace schemaKind, std::string_view propName,
                                     std::span<const std::string> newValues,
                                     TXMPPropertyKind kind) {
    if (propName.empty() || schemaKind == xsUnknown)
        return;
    if (FUpdatePolicy == xwRemove || newValues.empty()) {
        RemoveProperty(schemaKind, propName);
        return;
    }
    TXMPSchema *schema = FindSchema(schemaKind);
    TXMPProperty *property = schema ? schema->FindProperty(propName) : nullptr;
    if (!property) {
        if (FUpdatePolicy == xwUpdateIfExists)
            return;
        schema = &FindOrAddSchema(schemaKind);
        property = &schema->AddProperty(propName);
    } else if (property->Kind() == xpStructure || property->Kind() == xpAltArray) {
        // The fields of a structure and the items of an alternative array are not reused as plain
        // items; the property starts again empty.
        schema->RemoveProperty(propName);
        property = &schema->AddProperty(propName);
    }
    // The kind is set before the count because a simple property takes no sub-properties.
    property->SetKind(kind);
    // Existing items are kept and overwritten below: going from five values to three drops two
    // items and rewrites the rest. Unlike single values, these are stored without trimming.
    property->SetSubPropertyCount(int(newValues.size()));
    for (size_t i = 0; i < newValues.size(); ++i) {
        TXMPProperty &item = property->GetSubProperty(int(i));
        item.SetKind(xpSimple);
        item.WriteValue(newValues[i]);
    }
}

void TXMPPacket::UpdateBagProperty(TXMPNamespace schemaKind, std::string_view propName,
                                   std::span<const std::string> newValues) {
    UpdateArrayProperty(schemaKind, propName, newValues, xpBagArray);
}

void TXMPPacket::UpdateBagProperty(TXMPNamespace schemaKind, std::string_view propName,
                                   std::string_view newValueList) {
    // The list stays one text here and reaches WriteValue of a property already set to xpBagArray;
    // an empty list removes the property.
    UpdateProperty(schemaKind, propName, newValueList, xpBagArray);
}

void TXMPPacket::UpdateSeqProperty(TXMPNamespace schemaKind, std::string_view propName,
                                   std::span<const std::string> newValues) {
    UpdateArrayProperty(schemaKind, propName, newValues, xpSeqArray);
}

void TXMPPacket::UpdateSeqProperty(TXMPNamespace schemaKind, std::string_view propName,
                                   std::string_view newValueList) {
    UpdateProperty(schemaKind, propName, newValueList, xpSeqArray);
}

void TXMPPacket::UpdateDateTimeProperty(TXMPNamespace schemaKind, std::string_view propName,
                                        double newValue, bool applyLocalBias) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // removes the property.
    if (!(newValue >= TDateTimeTagValue::kFirstDay)) {
        RemoveProperty(schemaKind, propName);
        return;
    }
    // A value that cannot be decoded gives an empty text, which UpdateProperty treats as a
    // removal.
    UpdateProperty(schemaKind, propName,
                   std::string_view(DateTimeToXMPString(newValue, applyLocalBias)), xpSimple);
}

// Callers must pass a real std::optional<int>: a plain int converts to bool more readily and would
// select the overload above. An empty optional writes the time without a zone.
void TXMPPacket::UpdateDateTimeProperty(TXMPNamespace schemaKind, std::string_view propName,
                                        double newValue, std::optional<int> zoneMinutes) {
    if (!(newValue >= TDateTimeTagValue::kFirstDay)) {
        RemoveProperty(schemaKind, propName);
        return;
    }
    UpdateProperty(schemaKind, propName,
                   std::string_view(DateTimeToXMPString(newValue, zoneMinutes)), xpSimple);
}

void TXMPPacket::RemoveProperty(TXMPNamespace schemaKind, std::string_view propName) {
    // Looks the schema up without creating it, so removing from a packet that lacks it changes
    // nothing.
    if (TXMPSchema *schema = FindSchema(schemaKind))
        schema->RemoveProperty(propName);
}

void TXMPPacket::RemoveProperties(TXMPNamespace schemaKind,
                                  std::span<const std::string_view> propNames) {
    if (TXMPSchema *schema = FindSchema(schemaKind))
        schema->RemoveProperties(propNames);
}

void TXMPPacket::RemoveProperties(TXMPNamespace schemaKind,
                                  std::initializer_list<std::string_view> propNames) {
    // The span points into the initializer list, whose elements live until this call ends.
    RemoveProperties(schemaKind,
                     std::span<const std::string_view>(propNames.begin(), propNames.size()));
}

// Plain accessors ---------------------------------------------------------------------------

namespace {

// Passes a missing schema on as a missing property, so each reader below needs one test only.
const TXMPProperty *FindIn(const TXMPSchema *schema, std::string_view propName) {
    return schema ? schema->FindProperty(propName) : nullptr;
}

} // namespace

bool TXMPPacket::ReadBool(TXMPNamespace schemaKind, std::string_view propName,
                          bool defaultValue) const {
    // The lookup may parse a pending block, so even a read can report a load error. The default
    // covers a missing schema or property and is also handed to the property's own reader.
    const TXMPProperty *p = FindIn(FindSchema(schemaKind), propName);
    return p ? p->ReadBool(defaultValue) : defaultValue;
}

bool TXMPPacket::ReadBool(std::string_view schemaURI, std::string_view propName,
                          bool defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaURI), propName);
    return p ? p->ReadBool(defaultValue) : defaultValue;
}

double TXMPPacket::ReadDateTime(TXMPNamespace schemaKind, std::string_view propName,
                                double defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaKind), propName);
    return p ? p->ReadDateTime(defaultValue) : defaultValue;
}

double TXMPPacket::ReadDateTime(std::string_view schemaURI, std::string_view propName,
                                double defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaURI), propName);
    return p ? p->ReadDateTime(defaultValue) : defaultValue;
}

int32_t TXMPPacket::ReadInteger(TXMPNamespace schemaKind, std::string_view propName,
                                int32_t defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaKind), propName);
    return p ? p->ReadInteger(defaultValue) : defaultValue;
}

int32_t TXMPPacket::ReadInteger(std::string_view schemaURI, std::string_view propName,
                                int32_t defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaURI), propName);
    return p ? p->ReadInteger(defaultValue) : defaultValue;
}

std::string TXMPPacket::ReadString(TXMPNamespace schemaKind, std::string_view propName,
                                   std::string_view defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaKind), propName);
    // The default is copied, so the result does not depend on the caller's text staying alive.
    return p ? p->ReadValue(defaultValue) : std::string(defaultValue);
}

std::string TXMPPacket::ReadString(std::string_view schemaURI, std::string_view propName,
                                   std::string_view defaultValue) const {
    const TXMPProperty *p = FindIn(FindSchema(schemaURI), propName);
    return p ? p->ReadValue(defaultValue) : std::string(defaultValue);
}

void TXMPPacket::WriteBool(TXMPNamespace schemaKind, std::string_view propName, bool value) {
    // The plain writers create whatever is missing and ignore FUpdatePolicy; an unknown kind or an
    // empty schema URI throws in FindOrAddSchema.
    FindOrAddSchema(schemaKind).FindOrAddProperty(propName).WriteBool(value);
}

void TXMPPacket::WriteBool(std::string_view schemaURI, std::string_view propName, bool value) {
    FindOrAddSchema(schemaURI).FindOrAddProperty(propName).WriteBool(value);
}

void TXMPPacket::WriteDateTime(TXMPNamespace schemaKind, std::string_view propName, double value) {
    FindOrAddSchema(schemaKind).FindOrAddProperty(propName).WriteDateTime(value, true);
}

void TXMPPacket::WriteDateTime(std::string_view schemaURI, std::string_view propName,
                               double value) {
    FindOrAddSchema(schemaURI).FindOrAddProperty(propName).WriteDateTime(value, true);
}

void TXMPPacket::WriteInteger(TXMPNamespace schemaKind, std::string_view propName, int32_t value) {
    FindOrAddSchema(schemaKind).FindOrAddProperty(propName).WriteInteger(value);
}

void TXMPPacket::WriteInteger(std::string_view schemaURI, std::string_view propName,
                              int32_t value) {
    FindOrAddSchema(schemaURI).FindOrAddProperty(propName).WriteInteger(value);
}

void TXMPPacket::WriteString(TXMPNamespace schemaKind, std::string_view propName,
                             std::string_view value) {
    // Unlike UpdateProperty, this hands the value over untrimmed, and an empty one is written
    // rather than removing the property.
    FindOrAddSchema(schemaKind).FindOrAddProperty(propName).WriteValue(value);
}

void TXMPPacket::WriteString(std::string_view schemaURI, std::string_view propName,
                             std::string_view value) {
    FindOrAddSchema(schemaURI).FindOrAddProperty(propName).WriteValue(value);
}

} // namespace orvex
