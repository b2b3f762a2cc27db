// IPTC datasets (the IPTC Information Interchange Model): a flat list of records 1 to 9, each a
// list of datasets holding a short text or a small binary value, with typed access to the
// common ones, the stream form, and reading and writing in JPEG (Photoshop resource 1028 in
// APP13), PSD (the same resource) and TIFF (tag 33723 of the first directory).
//
// Texts are UTF-8 std::string. A data object whose datasets are not marked as UTF-8 (no
// 1:90 = ESC % G) stores Windows-1252; a text that Windows-1252 cannot hold switches the whole
// object to UTF-8 rather than lose characters. No Qt here.
#pragma once

#include "metadata/metadata_block.h"
#include "metadata/tag_values.h"

#include <array>
#include <bitset>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

using TIPTCSectionID = uint8_t; // the record number, 1 to 9
using TIPTCTagID = uint8_t;     // the dataset number
using TIPTCTagIDs = std::bitset<256>;

TIPTCTagIDs IPTCTagIDs(std::initializer_list<TIPTCTagID> ids);

enum TIPTCPriority : uint8_t {
    ipTagMissing,
    ipLowest,
    ipVeryLow,
    ipLow,
    ipNormal,
    ipNormalHigh,
    ipHigh,
    ipVeryHigh,
    ipHighest,
    ipUserDefined,
    ipReserved
};

enum TIPTCActionAdvised : uint8_t {
    iaTagMissing,
    iaObjectKill,
    iaObjectReplace,
    iaObjectAppend,
    iaObjectReference
};

// A key text and its value text (a byline and its title, a location code and its name).
using TIPTCPair = std::pair<std::string, std::string>;

class TIPTCData;
class TIPTCSection;

// Binary datasets: 1:00, 1:20, 1:22, 1:120, 1:122 and 2:00; every other one is text.
bool IsBinaryIPTCDataset(TIPTCSectionID record, TIPTCTagID dataset);

// One dataset, owned by its record.
class TIPTCTag {
public:
    enum TChangeType { ctID, ctData };

    TIPTCTagID ID() const { return FID; }
    // Clears the record's sorted promise.
    void SetID(TIPTCTagID id);
    const uint8_t *Data() const { return FData.data(); }
    std::span<const uint8_t> Bytes() const { return FData; }
    uint32_t DataSize() const { return uint32_t(FData.size()); }
    // New bytes are zero.
    void SetDataSize(uint32_t size);
    TIPTCSection &Section() const { return *FSection; }
    // The position in its record; setting it moves the tag.
    int Index() const;
    void SetIndex(int index);
    bool IsBinary() const;

    // Binary datasets as upper-case hexadecimal, text datasets as ReadString.
    std::string AsString() const;
    // Binary datasets from hexadecimal (EInvalidOperation "Invalid hex string (...)"), text
    // datasets through WriteString.
    void SetAsString(std::string_view text);
    // The data as UTF-8 text: decoded as UTF-8 when the data object is UTF-8 encoded, else
    // from Windows-1252. Invalid UTF-8 is read as Windows-1252 rather than dropped.
    std::string ReadString() const;
    // The data bytes as they stand.
    std::string ReadUTF8String() const;
    // UTF-8 text stored in the data object's encoding (which may switch to UTF-8, see above).
    void WriteString(std::string_view text);
    // Bytes stored unchanged.
    void WriteRawString(std::string_view bytes);
    void UpdateData(std::span<const uint8_t> data);
    void UpdateData(uint32_t size, const void *buffer);
    // Reads size bytes from the stream (EReadError when it has fewer).
    void UpdateData(uint32_t size, Stream &stream);
    // ID and data of the source; nullptr empties the data.
    void Assign(const TIPTCTag *source);
    // Leaves the record and frees the tag: do not use it afterwards.
    void Delete();

private:
    friend class TIPTCSection;
    friend class TIPTCData;
    TIPTCTag(TIPTCSection &section, TIPTCTagID id) : FID(id), FSection(&section) {}
    void Changed(TChangeType type);

    TIPTCTagID FID;
    std::vector<uint8_t> FData;
    TIPTCSection *FSection;
};

// One record, owned by its data object.
class TIPTCSection {
public:
    using TTagList = std::vector<std::unique_ptr<TIPTCTag>>;

