/*
 * Gives typed access to groups of Exif tags: flash, versions, resolutions, ISO speeds and GPS
 * fractions. The objects are views: they look the tag up in the owner's section on each call,
 * except a TExifVersion without an owner, which keeps its digits itself. Setters write the tag
 * first and then, where the value has an XMP counterpart, bring that property into line through
 * the owner, whose write policy decides what happens. Update guards nest, since an Assign holds
 * one while the setters it calls take their own. Assign reads what it needs from the source before
 * it writes, so source and target may share their data.
 */
#include "metadata/tag_value_objects.h"

#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/text_helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace orvex {

namespace {

// The formatted number has at most one '.', so replacing every one changes just the decimal point.
std::string WithSeparator(std::string text, char decimalSeparator) {
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

constexpr TTiffDataTypes kRationalTypes = TiffTypes({tdLongWordFraction, tdLongIntFraction});
constexpr TTiffDataTypes kShortTypes = TiffTypes({tdWord, tdSmallInt});

} // namespace

// Six significant digits without trailing zeros: 72.0 gives 72, and 72.5 with a comma as separator
// gives 72,5.
std::string FormatFloatG(double value, char decimalSeparator) {
    return WithSeparator(fmt::format("{:g}", value), decimalSeparator);
}

// Keeps trailing zeros: 2.5 with 2 decimals and a comma gives 2,50.
std::string FormatFloatFixed(double value, int decimals, char decimalSeparator) {
    return WithSeparator(fmt::format("{:.{}f}", value, decimals), decimalSeparator);
}

// An empty result means the tag has no XMP property of its own here. That holds for 1, 3, 19 and
// 21, the hemisphere letters, which XMP writes inside the coordinate's text.
std::string_view GetGPSTagXMPName(TTiffTagID id) {
    switch (id) {
    case 0:
        return "GPSVersionID";
    case 2:
        return "GPSLatitude";
    case 4:
        return "GPSLongitude";
    case 5:
        return "GPSAltitudeRef";
    case 6:
        return "GPSAltitude";
    case 7:
        return "GPSTimeStamp";
    case 8:
        return "GPSSatellites";
    case 9:
        return "GPSStatus";
    case 10:
        return "GPSMeasureMode";
    case 11:
        return "GPSDOP";
    case 12:
        return "GPSSpeedRef";
    case 13:
        return "GPSSpeed";
    case 14:
        return "GPSTrackRef";
    case 15:
        return "GPSTrack";
    case 16:
        return "GPSImgDirectionRef";
    case 17:
        return "GPSImgDirection";
    case 18:
        return "GPSMapDatum";
    case 20:
        return "GPSDestLatitude";
    case 22:
        return "GPSDestLongitude";
    case 23:
        return "GPSDestBearingRef";
    case 24:
        return "GPSDestBearing";
    case 25:
        return "GPSDestDistanceRef";
    case 26:
        return "GPSDestDistance";
    case 30:
        return "GPSDifferential";
    default:
        return {};
    }
}

// --- TObjectTagValue

TExifSection &TObjectTagValue::Section(TExifSectionKind kind) const {
    // Needs an owner; objects that can live without one must test FOwner before they come here.
    return FOwner->Sections(kind);
}

char TObjectTagValue::DecimalSeparator() const {
    return FOwner ? FOwner->DecimalSeparator() : '.';
}

// --- TExifFlashInfo

uint16_t TExifFlashInfo::BitSet() const {
    return Section(esDetails).GetWordValue(37385, 0, 0);
}

// Writes the whole flag word and rebuilds the XMP structure from it. Every other flag setter ends
// here, so the tag and its XMP fields change together.
void TExifFlashInfo::SetBitSet(uint16_t bits) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    TExifSection &details = Section(esDetails);
    // No flags at all is stored as no tag, so clearing the last set bit removes it.
    if (bits == 0)
        details.Remove(37385);
    else
        details.SetTagElement(37385, tdWord, 0, {reinterpret_cast<const uint8_t *>(&bits), 2});
    if (bits == 0 || FOwner->XMPWritePolicy() == TXMPWritePolicy::xwRemove) {
        FOwner->RemoveXMP(TXMPNamespace::xsExif, "Flash");
        return;
    }
    TXMPProperty *flash = FOwner->XMPPropertyToUpdate(TXMPNamespace::xsExif, "Flash");
    if (!flash)
        return;
    // The property must be a structure before its fields are fetched by name below.
    flash->SetKind(TXMPPropertyKind::xpStructure);
    const auto boolText = [](bool value) { return std::string(value ? "True" : "False"); };
    // Read back from the tag, which already holds the new bits at this point. XMP takes the two
    // strobe bits as one number: 0 without detection, 2 for not detected, 3 for detected.
    const TExifStrobeLight strobe = StrobeLight();
    const int returnValue = strobe == TExifStrobeLight::esNoDetectionFunction ? 0
                            : strobe == TExifStrobeLight::esUndetected        ? 2
                                                                              : 3;
    // Written directly: the structure exists now, so its fields follow whatever the policy.
    flash->GetSubPropertyByName("Fired").WriteValue(boolText(bits & 1));
    // For bits 0x59 the fields become Fired True, Function False, Mode 3, RedEyeMode True and
    // Return 0.
    flash->GetSubPropertyByName("Function").WriteValue(boolText(bits & 0x20));
    flash->GetSubPropertyByName("Mode").WriteValue(fmt::format("{}", (bits >> 3) & 3));
    flash->GetSubPropertyByName("RedEyeMode").WriteValue(boolText(bits & 0x40));
    flash->GetSubPropertyByName("Return").WriteValue(fmt::format("{}", returnValue));
}

