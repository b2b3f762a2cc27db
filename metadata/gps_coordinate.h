// GPS coordinates of an Exif block: a RATIONAL tag of degrees, minutes and optional seconds
// beside a reference tag holding the hemisphere letter, read and written in the owner's GPS
// section, with the XMP copy kept in the standard "DDD,MM.mmmmmmmk" form. No Qt here.
#pragma once

#include "metadata/tag_value_objects.h"

#include <optional>

namespace orvex {

enum class TGPSLatitudeRef : uint8_t { ltMissingOrInvalid, ltNorth, ltSouth };
enum class TGPSLongitudeRef : uint8_t { lnMissingOrInvalid, lnWest, lnEast };

class TCustomGPSCoordinate : public TObjectTagValue {
public:
    TCustomGPSCoordinate(TCustomExifData *owner, TTiffTagID tag, std::string_view validLetters);

    TTiffLongWordFraction Degrees() const { return Element(0); }
    TTiffLongWordFraction Minutes() const { return Element(1); }
    TTiffLongWordFraction Seconds() const { return Element(2); }
    char Direction() const;
    // Letter 0 removes the reference tag and the XMP copy.
    void SetDirection(char letter);
    // Two elements when the seconds are missing, else three; then the letter.
    virtual void SetCoordinate(TTiffLongWordFraction degrees, TTiffLongWordFraction minutes,
                               char direction, TTiffLongWordFraction seconds);

    // "48,51,2456/100N" (fraction texts), or "48,51.5N" without seconds; empty when degrees
    // or minutes are missing.
    std::string ToString() const;
    std::string AsString() const { return ToString(); }
    // "48° 51' 24.56\" N" with the owner's decimal separator.
    std::string ToStringDegreMinuteSeconde() const;
    // Signed decimal degrees with 8 decimals and the owner's decimal separator.
    std::string ToStringDegreDecimal() const;
    // Signed decimal degrees, south and west negative; nothing when degrees or minutes are
    // missing.
    std::optional<double> DecimalDegrees() const;
    // The XMP form: "DDD,MM.mmmmmmmk" with '.' always; empty when missing.
    std::string ToXMPString() const;

    // Null clears. A coordinate of the same kind copies the element values (never the raw
    // bytes: the source may be in the other byte order) and the letter; another kind is
    // taken when its letter is valid here, else EInvalidOperation.
    void Assign(const TCustomGPSCoordinate *source);
    bool MissingOrInvalid() const override;
    bool IsValidLetter(char letter) const;
    TTiffTagID TagID() const { return FTagID; }

protected:
    TTiffLongWordFraction Element(int index) const;
    void AssignWhole(uint32_t degrees, uint32_t minutes, TTiffLongWordFraction seconds,
                     char letter);

    TTiffTagID FRefTagID;
    TTiffTagID FTagID;
    std::string FXMPName;
    std::string_view FValidLetters;
};

class TGPSLatitude : public TCustomGPSCoordinate {
public:
    TGPSLatitude(TCustomExifData *owner, TTiffTagID tag = 2)
        : TCustomGPSCoordinate(owner, tag, "NS") {}
    using TCustomGPSCoordinate::Assign;
    void Assign(TTiffLongWordFraction degrees, TTiffLongWordFraction minutes,
                TTiffLongWordFraction seconds, TGPSLatitudeRef direction);
    void Assign(uint32_t degrees, uint32_t minutes, TTiffLongWordFraction seconds,
                TGPSLatitudeRef direction);
    // Seconds with four decimals at most (the rest is rounded away).
    void Assign(uint32_t degrees, uint32_t minutes, double seconds, TGPSLatitudeRef direction);
    void Assign(uint32_t degrees, uint32_t minutes, uint32_t seconds, TGPSLatitudeRef direction);
    TGPSLatitudeRef DirectionEnum() const;
};

class TGPSLongitude : public TCustomGPSCoordinate {
public:
    TGPSLongitude(TCustomExifData *owner, TTiffTagID tag = 4)
        : TCustomGPSCoordinate(owner, tag, "WE") {}
    using TCustomGPSCoordinate::Assign;
    void Assign(TTiffLongWordFraction degrees, TTiffLongWordFraction minutes,
                TTiffLongWordFraction seconds, TGPSLongitudeRef direction);
    void Assign(uint32_t degrees, uint32_t minutes, TTiffLongWordFraction seconds,
                TGPSLongitudeRef direction);
    void Assign(uint32_t degrees, uint32_t minutes, double seconds, TGPSLongitudeRef direction);
    void Assign(uint32_t degrees, uint32_t minutes, uint32_t seconds, TGPSLongitudeRef direction);
    TGPSLongitudeRef DirectionEnum() const;
};

} // namespace orvex
