// An XMP packet: the schemas of one RDF/XML packet, read with pugixml and a namespace
// resolver of our own, written in one fixed layout, and kept in step with the Exif tags by
// update operations under a write policy. A packet found while a file loads is kept as raw
// bytes and parsed only when the schemas are first read. Texts are UTF-8. No Qt here.
//
// Hostile input: entities are never expanded and no DTD is read; an undeclared prefix, a
// nesting deeper than kMaxXMPPropertyDepth or bytes that are not XML make the packet
// invalid. Everything written is well-formed XML whatever the model holds.
#pragma once

#include "metadata/metadata_block.h"
#include "metadata/xmp_exceptions.h"
#include "metadata/xmp_namespaces.h"
#include "metadata/xmp_property.h"
#include "metadata/xmp_schema.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum TXMPWritePolicy : uint8_t { xwAlwaysUpdate, xwUpdateIfExists, xwRemove };

class TXMPPacket : public IStreamPersistEx {
public:
    // Called instead of raising when a packet cannot be parsed.
    using TLoadErrorEvent = std::function<void(TXMPPacket &sender, Stream &source)>;

    TXMPPacket();
    ~TXMPPacket() override;
    TXMPPacket(const TXMPPacket &) = delete;
    TXMPPacket &operator=(const TXMPPacket &) = delete;

    // Drops the pending block, the schemas and the about value (notifies when there were
    // schemas or an about value).
    void Clear();
    // Null: Clear. Another packet: its pending block when it has one, else its RawXML.
    void Assign(const TXMPPacket *source);

    // No pending block and no schema.
    bool Empty() const override;

    // The schemas in ascending URI order (ignoring case). A pending block is parsed first.
    int SchemaCount() const;
    TXMPSchema &Schemas(int index) const;
    bool FindSchema(std::string_view uri, TXMPSchema *&schema) const;
    bool FindSchema(TXMPNamespace kind, TXMPSchema *&schema) const;
    TXMPSchema *FindSchema(std::string_view uri) const;
    TXMPSchema *FindSchema(TXMPNamespace kind) const;
    TXMPSchema &FindOrAddSchema(std::string_view uri);
    TXMPSchema &FindOrAddSchema(TXMPNamespace kind);
    // The schemas in order, for a range-for (a pending block is parsed first).
    TXMPEnumerator<TXMPSchema> GetEnumerator() const {
        ParsePendingBlock();
        return TXMPEnumerator<TXMPSchema>(FSchemas);
    }
    auto begin() const { return GetEnumerator().begin(); }
    auto end() const { return GetEnumerator().end(); }

    // The rdf:about value written on every rdf:Description.
    const std::string &AboutAttributeValue() const;
    void SetAboutAttributeValue(std::string_view value);

    // Parses the stream from its position (a JPEG APP1 namespace header is skipped). On
    // failure calls OnLoadError when set, else raises EInvalidXMPPacket; the packet keeps its
    // content in both cases.
    void LoadFromStream(Stream &stream) override;
    // The same without the error report: false when the bytes are not a valid packet.
    bool TryLoadFromStream(Stream &stream);
    void LoadFromFile(const std::filesystem::path &fileName);
    // The raw cache, else the pending block (without its APP1 header), else the serialised
    // model.
    void SaveToStream(Stream &stream) const override;
    // Replaced atomically.
    void SaveToFile(const std::filesystem::path &fileName) const;

    // The packet's bytes as they will be saved (filled from SaveToStream when empty).
    const std::string &RawXML() const;
    // Empty: Clear; otherwise LoadFromStream over the bytes.
    void SetRawXML(std::string_view value);
    void ResetRawXMLCache() const { FRawXMLCache.clear(); }

    // A block kept unparsed until the schemas are first read. Setting a different block
    // clears the packet.
    const std::shared_ptr<IMetadataBlock> &DataToLazyLoad() const { return FDataToLazyLoad; }
    void SetDataToLazyLoad(std::shared_ptr<IMetadataBlock> block);
    bool HasDataToLazyLoad() const { return FDataToLazyLoad != nullptr; }
    // An edit replaced bytes that could not be parsed (until the next load or Clear): a
    // save would lose them.
    bool UnreadableDataReplaced() const { return FUnreadableDataReplaced; }
    // The bytes the schemas were read from (empty for a packet built here).
    const std::vector<uint8_t> &SourceBytes() const { return FSourceBytes; }

    // JPEG (first XMP APP1), PSD (first resource 1060), TIFF (tag 700 of the first
    // directory): true, the packet loaded or, without one, cleared. False for any other
    // format.
    bool LoadFromGraphic(Stream &stream);
    bool LoadFromGraphic(const std::filesystem::path &fileName);
    bool LoadFromGraphic(const IStreamPersistEx &graphic);
    // Rewrites a JPEG or PSD with this packet (an empty packet removes the file's XMP);
    // EUnsupportedGraphicFormat for other formats.
    void SaveToGraphic(const std::filesystem::path &fileName) const;
    void SaveToGraphic(Stream &stream) const;
    void SaveToGraphic(IStreamPersistEx &graphic) const;

    TXMPWritePolicy UpdatePolicy() const { return FUpdatePolicy; }
    void SetUpdatePolicy(TXMPWritePolicy policy) { FUpdatePolicy = policy; }