// Reads, changes and rewrites the full word, so the other flags survive.
void TExifFlashInfo::SetBit(int bit, bool value) {
    uint16_t bits = BitSet();
    bits = value ? uint16_t(bits | (1u << bit)) : uint16_t(bits & ~(1u << bit));
    SetBitSet(bits);
}

// Bits 3 and 4 form the mode: 0x08 alone is compulsory fire, 0x10 alone is suppression, both are
// auto and neither is unknown.
TExifFlashMode TExifFlashInfo::Mode() const {
    const uint16_t bits = BitSet();
    if (bits & 0x10)
        return (bits & 0x08) ? TExifFlashMode::efAuto : TExifFlashMode::efCompulsorySuppression;
    return (bits & 0x08) ? TExifFlashMode::efCompulsoryFire : TExifFlashMode::efUnknown;
}

void TExifFlashInfo::SetMode(TExifFlashMode mode) {
    // Both mode bits are cleared first and the rest kept: setting auto on 0x09 gives 0x01, then
    // 0x11, then 0x19.
    uint16_t bits = uint16_t(BitSet() & ~0x18u);
    if (mode == TExifFlashMode::efCompulsorySuppression || mode == TExifFlashMode::efAuto)
        bits |= 0x10;
    if (mode == TExifFlashMode::efCompulsoryFire || mode == TExifFlashMode::efAuto)
        bits |= 0x08;
    SetBitSet(bits);
}

TExifStrobeLight TExifFlashInfo::StrobeLight() const {
    const uint16_t bits = BitSet();
    // Bit 2 says whether detection exists at all; without it bit 1 is ignored. So 0x04 reads as
    // undetected, 0x06 as detected, and 0x02 as no detection function.
    if (!(bits & 4))
        return TExifStrobeLight::esNoDetectionFunction;
    return (bits & 2) ? TExifStrobeLight::esDetected : TExifStrobeLight::esUndetected;
}

void TExifFlashInfo::SetStrobeLight(TExifStrobeLight value) {
    uint16_t bits = uint16_t(BitSet() & ~0x06u);
    if (value == TExifStrobeLight::esUndetected)
        bits |= 0x04;
    else if (value == TExifStrobeLight::esDetected)
        bits |= 0x06;
    SetBitSet(bits);
}

