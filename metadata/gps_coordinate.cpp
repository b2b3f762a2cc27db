/*
 * Reads and writes a GPS position as two tags in the owner's GPS section, keeping no copy of the
 * values: getters go back to the section on each call. The typed Assign overloads turn their
 * arguments into fractions, carry sixties and meet in SetCoordinate, which stores the elements and
 * then calls SetDirection. That last step writes the letter and rebuilds the XMP copy from what
 * the section now holds, so the elements have to be stored first. Copying from another coordinate
 * also ends in SetCoordinate, but without the carry.
 */
#include "metadata/gps_coordinate.h"

#include "metadata/exceptions.h"
#include "metadata/exif_data.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace orvex {

namespace {

// value - 60 when the value is 60 or more (in its own denominator); answers whether it did.
bool TakeSixty(TTiffLongWordFraction &value) {
    // Compares without dividing, in 64 bits because sixty times a large denominator exceeds 32.
    // For example 6150/100 is at least 6000/100 and becomes 150/100.
    if (value.Denominator == 0 || uint64_t(value.Numerator) < 60ull * value.Denominator)
        return false;
    value.Numerator = uint32_t(value.Numerator - 60ull * value.Denominator);
    return true;
}

// value + 1; nothing when that does not fit.
std::optional<TTiffLongWordFraction> TryPlusOne(TTiffLongWordFraction value) {
    // One whole equals the denominator, so 515/10 becomes 525/10.
    const uint64_t n = uint64_t(value.Numerator) + value.Denominator;
    if (value.Denominator == 0 || n > UINT32_MAX)
        return std::nullopt;
    return TTiffLongWordFraction(uint32_t(n), value.Denominator);
}

TTiffLongWordFraction PlusOne(TTiffLongWordFraction value) {
    // A missing value stays missing here, so ERangeError is left to mean a numerator that no
    // longer fits.
    if (value.Denominator == 0)
        return value;
    auto result = TryPlusOne(value);
    if (!result)
        throw ERangeError();
    return *result;
}

// Seconds of 60 or more carry into the minutes, minutes of 60 or more into the degrees.
void Carry(TTiffLongWordFraction &degrees, TTiffLongWordFraction &minutes,
           TTiffLongWordFraction &seconds) {
    // Seconds go first, because the minute they add can itself complete an hour of arc: 10° 59'
    // 60" becomes 10° 60' 0" and then 11° 0' 0".
    if (TakeSixty(seconds))
        minutes = PlusOne(minutes);
    if (TakeSixty(minutes))
        degrees = PlusOne(degrees);
}

} // namespace

// The reference tag is the ID just below the position tag: 1 for latitude's default 2, and 3 for
// longitude's default 4. The letters are kept as a view, so the text passed in must outlive the
// object, as the literals of the derived classes do.
TCustomGPSCoordinate::TCustomGPSCoordinate(TCustomExifData *owner, TTiffTagID tag,
                                           std::string_view validLetters)
    : TObjectTagValue(owner), FRefTagID(TTiffTagID(tag - 1)), FTagID(tag),
      FXMPName(GetGPSTagXMPName(tag)), FValidLetters(validLetters) {}

TTiffLongWordFraction TCustomGPSCoordinate::Element(int index) const {
    return Section(esGPS).GetFractionValue(FTagID, index);
}

char TCustomGPSCoordinate::Direction() const {
    return ReadGPSRefLetter(Section(esGPS), FRefTagID);
}

bool TCustomGPSCoordinate::IsValidLetter(char letter) const {
    // Zero means no direction and counts as valid, which lets a coordinate without a letter be
    // assigned across kinds.
    return letter == 0 || FValidLetters.find(letter) != std::string_view::npos;
}

bool TCustomGPSCoordinate::MissingOrInvalid() const {
    // Seconds are optional and not tested. The letter is required here, although ToString and
    // DecimalDegrees work without it.
    return Degrees().MissingOrInvalid() || Minutes().MissingOrInvalid() || Direction() == 0;
}