    TIPTCSection(const TIPTCSection &) = delete;
    TIPTCSection &operator=(const TIPTCSection &) = delete;

    TIPTCSectionID ID() const { return FID; }
    TIPTCData &Owner() const { return *FOwner; }
    int Count() const { return int(FTags.size()); }
    // EListError for an index out of range.
    TIPTCTag &Tags(int index) const;
    TIPTCTag &operator[](int index) const { return Tags(index); }
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    bool DefinitelySorted() const { return FDefinitelySorted; }

    // The first tag with the ID, or nullptr.
    TIPTCTag *Find(TIPTCTagID id) const;
    bool Find(TIPTCTagID id, TIPTCTag *&tag) const;
    bool TagExists(TIPTCTagID id, uint32_t minSize = 1) const;
    // Before the tags with the same or a higher ID that follow the last tag with a lower ID;
    // ID 0 at the end.
    TIPTCTag &Add(TIPTCTagID id);
    TIPTCTag &Append(TIPTCTagID id);
    TIPTCTag &Insert(int index, TIPTCTagID id);
    TIPTCTag &AddOrUpdate(TIPTCTagID id, uint32_t size, const void *buffer);
    void Delete(int index);
    void Clear();
    // Deletes every tag with the ID(s); the lowest index deleted, or -1.
    int Remove(TIPTCTagID id);
    int Remove(const TIPTCTagIDs &ids);
    void Move(int curIndex, int newIndex);
    // Ascending dataset numbers, keeping the order of equal numbers (repeated keywords, byline
    // and title pairs).
    void Sort();

    std::string GetStringValue(TIPTCTagID id) const;
    // Empty text removes every tag with the ID.
    void SetStringValue(TIPTCTagID id, std::string_view value);
    TWordTagValue GetWordValue(TIPTCTagID id) const;
    void SetWordValue(TIPTCTagID id, TWordTagValue value);
    TIPTCPriority GetPriorityValue(TIPTCTagID id) const;
    void SetPriorityValue(TIPTCTagID id, TIPTCPriority value);
    // CCYYMMDD.
    TDateTimeTagValue GetDateValue(TIPTCTagID id) const;
    void SetDateValue(TIPTCTagID id, TDateTimeTagValue value);
    // The date and the HHMMSS±HHMM time combined. As UTC, a time that crosses midnight moves
    // the date by a day; without a date it wraps round the clock.
    TDateTimeTagValue GetDateTimeValue(TIPTCTagID dateID, TIPTCTagID timeID,
                                       bool asUTC = false) const;
    void SetDateTimeValue(TIPTCTagID dateID, TIPTCTagID timeID, TDateTimeTagValue value,
                          bool aheadOfUTC, int utcOffsetHours, int utcOffsetMinutes);
    // With the local zone's offset in force at the value's own date and time.
    void SetDateTimeValue(TIPTCTagID dateID, TIPTCTagID timeID, TDateTimeTagValue value);
    std::vector<std::string> GetRepeatableValue(TIPTCTagID id) const;
    void SetRepeatableValue(TIPTCTagID id, const std::vector<std::string> &values);
    std::vector<TIPTCPair> GetRepeatablePairs(TIPTCTagID keyID, TIPTCTagID valueID) const;
    void SetRepeatablePairs(TIPTCTagID keyID, TIPTCTagID valueID,
                            const std::vector<TIPTCPair> &pairs);

    TTagList::const_iterator begin() const { return FTags.begin(); }
    TTagList::const_iterator end() const { return FTags.end(); }

private:
    friend class TIPTCData;
    friend class TIPTCTag;
    TIPTCSection(TIPTCData &owner, TIPTCSectionID id) : FID(id), FOwner(&owner) {}
    void CheckIndex(int index, bool forInsert) const;
    void InsertedAt(int index);
    // Where SetRepeatableValue puts new tags when none was removed.
    int InsertionPointFor(TIPTCTagID id) const;

    TIPTCSectionID FID;
    TIPTCData *FOwner;
    TTagList FTags;
    bool FModified = false;
    bool FDefinitelySorted = true;
};

class TIPTCData : public IStreamPersistEx {
public:
    TIPTCData();
    TIPTCData(const TIPTCData &) = delete;
    TIPTCData &operator=(const TIPTCData &) = delete;