TTiffLongWordFraction TExifFlashInfo::StrobeEnergy() const {
    return Section(esDetails).GetFractionValue(41483, 0);
}

void TExifFlashInfo::SetStrobeEnergy(TTiffLongWordFraction value) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    Section(esDetails).SetFractionValue(41483, 0, value);
    FOwner->MirrorXMP(TXMPNamespace::xsExif, "FlashEnergy", value.ToString());
}

void TExifFlashInfo::Assign(const TExifFlashInfo *source) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    // Read first: the source may be this object.
    const uint16_t bits = source ? source->BitSet() : 0;
    // A null source gives zero flags, which makes SetBitSet remove the flash tag and its XMP
    // property, and a default energy.
    const TTiffLongWordFraction energy = source ? source->StrobeEnergy() : TTiffLongWordFraction();
    SetBitSet(bits);
    SetStrobeEnergy(energy);
}

bool TExifFlashInfo::MissingOrInvalid() const {
    TExifSection &details = Section(esDetails);
    // One usable tag is enough: an energy without flags still counts as present. A tag stored with
    // another data type counts as missing.
    return !details.TagExists(37385, kShortTypes) && !details.TagExists(41483, kRationalTypes);
}

// --- versions

uint8_t TCustomExifVersion::GetValue(int index) const {
    // The digit's element is counted from FMajorIndex. A missing element reads as 0, like a zero
    // digit.
    uint8_t value = 0;
    if (!Section(FSectionKind).TryGetByteValue(FTagID, FMajorIndex + index, value))
        return 0;
    // A byte that is neither 0..9 nor a digit character reads as 0.
    if (value >= '0')
        value = uint8_t(value - '0');
    // Text and numeric storage give the same result: '2' is 50 and becomes 2, a raw 2 stays 2, and
    // 'A' is 65, becomes 17 and so reads as 0.
    return value <= 9 ? value : 0;
}

// Changes one digit and leaves the others, after making sure that the tag has its four elements.
void TCustomExifVersion::SetValue(int index, uint8_t value) {
    TExifSection &section = Section(FSectionKind);
    TCustomExifData::TUpdateGuard update(*FOwner);
    // A new tag is four characters '0' (or four zero numbers): never a stray zero byte.
    if (!section.Find(FTagID)) {
        const uint8_t blank = FStoreAsChar ? '0' : 0;
        for (int i = 0; i < 4; ++i)
            section.SetTagElement(FTagID, FTiffDataType, i, std::span(&blank, 1));
    } else {
        TExifTag *tag = section.Find(FTagID);
        const uint8_t blank = FStoreAsChar ? '0' : 0;
        // A shorter tag is filled up one element at a time. The loop depends on SetTagElement
        // growing the tag when given the index just past its end.
        while (tag->ElementCount() < 4) {
            const int next = tag->ElementCount();
            section.SetTagElement(FTagID, FTiffDataType, next, std::span(&blank, 1));
        }
    }
    // Values above 9 are held at 9, so one element always holds one digit: with character storage
    // 3 is written as '3' and 12 as '9'.
    const uint8_t byte = uint8_t(std::min<uint8_t>(value, 9) + (FStoreAsChar ? '0' : 0));
    section.SetTagElement(FTagID, FTiffDataType, FMajorIndex + index, std::span(&byte, 1));
}

std::string TCustomExifVersion::AsString() const {
    if (MissingOrInvalid())
        return {};
    return fmt::format("{}.{}.{}", Major(), Minor(), Release());
}