void TCustomGPSCoordinate::SetDirection(char letter) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    TExifSection &gps = Section(esGPS);
    if (letter == 0) {
        gps.Remove(FRefTagID);
        // The XMP form ends in the letter, so it cannot be kept once the letter is gone.
        FOwner->RemoveXMP(TXMPNamespace::xsExif, FXMPName);
        return;
    }
    // DirectionEnum and DecimalDegrees compare with capitals only, so 's' is stored as 'S'.
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    gps.SetStringValue(FRefTagID, std::string(1, letter));
    // Built after the letter is stored, since ToXMPString reads it back from the section. An empty
    // text, as when degrees are missing, leaves the XMP copy untouched.
    const std::string xmp = ToXMPString();
    if (!xmp.empty())
        FOwner->MirrorXMP(TXMPNamespace::xsExif, FXMPName, xmp);
}

void TCustomGPSCoordinate::SetCoordinate(TTiffLongWordFraction degrees,
                                         TTiffLongWordFraction minutes, char direction,
                                         TTiffLongWordFraction seconds) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    const bool withSeconds = !seconds.MissingOrInvalid();
    const int32_t count = withSeconds ? 3 : 2;
    // Numerator and denominator pairs in machine byte order, the form in which a tag holds its
    // data. With a count of 2 the last pair is not used.
    uint32_t values[6] = {degrees.Numerator,   degrees.Denominator, minutes.Numerator,
                          minutes.Denominator, seconds.Numerator,   seconds.Denominator};
    TExifSection &gps = Section(esGPS);
    TExifTag *tag = gps.Find(FTagID);
    if (!tag)
        tag = gps.AddTag(FTagID, tdLongWordFraction, count);
    // Sets type and count as well as data, so an existing tag of another type or length is brought
    // into this form.
    tag->UpdateData(tdLongWordFraction, count, values);
    // Comes last so that the XMP copy is made from the new elements. A letter of 0 keeps the
    // position but removes the reference tag and the XMP copy.
    SetDirection(direction);
}

std::optional<double> TCustomGPSCoordinate::DecimalDegrees() const {
    const auto degrees = Degrees(), minutes = Minutes(), seconds = Seconds();
    if (degrees.MissingOrInvalid() || minutes.MissingOrInvalid())
        return std::nullopt;
    // 48° 51' 24.56" gives 48 + 0.85 + 0.0068222, about 48.8568222. South and west then turn it
    // negative, and a missing letter leaves it positive.
    double value = degrees.Quotient() + minutes.Quotient() / 60.0 + seconds.Quotient() / 3600.0;
    const char letter = Direction();
    if (letter == 'W' || letter == 'S')
        value = -value;
    return value;
}

std::string TCustomGPSCoordinate::ToString() const {
    const auto degrees = Degrees(), minutes = Minutes(), seconds = Seconds();
    if (degrees.MissingOrInvalid() || minutes.MissingOrInvalid())
        return {};
    const char letter = Direction();
    const std::string suffix = letter ? std::string(1, letter) : std::string();
    // Without seconds the minutes carry the fraction, so they are written as a decimal number:
    // 515/10 shows as 51.5.
    if (seconds.MissingOrInvalid())
        return degrees.ToString() + "," + FormatFloatG(minutes.Quotient(), DecimalSeparator()) +
               suffix;
    return degrees.ToString() + "," + minutes.ToString() + "," + seconds.ToString() + suffix;
}

std::string TCustomGPSCoordinate::ToStringDegreMinuteSeconde() const {
    auto degrees = Degrees(), minutes = Minutes(), seconds = Seconds();
    if (degrees.MissingOrInvalid() || minutes.MissingOrInvalid())
        return {};
    if (seconds.MissingOrInvalid())
        return ToString();
    const char letter = Direction();
    const std::string suffix = letter ? std::string(1, letter) : std::string();
    // Seconds that show as 60.00 carry into the minutes (a getter never raises: values too
    // large to carry are shown as they are).
    double shown = std::round(seconds.Quotient() * 100.0) / 100.0;
    if (shown >= 60.0) {
        if (auto carried = TryPlusOne(minutes)) {
            // Works on copies, so the shown values change together or not at all. For 10° 59'
            // 59.996" the minutes reach 60 and drop to 0, the degrees become 11 and the seconds
            // 0.00.
            TTiffLongWordFraction m = *carried, d = degrees;
            bool fits = true;
            if (TakeSixty(m)) {
                auto more = TryPlusOne(d);
                fits = more.has_value();
                if (fits)
                    d = *more;
            }
            if (fits) {
                shown -= 60.0;
                minutes = m;
                degrees = d;
            }
        }
    }
    return fmt::format("{}° {}' {}\" {}", degrees.ToString(), minutes.ToString(),
                       FormatFloatFixed(shown, 2, DecimalSeparator()), suffix);
}