    // Drops unparsed data, the load errors and every dataset.
    void Clear();
    // No unparsed data and no dataset.
    bool Empty() const override;
    // False while unparsed data waits; setting it parses the data.
    bool Modified() const;
    void SetModified(bool value);
    // Bytes (or a block) to parse on first use; the current content is dropped.
    void DataToLazyLoad(std::span<const uint8_t> data);
    void DataToLazyLoad(std::shared_ptr<IMetadataBlock> block);
    bool HasDataToLazyLoad() const { return FDataToLazyLoad != nullptr; }

    // Reads the datasets from the stream's position up to the first bytes that are not one.
    void LoadFromStream(Stream &stream) override;
    void AddFromStream(Stream &stream);
    // Unparsed data as it came; otherwise the datasets with 1:90 set to ESC % G when
    // UTF-8 encoded (and an ESC % G 1:90 left out when not).
    void SaveToStream(Stream &stream) const override;
    // Problems met while reading (a dataset cut short by the end of the data).
    const std::vector<std::string> &LoadErrors();

    // JPEG, PSD or TIFF: true when the format was recognised (no IPTC then clears the data).
    bool LoadFromGraphic(Stream &stream);
    bool LoadFromGraphic(const std::filesystem::path &fileName);
    bool LoadFromGraphic(const IStreamPersistEx &graphic);
    // Rewrites a JPEG, PSD or TIFF with these datasets (EUnsupportedGraphicFormat otherwise);
    // a file is replaced atomically and stays as it was when anything fails.
    void SaveToGraphic(const std::filesystem::path &fileName);
    void SaveToGraphic(Stream &stream);
    void SaveToGraphic(IStreamPersistEx &graphic);

    // Another data object's unparsed block, or a copy of its datasets (ordered by dataset
    // number within each record, keeping the source's order among equal numbers); the
    // encoding flag is not copied. nullptr clears.
    void Assign(const TIPTCData *source);

    bool AlwaysAssumeUTF8Encoding() const { return FAlwaysAssumeUTF8Encoding; }
    void SetAlwaysAssumeUTF8Encoding(bool value) { FAlwaysAssumeUTF8Encoding = value; }
    bool UTF8Encoded();
    // Re-encodes every text dataset; binary ones are left alone. Switching to Windows-1252
    // keeps UTF-8 for the texts it cannot hold rather than lose them: the flag then stays set.
    void SetUTF8Encoded(bool value);
    void SortTags();

    // Records 1 to 9 (EListError outside).
    TIPTCSection &Sections(TIPTCSectionID id);
    TIPTCSection &EnvelopeSection() { return Sections(1); }
    TIPTCSection &ApplicationSection() { return Sections(2); }
    TIPTCSection &FirstDescriptorSection() { return Sections(7); }
    TIPTCSection &ObjectDataSection() { return Sections(8); }
    TIPTCSection &SecondDescriptorSection() { return Sections(9); }

    // --- record 1
    std::string Destination() { return Env().GetStringValue(5); }
    void SetDestination(std::string_view v) { Env().SetStringValue(5, v); }
    std::string ServiceIdentifier() { return Env().GetStringValue(30); }
    void SetServiceIdentifier(std::string_view v) { Env().SetStringValue(30, v); }
    std::string EnvelopeNumberString() { return Env().GetStringValue(40); }
    void SetEnvelopeNumberString(std::string_view v) { Env().SetStringValue(40, v); }
    std::string ProductID() { return Env().GetStringValue(50); }
    void SetProductID(std::string_view v) { Env().SetStringValue(50, v); }
    std::string TimeSent() { return Env().GetStringValue(80); }
    void SetTimeSent(std::string_view v) { Env().SetStringValue(80, v); }
    std::string UNOCode() { return Env().GetStringValue(100); }
    void SetUNOCode(std::string_view v) { Env().SetStringValue(100, v); }
    TWordTagValue ModelVersion() { return Env().GetWordValue(0); }
    void SetModelVersion(TWordTagValue v) { Env().SetWordValue(0, v); }
    TWordTagValue FileFormat() { return Env().GetWordValue(20); }
    void SetFileFormat(TWordTagValue v) { Env().SetWordValue(20, v); }
    TWordTagValue FileFormatVersion() { return Env().GetWordValue(22); }
    void SetFileFormatVersion(TWordTagValue v) { Env().SetWordValue(22, v); }
    TWordTagValue ARMIdentifier() { return Env().GetWordValue(120); }
    void SetARMIdentifier(TWordTagValue v) { Env().SetWordValue(120, v); }
    TWordTagValue ARMVersion() { return Env().GetWordValue(122); }
    void SetARMVersion(TWordTagValue v) { Env().SetWordValue(122, v); }
    TIPTCPriority EnvelopePriority() { return Env().GetPriorityValue(60); }
    void SetEnvelopePriority(TIPTCPriority v) { Env().SetPriorityValue(60, v); }
    TDateTimeTagValue DateSent() { return Env().GetDateValue(70); }
    void SetDateSent(TDateTimeTagValue v) { Env().SetDateValue(70, v); }
    TDateTimeTagValue DateTimeSent() { return Env().GetDateTimeValue(70, 80); }
    void SetDateTimeSent(TDateTimeTagValue v) { Env().SetDateTimeValue(70, 80, v); }
    void SetDateTimeSent(TDateTimeTagValue v, bool aheadOfUTC, int hours, int minutes) {
        Env().SetDateTimeValue(70, 80, v, aheadOfUTC, hours, minutes);
    }