void TCustomExifVersion::SetAsString(std::string_view text) {
    if (text.empty()) {
        Clear();
        return;
    }
    // Characters that are no digits count as 0 rather than raising an error.
    const auto digit = [](char c) { return uint8_t(c >= '0' && c <= '9' ? c - '0' : 0); };
    size_t pos = 0;
    const uint8_t major = digit(text[pos++]);
    uint8_t minor = 0, release = 0;
    if (pos < text.size()) {
        // One character is skipped here whatever it is, but before the release only a non-digit
        // is. So 2.3.1 and 2.31 both give 2, 3 and 1, and 2.3 gives release 0.
        ++pos; // the separator
        if (pos < text.size())
            minor = digit(text[pos++]);
        if (pos < text.size() && !(text[pos] >= '0' && text[pos] <= '9'))
            ++pos;
        if (pos < text.size())
            release = digit(text[pos]);
    }
    // The guard needs an owner, which a TExifVersion may lack; the setters then fill its own
    // fields.
    std::unique_ptr<TCustomExifData::TUpdateGuard> update;
    if (FOwner)
        update = std::make_unique<TCustomExifData::TUpdateGuard>(*FOwner);
    SetMajor(major);
    SetMinor(minor);
    SetRelease(release);
}

void TCustomExifVersion::Clear() {
    Section(FSectionKind).Remove(FTagID);
}

void TCustomExifVersion::Assign(const TCustomExifVersion *source) {
    if (!source || source->MissingOrInvalid()) {
        Clear();
        return;
    }
    // All three digits are read before the first is written, as the source may look at the same
    // tag.
    const uint8_t major = source->Major(), minor = source->Minor(), release = source->Release();
    std::unique_ptr<TCustomExifData::TUpdateGuard> update;
    if (FOwner)
        update = std::make_unique<TCustomExifData::TUpdateGuard>(*FOwner);
    SetMajor(major);
    SetMinor(minor);
    SetRelease(release);
}

// Version 0.0.0 cannot be told from a missing one, so AsString gives an empty text and Assign
// clears the target.
bool TCustomExifVersion::MissingOrInvalid() const {
    return Major() == 0 && Minor() == 0 && Release() == 0;
}

// With an owner the digits live in the tag; without one they live in FValues. SetValue and Clear
// make the same choice and must stay in step with this one.
uint8_t TExifVersion::GetValue(int index) const {
    return FOwner ? TCustomExifVersion::GetValue(index) : FValues[index];
}

void TExifVersion::SetValue(int index, uint8_t value) {
    if (FOwner)
        TCustomExifVersion::SetValue(index, value);
    else
        FValues[index] = std::min<uint8_t>(value, 9);
}

void TExifVersion::Clear() {
    if (FOwner)
        TCustomExifVersion::Clear();
    else
        std::fill(std::begin(FValues), std::end(FValues), 0);
}

// --- resolutions

TCustomExifResolution::TCustomExifResolution(TCustomExifData *owner, TExifSectionKind section,
                                             TTiffTagID xTag, TTiffTagID yTag, TTiffTagID unitTag,
                                             TXMPNamespace schema, std::string_view xName,
                                             std::string_view yName, std::string_view unitName)
    : TObjectTagValue(owner), FSchema(schema), FSectionKind(section), FXTagID(xTag), FYTagID(yTag),
      FUnitTagID(unitTag), FXName(xName), FYName(yName), FUnitName(unitName) {}

TImageResolution::TImageResolution(TCustomExifData *owner)
    : TCustomExifResolution(owner, esGeneral, 282, 283, 296, TXMPNamespace::xsTIFF, "XResolution",
                            "YResolution", "ResolutionUnit") {}

TFocalPlaneResolution::TFocalPlaneResolution(TCustomExifData *owner)
    : TCustomExifResolution(owner, esDetails, 41486, 41487, 41488, TXMPNamespace::xsExif,
                            "FocalPlaneXResolution", "FocalPlaneYResolution",
                            "FocalPlaneResolutionUnit") {}

// Thumbnail resolutions have no XMP counterpart. The unknown namespace marks that, and the setters
// and Assign test it before any XMP call, so the empty names are never used.
TThumbnailResolution::TThumbnailResolution(TCustomExifData *owner)
    : TCustomExifResolution(owner, esThumbnail, 282, 283, 296, TXMPNamespace::xsUnknown, "", "",
                            "") {}