std::string TCustomGPSCoordinate::ToStringDegreDecimal() const {
    auto value = DecimalDegrees();
    return value ? FormatFloatFixed(*value, 8, DecimalSeparator()) : std::string();
}

std::string TCustomGPSCoordinate::ToXMPString() const {
    const auto degrees = Degrees(), minutes = Minutes(), seconds = Seconds();
    const char letter = Direction();
    if (degrees.MissingOrInvalid() || minutes.MissingOrInvalid() || letter == 0)
        return {};
    // No sign is applied, because the hemisphere is carried by the letter at the end.
    const double total =
        degrees.Quotient() + minutes.Quotient() / 60.0 + seconds.Quotient() / 3600.0;
    double whole = std::floor(total);
    // Minutes with 7 decimals; a value that rounds to 60 carries into the degrees.
    double rest = std::round((total - whole) * 60.0 * 1e7) / 1e7;
    // Tested after rounding: 59.99999999 minutes would otherwise print as 60.0000000.
    if (rest >= 60.0) {
        rest -= 60.0;
        whole += 1.0;
    }
    // Width 10 with 7 decimals pads the minutes to two digits, as in 05.5000000. 48° 51' 24.56"
    // north gives "48,51.4093333N".
    return fmt::format("{},{:010.7f}{}", uint64_t(whole), rest, letter);
}

void TCustomGPSCoordinate::Assign(const TCustomGPSCoordinate *source) {
    TCustomExifData::TUpdateGuard update(*FOwner);
    if (!source) {
        Section(esGPS).Remove(FTagID);
        Section(esGPS).Remove(FRefTagID);
        FOwner->RemoveXMP(TXMPNamespace::xsExif, FXMPName);
        return;
    }
    // Compares the exact dynamic types, so a latitude matches only another latitude object and not
    // a class derived from it.
    const bool sameKind = typeid(*source) == typeid(*this);
    if (sameKind && !source->Section(esGPS).Find(source->FTagID)) {
        Assign(nullptr);
        return;
    }
    const char letter = source->Direction();
    // Thrown before a tag is touched, so a refused source leaves this coordinate as it was. A
    // latitude marked N cannot go into a longitude, whose letters are W and E.
    if (!sameKind && !IsValidLetter(letter))
        throw EInvalidOperation("Cannot assign a coordinate of another kind");
    // A source without position clears: no tag of 0/0 elements is written.
    if (source->Degrees().MissingOrInvalid() || source->Minutes().MissingOrInvalid()) {
        Assign(nullptr);
        return;
    }
    // Element values, never raw bytes: the source block may be in the other byte order.
    const auto degrees = source->Degrees(), minutes = source->Minutes(),
               seconds = source->Seconds();
    // Missing seconds are passed on as they are, and SetCoordinate then writes two elements.
    SetCoordinate(degrees, minutes, letter, seconds);
}

void TCustomGPSCoordinate::AssignWhole(uint32_t degrees, uint32_t minutes,
                                       TTiffLongWordFraction seconds, char letter) {
    // Whole numbers become fractions over 1. With 48, 59 and 75/1 the carry gives 49, 0 and 15/1.
    TTiffLongWordFraction d(degrees, 1), m(minutes, 1);
    Carry(d, m, seconds);
    SetCoordinate(d, m, letter, seconds);
}

