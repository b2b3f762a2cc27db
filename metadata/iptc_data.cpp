/*
 * Holds IPTC datasets as nine records of tags, reads and writes them as a byte stream, and
 * converts the raw bytes to typed values such as texts, words, priorities, dates, lists and pairs.
 * Raw data may wait unparsed in FDataToLazyLoad until a record is asked for through Sections. Tags
 * keep encoded bytes, and the owner's FUTF8Encoded decides how text is decoded and stored, so the
 * flag and the bytes have to change together. Edits set FModified on the record and maintain
 * FDefinitelySorted, which Find relies on to stop early.
 */
#include "metadata/iptc_data.h"

#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/iptc_header.h"
#include "metadata/text_helpers.h"
#include "platform/base/text_encoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace orvex {

namespace {

constexpr uint8_t kUTF8Escape[3] = {0x1B, 0x25, 0x47}; // ESC % G
constexpr TIPTCTagID kCodedCharacterSet = 90;

bool IsUTF8Escape(std::span<const uint8_t> data) {
    // The size test has to come first: this form of std::equal reads as many bytes from
    // kUTF8Escape as data holds, so longer data would run past the array.
    return data.size() == 3 && std::equal(data.begin(), data.end(), kUTF8Escape);
}

std::string_view AsChars(std::span<const uint8_t> data) {
    return {reinterpret_cast<const char *>(data.data()), data.size()};
}

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

std::string DecodeText(std::span<const uint8_t> data, bool utf8) {
    const std::string_view bytes = AsChars(data);
    if (utf8 && vistarel::text::IsValidUtf8(bytes))
        return std::string(bytes);
    return vistarel::text::Windows1252ToUtf8(bytes);
}

// Reads count decimal digits starting at from; a text that is too short or holds a sign, space or
// letter gives nullopt, so callers can slice without checking lengths. Digits("20240315", 4, 2) is
// 3.
std::optional<int> Digits(std::string_view text, size_t from, size_t count) {
    if (from + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The local zone's offset from UTC, in seconds, in force at a local date and time.
long LocalOffsetAt(const DateTimeFields &f) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // A negative value makes mktime work out for itself whether daylight saving time applies on
    // that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // mktime reports failure as -1; the offset in force at the present moment is used then.
    if (t == std::time_t(-1))
        t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

TIPTCTagIDs IPTCTagIDs(std::initializer_list<TIPTCTagID> ids) {
    TIPTCTagIDs set;
    for (TIPTCTagID id : ids)
        set.set(id);
    return set;
}

bool IsBinaryIPTCDataset(TIPTCSectionID record, TIPTCTagID dataset) {
    if (record == 1)
        return dataset == 0 || dataset == 20 || dataset == 22 || dataset == 120 || dataset == 122;
    return record == 2 && dataset == 0;
}

// --- TIPTCTag

void TIPTCTag::Changed(TChangeType type) {
    // Only a new ID can break the ascending order, so a data change leaves the sorted flag alone.
    FSection->FModified = true;
    if (type == ctID)
        FSection->FDefinitelySorted = false;
}

void TIPTCTag::SetID(TIPTCTagID id) {
    // Setting the same ID again must not mark the record modified or cost it the sorted flag.
    if (id == FID)
        return;
    FID = id;
    Changed(ctID);
}

void TIPTCTag::SetDataSize(uint32_t size) {
    FData.resize(size, 0);
    Changed(ctData);
}

int TIPTCTag::Index() const {
    // A tag does not store its position, so inserts and moves need no renumbering; the price is a
    // linear search by address.
    const auto &tags = FSection->FTags;
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i].get() == this)
            return int(i);
    return -1;
}

void TIPTCTag::SetIndex(int index) {
    FSection->Move(Index(), index);
}

bool TIPTCTag::IsBinary() const {
    return IsBinaryIPTCDataset(FSection->ID(), FID);
}

std::string TIPTCTag::AsString() const {
    if (IsBinary())
        return BinToHexStr(FData.data(), FData.size());
    return ReadString();
}

void TIPTCTag::SetAsString(std::string_view text) {
    if (IsBinary())
        UpdateData(HexStrToBin(text));
    else
        WriteString(text);
}

std::string TIPTCTag::ReadString() const {
    return DecodeText(FData, FSection->Owner().FUTF8Encoded);
}

std::string TIPTCTag::ReadUTF8String() const {
    return std::string(AsChars(FData));
}

void TIPTCTag::WriteString(std::string_view text) {
    TIPTCData &owner = FSection->Owner();
    if (!owner.FUTF8Encoded) {
        if (auto ansi = vistarel::text::Utf8ToWindows1252(text)) {
            UpdateData(AsBytes(*ansi));
            return;
        }
        // Windows-1252 cannot hold it: the datasets go over to UTF-8 rather than lose it.
        owner.SwitchToUTF8();
    }
    // After a switch the other texts, and this tag's old one, are already re-encoded, so the new
    // text can be stored as the UTF-8 it is.
    UpdateData(AsBytes(text));
}

void TIPTCTag::WriteRawString(std::string_view bytes) {
    UpdateData(AsBytes(bytes));
}

void TIPTCTag::UpdateData(std::span<const uint8_t> data) {
    FData.assign(data.begin(), data.end());
    Changed(ctData);
}

void TIPTCTag::UpdateData(uint32_t size, const void *buffer) {
    UpdateData(std::span<const uint8_t>(static_cast<const uint8_t *>(buffer), size));
}

void TIPTCTag::UpdateData(uint32_t size, Stream &stream) {
    // Compared before the buffer is allocated, so a size larger than the stream's remainder costs
    // no memory.
    if (int64_t(size) > stream.Remaining())
        throw EReadError();
    // Read into a separate buffer: if ReadBuffer throws, the tag keeps its old data and is not
    // marked as changed.
    std::vector<uint8_t> data(size);
    stream.ReadBuffer(data.data(), size);
    FData = std::move(data);
    Changed(ctData);
}

void TIPTCTag::Assign(const TIPTCTag *source) {
    if (!source) {
        SetDataSize(0);
        return;
    }
    // Going on would hand vector::assign a range inside the very vector it is overwriting.
    if (source == this)
        return;
    // The tag stays at its position even when the new ID is out of order there; the cleared sorted
    // flag makes Find scan the whole list.
    SetID(source->FID);
    UpdateData(source->FData);
}

void TIPTCTag::Delete() {
    FSection->Delete(Index());
}

// --- TIPTCSection

void TIPTCSection::CheckIndex(int index, bool forInsert) const {
    // Count() itself is valid only for an insert, where it means the end: with 3 tags, index 3 can
    // be inserted at but not read.
    if (index < 0 || index > Count() || (!forInsert && index == Count()))
        throw EListError(index);
}

TIPTCTag &TIPTCSection::Tags(int index) const {
    CheckIndex(index, false);
    return *FTags[size_t(index)];
}

TIPTCTag *TIPTCSection::Find(TIPTCTagID id) const {
    for (const auto &tag : FTags) {
        if (tag->FID == id)
            return tag.get();
        // In a sorted record a higher ID ends the search: looking for 26 in 5, 25, 80 stops at 80.
        // Without the sorted flag the tag may still follow, so the scan goes on.
        if (FDefinitelySorted && tag->FID > id)
            break;
    }
    return nullptr;
}

bool TIPTCSection::Find(TIPTCTagID id, TIPTCTag *&tag) const {
    tag = Find(id);
    return tag != nullptr;
}

bool TIPTCSection::TagExists(TIPTCTagID id, uint32_t minSize) const {
    const TIPTCTag *tag = Find(id);
    // With the default minSize of 1 a tag without data counts as absent; pass 0 to accept it.
    return tag && tag->DataSize() >= minSize;
}

void TIPTCSection::InsertedAt(int index) {
    const TIPTCTagID id = FTags[size_t(index)]->FID;
    // Comparing the two neighbours is enough, because the flag, while true, vouches for the rest
    // of the list. Equal IDs do not break the order, and a flag that is already false stays false.
    if ((index > 0 && FTags[size_t(index) - 1]->FID > id) ||
        (index + 1 < Count() && FTags[size_t(index) + 1]->FID < id))
        FDefinitelySorted = false;
    FModified = true;
}

int TIPTCSection::InsertionPointFor(TIPTCTagID id) const {
    // Searches from the back for the last lower ID, so the result lies before equal IDs: 25 in 5,
    // 25, 25, 80 gives 1. With no lower ID the result is 0.
    for (int i = Count() - 1; i >= 0; --i)
        if (FTags[size_t(i)]->FID < id)
            return i + 1;
    return 0;
}

TIPTCTag &TIPTCSection::Add(TIPTCTagID id) {
    // The new tag goes before existing ones with the same ID, so two calls with one ID leave the
    // later tag first. Use Append or SetRepeatableValue where the order of repeats matters.
    return Insert(InsertionPointFor(id), id);
}

TIPTCTag &TIPTCSection::Append(TIPTCTagID id) {
    return Insert(Count(), id);
}

TIPTCTag &TIPTCSection::Insert(int index, TIPTCTagID id) {
    CheckIndex(index, true);
    // The list holds pointers, so the returned reference stays valid when later inserts shift or
    // reallocate it. The constructor is private, which rules out std::make_unique.
    auto tag = std::unique_ptr<TIPTCTag>(new TIPTCTag(*this, id));
    TIPTCTag &result = *tag;
    FTags.insert(FTags.begin() + index, std::move(tag));
    InsertedAt(index);
    return result;
}

TIPTCTag &TIPTCSection::AddOrUpdate(TIPTCTagID id, uint32_t size, const void *buffer) {
    // Just the first tag with the ID is updated; further ones with the same ID are left in place.
    TIPTCTag *tag = Find(id);
    if (!tag)
        tag = &Add(id);
    tag->UpdateData(size, buffer);
    return *tag;
}

void TIPTCSection::Delete(int index) {
    CheckIndex(index, false);
    FTags.erase(FTags.begin() + index);
    // A list of one or no tag is in order by definition, so the flag can be regained here.
    // Otherwise it stands, since a deletion cannot unsort a sorted list.
    if (Count() <= 1)
        FDefinitelySorted = true;
    FModified = true;
}

void TIPTCSection::Clear() {
    // Clearing an empty record changes nothing and must not mark it modified.
    if (FTags.empty())
        return;
    FTags.clear();
    FDefinitelySorted = true;
    FModified = true;
}

int TIPTCSection::Remove(TIPTCTagID id) {
    TIPTCTagIDs ids;
    ids.set(id);
    return Remove(ids);
}

int TIPTCSection::Remove(const TIPTCTagIDs &ids) {
    int lowest = -1;
    // Runs backwards so that a deletion does not shift the indexes still to be visited. The last
    // one deleted is the lowest, and as nothing before it went away, it remains a valid insertion
    // point: IDs 5, 25, 80, 25 with 25 removed give 1.
    for (int i = Count() - 1; i >= 0; --i)
        if (ids.test(FTags[size_t(i)]->FID)) {
            Delete(i);
            lowest = i;
        }
    return lowest;
}

void TIPTCSection::Move(int curIndex, int newIndex) {
    CheckIndex(curIndex, false);
    CheckIndex(newIndex, false);
    if (curIndex == newIndex)
        return;
    // Taken out first and then inserted, so newIndex is the final position: moving 0 to 2 in A, B,
    // C gives B, C, A.
    auto tag = std::move(FTags[size_t(curIndex)]);
    FTags.erase(FTags.begin() + curIndex);
    FTags.insert(FTags.begin() + newIndex, std::move(tag));
    // Cleared without looking at the neighbours; Sort checks the real order and restores the flag.
    FDefinitelySorted = false;
    FModified = true;
}

void TIPTCSection::Sort() {
    if (FDefinitelySorted)
        return;
    auto byID = [](const auto &a, const auto &b) { return a->FID < b->FID; };
    // The flag may be false although the order is right, for instance after a move and a move
    // back; the record is then not marked modified.
    if (!std::is_sorted(FTags.begin(), FTags.end(), byID)) {
        std::stable_sort(FTags.begin(), FTags.end(), byID);
        FModified = true;
    }
    FDefinitelySorted = true;
}

std::string TIPTCSection::GetStringValue(TIPTCTagID id) const {
    const TIPTCTag *tag = Find(id);
    return tag ? tag->ReadString() : std::string();
}

void TIPTCSection::SetStringValue(TIPTCTagID id, std::string_view value) {
    if (value.empty()) {
        Remove(id);
        return;
    }
    // A new text goes into the first tag with the ID; repeats of it keep their data, unlike with
    // an empty value, which removes them all.
    TIPTCTag *tag = Find(id);
    if (!tag)
        tag = &Add(id);
    tag->WriteString(value);
}

TWordTagValue TIPTCSection::GetWordValue(TIPTCTagID id) const {
    const TIPTCTag *tag = Find(id);
    // Anything but exactly two bytes reads as missing, which also keeps the two indexes below in
    // range.
    if (!tag || tag->DataSize() != 2)
        return {};
    // High byte first: 0x01 0x02 gives 258.
    return TWordTagValue(uint16_t(tag->Data()[0] << 8 | tag->Data()[1]));
}

void TIPTCSection::SetWordValue(TIPTCTagID id, TWordTagValue value) {
    if (value.MissingOrInvalid()) {
        Remove(id);
        return;
    }
    const uint8_t bytes[2] = {uint8_t(value.Value() >> 8), uint8_t(value.Value())};
    AddOrUpdate(id, 2, bytes);
}

TIPTCPriority TIPTCSection::GetPriorityValue(TIPTCTagID id) const {
    const TIPTCTag *tag = Find(id);
    if (!tag || tag->DataSize() != 1)
        return ipTagMissing;
    const uint8_t c = tag->Data()[0];
    if (c == '0')
        return ipReserved;
    if (c == '9')
        return ipUserDefined;
    // The digits run against the enum: '1' is ipHighest (8), '5' gives 8 - 4 = 4, ipNormal, and
    // '8' gives 1, ipLowest.
    if (c >= '1' && c <= '8')
        return TIPTCPriority(ipHighest - (c - '1'));
    return ipTagMissing;
}

void TIPTCSection::SetPriorityValue(TIPTCTagID id, TIPTCPriority value) {
    // A number cast from above ipReserved would give a character outside the digits, so it is
    // treated like a missing value.
    if (value == ipTagMissing || value > ipReserved) {
        Remove(id);
        return;
    }
    // The inverse of GetPriorityValue: ipNormal (4) gives '1' + (8 - 4), which is '5'.
    const uint8_t c = value == ipReserved      ? uint8_t('0')
                      : value == ipUserDefined ? uint8_t('9')
                                               : uint8_t('1' + (ipHighest - value));
    AddOrUpdate(id, 1, &c);
}

TDateTimeTagValue TIPTCSection::GetDateValue(TIPTCTagID id) const {
    const std::string text = GetStringValue(id);
    // Characters after the eighth are ignored; a shorter text or a non-digit makes the date
    // missing.
    const auto year = Digits(text, 0, 4), month = Digits(text, 4, 2), day = Digits(text, 6, 2);
    if (!year || !month || !day)
        return {};
    if (auto value = TryEncodeDateTime({*year, *month, *day}))
        return *value;
    return {};
}

void TIPTCSection::SetDateValue(TIPTCTagID id, TDateTimeTagValue value) {
    const auto fields =
        value.MissingOrInvalid() ? std::nullopt : TryDecodeDateTime(value.AsDateTime());
    if (!fields) {
        Remove(id);
        return;
    }
    SetStringValue(id, fmt::format("{:04d}{:02d}{:02d}", fields->year, fields->month, fields->day));
}

TDateTimeTagValue TIPTCSection::GetDateTimeValue(TIPTCTagID dateID, TIPTCTagID timeID,
                                                 bool asUTC) const {
    const std::string text = GetStringValue(timeID);
    std::optional<int> seconds; // of the day, before any change of day
    // The sign has to stand at index 6 of exactly 11 characters, as in 143000+0530. Any other form
    // leaves seconds unset, and the date is returned alone.
    if (text.size() == 11 && (text[6] == '+' || text[6] == '-')) {
        const auto h = Digits(text, 0, 2), m = Digits(text, 2, 2), s = Digits(text, 4, 2);
        const auto zh = Digits(text, 7, 2), zm = Digits(text, 9, 2);
        if (h && m && s && zh && zm && *h <= 23 && *m <= 59 && *s <= 59)
            seconds = *h * 3600 + *m * 60 + *s;
        if (seconds && asUTC) {
            // A zone ahead of UTC is subtracted: 143000+0530 is 52200 - 19800 = 32400 seconds,
            // 09:00 UTC.
            const int zone = (*zh * 60 + *zm) * 60;
            seconds = text[6] == '+' ? *seconds - zone : *seconds + zone;
        }
    }
    TDateTimeTagValue date = GetDateValue(dateID);
    if (!seconds)
        return date;
    // Crossing midnight moves the date; a time without a date wraps round the clock.
    int dayShift = 0;
    int s = *seconds;
    // 010000+0200 gives 3600 - 7200 = -3600, which becomes 82800 and dayShift -1: 23:00 on the day
    // before. The zone's digits have no upper limit beyond two places, so several midnights can be
    // crossed and a single step would not do.
    while (s < 0) {
        s += 86400;
        --dayShift;
    }
    while (s >= 86400) {
        s -= 86400;
        ++dayShift;
    }
    DateTimeFields fields;
    if (!date.MissingOrInvalid()) {
        // One day is 1.0 in the date value, so dayShift is added to the whole days and the time of
        // day is filled in afterwards.
        auto shifted = TryDecodeDateTime(std::floor(date.AsDateTime()) + dayShift);
        if (!shifted)
            return {};
        fields = *shifted;
    } else {
        // Without a date the time is placed on this fixed day and dayShift is dropped.
        fields = {1899, 12, 30};
    }
    fields.hour = s / 3600;
    fields.minute = s / 60 % 60;
    fields.second = s % 60;
    fields.millisecond = 0;
    if (auto value = TryEncodeDateTime(fields))
        return *value;
    return {};
}

void TIPTCSection::SetDateTimeValue(TIPTCTagID dateID, TIPTCTagID timeID, TDateTimeTagValue value,
                                    bool aheadOfUTC, int utcOffsetHours, int utcOffsetMinutes) {
    const auto fields =
        value.MissingOrInvalid() ? std::nullopt : TryDecodeDateTime(value.AsDateTime());
    if (!fields) {
        Remove(dateID);
        Remove(timeID);
        return;
    }
    SetStringValue(dateID,
                   fmt::format("{:04d}{:02d}{:02d}", fields->year, fields->month, fields->day));
    // The value's own clock time is written without conversion, and the offset is just noted
    // beside it. The sign comes from aheadOfUTC alone, hence std::abs; % 100 holds each part to
    // two digits, so the text has the 11 characters GetDateTimeValue expects.
    SetStringValue(timeID,
                   fmt::format("{:02d}{:02d}{:02d}{}{:02d}{:02d}", fields->hour, fields->minute,
                               fields->second, aheadOfUTC ? '+' : '-',
                               std::abs(utcOffsetHours) % 100, std::abs(utcOffsetMinutes) % 100));
}

void TIPTCSection::SetDateTimeValue(TIPTCTagID dateID, TIPTCTagID timeID, TDateTimeTagValue value) {
    const auto fields =
        value.MissingOrInvalid() ? std::nullopt : TryDecodeDateTime(value.AsDateTime());
    if (!fields) {
        // The value is missing or cannot be decoded, so this call removes both datasets and the
        // offset arguments play no part.
        SetDateTimeValue(dateID, timeID, value, true, 0, 0);
        return;
    }
    const long offset = LocalOffsetAt(*fields);
    // The sign is split off before dividing: an offset of -12600 seconds gives 210 minutes,
    // written as -0330.
    const long minutes = std::labs(offset) / 60;
    SetDateTimeValue(dateID, timeID, value, offset >= 0, int(minutes / 60), int(minutes % 60));
}

std::vector<std::string> TIPTCSection::GetRepeatableValue(TIPTCTagID id) const {
    std::vector<std::string> values;
    for (const auto &tag : FTags)
        if (tag->FID == id)
            values.push_back(tag->AsString());
    return values;
}

void TIPTCSection::SetRepeatableValue(TIPTCTagID id, const std::vector<std::string> &values) {
    // The new tags take the place of the lowest one removed, and index++ keeps them in the order
    // of values. An empty list therefore just removes the old tags.
    int index = Remove(id);
    if (index < 0)
        index = InsertionPointFor(id);
    for (const auto &value : values)
        Insert(index++, id).SetAsString(value);
}

std::vector<TIPTCPair> TIPTCSection::GetRepeatablePairs(TIPTCTagID keyID,
                                                        TIPTCTagID valueID) const {
    const auto keys = GetRepeatableValue(keyID), values = GetRepeatableValue(valueID);
    // Pairs are matched by position, the n-th key with the n-th value, and the shorter list is
    // filled up with empty texts: three keys and one value give three pairs, two of them with an
    // empty value.
    std::vector<TIPTCPair> pairs(std::max(keys.size(), values.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        pairs[i].first = keys[i];
    for (size_t i = 0; i < values.size(); ++i)
        pairs[i].second = values[i];
    return pairs;
}

void TIPTCSection::SetRepeatablePairs(TIPTCTagID keyID, TIPTCTagID valueID,
                                      const std::vector<TIPTCPair> &pairs) {
    TIPTCTagIDs ids;
    ids.set(keyID);
    ids.set(valueID);
    int index = Remove(ids);
    if (index < 0)
        index = InsertionPointFor(keyID);
    for (const auto &[key, value] : pairs) {
        if (key.empty() && value.empty())
            continue;
        // Both tags are written even when one text is empty; leaving one out would shift the
        // matching of the pairs after it. The alternating IDs may clear the sorted flag, but Sort
        // is stable and keeps the n-th key with the n-th value.
        Insert(index++, keyID).SetAsString(key);
        Insert(index++, valueID).SetAsString(value);
    }
}

// --- TIPTCData

TIPTCData::TIPTCData() {
    // Record numbers start at 1 and the array at 0, so record n is at index n - 1 throughout.
    for (size_t i = 0; i < FSections.size(); ++i)
        FSections[i] =
            std::unique_ptr<TIPTCSection>(new TIPTCSection(*this, TIPTCSectionID(i + 1)));
}

void TIPTCData::NeedLazyLoad() {
    if (!FDataToLazyLoad)
        return;
    // FDataToLazyLoad has to be empty before the parse, because AddFromStream calls back into this
    // method. The local pointer keeps the block alive while its bytes are read.
    const std::shared_ptr<IMetadataBlock> block = std::move(FDataToLazyLoad);
    FDataToLazyLoad.reset();
    TUserMemoryStream data(block->DataBytes());
    LoadFromStream(data);
}

// The encoding flag is left as it is; LoadFromStream sets it anew after calling this.
void TIPTCData::Clear() {
    FDataToLazyLoad.reset();
    FLoadErrors.clear();
    for (auto &section : FSections)
        section->Clear();
}

bool TIPTCData::Empty() const {
    if (FDataToLazyLoad)
        return false;
    return std::all_of(FSections.begin(), FSections.end(),
                       [](const auto &section) { return section->Count() == 0; });
}

bool TIPTCData::Modified() const {
    if (FDataToLazyLoad)
        return false;
    return std::any_of(FSections.begin(), FSections.end(),
                       [](const auto &section) { return section->Modified(); });
}

void TIPTCData::SetModified(bool value) {
    // Parsing resets the modified flags, so it has to come before the new value is set or that
    // value would be lost later.
    NeedLazyLoad();
    for (auto &section : FSections)
        section->SetModified(value);
}

void TIPTCData::DataToLazyLoad(std::span<const uint8_t> data) {
    auto block = std::make_shared<TMetadataBlock>();
    block->DataStream().Write(data);
    DataToLazyLoad(std::move(block));
}

void TIPTCData::DataToLazyLoad(std::shared_ptr<IMetadataBlock> block) {
    // The same block is already waiting, so there is nothing to drop. Once it has been parsed the
    // pointer is empty, and passing the block again loads it afresh. A null block just clears.
    if (block && block == FDataToLazyLoad)
        return;
    Clear();
    FDataToLazyLoad = std::move(block);
}

void TIPTCData::LoadFromStream(Stream &stream) {
    Clear();
    // A new object starts as UTF-8, but loaded data counts as Windows-1252 unless the caller's
    // setting or a 1:90 escape says otherwise.
    FUTF8Encoded = FAlwaysAssumeUTF8Encoding;
    AddFromStream(stream);
    for (auto &section : FSections) {
        // Appending the datasets marked the records modified, yet what was just loaded matches its
        // source.
        section->FModified = false;
        section->FDefinitelySorted =
            std::is_sorted(section->FTags.begin(), section->FTags.end(),
                           [](const auto &a, const auto &b) { return a->FID < b->FID; });
    }
}

void TIPTCData::AddFromStream(Stream &stream) {
    // Waiting data is parsed first, so the datasets from the stream come after it instead of being
    // lost when it is parsed later.
    NeedLazyLoad();
    TIPTCTagHeader header;
    while (TryReadIPTCHeader(stream, header)) {
        // The index needs a record number from 1 to 9 in the header.
        TIPTCSection &section = *FSections[header.SectionID - 1u];
        // Never more than the bytes that are there: a length past the end is cut to them.
        const int64_t remaining = std::max<int64_t>(stream.Remaining(), 0);
        // The upper limit keeps the size within the uint32_t that UpdateData takes.
        const int64_t size = std::min<int64_t>({header.DataLength, remaining, 0xFFFFFFFF});
        TIPTCTag &tag = section.Append(header.TagID);
        tag.UpdateData(uint32_t(size), stream);
        // Tags hold undecoded bytes, so the flag also applies to texts read before this dataset.
        // It is raised here but not lowered.
        if (section.ID() == 1 && header.TagID == kCodedCharacterSet && IsUTF8Escape(tag.Bytes()))
            FUTF8Encoded = true;
        // The shortened dataset is kept and reported: 40 bytes announced with 12 left stores those
        // 12 and ends the reading.
        if (size < header.DataLength) {
            FLoadErrors.push_back(fmt::format("IPTC dataset {}:{:02d} announces {} bytes, {} read",
                                              header.SectionID, header.TagID, header.DataLength,
                                              size));
            break;
        }
    }
}

void TIPTCData::SaveDatasets(Stream &stream) const {
    auto write = [&stream](TIPTCSectionID record, TIPTCTagID id, std::span<const uint8_t> data) {
        WriteIPTCHeader(stream, record, id, uint32_t(data.size()));
        stream.Write(data.data(), data.size());
    };
    const std::span<const uint8_t> escape(kUTF8Escape);
    for (const auto &section : FSections) {
        const auto &tags = section->FTags;
        // Record 1 says how the texts are encoded: ESC % G in 1:90 when they are UTF-8.
        int escapeAt = -1;
        bool escapeReplaces = false;
        if (section->ID() == 1 && FUTF8Encoded) {
            const TIPTCTag *existing = section->Find(kCodedCharacterSet);
            escapeReplaces = existing != nullptr;
            // The escape takes the place of the first 1:90 tag or, when there is none, the place
            // where Add would put one.
            escapeAt =
                existing ? existing->Index() : section->InsertionPointFor(kCodedCharacterSet);
        }
        // Runs one step past the last tag so that the escape can also be written at the end, or
        // into a record 1 that has no tags.
        for (int i = 0; i <= int(tags.size()); ++i) {
            if (i == escapeAt)
                write(1, kCodedCharacterSet, escape);
            if (i == int(tags.size()))
                break;
            const TIPTCTag &tag = *tags[size_t(i)];
            // The escape was written in this tag's place just above; writing the tag too would
            // repeat 1:90.
            if (i == escapeAt && escapeReplaces)
                continue;
            // With Windows-1252 texts this mark would make readers decode them as UTF-8. A 1:90
            // with other content is kept.
            if (section->ID() == 1 && tag.FID == kCodedCharacterSet && !FUTF8Encoded &&
                IsUTF8Escape(tag.Bytes()))
                continue;
            write(section->ID(), tag.FID, tag.Bytes());
        }
    }
}

void TIPTCData::SaveToStream(Stream &stream) const {
    if (FDataToLazyLoad) {
        const auto bytes = FDataToLazyLoad->DataBytes();
        stream.Write(bytes.data(), bytes.size());
        return;
    }
    // Nothing to say: not even the encoding.
    if (Empty())
        return;
    SaveDatasets(stream);
}

const std::vector<std::string> &TIPTCData::LoadErrors() {
    NeedLazyLoad();
    return FLoadErrors;
}

void TIPTCData::Assign(const TIPTCData *source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this)
        return;
    if (source->FDataToLazyLoad) {
        // Both objects then share one block, and each parses it for itself when needed.
        DataToLazyLoad(source->FDataToLazyLoad);
        return;
    }
    FDataToLazyLoad.reset();
    for (size_t r = 0; r < FSections.size(); ++r) {
        TIPTCSection &mine = *FSections[r];
        mine.Clear();
        for (const auto &tag : source->FSections[r]->FTags) {
            int index = mine.Count();
            // Steps back over higher IDs only, so a tag lands after equal ones and repeats keep
            // their order: 80, 85, 80, 85 is copied as 80, 80, 85, 85.
            while (index > 0 && mine.FTags[size_t(index) - 1]->FID > tag->FID)
                --index;
            mine.Insert(index, tag->FID).UpdateData(tag->FData);
        }
    }
}

bool TIPTCData::UTF8Encoded() {
    NeedLazyLoad();
    return FUTF8Encoded;
}

void TIPTCData::SetUTF8Encoded(bool value) {
    NeedLazyLoad();
    if (value == FUTF8Encoded)
        return;
    // Every text in the new encoding first, so that a text Windows-1252 cannot hold leaves
    // the datasets as they were.
    std::vector<std::pair<TIPTCTag *, std::string>> recoded;
    for (auto &section : FSections)
        for (auto &tag : section->FTags) {
            if (tag->IsBinary())
                continue;
            std::string text = tag->ReadString();
            if (!value) {
                auto ansi = vistarel::text::Utf8ToWindows1252(text);
                if (!ansi)
                    return;
                text = std::move(*ansi);
            }
            recoded.emplace_back(tag.get(), std::move(text));
        }
    // ReadString decodes by this flag, so it may change only after all texts have been read above
    // and before the new bytes are stored.
    FUTF8Encoded = value;
    // Texts whose bytes are the same in both encodings, such as plain ASCII, are skipped so that
    // their record is not marked modified. An é does change: 0xE9 in Windows-1252, 0xC3 0xA9 in
    // UTF-8.
    for (auto &[tag, bytes] : recoded)
        if (AsChars(tag->Bytes()) != bytes)
            tag->UpdateData(AsBytes(bytes));
}

void TIPTCData::SwitchToUTF8() {
    SetUTF8Encoded(true);
}

void TIPTCData::SortTags() {
    NeedLazyLoad();
    for (auto &section : FSections)
        section->Sort();
}

TIPTCSection &TIPTCData::Sections(TIPTCSectionID id) {
    if (id < 1 || id > 9)
        throw EListError(id);
    // Env and App go through here, so the typed accessors of records 1 and 2 see parsed data
    // without asking for it themselves.
    NeedLazyLoad();
    return *FSections[id - 1u];
}

TIPTCActionAdvised TIPTCData::ActionAdvised() {
    const std::string text = App().GetStringValue(42);
    const auto value = ParseInt64(text);
    // Numbers from 5 to 99 have no name in the enum but are passed on as they are, so reading and
    // writing back keeps them.
    if (!value || *value < 1 || *value > 99)
        return iaTagMissing;
    return TIPTCActionAdvised(*value);
}

void TIPTCData::SetActionAdvised(TIPTCActionAdvised value) {
    if (value == iaTagMissing || value > 99) {
        App().Remove(42);
        return;
    }
    // Padded to two digits: iaObjectReplace is stored as 02.
    App().SetStringValue(42, fmt::format("{:02d}", int(value)));
}

namespace {

std::vector<TIPTCPair> PairsFromLines(const std::vector<std::string> &lines) {
    std::vector<TIPTCPair> pairs;
    for (const auto &line : lines) {
        // Splits at the first '=', so a=b=c gives the key a and the value b=c. A line without one
        // becomes a key with an empty value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            pairs.emplace_back(line, std::string());
        else
            pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return pairs;
}

void AddPairLines(const std::vector<TIPTCPair> &pairs, std::vector<std::string> &lines,
                  bool clearFirst) {
    if (clearFirst)
        lines.clear();
    // The '=' is written even for an empty value, and PairsFromLines turns such a line back into
    // the same pair. A key that itself contains '=' would be split earlier on the way back.
    for (const auto &[key, value] : pairs)
        lines.push_back(key + '=' + value);
}

} // namespace

void TIPTCData::GetKeywords(std::vector<std::string> &lines, bool clearFirst) {
    if (clearFirst)
        lines.clear();
    for (auto &keyword : Keywords())
        lines.push_back(std::move(keyword));
}

void TIPTCData::GetContentLocationValues(std::vector<std::string> &lines, bool clearFirst) {
    AddPairLines(ContentLocations(), lines, clearFirst);
}

void TIPTCData::SetContentLocationValues(const std::vector<std::string> &lines) {
    // Replaces all the existing pairs. Empty lines, and lines holding just '=', add nothing,
    // because SetRepeatablePairs skips pairs with both texts empty.
    SetContentLocations(PairsFromLines(lines));
}

void TIPTCData::GetBylineDetails(std::vector<std::string> &lines, bool clearFirst) {
    AddPairLines(BylineDetails(), lines, clearFirst);
}

void TIPTCData::SetBylineDetails(const std::vector<std::string> &lines) {
    // The converted list selects the overload that takes pairs, so this does not call itself.
    SetBylineDetails(PairsFromLines(lines));
}

} // namespace orvex