TTiffLongWordFraction TCustomExifResolution::X() const {
    return GetSection().GetFractionValue(FXTagID, 0);
}

TTiffLongWordFraction TCustomExifResolution::Y() const {
    return GetSection().GetFractionValue(FYTagID, 0);
}

// Shared by SetX and SetY: the tag first, then the XMP property with the fraction's text.
void TCustomExifResolution::SetFraction(TTiffTagID id, std::string_view name,
                                        TTiffLongWordFraction value) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    GetSection().SetFractionValue(id, 0, value);
    if (FSchema != TXMPNamespace::xsUnknown)
        FOwner->MirrorXMP(FSchema, name, value.ToString());
}

void TCustomExifResolution::SetX(TTiffLongWordFraction value) {
    SetFraction(FXTagID, FXName, value);
}

void TCustomExifResolution::SetY(TTiffLongWordFraction value) {
    SetFraction(FYTagID, FYName, value);
}

uint16_t TCustomExifResolution::Units() const {
    // A missing unit tag reads as 1, for which ToString prints no unit.
    return GetSection().GetWordValue(FUnitTagID, 0, 1);
}

void TCustomExifResolution::SetUnits(uint16_t value) {
    // Refused before the guard and the write, so a value over 127 changes nothing.
    if (value > 127)
        throw ERangeError();
    TCustomExifData::TUpdateGuard update(*FOwner);
    GetSection().SetWordValue(FUnitTagID, 0, value);
    if (FSchema == TXMPNamespace::xsUnknown)
        return;
    // Unit 1 is still written to the tag, but in XMP it is expressed by removing the property.
    if (value == 1)
        FOwner->RemoveXMP(FSchema, FUnitName);
    else
        FOwner->MirrorXMP(FSchema, FUnitName, fmt::format("{}", value));
}

std::string TCustomExifResolution::ToString() const {
    if (MissingOrInvalid())
        return {};
    const uint16_t units = Units();
    // Unit 2 prints an inch mark and 3 prints cm, after both numbers: 72 by 72 with unit 3 gives
    // 72cm x 72cm. Other units print the bare numbers.
    const char *unit = units == 2 ? "\"" : units == 3 ? "cm" : "";
    const char sep = DecimalSeparator();
    return FormatFloatG(X().Quotient(), sep) + unit + " x " + FormatFloatG(Y().Quotient(), sep) +
           unit;
}

void TCustomExifResolution::Assign(const TCustomExifResolution *source) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    // A source lacking a usable X or Y clears the target completely, its unit and XMP properties
    // included.
    if (!source || source->MissingOrInvalid()) {
        GetSection().Remove(FXTagID);
        GetSection().Remove(FYTagID);
        GetSection().Remove(FUnitTagID);
        if (FSchema != TXMPNamespace::xsUnknown) {
            FOwner->RemoveXMP(FSchema, FXName);
            FOwner->RemoveXMP(FSchema, FYName);
            FOwner->RemoveXMP(FSchema, FUnitName);
        }
        return;
    }
    // Taken out before the first setter runs, because the source may be this object.
    const auto x = source->X(), y = source->Y();
    const uint16_t units = source->Units();
    SetX(x);
    SetY(y);
    // SetUnits raises above 127, and a source read from a file may hold more, so the value is
    // capped here.
    SetUnits(std::min<uint16_t>(units, 127));
}

bool TCustomExifResolution::MissingOrInvalid() const {
    // Both axes must be there as unsigned fractions. The unit does not count, since Units has a
    // fallback.
    return !GetSection().TagExists(FXTagID, TiffTypes({tdLongWordFraction})) ||
           !GetSection().TagExists(FYTagID, TiffTypes({tdLongWordFraction}));
}

// --- TISOSpeedRatings