namespace {

char LatitudeLetter(TGPSLatitudeRef value) {
    // The missing value maps to 0, which makes SetDirection remove the reference tag instead of
    // writing a letter.
    return value == TGPSLatitudeRef::ltNorth ? 'N' : value == TGPSLatitudeRef::ltSouth ? 'S' : 0;
}

char LongitudeLetter(TGPSLongitudeRef value) {
    return value == TGPSLongitudeRef::lnWest ? 'W' : value == TGPSLongitudeRef::lnEast ? 'E' : 0;
}

} // namespace

void TGPSLatitude::Assign(TTiffLongWordFraction degrees, TTiffLongWordFraction minutes,
                          TTiffLongWordFraction seconds, TGPSLatitudeRef direction) {
    // Changes the by-value parameters only, and keeps the denominators the caller chose.
    Carry(degrees, minutes, seconds);
    SetCoordinate(degrees, minutes, LatitudeLetter(direction), seconds);
}

void TGPSLatitude::Assign(uint32_t degrees, uint32_t minutes, TTiffLongWordFraction seconds,
                          TGPSLatitudeRef direction) {
    AssignWhole(degrees, minutes, seconds, LatitudeLetter(direction));
}

void TGPSLatitude::Assign(uint32_t degrees, uint32_t minutes, double seconds,
                          TGPSLatitudeRef direction) {
    // The carry tests the converted fraction, not the double, so seconds that the conversion
    // rounds up to 60 still move into the minutes.
    AssignWhole(degrees, minutes, TTiffLongWordFraction::Create(seconds),
                LatitudeLetter(direction));
}

void TGPSLatitude::Assign(uint32_t degrees, uint32_t minutes, uint32_t seconds,
                          TGPSLatitudeRef direction) {
    AssignWhole(degrees, minutes, TTiffLongWordFraction(seconds, 1), LatitudeLetter(direction));
}

TGPSLatitudeRef TGPSLatitude::DirectionEnum() const {
    // The letter comes from the stored tag and may be anything. Whatever is not N or S, including
    // a W, reads as missing.
    switch (Direction()) {
    case 'N':
        return TGPSLatitudeRef::ltNorth;
    case 'S':
        return TGPSLatitudeRef::ltSouth;
    default:
        return TGPSLatitudeRef::ltMissingOrInvalid;
    }
}

void TGPSLongitude::Assign(TTiffLongWordFraction degrees, TTiffLongWordFraction minutes,
                           TTiffLongWordFraction seconds, TGPSLongitudeRef direction) {
    // Carries before storing, so 2° 59' 60" is written as 3° 0' 0" and the XMP copy is made from
    // the same carried values.
    Carry(degrees, minutes, seconds);
    SetCoordinate(degrees, minutes, LongitudeLetter(direction), seconds);
}

void TGPSLongitude::Assign(uint32_t degrees, uint32_t minutes, TTiffLongWordFraction seconds,
                           TGPSLongitudeRef direction) {
    AssignWhole(degrees, minutes, seconds, LongitudeLetter(direction));
}

void TGPSLongitude::Assign(uint32_t degrees, uint32_t minutes, double seconds,
                           TGPSLongitudeRef direction) {
    AssignWhole(degrees, minutes, TTiffLongWordFraction::Create(seconds),
                LongitudeLetter(direction));
}

void TGPSLongitude::Assign(uint32_t degrees, uint32_t minutes, uint32_t seconds,
                           TGPSLongitudeRef direction) {
    // Whole seconds go over 1, so 75 is stored as 15/1 with one more minute.
    AssignWhole(degrees, minutes, TTiffLongWordFraction(seconds, 1), LongitudeLetter(direction));
}

TGPSLongitudeRef TGPSLongitude::DirectionEnum() const {
    // Only capitals match. SetDirection stores capitals, but a lower-case letter returned from a
    // loaded block would read as missing.
    switch (Direction()) {
    case 'W':
        return TGPSLongitudeRef::lnWest;
    case 'E':
        return TGPSLongitudeRef::lnEast;
    default:
        return TGPSLongitudeRef::lnMissingOrInvalid;
    }
}

} // namespace orvex
