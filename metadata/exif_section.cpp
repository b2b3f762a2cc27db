/*
 * Keeps the tags of one Exif directory in ascending ID order, reads and writes their values by
 * type, and reports changes to the owner. Load fills the list straight from a parsed directory,
 * repeated IDs included, while later additions go through AddTag, which refuses an ID already
 * present. The typed readers give a default or a missing value when a tag is absent or of another
 * type; the setters end in SetTagElement or in the tag's UpdateData. ValidateTagEdit and
 * TagChanged hold the rules for edits made on a tag itself, and Changed marks the section modified
 * before it tells the owner.
 */
#include "metadata/exif_section.h"

#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/text_helpers.h"
#include "metadata/tiff_parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvex {

namespace {

// Runs the body inside one update of the owner.
class OwnerUpdate {
public:
    // A section may have no owner; the guard then does nothing at either end.
    explicit OwnerUpdate(IExifSectionOwner *owner) : owner_(owner) {
        if (owner_)
            owner_->BeginUpdate();
    }
    // Being in the destructor, EndUpdate also runs when the guarded body throws, so each
    // BeginUpdate gets its match.
    ~OwnerUpdate() {
        if (owner_)
            owner_->EndUpdate();
    }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    OwnerUpdate(const OwnerUpdate &) = delete;
    OwnerUpdate &operator=(const OwnerUpdate &) = delete;

private:
    IExifSectionOwner *owner_;
};

// Views the value's own memory, in the machine's byte order. The span is good only while the value
// lives, which holds for the setters below: they pass a parameter that outlasts the call.
template <class T> std::span<const uint8_t> BytesOf(const T &value) {
    return std::span(reinterpret_cast<const uint8_t *>(&value), sizeof value);
}

bool IsTextType(uint16_t type) {
    return type == tdAscii || type == tdUtf8;
}

// Reads exactly count decimal digits; a space or a sign gives nullopt rather than a partial
// number. The caller must make sure that pos + count lies within the text, as GetDateTimeValue
// does by asking for 19 characters first.
std::optional<int> Digits(std::string_view text, size_t pos, size_t count) {
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

// Tells metadata in a TIFF's IFD0 from the tags that describe the image. Load takes in only the
// tags accepted here, and the TIFF saver drops the file's own copy of the same ones, so both must
// use this one test: a tag dropped by the saver but not loaded would be lost.
bool IsIFD0MetadataTag(TTiffTagID id, uint16_t dataType) {
    switch (id) {
    case 270:
    case 271:
    case 272:
    case 274:
    case 282:
    case 283:
    case 296:
    case 305:
    case 306:
    case 315:
    case 318:
    case 319:
    case 529:
    case 531:
    case 532:
    case 33432:
    case 33723:
    case 34665:
    case 34853:
    case 50341:
        return true;
    case 18246: // Rating: SHORT as the standard and cameras write it
        return dataType == tdByte || dataType == tdWord;
    case ttPadding: // written as UNDEFINED by this library and by Windows
        return dataType == tdByte || dataType == tdUndefined;
    default:
        // These five IDs are the Windows text tags, which SetWindowsStringValue writes as BYTE.
        // With another type they are left to the file as it holds them.
        return id >= 40091 && id <= 40095 && dataType == tdByte;
    }
}

// --- TEnumerator

bool TExifSection::TEnumerator::MoveNext() {
    // Lets the current tag be removed during the walk. If it still stands at FIndex the walk steps
    // on; if it is gone, the next tag has slid into its place and FIndex already points at it.
    // With tags A, B, C and B removed at index 1, the next call gives C, still at index 1.
    const auto &tags = FSection->FTagList;
    if (FCurrent && FIndex < int(tags.size()) && tags[size_t(FIndex)].get() == FCurrent)
        ++FIndex;
    if (FIndex < int(tags.size())) {
        FCurrent = tags[size_t(FIndex)].get();
        return true;
    }
    FCurrent = nullptr;
    return false;
}

// --- TExifSection

TExifSection::TExifSection(IExifSectionOwner *owner, TExifSectionKindEx kind)
    : FKind(kind), FOwner(owner) {}

TExifSection::~TExifSection() {
    for (auto &tag : FTagList)
        tag->FSection = nullptr; // no notification while the section goes
}

// Searches by address and not by ID, so it also works for a repeated ID or while a changed ID has
// left the list out of order. A tag of another section is a programming error and throws.
size_t TExifSection::IndexOf(const TExifTag *tag) const {
    for (size_t i = 0; i < FTagList.size(); ++i)
        if (FTagList[i].get() == tag)
            return i;
    throw EAssertionFailed();
}

bool TExifSection::Find(TTiffTagID id, TExifTag *&tag) const {
    tag = Find(id);
    return tag != nullptr;
}

// Relies on the ascending order: the search stops at the first ID not below the wanted one. Where
// a file repeats an ID, the first of the tags is the one found.
TExifTag *TExifSection::Find(TTiffTagID id) const {
    for (const auto &tag : FTagList) {
        if (tag->ID() >= id)
            return tag->ID() == id ? tag.get() : nullptr;
    }
    return nullptr;
}

bool TExifSection::TagExists(TTiffTagID id, TTiffDataTypes validTypes, int minCount,
                             int maxCount) const {
    TExifTag *tag = Find(id);
    // Type codes from 16 up are turned away before the shift, as the set of valid types is tested
    // one bit for each code.
    return tag && tag->DataType() < 16 && (validTypes & (1u << tag->DataType())) &&
           tag->ElementCount() >= minCount && tag->ElementCount() <= maxCount;
}

void TExifSection::Clear() {
    OwnerUpdate update(FOwner);
    // Taking tags from the end spares the vector from moving the rest each time, and RemoveAt
    // still does its work for each tag.
    while (!FTagList.empty())
        RemoveAt(FTagList.size() - 1);
    FLoadErrors = 0;
}

// Removes the first tag with this ID; a repeat of it stays. The overload with a list of IDs takes
// out every match.
bool TExifSection::Remove(TTiffTagID id) {
    TExifTag *tag = Find(id);
    if (!tag)
        return false;
    RemoveAt(IndexOf(tag));
    return true;
}

void TExifSection::Remove(std::span<const TTiffTagID> ids) {
    OwnerUpdate update(FOwner);
    // Walks backwards, so that a removal shifts only tags that were already looked at.
    for (size_t i = FTagList.size(); i-- > 0;)
        if (std::find(ids.begin(), ids.end(), FTagList[i]->ID()) != ids.end())
            RemoveAt(i);
}

bool TExifSection::RemovePaddingTag() {
    for (size_t i = 0; i < FTagList.size(); ++i)
        if (FTagList[i]->IsPadding()) {
            RemoveAt(i);
            return true;
        }
    return false;
}

// The one way a single tag leaves the section. The tag is first taken out of the list and cut off
// from the section, so nothing it does while it is destroyed can reach back; the owner hears of
// the change once the list is whole again.
void TExifSection::RemoveAt(size_t index) {
    std::unique_ptr<TExifTag> tag = std::move(FTagList[index]);
    FTagList.erase(FTagList.begin() + std::ptrdiff_t(index));
    tag->FSection = nullptr;
    // What the owner worked out from the maker note no longer holds once its tag goes.
    if (FKind == esDetails && tag->ID() == ttMakerNote && FOwner)
        FOwner->ResetMakerNote();
    tag.reset();
    Changed();
}

// The list is a copy, so the section may change while a caller walks it, but the pointers still
// belong to the section and end with their tags.
std::vector<TExifTag *> TExifSection::TagList() const {
    std::vector<TExifTag *> tags;
    tags.reserve(FTagList.size());
    for (const auto &tag : FTagList)
        tags.push_back(tag.get());
    return tags;
}

// --- readers

bool TExifSection::TryGetByteValue(TTiffTagID id, int index, uint8_t &value) const {
    TExifTag *tag = Find(id);
    if (!tag || index < 0 || index >= tag->ElementCount() ||
        (tag->DataType() != tdByte && tag->DataType() != tdShortInt &&
         tag->DataType() != tdUndefined))
        return false;
    value = tag->DataPointer()[index];
    return true;
}

// Builds on the 32-bit reader and then narrows. A LONG of 6 reads as 6, whereas a LONG of 70000 is
// refused instead of being cut to 4464.
bool TExifSection::TryGetWordValue(TTiffTagID id, int index, uint16_t &value) const {
    TExifTag *tag = Find(id);
    uint32_t wide;
    if (!tag || !TryGetLongWordValue(id, index, wide))
        return false;
    // A 32-bit integer where the standard says SHORT (Orientation as SLONG) reads as exiftool
    // and exiv2 read it, when its value fits.
    if (TiffElementSize(tag->DataType()) > 2 && wide > 0xFFFF)
        return false;
    value = uint16_t(wide);
    return true;
}

bool TExifSection::TryGetLongWordValue(TTiffTagID id, int index, uint32_t &value) const {
    TExifTag *tag = Find(id);
    if (!tag)
        return false;
    switch (tag->DataType()) {
    case tdByte:
    case tdShortInt:
    case tdWord:
    case tdSmallInt:
    case tdLongWord:
    case tdLongInt:
        // The index is checked here because ReadLongWord would otherwise get one outside the tag's
        // elements.
        if (index < 0 || index >= tag->ElementCount())
            return false;
        value = tag->ReadLongWord(index, 0);
        return true;
    default:
        return false;
    }
}

// A value outside minValue to maxValue counts as absent and gives the default; it is not moved to
// the nearer limit.
uint8_t TExifSection::GetByteValue(TTiffTagID id, int index, uint8_t defaultValue, uint8_t minValue,
                                   uint8_t maxValue) const {
    uint8_t value;
    if (!TryGetByteValue(id, index, value) || value < minValue || value > maxValue)
        return defaultValue;
    return value;
}

int16_t TExifSection::GetSmallIntValue(TTiffTagID id, int index, int16_t defaultValue,
                                       int16_t minValue, int16_t maxValue) const {
    uint16_t raw;
    if (!TryGetWordValue(id, index, raw))
        return defaultValue;
    // The range is tested on the signed value: the raw word 0xFFFF is compared as -1, not as
    // 65535.
    auto value = int16_t(raw);
    return value < minValue || value > maxValue ? defaultValue : value;
}

uint16_t TExifSection::GetWordValue(TTiffTagID id, int index, uint16_t defaultValue,
                                    uint16_t minValue, uint16_t maxValue) const {
    uint16_t value;
    if (!TryGetWordValue(id, index, value) || value < minValue || value > maxValue)
        return defaultValue;
    return value;
}

TWordTagValue TExifSection::GetWordValue(TTiffTagID id, int index) const {
    uint16_t value;
    return TryGetWordValue(id, index, value) ? TWordTagValue(value) : TWordTagValue();
}

TLongWordTagValue TExifSection::GetLongWordValue(TTiffTagID id, int index) const {
    uint32_t value;
    return TryGetLongWordValue(id, index, value) ? TLongWordTagValue(value) : TLongWordTagValue();
}

uint32_t TExifSection::GetLongWordValue(TTiffTagID id, int index, uint32_t defaultValue) const {
    uint32_t value;
    return TryGetLongWordValue(id, index, value) ? value : defaultValue;
}

TLongIntTagValue TExifSection::GetLongIntValue(TTiffTagID id, int index) const {
    uint32_t value;
    return TryGetLongWordValue(id, index, value) ? TLongIntTagValue(int32_t(value))
                                                 : TLongIntTagValue();
}

int32_t TExifSection::GetLongIntValue(TTiffTagID id, int index, int32_t defaultValue) const {
    uint32_t value;
    return TryGetLongWordValue(id, index, value) ? int32_t(value) : defaultValue;
}

TTiffLongWordFraction TExifSection::GetFractionValue(TTiffTagID id, int index) const {
    return GetFractionValue(id, index, TTiffLongWordFraction());
}

TTiffLongWordFraction TExifSection::GetFractionValue(TTiffTagID id, int index,
                                                     TTiffLongWordFraction defaultValue) const {
    TExifTag *tag = Find(id);
    return tag ? tag->ReadFraction(index, defaultValue) : defaultValue;
}

bool TExifSection::TryGetStringValue(TTiffTagID id, std::string &value) const {
    TExifTag *tag = Find(id);
    if (!tag || !IsTextType(tag->DataType()) || tag->ElementCount() < 1)
        return false;
    const auto *chars = reinterpret_cast<const char *>(tag->DataPointer());
    // Without a zero byte the whole data is text, less one last byte of 32 or below: "AB " gives
    // "AB". The cast to uint8_t matters, since a byte above 127 could otherwise be negative as a
    // char and be cut off as well.
    size_t length = tag->DataSize();
    // A text ends at its first zero byte, as exiftool and exiv2 read it; what cameras leave
    // after it stays in the tag, unread.
    if (const void *zero = std::memchr(chars, 0, length))
        length = size_t(static_cast<const char *>(zero) - chars);
    else if (uint8_t(chars[length - 1]) <= 32)
        --length;
    value = DecodeTagText(std::string_view(chars, length));
    return true;
}

bool TExifSection::TryGetWindowsStringValue(TTiffTagID id, std::string &value) const {
    TExifTag *tag = Find(id);
    if (!tag || tag->DataType() != tdByte || tag->ElementCount() < 2)
        return false;
    // The last 16-bit unit is taken as the terminator and left out: 8 bytes give 3 units, and 2
    // bytes give an empty text.
    value = Utf16LEBytesToUtf8(tag->DataPointer(), size_t(tag->ElementCount() / 2 - 1));
    return true;
}

std::string TExifSection::GetStringValue(TTiffTagID id, std::string_view defaultValue) const {
    std::string value;
    return TryGetStringValue(id, value) ? value : std::string(defaultValue);
}

std::string TExifSection::GetWindowsStringValue(TTiffTagID id,
                                                std::string_view defaultValue) const {
    std::string value;
    return TryGetWindowsStringValue(id, value) ? value : std::string(defaultValue);
}

// Accepts the 19-character form "YYYY:MM:DD HH:MM:SS". A date left blank with spaces fails the
// colon test and reads as missing, like a date the calendar does not have.
TDateTimeTagValue TExifSection::GetDateTimeValue(TTiffTagID mainID, TTiffTagID subSecsID) const {
    std::string text;
    if (!TryGetStringValue(mainID, text) || text.size() != 19 || text[4] != ':' || text[7] != ':')
        return {};
    auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return {};
    auto value = TryEncodeDateTime({*year, *month, *day, *hour, *minute, *second, 0});
    if (!value)
        return {};
    // The sub-second tag is looked up in the details section even when the main date belongs to
    // another one, such as IFD0.
    if (FOwner && subSecsID != 0) {
        TExifSection *details = FOwner->OwnedSection(esDetails);
        TExifTag *sub = details ? details->Find(subSecsID) : nullptr;
        if (sub && sub->DataType() == tdAscii && sub->ElementCount() > 1) {
            // The digits are a decimal fraction, so they fill "000" from the left: "5" becomes
            // "500", half a second, and "1234" counts as 123 milliseconds. The last element is
            // left out as the terminator. If the result is no number, the time keeps whole
            // seconds.
            std::string digits = "000";
            const size_t n = std::min<size_t>(3, size_t(sub->ElementCount() - 1));
            std::memcpy(digits.data(), sub->DataPointer(), n);
            if (auto ms = ParseInt64(digits)) {
                auto f = TryDecodeDateTime(*value);
                f->millisecond = int(*ms);
                if (auto precise = TryEncodeDateTime(*f))
                    value = precise;
            }
        }
    }
    return TDateTimeTagValue(*value);
}

// --- writers

TExifTag *TExifSection::AddTag(TTiffTagID id, uint16_t dataType, int32_t elementCount) {
    // Checked before anything is built, so a refusal leaves the list untouched.
    if (!IsExtendable())
        throw EIllegalEditOfExifData();
    // Finds the place before the first greater ID, which keeps the order that Find depends on;
    // meeting the same ID on the way is an error.
    auto it = FTagList.begin();
    for (; it != FTagList.end(); ++it) {
        if ((*it)->ID() == id)
            throw ETagAlreadyExists(id);
        if ((*it)->ID() > id)
            break;
    }
    auto tag = std::make_unique<TExifTag>(this, id, dataType, elementCount);
    TExifTag *result = tag.get();
    FTagList.insert(it, std::move(tag));
    Changed();
    return result;
}

// Writes one element and makes the tag long enough for it, never shorter: index 2 on an absent tag
// creates three elements, while index 0 on a tag of three keeps all three.
TExifTag *TExifSection::SetTagElement(TTiffTagID id, uint16_t dataType, int index,
                                      std::span<const uint8_t> bytes) {
    if (index < 0)
        throw EAssertionFailed();
    TExifTag *tag = Find(id);
    if (tag)
        tag->UpdateData(dataType, std::max(tag->ElementCount(), index + 1), nullptr);
    else
        tag = AddTag(id, dataType, index + 1);
    const size_t elementSize = TiffElementSize(dataType);
    const size_t n = std::min(bytes.size(), elementSize);
    uint8_t *p = tag->MutableData() + size_t(index) * elementSize;
    // Equal bytes are not written again, so setting the value a tag already holds raises no change
    // from here.
    if (std::memcmp(p, bytes.data(), n) != 0) {
        std::memcpy(p, bytes.data(), n);
        tag->Changed();
    }
    return tag;
}

TExifTag *TExifSection::SetByteValue(TTiffTagID id, int index, uint8_t value) {
    return SetTagElement(id, tdByte, index, BytesOf(value));
}

TExifTag *TExifSection::SetWordValue(TTiffTagID id, int index, uint16_t value) {
    return SetTagElement(id, tdWord, index, BytesOf(value));
}

TExifTag *TExifSection::SetLongWordValue(TTiffTagID id, int index, uint32_t value) {
    return SetTagElement(id, tdLongWord, index, BytesOf(value));
}

template <class F>
void TExifSection::SetSignedOrUnsignedFraction(TTiffTagID id, int index, F value, uint16_t type) {
    // 0/0 stands for no value. At the last index it shortens the tag, or deletes it when it was
    // the only element; with no such element there is nothing to do. Further in, it is written as
    // it is, since removing it would shift the later elements: in a tag of three, 0/0 at index 2
    // leaves two, but at index 0 leaves three.
    if (value.Numerator == 0 && value.Denominator == 0) {
        TExifTag *tag = Find(id);
        if (!tag || index < 0 || index >= tag->ElementCount())
            return;
        if (index == tag->ElementCount() - 1) {
            if (tag->ElementCount() == 1)
                tag->Delete();
            else
                tag->SetElementCount(tag->ElementCount() - 1);
            return;
        }
    }
    // A fraction is stored as numerator, then denominator, four bytes each. Copying the two fields
    // one by one does not depend on the layout of the struct.
    uint8_t bytes[8];
    std::memcpy(bytes, &value.Numerator, 4);
    std::memcpy(bytes + 4, &value.Denominator, 4);
    SetTagElement(id, type, index, bytes);
}

void TExifSection::SetFractionValue(TTiffTagID id, int index, TTiffLongWordFraction value) {
    SetSignedOrUnsignedFraction(id, index, value, tdLongWordFraction);
}

void TExifSection::SetSignedFractionValue(TTiffTagID id, int index, TTiffLongIntFraction value) {
    SetSignedOrUnsignedFraction(id, index, value, tdLongIntFraction);
}

void TExifSection::SetStringValue(TTiffTagID id, std::string_view value) {
    if (value.empty()) {
        Remove(id);
        return;
    }
    // The same text again changes nothing: the bytes a camera left after the text stay.
    if (std::string current; TryGetStringValue(id, current) && current == DecodeTagText(value))
        return;
    // Thrown before the tag is touched. As the comparison above comes first, setting a non-ASCII
    // text that is already there passes even when ASCII is enforced.
    if (FOwner && FOwner->EnforceASCII() &&
        std::any_of(value.begin(), value.end(), [](char c) { return uint8_t(c) > 127; }))
        throw ENotOnlyASCIIError();
    // Written as UTF-8, as exiftool does.
    std::string text = DecodeTagText(value);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The terminator counts as an element: "AB" is stored as 3.
    bytes.push_back(0);
    TExifTag *tag = Find(id);
    if (!tag)
        tag = AddTag(id, tdAscii, int32_t(bytes.size()));
    tag->UpdateData(tdAscii, int32_t(bytes.size()), bytes.data());
}

void TExifSection::SetWindowsStringValue(TTiffTagID id, std::string_view value) {
    if (value.empty()) {
        Remove(id);
        return;
    }
    std::vector<uint8_t> bytes;
    // Low byte first, as UTF-16LE asks: U+00E9 becomes E9 00. With the two closing zeros "AB"
    // takes 6 bytes, from which TryGetWindowsStringValue reads 6 / 2 - 1 = 2 units.
    for (char16_t c : Utf8ToUtf16(value)) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    TExifTag *tag = Find(id);
    if (!tag)
        tag = AddTag(id, tdByte, int32_t(bytes.size()));
    tag->UpdateData(tdByte, int32_t(bytes.size()), bytes.data());
}

// Writes the date and its sub-second tag together. An existing sub-second tag is updated in any
// case, because old milliseconds would falsify the new time; a new one is added only when the
// owner asks for precise times.
void TExifSection::SetDateTimeValue(TTiffTagID mainID, TTiffTagID subSecsID,
                                    TDateTimeTagValue value) {
    TExifTag *sub = nullptr;
    TExifSection *details = nullptr;
    bool addSub = false;
    if (FOwner && subSecsID != 0) {
        details = FOwner->OwnedSection(esDetails);
        sub = details ? details->Find(subSecsID) : nullptr;
        addSub = !sub && details && !value.MissingOrInvalid() && FOwner->AlwaysWritePreciseTimes();
    }
    // A missing value takes both tags away, so no fraction is left without its date.
    if (value.MissingOrInvalid()) {
        Remove(mainID);
        if (sub)
            sub->Delete();
        return;
    }
    std::string text, subText;
    // Zero means a date that is present but unknown: it is written as 19 spaces, which
    // GetDateTimeValue reads back as missing.
    if (value.FValue == 0.0) {
        text = std::string(19, ' ');
        subText = "000";
    } else {
        auto f = TryDecodeDateTime(value.FValue);
        if (!f)
            throw ERangeError();
        text = fmt::format("{:04}:{:02}:{:02} {:02}:{:02}:{:02}", f->year, f->month, f->day,
                           f->hour, f->minute, f->second);
        subText = fmt::format("{:03}", f->millisecond);
    }
    // A refused edit must leave both sections as they were: the sub-second tag is added only
    // once the main tag is written, and a section that cannot take it refuses first.
    if (addSub && !details->IsExtendable())
        throw EIllegalEditOfExifData();
    SetStringValue(mainID, text);
    // Four elements: three digits and the terminator.
    if (addSub)
        sub = details->AddTag(subSecsID, tdAscii, 4);
    if (sub) {
        sub->SetDataType(tdAscii);
        sub->SetAsString(subText);
    }
}

// --- change handling

void TExifSection::ValidateTagEdit(const TExifTag &tag, TTiffTagID newID, uint16_t newDataType,
                                   int32_t newElementCount) {
    if (newID != tag.ID()) {
        if (!IsExtendable())
            throw EIllegalEditOfExifData();
        for (const auto &other : FTagList)
            if (other.get() != &tag && other->ID() == newID)
                throw ETagAlreadyExists(newID);
    }
    // Computed in 64 bits, as a large element count times the element size could overflow 32. A
    // negative count is taken as 0.
    const uint64_t newSize = uint64_t(std::max(newElementCount, 0)) * TiffElementSize(newDataType);
    // A section that cannot be extended has no room to grow: data may use up to 4 bytes, which fit
    // in the directory entry itself, or the size it had originally. With 8 bytes originally, 8 are
    // accepted and 12 refused.
    if (newSize > 4 && newSize > uint64_t(std::max(tag.OriginalDataSize(), 0)) && !IsExtendable())
        throw EIllegalEditOfExifData();
    if (FKind == esDetails && tag.ID() == ttMakerNote && FOwner)
        FOwner->ResetMakerNote();
}

void TExifSection::TagChanged(TExifTag &tag, TExifTagChangeKind kind) {
    // A new ID may belong elsewhere in the order. The tag is taken out before the search, so that
    // it is not compared with itself, and the local pointer keeps it alive until it is back in the
    // list.
    if (kind == tcID) {
        const size_t from = IndexOf(&tag);
        std::unique_ptr<TExifTag> moving = std::move(FTagList[from]);
        FTagList.erase(FTagList.begin() + std::ptrdiff_t(from));
        auto it = std::find_if(FTagList.begin(), FTagList.end(),
                               [&](const auto &other) { return other->ID() >= tag.ID(); });
        FTagList.insert(it, std::move(moving));
    }
    Changed();
}

void TExifSection::Changed() {
    // A user-defined section records its own change but does not pass it on to the owner.
    FModified = true;
    if (FOwner && FKind != esUserDefined)
        FOwner->SectionChanged(*this);
}

// --- loading

void TExifSection::Load(const TFoundTiffDirectory &directory, bool tiffImageSource) {
    // Clear comes first because it resets the error count and marks the section modified; the
    // count is therefore set after it, and FModified is put back to false at the very end.
    Clear();
    FLoadErrors = directory.LoadErrors();
    const auto &infos = directory.TagInfo();
    // Taken from the first entry of the directory as parsed, even if the filter below leaves that
    // entry out.
    FFirstTagHeaderOffset = infos.empty() ? 0 : infos.front().HeaderOffset;
    for (const auto &info : infos) {
        if (tiffImageSource && FKind == esGeneral && !IsIFD0MetadataTag(info.ID, info.DataType))
            continue;
        // Added directly and not by AddTag, so a file that repeats an ID loads without an
        // exception.
        FTagList.push_back(std::make_unique<TExifTag>(this, directory, info));
    }
    // Files may hold their entries out of order. The stable sort keeps tags with the same ID in
    // file order, so Find gives the one the file has first.
    std::stable_sort(FTagList.begin(), FTagList.end(),
                     [](const auto &a, const auto &b) { return a->ID() < b->ID(); });
    FModified = false;
}

// --- ITiffDirectory

int TExifSection::Index() const {
    // The main directories give their place in the chain, 0 and 1; a sub-directory gives the ID of
    // the tag that points to it; other kinds give -1.
    switch (FKind) {
    case esGeneral:
        return 0;
    case esThumbnail:
        return 1;
    case esDetails:
        return ttExifOffset;
    case esInterop:
        return ttInteropOffset;
    case esGPS:
        return ttGPSOffset;
    default:
        return -1;
    }
}

const ITiffDirectory *TExifSection::Parent() const {
    if (!FOwner)
        return nullptr;
    // Follows the nesting in the file: Exif and GPS hang from IFD0, interop and maker note from
    // Exif. The TIFF saver recognises a top-level directory by its null parent.
    switch (FKind) {
    case esDetails:
    case esGPS:
        return FOwner->OwnedSection(esGeneral);
    case esInterop:
    case esMakerNote:
        return FOwner->OwnedSection(esDetails);
    default:
        return nullptr;
    }
}

std::shared_ptr<ITiffTag> TExifSection::FindTag(TTiffTagID id) const {
    TExifTag *tag = Find(id);
    // The section owns its tags: the reference is weak.
    return tag ? std::shared_ptr<ITiffTag>(tag, [](ITiffTag *) {}) : nullptr;
}

std::vector<std::shared_ptr<ITiffTag>> TExifSection::Tags() const {
    // These pointers do not own the tags either: one kept after its tag is removed from the
    // section points at nothing valid.
    std::vector<std::shared_ptr<ITiffTag>> tags;
    for (const auto &tag : FTagList)
        tags.emplace_back(tag.get(), [](ITiffTag *) {});
    return tags;
}

// --- TExtendableExifSection

TExifTag *TExtendableExifSection::Add(TTiffTagID id, uint16_t dataType, int32_t elementCount) {
    return AddTag(id, dataType, elementCount);
}

TExifTag *TExtendableExifSection::AddOrUpdate(TTiffTagID id, uint16_t dataType,
                                              int32_t elementCount) {
    TExifTag *tag = Find(id);
    if (!tag)
        return AddTag(id, dataType, elementCount);
    tag->UpdateData(dataType, elementCount, nullptr);
    return tag;
}

TExifTag *TExtendableExifSection::AddOrUpdate(TTiffTagID id, uint16_t dataType,
                                              int32_t elementCount, const void *data) {
    TExifTag *tag = Find(id);
    if (!tag)
        tag = AddTag(id, dataType, elementCount);
    tag->UpdateData(dataType, elementCount, data);
    return tag;
}

TExifTag *TExtendableExifSection::AddOrUpdate(TTiffTagID id, uint16_t dataType,
                                              const IStreamPersistEx &source) {
    TMemoryStream stream;
    source.SaveToStream(stream);
    // The minimum of 1 keeps the division below from failing for a type whose element size is 0.
    const uint32_t elementSize = std::max<uint32_t>(TiffElementSize(dataType), 1);
    // Rounds up to whole elements: 10 bytes of a 4-byte type give (10 + 3) / 4 = 3, and the stream
    // is then extended to 12, so that the tag does not copy past its end.
    const int64_t count = (stream.Size() + elementSize - 1) / elementSize;
    if (count > INT32_MAX)
        throw ERangeError();
    stream.SetSize(count * elementSize);
    return AddOrUpdate(id, dataType, int32_t(count), stream.Memory());
}

void TExtendableExifSection::Assign(const TExifSection *source) {
    // One update spans the clearing and the copying, so the owner can treat them as a single
    // change.
    OwnerUpdate update(Owner());
    // The old tags go before the new ones are read, so the source must be another section. A null
    // source just empties this one.
    Clear();
    if (source)
        CopyTags(*source);
}

// Merges: a tag with an ID already here is overwritten, the others are added, and tags the source
// lacks stay.
void TExtendableExifSection::CopyTags(const TExifSection &section) {
    for (TExifTag *tag : section.TagList())
        AddOrUpdate(tag->ID(), tag->DataType(), tag->ElementCount(), tag->DataPointer());
}

} // namespace orvex