    // --- record 2
    TWordTagValue RecordVersion() { return App().GetWordValue(0); }
    void SetRecordVersion(TWordTagValue v) { App().SetWordValue(0, v); }
    TIPTCPriority Urgency() { return App().GetPriorityValue(10); }
    void SetUrgency(TIPTCPriority v) { App().SetPriorityValue(10, v); }
    TDateTimeTagValue ReleaseDate() { return App().GetDateValue(30); }
    void SetReleaseDate(TDateTimeTagValue v) { App().SetDateValue(30, v); }
    TDateTimeTagValue ExpirationDate() { return App().GetDateValue(37); }
    void SetExpirationDate(TDateTimeTagValue v) { App().SetDateValue(37, v); }
    TDateTimeTagValue DateCreated() { return App().GetDateValue(55); }
    void SetDateCreated(TDateTimeTagValue v) { App().SetDateValue(55, v); }
    TDateTimeTagValue DigitalCreationDate() { return App().GetDateValue(62); }
    void SetDigitalCreationDate(TDateTimeTagValue v) { App().SetDateValue(62, v); }
    TDateTimeTagValue DateTimeCreated() { return App().GetDateTimeValue(55, 60); }
    void SetDateTimeCreated(TDateTimeTagValue v) { App().SetDateTimeValue(55, 60, v); }
    void SetDateTimeCreated(TDateTimeTagValue v, bool aheadOfUTC, int hours, int minutes) {
        App().SetDateTimeValue(55, 60, v, aheadOfUTC, hours, minutes);
    }
    TIPTCActionAdvised ActionAdvised();
    void SetActionAdvised(TIPTCActionAdvised value);

#define ORVEX_IPTC_TEXT(Name, id)                                                                  \
    std::string Name() {                                                                           \
        return App().GetStringValue(id);                                                           \
    }                                                                                              \
    void Set##Name(std::string_view v) {                                                           \
        App().SetStringValue(id, v);                                                               \
    }
    ORVEX_IPTC_TEXT(ObjectTypeRef, 3)
    ORVEX_IPTC_TEXT(ObjectAttributeRef, 4)
    ORVEX_IPTC_TEXT(ObjectName, 5)
    ORVEX_IPTC_TEXT(EditStatus, 7)
    ORVEX_IPTC_TEXT(CategoryCode, 15)
    ORVEX_IPTC_TEXT(FixtureIdentifier, 22)
    ORVEX_IPTC_TEXT(SpecialInstructions, 40)
    ORVEX_IPTC_TEXT(OriginatingProgram, 65)
    ORVEX_IPTC_TEXT(ProgramVersion, 70)
    ORVEX_IPTC_TEXT(ObjectCycleCode, 75)
    ORVEX_IPTC_TEXT(City, 90)
    ORVEX_IPTC_TEXT(SubLocation, 92)
    ORVEX_IPTC_TEXT(ProvinceOrState, 95)
    ORVEX_IPTC_TEXT(CountryCode, 100)
    ORVEX_IPTC_TEXT(CountryName, 101)
    ORVEX_IPTC_TEXT(OriginalTransmissionRef, 103)
    ORVEX_IPTC_TEXT(Headline, 105)
    ORVEX_IPTC_TEXT(Credit, 110)
    ORVEX_IPTC_TEXT(Source, 115)
    ORVEX_IPTC_TEXT(CopyrightNotice, 116)
    ORVEX_IPTC_TEXT(CaptionOrAbstract, 120)
    ORVEX_IPTC_TEXT(ImageTypeCode, 130)
    ORVEX_IPTC_TEXT(LanguageIdentifier, 135)
    ORVEX_IPTC_TEXT(AudioTypeCode, 150)
    // The names Photoshop shows for the same datasets (the first tag of each).
    ORVEX_IPTC_TEXT(PSDocumentTitle, 5)
    ORVEX_IPTC_TEXT(PSCopyrightNotice, 116)
    ORVEX_IPTC_TEXT(PSDescription, 120)
    ORVEX_IPTC_TEXT(PSCreator, 80)
    ORVEX_IPTC_TEXT(PSCreatorJobTitle, 85)