TExifTag *TISOSpeedRatings::ValidTag() const {
    // The gate for the readers below: a tag of another data type is treated as if it were not
    // there.
    TExifTag *tag = Section(esDetails).Find(34855);
    return tag && (tag->DataType() == tdWord || tag->DataType() == tdSmallInt) ? tag : nullptr;
}

int TISOSpeedRatings::Count() const {
    TExifTag *tag = ValidTag();
    return tag ? tag->ElementCount() : 0;
}

// Zero or a negative count removes the tag and its XMP sequence. A positive count resizes a usable
// tag or creates one of words.
void TISOSpeedRatings::SetCount(int count) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    if (count <= 0) {
        Section(esDetails).Remove(34855);
        FOwner->RemoveXMP(TXMPNamespace::xsExif, "ISOSpeedRatings");
        return;
    }
    if (TExifTag *tag = ValidTag())
        tag->SetElementCount(count);
    else {
        // ValidTag is also null for a tag of the wrong type, so that one has to go before a new
        // one is added.
        Section(esDetails).Remove(34855);
        Section(esDetails).AddTag(34855, tdWord, count);
    }
}

uint16_t TISOSpeedRatings::Items(int index) const {
    TExifTag *tag = ValidTag();
    return tag ? tag->ReadWord(index, 0) : 0;
}

void TISOSpeedRatings::SetItems(int index, uint16_t value) {
    // Items are replaced, not appended. Without a usable tag the count is 0 and every index
    // raises; SetCount has to make room first.
    if (index < 0 || index >= Count())
        throw EListError(index);
    TCustomExifData::TUpdateGuard update(*FOwner);
    Section(esDetails).SetTagElement(34855, tdWord, index,
                                     {reinterpret_cast<const uint8_t *>(&value), 2});
    TXMPProperty *property = FOwner->XMPPropertyToUpdate(TXMPNamespace::xsExif, "ISOSpeedRatings");
    if (!property) {
        // No property to update normally means XMP is left alone, but under the removing policy an
        // old sequence must not outlive the change.
        if (FOwner->XMPWritePolicy() == TXMPWritePolicy::xwRemove)
            FOwner->RemoveXMP(TXMPNamespace::xsExif, "ISOSpeedRatings");
        return;
    }
    property->SetKind(TXMPPropertyKind::xpSeqArray);
    // The sequence may be shorter than the tag: writing index 2 into a sequence of one item first
    // makes it three long.
    if (property->SubPropertyCount() < index + 1)
        property->SetSubPropertyCount(index + 1);
    property->GetSubProperty(index).WriteValue(fmt::format("{}", value));
}

std::string TISOSpeedRatings::AsString() const {
    TExifTag *tag = ValidTag();
    return tag ? tag->AsString() : std::string();
}

void TISOSpeedRatings::MirrorSeq(const std::vector<std::string> &items) {
    FOwner->MirrorXMPArray(TXMPNamespace::xsExif, "ISOSpeedRatings", TXMPPropertyKind::xpSeqArray,
                           items);
}

// An empty text removes the tag. Otherwise a usable tag keeps its data type, and one of another
// type is replaced by a tag of words.
void TISOSpeedRatings::SetAsString(std::string_view text) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    if (text.empty()) {
        SetCount(0);
        return;
    }
    TExifTag *tag = ValidTag();
    if (!tag) {
        Section(esDetails).Remove(34855);
        tag = Section(esDetails).AddTag(34855, tdWord, 0);
    }
    tag->SetAsString(text);
    // The mirror is made from the tag's own text after parsing, not from the argument, so XMP
    // follows what was really stored.
    MirrorSeq(SplitCommaText(tag->AsString()));
}