    // Updates under the write policy. An empty property name does nothing.
    void UpdateProperty(TXMPNamespace schemaKind, std::string_view propName,
                        std::string_view newValue, TXMPPropertyKind propKind = xpSimple);
    void UpdateProperty(TXMPNamespace schemaKind, std::string_view propName, const char *newValue,
                        TXMPPropertyKind propKind = xpSimple);
    void UpdateProperty(TXMPNamespace schemaKind, std::string_view propName, int64_t newValue);
    void UpdateBagProperty(TXMPNamespace schemaKind, std::string_view propName,
                           std::span<const std::string> newValues);
    void UpdateBagProperty(TXMPNamespace schemaKind, std::string_view propName,
                           std::string_view newValueList);
    void UpdateSeqProperty(TXMPNamespace schemaKind, std::string_view propName,
                           std::span<const std::string> newValues);
    void UpdateSeqProperty(TXMPNamespace schemaKind, std::string_view propName,
                           std::string_view newValueList);
    // A value before 1 January 0001 (the missing date) removes the property.
    void UpdateDateTimeProperty(TXMPNamespace schemaKind, std::string_view propName,
                                double newValue, bool applyLocalBias = true);
    // The same with a given zone (minutes east of UTC); none: the text has no zone.
    void UpdateDateTimeProperty(TXMPNamespace schemaKind, std::string_view propName,
                                double newValue, std::optional<int> zoneMinutes);
    void RemoveProperty(TXMPNamespace schemaKind, std::string_view propName);
    void RemoveProperties(TXMPNamespace schemaKind, std::span<const std::string_view> propNames);
    void RemoveProperties(TXMPNamespace schemaKind,
                          std::initializer_list<std::string_view> propNames);

    // Plain reads: the property's value when schema and property exist, else the default.
    // They never change the packet.
    bool ReadBool(TXMPNamespace schemaKind, std::string_view propName, bool defaultValue) const;
    bool ReadBool(std::string_view schemaURI, std::string_view propName, bool defaultValue) const;
    double ReadDateTime(TXMPNamespace schemaKind, std::string_view propName,
                        double defaultValue) const;
    double ReadDateTime(std::string_view schemaURI, std::string_view propName,
                        double defaultValue) const;
    int32_t ReadInteger(TXMPNamespace schemaKind, std::string_view propName,
                        int32_t defaultValue) const;
    int32_t ReadInteger(std::string_view schemaURI, std::string_view propName,
                        int32_t defaultValue) const;
    std::string ReadString(TXMPNamespace schemaKind, std::string_view propName,
                           std::string_view defaultValue = {}) const;
    std::string ReadString(std::string_view schemaURI, std::string_view propName,
                           std::string_view defaultValue = {}) const;
    // Plain writes: schema and property found or added, then the value (whatever the policy).
    void WriteBool(TXMPNamespace schemaKind, std::string_view propName, bool value);
    void WriteBool(std::string_view schemaURI, std::string_view propName, bool value);
    void WriteDateTime(TXMPNamespace schemaKind, std::string_view propName, double value);
    void WriteDateTime(std::string_view schemaURI, std::string_view propName, double value);
    void WriteInteger(TXMPNamespace schemaKind, std::string_view propName, int32_t value);
    void WriteInteger(std::string_view schemaURI, std::string_view propName, int32_t value);
    void WriteString(TXMPNamespace schemaKind, std::string_view propName, std::string_view value);
    void WriteString(std::string_view schemaURI, std::string_view propName, std::string_view value);

    // Empties the raw cache when asked, then calls OnChange.
    void Changed(bool resetRawXMLCache = true);

    std::function<void()> OnChange;
    TLoadErrorEvent OnLoadError;

protected:
    virtual void DoLoadError(Stream &source);

private:
    friend class TXMPSchema;
    friend class TXMPProperty;
    friend class TXMPPacketReader;

    void ClearContent();
    void ParsePendingBlock() const;
    std::vector<std::unique_ptr<TXMPSchema>>::iterator SchemaPosition(std::string_view uri);
    TXMPSchema *FindSchemaNoLoad(std::string_view uri) const;
    TXMPProperty *PrepareUpdate(TXMPNamespace schemaKind, std::string_view propName);
    void UpdateSimpleProperty(TXMPNamespace schemaKind, std::string_view propName,
                              std::string_view newValue, TXMPPropertyKind propKind,
                              TXMPWritePolicy policy);
    void UpdateArrayProperty(TXMPNamespace schemaKind, std::string_view propName,
                             std::span<const std::string> newValues, TXMPPropertyKind kind);

    mutable std::string FAboutAttributeValue;
    mutable std::shared_ptr<IMetadataBlock> FDataToLazyLoad;
    mutable std::string FRawXMLCache;
    mutable std::vector<std::unique_ptr<TXMPSchema>> FSchemas;
    // The bytes the model was read from: a changed packet is written as these with only the
    // changed properties replaced.
    mutable std::vector<uint8_t> FSourceBytes;
    mutable bool FLazyLoadFailed = false;
    bool FUnreadableDataReplaced = false;
    TXMPWritePolicy FUpdatePolicy = xwAlwaysUpdate;
    bool FLoading = false;
};

// The packet an Exif data object owns.
class TContainedXMPPacket : public TXMPPacket {
public:
    using TXMPPacket::TXMPPacket;
};

} // namespace orvex