#undef ORVEX_IPTC_TEXT

#define ORVEX_IPTC_LIST(Name, id)                                                                  \
    std::vector<std::string> Name() {                                                              \
        return App().GetRepeatableValue(id);                                                       \
    }                                                                                              \
    void Set##Name(const std::vector<std::string> &v) {                                            \
        App().SetRepeatableValue(id, v);                                                           \
    }
    ORVEX_IPTC_LIST(SubjectRefs, 12)
    ORVEX_IPTC_LIST(SupplementaryCategories, 20)
    ORVEX_IPTC_LIST(Keywords, 25)
    ORVEX_IPTC_LIST(ContentLocationCodes, 26)
    ORVEX_IPTC_LIST(ContentLocationNames, 27)
    ORVEX_IPTC_LIST(Bylines, 80)
    ORVEX_IPTC_LIST(BylineTitles, 85)
    ORVEX_IPTC_LIST(Contacts, 118)
    ORVEX_IPTC_LIST(WritersOrEditors, 122)
#undef ORVEX_IPTC_LIST

    std::vector<TIPTCPair> ContentLocations() {
        return App().GetRepeatablePairs(26, 27);
    }
    void SetContentLocations(const std::vector<TIPTCPair> &v) {
        App().SetRepeatablePairs(26, 27, v);
    }
    std::vector<TIPTCPair> BylineDetails() {
        return App().GetRepeatablePairs(80, 85);
    }
    void SetBylineDetails(const std::vector<TIPTCPair> &v) {
        App().SetRepeatablePairs(80, 85, v);
    }

    // The same on string lists of "name=value" lines (the getters clear the list first; the
    // keyword form takes one keyword a line).
    void GetKeywords(std::vector<std::string> &lines, bool clearFirst = true);
    void GetContentLocationValues(std::vector<std::string> &lines, bool clearFirst = true);
    void SetContentLocationValues(const std::vector<std::string> &lines);
    void GetBylineDetails(std::vector<std::string> &lines, bool clearFirst = true);
    void SetBylineDetails(const std::vector<std::string> &lines);
    void GetBylineValues(std::vector<std::string> &lines) {
        GetBylineDetails(lines, true);
    }
    void SetBylineValues(const std::vector<std::string> &lines) {
        SetBylineDetails(lines);
    }
    void GetPSCreatorValues(std::vector<std::string> &lines) {
        GetBylineDetails(lines, true);
    }
    void SetPSCreatorValues(const std::vector<std::string> &lines) {
        SetBylineDetails(lines);
    }

    // The nine records in order 1 to 9.
    auto begin() {
        NeedLazyLoad();
        return FSections.begin();
    }
    auto end() {
        return FSections.end();
    }

private:
    friend class TIPTCTag;
    friend class TIPTCSection;
    TIPTCSection &Env() {
        return Sections(1);
    }
    TIPTCSection &App() {
        return Sections(2);
    }
    // Parses waiting data.
    void NeedLazyLoad();
    // Called when a text cannot be stored in Windows-1252.
    void SwitchToUTF8();
    void SaveDatasets(Stream &stream) const;

    std::array<std::unique_ptr<TIPTCSection>, 9> FSections;
    std::shared_ptr<IMetadataBlock> FDataToLazyLoad;
    bool FAlwaysAssumeUTF8Encoding = false;
    bool FUTF8Encoded = true;
    bool FLoading = false;
    std::vector<std::string> FLoadErrors;
};

} // namespace orvex
