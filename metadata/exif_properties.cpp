// The typed properties of the Exif data object: each reads its tag from a fixed section and
// writes it back with its XMP mirror under the write policy. Getters never change anything,
// the XMP packet included.
#include "metadata/exif_data.h"
#include "metadata/xmp_date_time.h"

#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/text_helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvex {

namespace {

// The cast to uint8_t matters where char is signed: a byte such as 0xC3 would otherwise compare as
// negative and pass as ASCII. An empty text counts as ASCII.
bool IsASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) <= 127; });
}

// The values each enumerated number keeps while enums are checked, and its missing value.
struct EnumNumberInfo {
    // The row's key, looked up in the Exif sub-directory section by both GetEnumNumber and
    // SetEnumNumber.
    TTiffTagID id;
    std::string_view xmpName; // empty: no mirror
    // Returned when the tag can't be read or its value is refused, and accepted by the setter as
    // the request to remove the tag. It must be a number that valid refuses, or a real value would
    // read as missing.
    int32_t missing;
    // Asked by the getter alone, and there only while FEnsureEnumsInRange is set. The setter
    // limits a number to the 16-bit range and doesn't consult it.
    bool (*valid)(uint16_t);
};

// ColorSpace can use 0 for missing because its predicate refuses 0. The other rows accept 0 as a
// real value, so they need -1, which no 16-bit word can hold. The lambdas capture nothing and so
// convert to plain function pointers, which lets the table be constexpr.
constexpr EnumNumberInfo kEnumNumbers[] = {
    {40961, "ColorSpace", 0,
     [](uint16_t v) { return v == 1 || v == 2 || v == 65533 || v == 65534 || v == 65535; }},
    {41992, "Contrast", -1, [](uint16_t v) { return v <= 2; }},
    // Apple writes 2 to 8 (HDR and portrait renderings); exiftool names all but 5.
    {41985, "CustomRendered", -1, [](uint16_t v) { return v <= 8 && v != 5; }},
    {41986, "ExposureMode", -1, [](uint16_t v) { return v <= 2; }},
    {34850, "ExposureProgram", -1, [](uint16_t v) { return v <= 8; }},
    {41991, "GainControl", -1, [](uint16_t v) { return v <= 4; }},
    {37384, "LightSource", -1, [](uint16_t v) { return v <= 255; }},
    // 255 is "Other" in the standard.
    {37383, "MeteringMode", -1, [](uint16_t v) { return v <= 6 || v == 255; }},
    {41993, "Saturation", -1, [](uint16_t v) { return v <= 2; }},
    {41990, "SceneCaptureType", -1, [](uint16_t v) { return v <= 3; }},
    {41495, "SensingMethod", -1, [](uint16_t v) { return v <= 8; }},
    {41994, "Sharpness", -1, [](uint16_t v) { return v <= 2; }},
    {41996, "SubjectDistanceRange", -1, [](uint16_t v) { return v <= 3; }},
    {41987, "", -1, [](uint16_t v) { return v <= 1; }},
};

// A linear search of the table by tag. The reference stays valid for the whole run, as the table
// has static storage.
const EnumNumberInfo &EnumNumber(TTiffTagID id) {
    for (const auto &info : kEnumNumbers)
        if (info.id == id)
            return info;
    // An id without a row is a programming error, not bad file data: a new enumerated property
    // needs its row in kEnumNumbers before its getter or setter can work.
    throw EAssertionFailed();
}

// Cuts spaces, NULs and other control bytes from the end, the padding that fixed-size text fields
// often carry. Bytes of multi-byte UTF-8 characters are 128 or more once cast, so a character is
// not cut in half. Text made of nothing but padding becomes empty, which Comments relies on to
// move to its next source.
std::string TrimTrailingControls(std::string text) {
    while (!text.empty() && uint8_t(text.back()) <= 32)
        text.pop_back();
    return text;
}

// The tag becomes exactly one element of the type; a tag of another count is replaced.
void SetOneElement(TExifSection &section, TTiffTagID id, uint16_t type,
                   std::span<const uint8_t> bytes) {
    // The old tag has to go first, because the write below addresses element 0 alone. A tag with
    // two words would otherwise keep its second word after the update.
    if (TExifTag *tag = section.Find(id); tag && tag->ElementCount() != 1)
        section.Remove(id);
    section.SetTagElement(id, type, 0, bytes);
}

// Hands over the two bytes of the value in the machine's own order. The span points at the
// by-value parameter, so it must not be kept beyond this call.
void SetOneWord(TExifSection &section, TTiffTagID id, uint16_t value) {
    SetOneElement(section, id, tdWord, {reinterpret_cast<const uint8_t *>(&value), 2});
}

} // namespace

// --- XMP mirror

void TCustomExifData::MirrorXMP(TXMPNamespace schema, std::string_view name, std::string_view value,
                                TXMPPropertyKind kind) {
    // An empty name marks a property without a mirror, such as tag 41987 in the enum table or the
    // lens strings, so callers can pass it through without a test of their own.
    if (name.empty())
        return;
    // Clearing a property takes its mirror away instead of leaving an empty one. This is what lets
    // the text setters pass their value straight on, empty or not.
    if (value.empty())
        RemoveXMP(schema, name);
    else
        FXMPPacket->UpdateProperty(schema, name, value, kind);
}

void TCustomExifData::MirrorXMPArray(TXMPNamespace schema, std::string_view name,
                                     TXMPPropertyKind kind, std::span<const std::string> items) {
    // A single empty item counts as nothing: SetAuthor wraps its text in a one-item span, so
    // clearing the author arrives here as one empty string and removes the array. Two empty items,
    // as from the keyword text ";", are still written.
    if (items.empty() || (items.size() == 1 && items[0].empty()))
        RemoveXMP(schema, name);
    else if (kind == xpBagArray)
        FXMPPacket->UpdateBagProperty(schema, name, items);
    else
        FXMPPacket->UpdateSeqProperty(schema, name, items);
}

void TCustomExifData::MirrorXMPDateTime(TXMPNamespace schema, std::string_view name,
                                        TDateTimeTagValue value, TTiffTagID zoneTag) {
    // Removal comes before the zone search, since a missing value has no use for a zone.
    if (value.MissingOrInvalid()) {
        RemoveXMP(schema, name);
        return;
    }
    // The photo's own zone: its Exif offset tag, else that of the value replaced; never the
    // computer's. Without either the text has no zone.
    std::optional<int> zone;
    // The offset tags are looked up in the Exif sub-directory even when the time itself is stored
    // in IFD0, as with DateTime and its zone tag 36880.
    std::string offset;
    if (zoneTag == 0)
        zone = 0; // a time in UTC
    else if (Sections(esDetails).TryGetStringValue(zoneTag, offset))
        zone = XMPZoneOf(offset);
    // Reached with no zone when the offset tag is absent or its text gives none. The old property
    // has to be read before the update below replaces its text, or its zone would be lost.
    if (!zone)
        if (const TXMPProperty *old = XMPPropertyFound(schema, name))
            zone = XMPZoneOf(old->ReadValue());
    FXMPPacket->UpdateDateTimeProperty(schema, name, value.FValue, zone);
}