void TISOSpeedRatings::Assign(const TISOSpeedRatings *source) {
    if (source == this)
        return;
    TCustomExifData::TUpdateGuard update(*FOwner);
    TExifTag *from = source ? source->ValidTag() : nullptr;
    if (!from) {
        SetCount(0);
        return;
    }
    // Copied out before the Remove below: a different source object on the same Exif data would
    // otherwise lose the very tag it is read from.
    std::vector<uint16_t> values;
    for (int i = 0; i < from->ElementCount(); ++i)
        values.push_back(from->ReadWord(i, 0));
    Section(esDetails).Remove(34855);
    // The new tag always holds words, even when the source's were signed.
    TExifTag *tag = Section(esDetails).AddTag(34855, tdWord, int32_t(values.size()));
    tag->UpdateData(tdWord, int32_t(values.size()), values.data());
    MirrorSeq(SplitCommaText(tag->AsString()));
}

bool TISOSpeedRatings::MissingOrInvalid() const {
    return ValidTag() == nullptr;
}

// --- GPS fractions

char ReadGPSRefLetter(const TExifSection &gps, TTiffTagID refTag) {
    TExifTag *tag = gps.Find(refTag);
    // An ASCII reference needs two elements, the letter and its terminator. Anything else reads as
    // 0, the missing reference.
    if (!tag || tag->DataType() != tdAscii || tag->ElementCount() < 2)
        return 0;
    const char letter = char(tag->DataPointer()[0]);
    // Lower case is accepted from files, so 'k' reads as 'K' and matches the valid letters.
    return letter >= 'a' && letter <= 'z' ? char(letter - 'a' + 'A') : letter;
}

// 0 stands for no reference and is valid for every kind; Assign therefore tests for it separately.
bool TCustomGPSFraction::IsValidLetter(char letter) const {
    return letter == 0 || FValidLetters.find(letter) != std::string_view::npos;
}

TTiffLongWordFraction TCustomGPSFraction::Value() const {
    return Section(esGPS).GetFractionValue(FMainTagID, 0);
}

void TCustomGPSFraction::SetValue(TTiffLongWordFraction value) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    Section(esGPS).SetFractionValue(FMainTagID, 0, value);
    FOwner->MirrorXMP(TXMPNamespace::xsExif, GetGPSTagXMPName(FMainTagID), value.ToString());
}

char TCustomGPSFraction::Ref() const {
    return ReadGPSRefLetter(Section(esGPS), FRefTagID);
}

void TCustomGPSFraction::SetRef(char letter) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    // Letter 0 becomes an empty text, which is passed to the tag and to XMP alike.
    const std::string text = letter ? std::string(1, letter) : std::string();
    Section(esGPS).SetStringValue(FRefTagID, text);
    // Every reference tag has its XMP name, the destination distance's included.
    FOwner->MirrorXMP(TXMPNamespace::xsExif, GetGPSTagXMPName(FRefTagID), text);
}

std::string TCustomGPSFraction::ToString() const {
    return Value().ToString();
}

void TCustomGPSFraction::Assign(const TCustomGPSFraction *source) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    if (!source) {
        SetValue({});
        SetRef(0);
        return;
    }
    const char letter = source->Ref();
    // The classes with a direction count as one kind, as they share their letters and meaning.
    const bool sameKind = typeid(*source) == typeid(*this) ||
                          (dynamic_cast<const TCustomGPSFractionWithDirection *>(source) &&
                           dynamic_cast<const TCustomGPSFractionWithDirection *>(this));
    // Another kind is accepted only when its letter proves it compatible: a speed with 'K' can go
    // into a distance, one without a reference cannot. The refusal comes before any write.
    if (!sameKind && (letter == 0 || !IsValidLetter(letter)))
        throw EInvalidOperation("Cannot assign a GPS value of another kind");
    const TTiffLongWordFraction value = source->Value();
    SetValue(value);
    SetRef(letter);
}

TGPSAltitude::TGPSAltitude(TCustomExifData *owner) : TCustomGPSFraction(owner, 6, 5, "AB") {}

// The altitude's reference is a byte, not a letter, and 255 stands for a missing one.
uint8_t TGPSAltitude::AltitudeRef() const {
    uint8_t value;
    if (!Section(esGPS).TryGetByteValue(5, 0, value))
        return 255;
    // With range checks on, a stored 2 reads as missing; with them off it is returned as it is,
    // and Ref and ToString then treat it as no reference.
    if (FOwner->EnsureEnumsInRange() && value != 0 && value != 1)
        return 255;
    return value;
}