const TXMPProperty *TCustomExifData::XMPPropertyFound(TXMPNamespace schema,
                                                      std::string_view name) const {
    // Looks the schema up without adding it, so a read leaves the packet as it was. Both the
    // schema and the property may be absent, and either case gives null.
    TXMPSchema *found = FXMPPacket->FindSchema(schema);
    TXMPProperty *property = found ? found->FindProperty(name) : nullptr;
    // An array or structure has no single text to read, so it is reported as not found. Callers
    // can then use ReadValue on the result without checking the kind.
    return property && property->Kind() == xpSimple ? property : nullptr;
}

// The name test lets SetEnumNumber pass the empty xmpName of a row without a mirror.
void TCustomExifData::RemoveXMP(TXMPNamespace schema, std::string_view name) {
    if (!name.empty())
        FXMPPacket->RemoveProperty(schema, name);
}

// Turns the write policy into a property to write to, or null when nothing should be written.
// Callers must test for null. The property stays owned by the packet.
TXMPProperty *TCustomExifData::XMPPropertyToUpdate(TXMPNamespace schema, std::string_view name) {
    switch (XMPWritePolicy()) {
    // Under this policy the stale property is dropped at once, so asking for a property here
    // already changes the packet.
    case xwRemove:
        RemoveXMP(schema, name);
        return nullptr;
    // Nothing is created here: a missing schema and a missing property both give null.
    case xwUpdateIfExists: {
        TXMPSchema *found = FXMPPacket->FindSchema(schema);
        return found ? found->FindProperty(name) : nullptr;
    }
    default:
        // Both levels are created on demand, so this branch does not give null.
        return &FXMPPacket->FindOrAddSchema(schema).FindOrAddProperty(name);
    }
}

// --- shared helpers

int32_t TCustomExifData::GetEnumNumber(TTiffTagID id) const {
    // The row is fetched before the tag is read, so an id that isn't in the table throws even when
    // the photo lacks the tag.
    const EnumNumberInfo &info = EnumNumber(id);
    uint16_t value;
    if (!Sections(esDetails).TryGetWordValue(id, 0, value))
        return info.missing;
    // With checking off the stored number passes through unchanged. For tag 41987 a stored 7 then
    // reads as 7, and with checking on as -1.
    if (FEnsureEnumsInRange && !info.valid(value))
        return info.missing;
    // The word is widened to 32 bits, so the ColorSpace value 65535 stays 65535 and can't be
    // confused with -1.
    return value;
}

void TCustomExifData::SetEnumNumber(TTiffTagID id, int32_t value) {
    const EnumNumberInfo &info = EnumNumber(id);
    TUpdateGuard update(*this);
    // The range is tested before the narrowing cast below, which would turn 65536 into 0 and store
    // a real value. The comparison with missing matters for ColorSpace, whose missing value 0 is
    // within the range.
    if (value == info.missing || value < 0 || value > 65535) {
        Sections(esDetails).Remove(id);
        RemoveXMP(xsExif, info.xmpName);
        return;
    }
    // A tag that held several words ends up with this one alone, so the getter's element 0 is the
    // whole value.
    SetOneWord(Sections(esDetails), id, uint16_t(value));
    MirrorXMP(xsExif, info.xmpName, fmt::format("{}", value));
}

std::string TCustomExifData::GetDetailsString(TTiffTagID id) const {
    return Sections(esDetails).GetStringValue(id);
}

// Writes the tag and then the same text to the exif schema. With an empty xmpName the packet stays
// untouched, and with an empty value the mirror is removed.
void TCustomExifData::SetDetailsString(TTiffTagID id, std::string_view value,
                                       std::string_view xmpName) {
    TUpdateGuard update(*this);
    Sections(esDetails).SetStringValue(id, value);
    MirrorXMP(xsExif, xmpName, value);
}

TTiffLongWordFraction TCustomExifData::GetDetailsFraction(TTiffTagID id) const {
    return Sections(esDetails).GetFractionValue(id, 0);
}

// The mirror gets the text form of the fraction, not a decimal, so numerator and denominator reach
// XMP without rounding.
void TCustomExifData::SetDetailsFraction(TTiffTagID id, TTiffLongWordFraction value,
                                         std::string_view xmpName) {
    TUpdateGuard update(*this);
    Sections(esDetails).SetFractionValue(id, 0, value);
    MirrorXMP(xsExif, xmpName, value.ToString());
}

TTiffLongIntFraction TCustomExifData::GetDetailsSignedFraction(TTiffTagID id) const {
    // The section reads both halves as unsigned 32-bit numbers, and the casts give the same bits
    // their signed meaning. A stored -1/3 is read as 4294967295/3 and becomes -1/3 again.
    const auto raw = Sections(esDetails).GetFractionValue(id, 0);
    return {int32_t(raw.Numerator), int32_t(raw.Denominator)};
}

void TCustomExifData::SetDetailsSignedFraction(TTiffTagID id, TTiffLongIntFraction value,
                                               std::string_view xmpName) {
    TUpdateGuard update(*this);
    // Uses the signed writer, unlike SetDetailsFraction, so that the tag gets the signed rational
    // type.
    Sections(esDetails).SetSignedFractionValue(id, 0, value);
    MirrorXMP(xsExif, xmpName, value.ToString());
}

// --- IFD0

std::string TCustomExifData::CameraMake() const {
    return Sections(esGeneral).GetStringValue(271);
}

void TCustomExifData::SetCameraMake(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetStringValue(271, value);
    MirrorXMP(xsTIFF, "Make", value);
}

std::string TCustomExifData::CameraModel() const {
    return Sections(esGeneral).GetStringValue(272);
}

void TCustomExifData::SetCameraModel(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetStringValue(272, value);
    MirrorXMP(xsTIFF, "Model", value);
}

std::string TCustomExifData::Copyright() const {
    return Sections(esGeneral).GetStringValue(33432);
}

void TCustomExifData::SetCopyright(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetStringValue(33432, value);
    // The rights property is a language alternative in Dublin Core, hence the array kind instead
    // of the simple default. The same holds for title and description.
    MirrorXMP(xsDublinCore, "rights", value, xpAltArray);
}

TDateTimeTagValue TCustomExifData::DateTime() const {
    // Tag 306 has a resolution of one second; the second id names the tag with the fraction of a
    // second. SetDateTime must use the same pair, or a value would not read back as it was
    // written.
    return Sections(esGeneral).GetDateTimeValue(306, 37520);
}

void TCustomExifData::SetDateTime(TDateTimeTagValue value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetDateTimeValue(306, 37520, value);
    // The last argument is the offset tag of this time. DateTimeOriginal and DateTimeDigitized
    // pass their own, 36881 and 36882, so the three times may have different zones.
    MirrorXMPDateTime(xsTIFF, "DateTime", value, 36880);
}

std::string TCustomExifData::ImageDescription() const {
    return Sections(esGeneral).GetStringValue(270);
}

void TCustomExifData::SetImageDescription(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetStringValue(270, value);
    // The Windows subject shares the XMP description: clearing one keeps it for the other.
    if (value.empty() && XMPWritePolicy() != xwRemove && Sections(esGeneral).Find(40095))
        return;
    MirrorXMP(xsDublinCore, "description", value, xpAltArray);
}

TTiffOrientation TCustomExifData::Orientation() const {
    // An absent tag reads as 0, which passes the range test below and is cast like a stored 0.
    // TIFF defines the orientations 1 to 8.
    const uint16_t value = Sections(esGeneral).GetWordValue(274, 0, 0);
    if (FEnsureEnumsInRange && value > 8)
        return TTiffOrientation::toUndefined;
    return TTiffOrientation(value);
}

void TCustomExifData::SetOrientation(TTiffOrientation value) {
    TUpdateGuard update(*this);
    // The undefined orientation is expressed by having no tag, so it is not written as a number.
    if (value == TTiffOrientation::toUndefined) {
        Sections(esGeneral).Remove(274);
        RemoveXMP(xsTIFF, "Orientation");
        return;
    }
    SetOneWord(Sections(esGeneral), 274, uint16_t(value));
    MirrorXMP(xsTIFF, "Orientation", fmt::format("{}", uint16_t(value)));
}

std::string TCustomExifData::Software() const {
    return Sections(esGeneral).GetStringValue(305);
}

void TCustomExifData::SetSoftware(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetStringValue(305, value);
    // XMP has two places for the program name, and both get the same text. Updating one alone
    // would leave two readers of the photo with different answers.
    MirrorXMP(xsXMPBasic, "CreatorTool", value);
    MirrorXMP(xsTIFF, "Software", value);
}

std::string TCustomExifData::Author() const {
    // The Windows tag comes first because it holds Unicode text. For a non-ASCII name under
    // FEnforceASCII it is the sole tag SetAuthor leaves; tag 315 is the fallback for files without
    // it.
    std::string text = Sections(esGeneral).GetWindowsStringValue(40093);
    return text.empty() ? Sections(esGeneral).GetStringValue(315) : text;
}

void TCustomExifData::SetAuthor(std::string_view value) {
    TUpdateGuard update(*this);
    // A named copy is needed, as the span below points at a std::string that must outlive the
    // call. The whole text forms one creator: "Ann;Bob" is not split as keywords are.
    const std::string creator(value);
    MirrorXMPArray(xsDublinCore, "creator", xpSeqArray, std::span(&creator, 1));
    MirrorXMP(xsTIFF, "Artist", value);
    TExifSection &general = Sections(esGeneral);
    // Both tags must go. If one stayed, Author would still find a name there.
    if (value.empty()) {
        general.Remove(315);
        general.Remove(40093);
        return;
    }
    if (IsASCII(value)) {
        // For ASCII text an existing tag 315 is enough, so the Windows tag is not added beside it.
        // If that tag is already there it has to be updated too, because Author reads it first and
        // would return the old name.
        if (general.Find(315)) {
            general.SetStringValue(315, value);
            if (general.Find(40093))
                general.SetWindowsStringValue(40093, value);
        } else {
            // Without a tag 315 both forms are written, so that readers of either tag find the
            // name.
            general.SetStringValue(315, value);
            general.SetWindowsStringValue(40093, value);
        }
        return;
    }
    // Tag 315 is meant for ASCII. Under enforcement it is removed instead of left alone, since its
    // old text would name a different author from the one in the Windows tag.
    if (FEnforceASCII)
        general.Remove(315);
    else
        general.SetStringValue(315, value);
    general.SetWindowsStringValue(40093, value);
}

std::string TCustomExifData::Comments() const {
    // A Windows comment of nothing but padding counts as missing, so the search goes on to the
    // Exif user comment.
    std::string text = TrimTrailingControls(Sections(esGeneral).GetWindowsStringValue(40092));
    if (!text.empty())
        return text;
    // The user comment starts with eight bytes that name its character code, and the text follows.
    // A tag of eight bytes or fewer has no text, and the size test also keeps the subtraction and
    // both comparisons within the data.
    TExifTag *tag = Sections(esDetails).Find(37510);
    if (!tag || (tag->DataType() != tdByte && tag->DataType() != tdUndefined) ||
        tag->DataSize() <= 8)
        return {};
    const uint8_t *data = tag->DataPointer();
    const size_t size = tag->DataSize() - 8;
    // memcmp is used because the codes contain NUL bytes, at which a string comparison would stop.
    if (std::memcmp(data, "UNICODE\0", 8) == 0) {
        std::u16string units;
        // Reads whole 16-bit units in the byte order of the block. The condition i + 1 < size
        // drops an odd last byte: with 5 bytes of text, units are read at 0 and 2 and the fifth
        // byte is ignored.
        for (size_t i = 0; i + 1 < size; i += 2)
            units.push_back(char16_t(LoadWord(data + 8 + i, FEndianness)));
        // Padding is cut while the text is still in units, where a space or NUL is one unit of 32
        // or less.
        while (!units.empty() && units.back() <= 32)
            units.pop_back();
        return Utf16ToUtf8(units);
    }
    if (std::memcmp(data, "ASCII\0\0\0", 8) == 0)
        return TrimTrailingControls(
            DecodeTagText(std::string_view(reinterpret_cast<const char *>(data + 8), size)));
    // Text under another character code, or with an unset one, is treated as no comment instead of
    // being guessed at.
    return {};
}

void TCustomExifData::SetComments(std::string_view value) {
    TUpdateGuard update(*this);
    MirrorXMP(xsExif, "UserComment", value, xpAltArray);
    // Both tags are removed, because Comments falls back from the first to the second and would
    // otherwise bring the old text back.
    if (value.empty()) {
        Sections(esGeneral).Remove(40092);
        Sections(esDetails).Remove(37510);
        return;
    }
    Sections(esGeneral).SetWindowsStringValue(40092, value);
    TExifSection &details = Sections(esDetails);
    // The Exif user comment is kept in step if the photo has one but is not created here. The
    // Windows tag written above is enough for Comments, which reads it first.
    TExifTag *tag = details.Find(37510);
    if (!tag)
        return;
    // UNDEFINED, the text in the byte order the block is written in.
    std::vector<uint8_t> bytes = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
    // Each UTF-16 unit is split by hand to match the order Comments loads it in: "A" becomes 00 41
    // in a big-endian block and 41 00 in a little-endian one. A character outside the basic plane
    // is two units and takes four bytes.
    for (char16_t unit : Utf8ToUtf16(value)) {
        const uint8_t high = uint8_t(unit >> 8), low = uint8_t(unit);
        if (FEndianness == TEndianness::BigEndian)
            bytes.insert(bytes.end(), {high, low});
        else
            bytes.insert(bytes.end(), {low, high});
    }
    // Tested before the cast to int32_t below, where a larger size would not fit.
    if (bytes.size() > INT32_MAX)
        throw ERangeError();
    // When the section can't grow, longer data has no room in place of the original. The tag is
    // then emptied, so it doesn't keep a comment that contradicts the Windows tag.
    if (int64_t(bytes.size()) > tag->OriginalDataSize() && !details.IsExtendable())
        tag->UpdateData(tdUndefined, 0, nullptr);
    else
        tag->UpdateData(tdUndefined, int32_t(bytes.size()), bytes.data());
}

std::string TCustomExifData::Keywords() const {
    return Sections(esGeneral).GetWindowsStringValue(40094);
}