void TGPSAltitude::SetAltitudeRef(uint8_t value) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    if (value == 255) {
        Section(esGPS).Remove(5);
        FOwner->RemoveXMP(TXMPNamespace::xsExif, "GPSAltitudeRef");
        return;
    }
    Section(esGPS).SetByteValue(5, 0, value);
    FOwner->MirrorXMP(TXMPNamespace::xsExif, "GPSAltitudeRef", fmt::format("{}", value));
}

// Translates the byte into the letters the base class works with, so that Assign and the index
// methods can handle altitudes like the other fractions.
char TGPSAltitude::Ref() const {
    switch (AltitudeRef()) {
    case 0:
        return 'A';
    case 1:
        return 'B';
    default:
        return 0;
    }
}

void TGPSAltitude::SetRef(char letter) {
    // Any letter but 'A' and 'B' gives 255, which removes the tag and its XMP property.
    SetAltitudeRef(letter == 'A' ? 0 : letter == 'B' ? 1 : 255);
}

std::string TGPSAltitude::ToString() const {
    const std::string text = Value().ToString();
    switch (AltitudeRef()) {
    case 0:
        return text + " above sea level";
    case 1:
        return text + " below sea level";
    default:
        return text;
    }
}

// The enumeration values of the reference letters are their place in the valid letters, from
// 1 (0 is the missing value).
int TCustomGPSFraction::RefIndex() const {
    // With the letters KMN, 'M' is at place 1 and gives 2. A letter outside the list gives 0, just
    // like a missing one.
    const char letter = Ref();
    const size_t place = FValidLetters.find(letter);
    return letter == 0 || place == std::string_view::npos ? 0 : int(place) + 1;
}

// The reverse of RefIndex: 2 picks 'M' from KMN, and an index outside the list clears the
// reference.
void TCustomGPSFraction::SetRefIndex(int index) {
    SetRef(index >= 1 && size_t(index) <= FValidLetters.size() ? FValidLetters[size_t(index - 1)]
                                                               : 0);
}

// The units must be listed in the order of the valid letters, one for each, because the index is
// used without a further check. The fallback text is returned whole when there is no valid
// reference.
std::string TCustomGPSFraction::WithUnit(std::span<const std::string_view> units,
                                         std::string_view otherwise) const {
    const int index = RefIndex();
    if (index == 0)
        return std::string(otherwise);
    return Value().ToString() + std::string(units[size_t(index - 1)]);
}

TGPSSpeed::TGPSSpeed(TCustomExifData *owner) : TCustomGPSFraction(owner, 13, 12, "KMN") {}

std::string TGPSSpeed::ToString() const {
    static constexpr std::string_view kUnits[] = {" km/h", " mph", " kt"};
    // Without a reference the bare number is shown.
    return WithUnit(kUnits, Value().ToString());
}

TCustomGPSFractionWithDirection::TCustomGPSFractionWithDirection(TCustomExifData *owner,
                                                                 TTiffTagID mainTag)
    : TCustomGPSFraction(owner, mainTag, TTiffTagID(mainTag - 1), "TM") {}

std::string TCustomGPSFractionWithDirection::ToString() const {
    static constexpr std::string_view kUnits[] = {"° true north", "° magnetic north"};
    return WithUnit(kUnits, Value().ToString());
}

TGPSDestDistance::TGPSDestDistance(TCustomExifData *owner)
    : TCustomGPSFraction(owner, 26, 25, "KMN") {}

std::string TGPSDestDistance::ToString() const {
    static constexpr std::string_view kUnits[] = {" km", " mi", " kt"};
    // Unlike speeds and directions, a distance without a valid reference gives an empty text
    // instead of a bare number.
    return WithUnit(kUnits, {});
}

} // namespace orvex