void TCustomExifData::SetKeywords(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetWindowsStringValue(40094, value);
    // The tag holds one text with semicolons, but XMP wants one array item per keyword. Words are
    // taken as they stand: "sea;sun" gives two items, and "sea; sun" gives a second item with a
    // leading space.
    std::vector<std::string> words;
    if (!value.empty())
        for (size_t start = 0;;) {
            // For the last word find gives npos, and npos - start is still a huge length that
            // substr cuts to the rest of the text. A closing semicolon therefore yields a final
            // empty word.
            const size_t end = value.find(';', start);
            words.emplace_back(value.substr(start, end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    // An empty text leaves words empty, which makes both calls remove their arrays.
    MirrorXMPArray(xsDublinCore, "subject", xpBagArray, words);
    MirrorXMPArray(xsMicrosoftPhoto, "LastKeywordXMP", xpBagArray, words);
}

std::string TCustomExifData::Subject() const {
    return Sections(esGeneral).GetWindowsStringValue(40095);
}

void TCustomExifData::SetSubject(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetWindowsStringValue(40095, value);
    MirrorXMP(xsDublinCore, "description", value, xpAltArray);
}

std::string TCustomExifData::Title() const {
    return Sections(esGeneral).GetWindowsStringValue(40091);
}

void TCustomExifData::SetTitle(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGeneral).SetWindowsStringValue(40091, value);
    MirrorXMP(xsDublinCore, "title", value, xpAltArray);
}

TWindowsStarRating TCustomExifData::UserRating() const {
    uint16_t value;
    // A rating in the tag decides the result even when it is refused: an out-of-range tag gives
    // undefined and doesn't fall through to the XMP rating.
    if (Sections(esGeneral).TryGetWordValue(18246, 0, value)) {
        if (FEnsureEnumsInRange && value > 5)
            return TWindowsStarRating::urUndefined;
        return TWindowsStarRating(value);
    }
    // A plain read: the packet is not touched when it has no rating.
    const int32_t rating = FXMPPacket->ReadInteger(xsXMPBasic, "Rating", -1);
    // The limit of 65535 applies even with checking off, as the setter stores a rating in 16 bits.
    if (rating < 0 || (FEnsureEnumsInRange && rating > 5) || rating > 65535)
        return TWindowsStarRating::urUndefined;
    return TWindowsStarRating(rating);
}

void TCustomExifData::SetUserRating(TWindowsStarRating value) {
    // Indexed by the number of stars. The Microsoft schema uses a percentage scale and the basic
    // schema the stars themselves, so four stars are stored as 4 in the tag and mirrored as "75"
    // and "4". The empty first entry makes MirrorXMP remove the property.
    static constexpr std::string_view kMicrosoft[] = {"", "1", "25", "50", "75", "99"};
    static constexpr std::string_view kBasic[] = {"", "1", "2", "3", "4", "5"};
    TUpdateGuard update(*this);
    const auto number = uint16_t(value);
    if (value == TWindowsStarRating::urUndefined)
        Sections(esGeneral).Remove(18246);
    else
        SetOneWord(Sections(esGeneral), 18246, number);
    // A number above 5 is still written to the tag, but has no entry in either table. Index 0 then
    // removes both mirrors and keeps the array access in bounds.
    const size_t index = number <= 5 ? number : 0;
    MirrorXMP(xsMicrosoftPhoto, "Rating", kMicrosoft[index]);
    MirrorXMP(xsXMPBasic, "Rating", kBasic[index]);
}

// --- Exif sub-directory

TTiffLongWordFraction TCustomExifData::ApertureValue() const {
    return GetDetailsFraction(37378);
}
void TCustomExifData::SetApertureValue(TTiffLongWordFraction value) {
    SetDetailsFraction(37378, value, "ApertureValue");
}
std::string TCustomExifData::BodySerialNumber() const {
    return GetDetailsString(42033);
}
void TCustomExifData::SetBodySerialNumber(std::string_view value) {
    // No mirror name is passed, so this changes the tag alone. The other setters that pass {} work
    // the same way.
    SetDetailsString(42033, value, {});
}
TTiffLongIntFraction TCustomExifData::BrightnessValue() const {
    return GetDetailsSignedFraction(37379);
}
void TCustomExifData::SetBrightnessValue(TTiffLongIntFraction value) {
    // Brightness can be below zero, so it takes the signed path. Exposure bias and shutter speed
    // do so for the same reason.
    SetDetailsSignedFraction(37379, value, "BrightnessValue");
}
std::string TCustomExifData::CameraOwnerName() const {
    return GetDetailsString(42032);
}
void TCustomExifData::SetCameraOwnerName(std::string_view value) {
    SetDetailsString(42032, value, {});
}
TTiffLongWordFraction TCustomExifData::CompressedBitsPerPixel() const {
    return GetDetailsFraction(37122);
}
void TCustomExifData::SetCompressedBitsPerPixel(TTiffLongWordFraction value) {
    SetDetailsFraction(37122, value, "CompressedBitsPerPixel");
}

TDateTimeTagValue TCustomExifData::DateTimeOriginal() const {
    return Sections(esDetails).GetDateTimeValue(36867, 37521);
}

void TCustomExifData::SetDateTimeOriginal(TDateTimeTagValue value) {
    TUpdateGuard update(*this);
    Sections(esDetails).SetDateTimeValue(36867, 37521, value);
    MirrorXMPDateTime(xsExif, "DateTimeOriginal", value, 36881);
}

TDateTimeTagValue TCustomExifData::DateTimeDigitized() const {
    return Sections(esDetails).GetDateTimeValue(36868, 37522);
}

void TCustomExifData::SetDateTimeDigitized(TDateTimeTagValue value) {
    TUpdateGuard update(*this);
    Sections(esDetails).SetDateTimeValue(36868, 37522, value);
    MirrorXMPDateTime(xsExif, "DateTimeDigitized", value, 36882);
}

TTiffLongWordFraction TCustomExifData::DigitalZoomRatio() const {
    return GetDetailsFraction(41988);
}
void TCustomExifData::SetDigitalZoomRatio(TTiffLongWordFraction value) {
    SetDetailsFraction(41988, value, "DigitalZoomRatio");
}

TLongWordTagValue TCustomExifData::ExifImageWidth() const {
    return Sections(esDetails).GetLongWordValue(40962, 0);
}

TLongWordTagValue TCustomExifData::ExifImageHeight() const {
    return Sections(esDetails).GetLongWordValue(40963, 0);
}

// Shared by width and height. Exif allows both a 16-bit and a 32-bit type for these tags, and this
// keeps the smaller one where the photo already uses it.
void TCustomExifData::SetExifImageSize(TTiffTagID id, TLongWordTagValue value,
                                       std::string_view xmpName) {
    TUpdateGuard update(*this);
    TExifSection &details = Sections(esDetails);
    if (value.MissingOrInvalid()) {
        details.Remove(id);
        RemoveXMP(xsExif, xmpName);
        return;
    }
    TExifTag *tag = details.Find(id);
    // An existing single word is overwritten in place while the number fits. Setting 4000 keeps
    // such a tag a word, while 70000 turns it into a long word.
    if (value.Value() <= 65535 && tag && tag->DataType() == tdWord && tag->ElementCount() == 1) {
        details.SetWordValue(id, 0, uint16_t(value.Value()));
    } else {
        // A new tag becomes a long word even for small sizes, and so does a tag of another type or
        // count. The local copy exists because the tag functions take the address of the data.
        const uint32_t number = value.Value();
        if (tag)
            tag->UpdateData(tdLongWord, 1, &number);
        else
            details.AddTag(id, tdLongWord, 1)->UpdateData(&number);
    }
    MirrorXMP(xsExif, xmpName, fmt::format("{}", value.Value()));
}

void TCustomExifData::SetExifImageWidth(TLongWordTagValue value) {
    SetExifImageSize(40962, value, "PixelXDimension");
}

void TCustomExifData::SetExifImageHeight(TLongWordTagValue value) {
    SetExifImageSize(40963, value, "PixelYDimension");
}

TTiffLongIntFraction TCustomExifData::ExposureBiasValue() const {
    return GetDetailsSignedFraction(37380);
}
void TCustomExifData::SetExposureBiasValue(TTiffLongIntFraction value) {
    SetDetailsSignedFraction(37380, value, "ExposureBiasValue");
}
TTiffLongWordFraction TCustomExifData::ExposureIndex() const {
    return GetDetailsFraction(41493);
}
void TCustomExifData::SetExposureIndex(TTiffLongWordFraction value) {
    SetDetailsFraction(41493, value, {});
}
TTiffLongWordFraction TCustomExifData::ExposureTime() const {
    return GetDetailsFraction(33434);
}
void TCustomExifData::SetExposureTime(TTiffLongWordFraction value) {
    SetDetailsFraction(33434, value, "ExposureTime");
}

TExifFileSource TCustomExifData::FileSource() const {
    // The value is one byte, and an absent tag reads as 0. Numbers above 3 lie outside the defined
    // sources and become unknown while checking is on.
    const uint8_t value = Sections(esDetails).GetByteValue(41728, 0, 0);
    if (FEnsureEnumsInRange && value > 3)
        return TExifFileSource::fsUnknown;
    return TExifFileSource(value);
}

void TCustomExifData::SetFileSource(TExifFileSource value) {
    TUpdateGuard update(*this);
    if (value == TExifFileSource::fsUnknown) {
        Sections(esDetails).Remove(41728);
        RemoveXMP(xsExif, "FileSource");
        return;
    }
    const uint8_t byte = uint8_t(value);
    // Exif gives this tag the type UNDEFINED with one element, so it is written as a raw byte and
    // not through SetOneWord.
    SetOneElement(Sections(esDetails), 41728, tdUndefined, std::span(&byte, 1));
    // fmt prints a uint8_t as a number, so the value 3 becomes the text "3" and not a control
    // character.
    MirrorXMP(xsExif, "FileSource", fmt::format("{}", byte));
}

TTiffLongWordFraction TCustomExifData::FNumber() const {
    return GetDetailsFraction(33437);
}
void TCustomExifData::SetFNumber(TTiffLongWordFraction value) {
    SetDetailsFraction(33437, value, "FNumber");
}
TTiffLongWordFraction TCustomExifData::FocalLength() const {
    return GetDetailsFraction(37386);
}
void TCustomExifData::SetFocalLength(TTiffLongWordFraction value) {
    SetDetailsFraction(37386, value, {});
}

TWordTagValue TCustomExifData::FocalLengthIn35mmFilm() const {
    uint16_t stored;
    // A stored value wins, whatever it is. The rest derives one from the focal length and the size
    // of the sensor, without storing it.
    if (Sections(esDetails).TryGetWordValue(41989, 0, stored))
        return TWordTagValue(stored);
    const auto focal = FocalLength();
    const auto width = ExifImageWidth(), height = ExifImageHeight();
    // The sensor size follows from the image size in pixels and the focal plane resolution in
    // pixels per unit. Unit 2 is the inch and 3 the centimetre; with another unit no length in
    // millimetres can be worked out.
    const uint16_t units = FFocalPlaneResolution->Units();
    const auto xRes = FFocalPlaneResolution->X(), yRes = FFocalPlaneResolution->Y();
    // Every input must be present, and the resolutions must not be 0, as they are divisors below.
    if (focal.MissingOrInvalid() || width.MissingOrInvalid() || height.MissingOrInvalid() ||
        width.Value() == 0 || height.Value() == 0 || (units != 2 && units != 3) ||
        xRes.MissingOrInvalid() || yRes.MissingOrInvalid() || xRes.Quotient() == 0 ||
        yRes.Quotient() == 0)
        return {};
    const double mmPerUnit = units == 2 ? 25.4 : 10.0;
    // Pixels divided by pixels per unit give units, which mmPerUnit turns into millimetres. With
    // 6000 by 4000 pixels at 2500 per centimetre the sensor is 24 by 16 mm.
    const double sensorWidth = width.Value() * mmPerUnit / xRes.Quotient();
    const double sensorHeight = height.Value() * mmPerUnit / yRes.Quotient();
    const double diagonal = std::sqrt(sensorWidth * sensorWidth + sensorHeight * sensorHeight);
    // Written as a negation so that NaN, for which every ordered comparison is false, is refused
    // too.
    if (!(diagonal > 0))
        return {};
    // 1872 is 36 squared plus 24 squared, so its root is the diagonal of a 35 mm frame, about
    // 43.27 mm. For the 24 by 16 mm sensor the diagonal is about 28.84 mm and the factor 1.5, so a
    // 35 mm lens gives 52.5, truncated to 52.
    const double result = std::trunc(focal.Quotient() * std::sqrt(1872.0) / diagonal);
    // Tested before the cast, since converting a double outside the range of uint16_t is
    // undefined. The negation again refuses NaN.
    if (!(result >= 0 && result <= 65535))
        return {};
    return TWordTagValue(uint16_t(result));
}

void TCustomExifData::SetFocalLengthIn35mmFilm(TWordTagValue value) {
    TUpdateGuard update(*this);
    if (value.MissingOrInvalid()) {
        Sections(esDetails).Remove(41989);
        RemoveXMP(xsExif, "FocalLengthIn35mmFilm");
        return;
    }
    SetOneWord(Sections(esDetails), 41989, value.Value());
    MirrorXMP(xsExif, "FocalLengthIn35mmFilm", fmt::format("{}", value.Value()));
}

std::string TCustomExifData::ImageUniqueID() const {
    return GetDetailsString(42016);
}
void TCustomExifData::SetImageUniqueID(std::string_view value) {
    SetDetailsString(42016, value, "ImageUniqueID");
}
std::string TCustomExifData::LensMake() const {
    return GetDetailsString(42035);
}
void TCustomExifData::SetLensMake(std::string_view value) {
    SetDetailsString(42035, value, {});
}
std::string TCustomExifData::LensModel() const {
    return GetDetailsString(42036);
}
void TCustomExifData::SetLensModel(std::string_view value) {
    SetDetailsString(42036, value, {});
}
std::string TCustomExifData::LensSerialNumber() const {
    return GetDetailsString(42037);
}
void TCustomExifData::SetLensSerialNumber(std::string_view value) {
    SetDetailsString(42037, value, {});
}
TTiffLongWordFraction TCustomExifData::MaxApertureValue() const {
    return GetDetailsFraction(37381);
}
void TCustomExifData::SetMaxApertureValue(TTiffLongWordFraction value) {
    SetDetailsFraction(37381, value, "MaxApertureValue");
}

TLongIntTagValue TCustomExifData::OffsetSchema() const {
    return Sections(esDetails).GetLongIntValue(59933, 0);
}

void TCustomExifData::SetOffsetSchema(TLongIntTagValue value) {
    TUpdateGuard update(*this);
    TExifSection &details = Sections(esDetails);
    // This property has no XMP mirror, so removing the tag is enough. A value of 0 is a real
    // offset and is stored.
    if (value.MissingOrInvalid()) {
        details.Remove(59933);
        return;
    }
    const int32_t number = value.Value();
    if (TExifTag *tag = details.Find(59933))
        tag->UpdateData(tdLongInt, 1, &number);
    else
        details.AddTag(59933, tdLongInt, 1)->UpdateData(&number);
}

std::string TCustomExifData::RelatedSoundFile() const {
    return GetDetailsString(40964);
}
void TCustomExifData::SetRelatedSoundFile(std::string_view value) {
    SetDetailsString(40964, value, "RelatedSoundFile");
}

TExifSceneType TCustomExifData::SceneType() const {
    // One byte as with FileSource, where an absent tag reads as 0. Exif defines 1 as the sole
    // scene type, hence the limit below.
    const uint8_t value = Sections(esDetails).GetByteValue(41729, 0, 0);
    if (FEnsureEnumsInRange && value > 1)
        return TExifSceneType::esUnknown;
    return TExifSceneType(value);
}

void TCustomExifData::SetSceneType(TExifSceneType value) {
    TUpdateGuard update(*this);
    if (value == TExifSceneType::esUnknown) {
        Sections(esDetails).Remove(41729);
        RemoveXMP(xsExif, "SceneType");
        return;
    }
    const uint8_t byte = uint8_t(value);
    SetOneElement(Sections(esDetails), 41729, tdUndefined, std::span(&byte, 1));
    MirrorXMP(xsExif, "SceneType", fmt::format("{}", byte));
}

TTiffLongIntFraction TCustomExifData::ShutterSpeedValue() const {
    return GetDetailsSignedFraction(37377);
}
void TCustomExifData::SetShutterSpeedValue(TTiffLongIntFraction value) {
    SetDetailsSignedFraction(37377, value, "ShutterSpeedValue");
}
std::string TCustomExifData::SpectralSensitivity() const {
    return GetDetailsString(34852);
}
void TCustomExifData::SetSpectralSensitivity(std::string_view value) {
    SetDetailsString(34852, value, "SpectralSensitivity");
}
TTiffLongWordFraction TCustomExifData::SubjectDistance() const {
    return GetDetailsFraction(37382);
}
void TCustomExifData::SetSubjectDistance(TTiffLongWordFraction value) {
    SetDetailsFraction(37382, value, "SubjectDistance");
}

TSmallPoint TCustomExifData::SubjectLocation() const {
    // Signed and unsigned words are both accepted, since some writers use either type. A tag with
    // fewer than two elements has no complete point and reads as the default one.
    TExifTag *tag = Sections(esDetails).Find(41492);
    if (!tag || (tag->DataType() != tdWord && tag->DataType() != tdSmallInt) ||
        tag->ElementCount() < 2)
        return {};
    // The words are read as unsigned and then given their signed meaning, so a stored 65535
    // becomes -1.
    return {int16_t(tag->ReadWord(0, 0)), int16_t(tag->ReadWord(1, 0))};
}

void TCustomExifData::SetSubjectLocation(TSmallPoint value) {
    TUpdateGuard update(*this);
    TExifSection &details = Sections(esDetails);
    // The default point is what the getter returns for a missing tag, so setting it removes the
    // tag. Reading and writing back an absent location therefore creates nothing.
    if (value == TSmallPoint{}) {
        details.Remove(41492);
        RemoveXMP(xsExif, "SubjectLocation");
        return;
    }
    // The coordinates are signed here but stored under the unsigned type. The bits are the same,
    // and the getter's casts restore the sign.
    const int16_t xy[2] = {value.x, value.y};
    if (TExifTag *tag = details.Find(41492))
        tag->UpdateData(tdWord, 2, xy);
    else
        details.AddTag(41492, tdWord, 2)->UpdateData(xy);
    // The mirror shows the numbers as the tag type presents them: an x of -1 is written as "65535"
    // in both places.
    const std::string items[2] = {fmt::format("{}", uint16_t(value.x)),
                                  fmt::format("{}", uint16_t(value.y))};
    MirrorXMPArray(xsExif, "SubjectLocation", xpSeqArray, items);
}

std::string TCustomExifData::SubsecTime() const {
    return GetDetailsString(37520);
}
void TCustomExifData::SetSubsecTime(std::string_view value) {
    SetDetailsString(37520, value, {});
}
std::string TCustomExifData::SubsecTimeOriginal() const {
    return GetDetailsString(37521);
}
void TCustomExifData::SetSubsecTimeOriginal(std::string_view value) {
    SetDetailsString(37521, value, {});
}
std::string TCustomExifData::SubsecTimeDigitized() const {
    return GetDetailsString(37522);
}
void TCustomExifData::SetSubsecTimeDigitized(std::string_view value) {
    SetDetailsString(37522, value, {});
}

// --- interoperability

std::string TCustomExifData::InteropTypeName() const {
    return Sections(esInterop).GetStringValue(1);
}

void TCustomExifData::SetInteropTypeName(std::string_view value) {
    Sections(esInterop).SetStringValue(1, value);
}

// --- GPS

std::string TCustomExifData::GPSSatellites() const {
    return Sections(esGPS).GetStringValue(8);
}

void TCustomExifData::SetGPSSatellites(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGPS).SetStringValue(8, value);
    MirrorXMP(xsExif, "GPSSatellites", value);
}

TGPSStatus TCustomExifData::GPSStatus() const {
    const std::string text = Sections(esGPS).GetStringValue(9);
    // Lower case letters are accepted as well. The cast is needed because toupper is undefined for
    // negative char values other than EOF.
    const char letter = text.empty() ? 0 : char(std::toupper(uint8_t(text[0])));
    return letter == 'A'   ? TGPSStatus::stMeasurementActive
           : letter == 'V' ? TGPSStatus::stMeasurementVoid
                           : TGPSStatus::stMissingOrInvalid;
}

void TCustomExifData::SetGPSStatus(TGPSStatus value) {
    // Indexed by the enum value, so the order must follow that of TGPSStatus: nothing, active,
    // void.
    static constexpr std::string_view kTexts[] = {"", "A", "V"};
    TUpdateGuard update(*this);
    // A number outside the enum falls back to the empty text, which keeps the index in bounds and
    // removes the mirror.
    const std::string_view text = kTexts[size_t(value) < 3 ? size_t(value) : 0];
    Sections(esGPS).SetStringValue(9, text);
    MirrorXMP(xsExif, "GPSStatus", text);
}

TGPSMeasureMode TCustomExifData::GPSMeasureMode() const {
    const std::string text = Sections(esGPS).GetStringValue(10);
    // The first character alone decides, so text after the digit is ignored.
    const char digit = text.empty() ? 0 : text[0];
    return digit == '2'   ? TGPSMeasureMode::mm2D
           : digit == '3' ? TGPSMeasureMode::mm3D
                          : TGPSMeasureMode::mmUnknown;
}

void TCustomExifData::SetGPSMeasureMode(TGPSMeasureMode value) {
    // As in SetGPSStatus, the entries follow the order of the enum and the empty one stands for
    // unknown.
    static constexpr std::string_view kTexts[] = {"", "2", "3"};
    TUpdateGuard update(*this);
    const std::string_view text = kTexts[size_t(value) < 3 ? size_t(value) : 0];
    Sections(esGPS).SetStringValue(10, text);
    MirrorXMP(xsExif, "GPSMeasureMode", text);
}

TTiffLongWordFraction TCustomExifData::GPSDOP() const {
    return Sections(esGPS).GetFractionValue(11, 0);
}

void TCustomExifData::SetGPSDOP(TTiffLongWordFraction value) {
    TUpdateGuard update(*this);
    Sections(esGPS).SetFractionValue(11, 0, value);
    MirrorXMP(xsExif, "GPSDOP", value.ToString());
}

std::string TCustomExifData::GPSMapDatum() const {
    return Sections(esGPS).GetStringValue(18);
}

void TCustomExifData::SetGPSMapDatum(std::string_view value) {
    TUpdateGuard update(*this);
    Sections(esGPS).SetStringValue(18, value);
    MirrorXMP(xsExif, "GPSMapDatum", value);
}

std::string TCustomExifData::GPSDateStamp() const {
    return Sections(esGPS).GetStringValue(29);
}

void TCustomExifData::SetGPSDateStamp(std::string_view value) {
    Sections(esGPS).SetStringValue(29, value);
}

TTiffLongWordFraction TCustomExifData::GPSTimeStampHour() const {
    // Tag 7 holds three fractions, the hour, minute and second of a UTC time, at the indexes 0, 1
    // and 2.
    return Sections(esGPS).GetFractionValue(7, 0);
}
TTiffLongWordFraction TCustomExifData::GPSTimeStampMinute() const {
    return Sections(esGPS).GetFractionValue(7, 1);
}
TTiffLongWordFraction TCustomExifData::GPSTimeStampSecond() const {
    return Sections(esGPS).GetFractionValue(7, 2);
}

void TCustomExifData::SetGPSTimeStampElement(int index, TTiffLongWordFraction value) {
    // Must be read before the guard below opens an update of its own, after which it could no
    // longer tell whether a caller had one open. Inside a larger update the mirror is left to that
    // caller.
    const bool alone = !Updating();
    TUpdateGuard update(*this);
    Sections(esGPS).SetFractionValue(7, index, value);
    // One element alone no longer matches the XMP date-time.
    if (alone)
        RemoveXMP(xsExif, "GPSTimeStamp");
}

void TCustomExifData::SetGPSTimeStampHour(TTiffLongWordFraction value) {
    SetGPSTimeStampElement(0, value);
}
void TCustomExifData::SetGPSTimeStampMinute(TTiffLongWordFraction value) {
    SetGPSTimeStampElement(1, value);
}
void TCustomExifData::SetGPSTimeStampSecond(TTiffLongWordFraction value) {
    SetGPSTimeStampElement(2, value);
}

TDateTimeTagValue TCustomExifData::GPSDateTimeUTC() const {
    std::optional<double> date;
    const std::string stamp = GPSDateStamp();
    // Expects the form "2024:05:17". The length and the three number fields are checked but not
    // the separators, so "2024-05-17" is read as well.
    if (stamp.size() == 10) {
        const auto y = ParseInt64(stamp.substr(0, 4)), m = ParseInt64(stamp.substr(5, 2)),
                   d = ParseInt64(stamp.substr(8, 2));
        // The sign test is needed because a field such as "-5" parses as a number. The result of
        // the encoding is optional too, so an impossible date leaves date empty.
        if (y && m && d && *y >= 0 && *m >= 0 && *d >= 0)
            date = TryEncodeDateTime({int(*y), int(*m), int(*d), 0, 0, 0, 0});
    }
    std::optional<double> time;
    const auto h = GPSTimeStampHour(), n = GPSTimeStampMinute(), s = GPSTimeStampSecond();
    // The time needs all three parts. Fractions are truncated, so 59.9 seconds count as 59, and a
    // part beyond its range, such as 60 seconds, discards the whole time.
    if (!h.MissingOrInvalid() && !n.MissingOrInvalid() && !s.MissingOrInvalid()) {
        const double hour = std::trunc(h.Quotient()), minute = std::trunc(n.Quotient()),
                     second = std::trunc(s.Quotient());
        if (hour <= 23 && minute <= 59 && second <= 59)
            time = (hour * 3600 + minute * 60 + second) / 86400.0;
    }
    // A time without a date borrows the day of DateTime, or failing that of DateTimeOriginal.
    // Those are camera times and not UTC, so the day can differ from the UTC day near midnight.
    if (time && !date) {
        for (const TDateTimeTagValue other : {DateTime(), DateTimeOriginal()})
            if (!other.MissingOrInvalid()) {
                // Truncation goes towards zero and drops the time of day on both sides of the
                // origin: 45000.75 gives 45000, and -2.25 gives -2.
                date = std::trunc(other.FValue);
                break;
            }
        if (!date)
            return {};
    }
    if (!date)
        return {};
    // A date without a time stands for midnight of that day.
    if (!time)
        return TDateTimeTagValue(*date);
    // Before the origin the day number is negative while the time still counts forwards.
    return TDateTimeTagValue(*date >= 0 ? *date + *time : *date - *time);
}

void TCustomExifData::SetGPSDateTimeUTC(TDateTimeTagValue value) {
    TUpdateGuard update(*this);
    TExifSection &gps = Sections(esGPS);
    if (value.MissingOrInvalid()) {
        gps.Remove(29);
        gps.Remove(7);
        RemoveXMP(xsExif, "GPSTimeStamp");
        return;
    }
    // Decoded before the first tag is touched, so the exception leaves the GPS section unchanged.
    auto fields = TryDecodeDateTime(value.FValue);
    if (!fields)
        throw ERangeError();
    // The zero padding keeps the stamp at ten characters for years up to 9999, the length
    // GPSDateTimeUTC insists on.
    gps.SetStringValue(29,
                       fmt::format("{:04}:{:02}:{:02}", fields->year, fields->month, fields->day));
    // Written straight to the section as whole numbers over 1, so a fraction of a second doesn't
    // reach the tag. The mirror is updated as a complete date-time at the end instead of per
    // element.
    gps.SetFractionValue(7, 0, {uint32_t(fields->hour), 1});
    gps.SetFractionValue(7, 1, {uint32_t(fields->minute), 1});
    gps.SetFractionValue(7, 2, {uint32_t(fields->second), 1});
    // The zone tag 0 tells MirrorXMPDateTime that the value is in UTC.
    MirrorXMPDateTime(xsExif, "GPSTimeStamp", value, 0);
}

int32_t TCustomExifData::GPSDifferential() const {
    uint16_t value;
    if (!Sections(esGPS).TryGetWordValue(30, 0, value))
        return -1;
    // Exif defines 0 and 1. Since 0 is a real value, meaning no correction, missing has to be -1.
    if (FEnsureEnumsInRange && value > 1)
        return -1;
    return value;
}

void TCustomExifData::SetGPSDifferential(int32_t value) {
    TUpdateGuard update(*this);
    // Tested on the 32-bit number before it is narrowed. Any negative value removes the tag, not
    // just the -1 the getter returns.
    if (value < 0 || value > 65535) {
        Sections(esGPS).Remove(30);
        RemoveXMP(xsExif, "GPSDifferential");
        return;
    }
    SetOneWord(Sections(esGPS), 30, uint16_t(value));
    MirrorXMP(xsExif, "GPSDifferential", fmt::format("{}", value));
}

// --- IFD1

TTiffOrientation TCustomExifData::ThumbnailOrientation() const {
    const uint16_t value = Sections(esThumbnail).GetWordValue(274, 0, 0);
    if (FEnsureEnumsInRange && value > 8)
        return TTiffOrientation::toUndefined;
    return TTiffOrientation(value);
}

void TCustomExifData::SetThumbnailOrientation(TTiffOrientation value) {
    // The thumbnail's orientation has no mirror: the XMP Orientation property describes the main
    // image and is left alone.
    TExifSection &ifd1 = Sections(esThumbnail);
    TUpdateGuard update(*this);
    if (value == TTiffOrientation::toUndefined)
        ifd1.Remove(274);
    else
        SetOneWord(ifd1, 274, uint16_t(value));
}

// --- methods

std::vector<std::string> TCustomExifData::GetKeywords() const {
    std::vector<std::string> words;
    const std::string text = Keywords();
    // Splits at semicolons like the text overload of SetKeywords, but without its test for an
    // empty text: no keywords give a list with one empty word.
    for (size_t start = 0;;) {
        const size_t end = text.find(';', start);
        words.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return words;
}

void TCustomExifData::SetKeywords(std::span<const std::string> words) {
    std::string joined;
    // The separator goes between words, so the joined text has no semicolon at its end. A word
    // that contains one itself comes back as two keywords.
    for (size_t i = 0; i < words.size(); ++i) {
        if (i)
            joined += ';';
        joined += words[i];
    }
    // Passing on to the text overload keeps the tag and both XMP arrays in step through one path.
    // An empty list becomes an empty text and removes the keywords.
    SetKeywords(std::string_view(joined));
}

double TCustomExifData::ShutterSpeedInMSecs() const {
    const auto value = ShutterSpeedValue();
    if (value.MissingOrInvalid())
        return 0;
    // The shutter speed is an APEX value, the negative base-2 logarithm of the time in seconds. A
    // value of 3 is 1/8 second, so 125 ms, and -1 is 2 seconds, so 2000 ms.
    return 1000.0 / std::pow(2.0, value.Quotient());
}

void TCustomExifData::SetAllDateTimeValues(TDateTimeTagValue value) {
    // Encloses the three setters, whose own guards nest inside it. Each still finds its own zone
    // for the mirror.
    TUpdateGuard update(*this);
    SetDateTime(value);
    SetDateTimeOriginal(value);
    SetDateTimeDigitized(value);
}

void TCustomExifData::Rewrite() {
    // Holds one update open while each property is read through its getter and set again, which
    // brings the XMP mirrors in line with the tags. A value the getter reports as missing is
    // removed by its setter, so with FEnsureEnumsInRange set an out-of-range enum loses its tag
    // and mirror here.
    TUpdateGuard update(*this);
    SetCameraMake(CameraMake());
    SetCameraModel(CameraModel());
    SetCopyright(Copyright());
    SetDateTime(DateTime());
    SetImageDescription(ImageDescription());
    SetOrientation(Orientation());
    // Properties held as objects are assigned to themselves, the counterpart of calling a setter
    // with its getter's value.
    FResolution->Assign(FResolution.get());
    SetSoftware(Software());
    SetAuthor(Author());
    // Comments may come from the Exif user comment, in which case this also creates the Windows
    // comment tag.
    SetComments(Comments());
    SetKeywords(Keywords());
    SetSubject(Subject());
    SetTitle(Title());
    // When the tag is missing, the getter supplies the XMP rating, so this line can carry a rating
    // from the packet into the Exif block.
    SetUserRating(UserRating());
    SetApertureValue(ApertureValue());
    SetBrightnessValue(BrightnessValue());
    SetColorSpace(ColorSpace());
    SetContrast(Contrast());
    SetCompressedBitsPerPixel(CompressedBitsPerPixel());
    SetDateTimeOriginal(DateTimeOriginal());
    SetDateTimeDigitized(DateTimeDigitized());
    SetDigitalZoomRatio(DigitalZoomRatio());
    FExifVersion->Assign(FExifVersion.get());
    SetExifImageWidth(ExifImageWidth());
    SetExifImageHeight(ExifImageHeight());
    SetExposureBiasValue(ExposureBiasValue());
    SetExposureIndex(ExposureIndex());
    SetExposureMode(ExposureMode());
    SetExposureProgram(ExposureProgram());
    SetExposureTime(ExposureTime());
    SetFileSource(FileSource());
    FFlash->Assign(FFlash.get());
    FFlashPixVersion->Assign(FFlashPixVersion.get());
    SetFNumber(FNumber());
    SetFocalLength(FocalLength());
    // If the tag is absent but the value can be derived, the derived number is stored here and is
    // from then on read as a stored one.
    SetFocalLengthIn35mmFilm(FocalLengthIn35mmFilm());
    FFocalPlaneResolution->Assign(FFocalPlaneResolution.get());
    SetGainControl(GainControl());
    SetImageUniqueID(ImageUniqueID());
    FISOSpeedRatings->Assign(FISOSpeedRatings.get());
    SetLightSource(LightSource());
    SetMaxApertureValue(MaxApertureValue());
    SetMeteringMode(MeteringMode());
    SetRelatedSoundFile(RelatedSoundFile());
    SetCustomRendered(CustomRendered());
    SetSaturation(Saturation());
    SetSceneCaptureType(SceneCaptureType());
    SetSceneType(SceneType());
    SetSensingMethod(SensingMethod());
    SetSharpness(Sharpness());
    SetShutterSpeedValue(ShutterSpeedValue());
    SetSpectralSensitivity(SpectralSensitivity());
    SetSubjectDistance(SubjectDistance());
    SetSubjectDistanceRange(SubjectDistanceRange());
    SetSubjectLocation(SubjectLocation());
    FGPSVersion->Assign(FGPSVersion.get());
    FGPSLatitude->Assign(FGPSLatitude.get());
    FGPSLongitude->Assign(FGPSLongitude.get());
    FGPSAltitude->Assign(FGPSAltitude.get());
    SetGPSSatellites(GPSSatellites());
    SetGPSStatus(GPSStatus());
    SetGPSMeasureMode(GPSMeasureMode());
    SetGPSDOP(GPSDOP());
    FGPSSpeed->Assign(FGPSSpeed.get());
    FGPSTrack->Assign(FGPSTrack.get());
    FGPSImgDirection->Assign(FGPSImgDirection.get());
    SetGPSMapDatum(GPSMapDatum());
    FGPSDestLatitude->Assign(FGPSDestLatitude.get());
    FGPSDestLongitude->Assign(FGPSDestLongitude.get());
    FGPSDestBearing->Assign(FGPSDestBearing.get());
    FGPSDestDistance->Assign(FGPSDestDistance.get());
    SetGPSDifferential(GPSDifferential());
    // Stores the combined result, so a day borrowed from DateTime or DateTimeOriginal becomes the
    // GPS date stamp and the seconds become whole. If no date and time can be formed, both GPS
    // tags are removed.
    SetGPSDateTimeUTC(GPSDateTimeUTC());
    SetThumbnailOrientation(ThumbnailOrientation());
    FThumbnailResolution->Assign(FThumbnailResolution.get());
}

} // namespace orvex
