// Values that span several Exif tags or pack several fields into one: the flash bits, the
// four-byte versions, the resolutions, the ISO speed list and the GPS value-plus-reference
// pairs. Each object reads and writes its tags in its owner's sections at every access
// (it keeps no copy) and mirrors every change into the owner's XMP packet. No Qt here.
#pragma once

#include "metadata/exif_section.h"
#include "metadata/tiff_fractions.h"
#include "metadata/xmp_namespaces.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class TCustomExifData;

// The user's decimal separator for the texts these objects show: '.' unless the caller sets
// another one on the owner. Numbers written into files never use it.
std::string FormatFloatG(double value, char decimalSeparator);
std::string FormatFloatFixed(double value, int decimals, char decimalSeparator);

// The XMP name of a GPS tag (its Exif name), empty when it has none.
std::string_view GetGPSTagXMPName(TTiffTagID id);

class TObjectTagValue {
public:
    explicit TObjectTagValue(TCustomExifData *owner) : FOwner(owner) {}
    virtual ~TObjectTagValue() = default;
    TObjectTagValue(const TObjectTagValue &) = delete;
    TObjectTagValue &operator=(const TObjectTagValue &) = delete;

    TCustomExifData *Owner() const { return FOwner; }
    virtual bool MissingOrInvalid() const = 0;

protected:
    TExifSection &Section(TExifSectionKind kind) const;
    char DecimalSeparator() const;

    TCustomExifData *FOwner;
};

// The bits of the Flash tag.
enum class TExifFlashMode : uint8_t {
    efUnknown,
    efCompulsoryFire,
    efCompulsorySuppression,
    efAuto
};
enum class TExifStrobeLight : uint8_t { esNoDetectionFunction, esUndetected, esDetected };

class TExifFlashInfo : public TObjectTagValue {
public:
    using TObjectTagValue::TObjectTagValue;

    uint16_t BitSet() const;
    void SetBitSet(uint16_t bits);
    bool Fired() const { return BitSet() & 1; }
    void SetFired(bool value) { SetBit(0, value); }
    TExifFlashMode Mode() const;
    void SetMode(TExifFlashMode mode);
    bool Present() const { return !(BitSet() & 0x20); }
    void SetPresent(bool value) { SetBit(5, !value); }
    bool RedEyeReduction() const { return BitSet() & 0x40; }
    void SetRedEyeReduction(bool value) { SetBit(6, value); }
    TExifStrobeLight StrobeLight() const;
    void SetStrobeLight(TExifStrobeLight value);
    TTiffLongWordFraction StrobeEnergy() const;
    void SetStrobeEnergy(TTiffLongWordFraction value);

    // Null clears both tags.
    void Assign(const TExifFlashInfo *source);
    bool MissingOrInvalid() const override;

private:
    void SetBit(int bit, bool value);
};

// A version tag holding one digit a byte (Exif, FlashPix, interoperability as characters,
// GPS as numbers).
class TCustomExifVersion : public TObjectTagValue {
public:
    TCustomExifVersion(TCustomExifData *owner, TExifSectionKind section, TTiffTagID tag,
                       int majorIndex, bool storeAsChar, uint16_t dataType)
        : TObjectTagValue(owner), FMajorIndex(majorIndex), FSectionKind(section),
          FStoreAsChar(storeAsChar), FTagID(tag), FTiffDataType(dataType) {}

    uint8_t Major() const { return GetValue(0); }
    void SetMajor(uint8_t value) { SetValue(0, value); }
    uint8_t Minor() const { return GetValue(1); }
    void SetMinor(uint8_t value) { SetValue(1, value); }
    uint8_t Release() const { return GetValue(2); }
    void SetRelease(uint8_t value) { SetValue(2, value); }
    std::string AsString() const;
    void SetAsString(std::string_view text);
    std::string ToString() const { return AsString(); }
    virtual void Clear();
    void Assign(const TCustomExifVersion *source);
    bool MissingOrInvalid() const override;

protected:
    virtual uint8_t GetValue(int index) const;
    virtual void SetValue(int index, uint8_t value);

    int FMajorIndex;
    TExifSectionKind FSectionKind;
    bool FStoreAsChar;
    TTiffTagID FTagID;
    uint16_t FTiffDataType;
};

class TExifVersion : public TCustomExifVersion {
public:
    // Without owner the three digits are kept in the object.
    explicit TExifVersion(TCustomExifData *owner = nullptr)
        : TCustomExifVersion(owner, esDetails, 36864, 1, true, tdUndefined) {}
    void Clear() override;

protected:
    uint8_t GetValue(int index) const override;
    void SetValue(int index, uint8_t value) override;

private:
    uint8_t FValues[3] = {0, 0, 0};
};

class TFlashPixVersion : public TCustomExifVersion {
public:
    explicit TFlashPixVersion(TCustomExifData *owner)
        : TCustomExifVersion(owner, esDetails, 40960, 1, true, tdUndefined) {}
};

class TGPSVersion : public TCustomExifVersion {
public:
    explicit TGPSVersion(TCustomExifData *owner)
        : TCustomExifVersion(owner, esGPS, 0, 0, false, tdByte) {}
};

class TInteropVersion : public TCustomExifVersion {
public:
    explicit TInteropVersion(TCustomExifData *owner)
        : TCustomExifVersion(owner, esInterop, 2, 1, true, tdUndefined) {}
};

// X, Y and unit tags.
class TCustomExifResolution : public TObjectTagValue {
public:
    TCustomExifResolution(TCustomExifData *owner, TExifSectionKind section, TTiffTagID xTag,
                          TTiffTagID yTag, TTiffTagID unitTag, TXMPNamespace schema,
                          std::string_view xName, std::string_view yName,
                          std::string_view unitName);

    TTiffLongWordFraction X() const;
    void SetX(TTiffLongWordFraction value);
    TTiffLongWordFraction Y() const;
    void SetY(TTiffLongWordFraction value);
    // 1 no unit, 2 inches, 3 centimetres; 1 when missing.
    uint16_t Units() const;
    // 0..127, else ERangeError.
    void SetUnits(uint16_t value);
    TExifSection &GetSection() const { return Section(FSectionKind); }
    std::string ToString() const;
    void Assign(const TCustomExifResolution *source);
    bool MissingOrInvalid() const override;

private:
    void SetFraction(TTiffTagID id, std::string_view name, TTiffLongWordFraction value);

    TXMPNamespace FSchema;
    TExifSectionKind FSectionKind;
    TTiffTagID FXTagID, FYTagID, FUnitTagID;
    std::string FXName, FYName, FUnitName;
};

class TImageResolution : public TCustomExifResolution {
public:
    explicit TImageResolution(TCustomExifData *owner);
};
class TFocalPlaneResolution : public TCustomExifResolution {
public:
    explicit TFocalPlaneResolution(TCustomExifData *owner);
};
class TThumbnailResolution : public TCustomExifResolution {
public:
    explicit TThumbnailResolution(TCustomExifData *owner);
};

class TISOSpeedRatings : public TObjectTagValue {
public:
    using TObjectTagValue::TObjectTagValue;

    int Count() const;
    void SetCount(int count);
    uint16_t Items(int index) const;
    // EListError outside 0..Count - 1.
    void SetItems(int index, uint16_t value);
    std::string AsString() const;
    void SetAsString(std::string_view text);
    std::string ToString() const { return AsString(); }
    void Assign(const TISOSpeedRatings *source);
    bool MissingOrInvalid() const override;

private:
    TExifTag *ValidTag() const;
    void MirrorSeq(const std::vector<std::string> &items);
};

// The reference letter of a GPS reference tag: its first character, upper-cased, when the
// tag is ASCII with the letter and its terminator; else 0.
char ReadGPSRefLetter(const TExifSection &gps, TTiffTagID refTag);

// A value tag and its reference tag.
class TCustomGPSFraction : public TObjectTagValue {
public:
    TCustomGPSFraction(TCustomExifData *owner, TTiffTagID mainTag, TTiffTagID refTag,
                       std::string_view validLetters)
        : TObjectTagValue(owner), FMainTagID(mainTag), FRefTagID(refTag),
          FValidLetters(validLetters) {}

    virtual TTiffLongWordFraction Value() const;
    virtual void SetValue(TTiffLongWordFraction value);
    virtual char Ref() const;
    virtual void SetRef(char letter);
    uint32_t Numerator() const { return Value().Numerator; }
    uint32_t Denominator() const { return Value().Denominator; }
    double Quotient() const { return Value().Quotient(); }
    virtual std::string ToString() const;
    // Null clears; a fraction of this kind or with a letter valid here copies value and
    // letter; anything else raises EInvalidOperation.
    void Assign(const TCustomGPSFraction *source);
    bool MissingOrInvalid() const override { return Value().MissingOrInvalid(); }
    // The letters this object accepts ('\0' for none).
    bool IsValidLetter(char letter) const;

protected:
    // The letter's place in the valid letters from 1; 0 when missing or not valid.
    int RefIndex() const;
    void SetRefIndex(int index);
    // The fraction text and the unit of the letter; the other text without a valid letter.
    std::string WithUnit(std::span<const std::string_view> units, std::string_view otherwise) const;

    TTiffTagID FMainTagID, FRefTagID;
    std::string_view FValidLetters;
};

enum class TGPSSpeedRef : uint8_t {
    srMissingOrInvalid,
    srKilometresPerHour,
    srMilesPerHour,
    srKnots
};
enum class TGPSDirectionRef : uint8_t { drMissingOrInvalid, drTrueNorth, drMagneticNorth };
enum class TGPSDistanceRef : uint8_t { dsMissingOrInvalid, dsKilometres, dsMiles, dsKnots };

class TGPSAltitude : public TCustomGPSFraction {
public:
    explicit TGPSAltitude(TCustomExifData *owner);
    // 0 above, 1 below sea level, 255 when missing (or out of range while enums are checked).
    uint8_t AltitudeRef() const;
    void SetAltitudeRef(uint8_t value);
    char Ref() const override;
    void SetRef(char letter) override;
    std::string ToString() const override;
};

class TGPSSpeed : public TCustomGPSFraction {
public:
    explicit TGPSSpeed(TCustomExifData *owner);
    TGPSSpeedRef RefEnum() const { return TGPSSpeedRef(RefIndex()); }
    void SetRefEnum(TGPSSpeedRef value) { SetRefIndex(int(value)); }
    std::string ToString() const override;
};

class TCustomGPSFractionWithDirection : public TCustomGPSFraction {
public:
    TCustomGPSFractionWithDirection(TCustomExifData *owner, TTiffTagID mainTag);
    TGPSDirectionRef RefEnum() const { return TGPSDirectionRef(RefIndex()); }
    void SetRefEnum(TGPSDirectionRef value) { SetRefIndex(int(value)); }
    std::string ToString() const override;
};
class TGPSTrack : public TCustomGPSFractionWithDirection {
public:
    explicit TGPSTrack(TCustomExifData *owner) : TCustomGPSFractionWithDirection(owner, 15) {}
};
class TGPSImgDirection : public TCustomGPSFractionWithDirection {
public:
    explicit TGPSImgDirection(TCustomExifData *owner)
        : TCustomGPSFractionWithDirection(owner, 17) {}
};
class TGPSDestBearing : public TCustomGPSFractionWithDirection {
public:
    explicit TGPSDestBearing(TCustomExifData *owner) : TCustomGPSFractionWithDirection(owner, 24) {}
};

class TGPSDestDistance : public TCustomGPSFraction {
public:
    explicit TGPSDestDistance(TCustomExifData *owner);
    TGPSDistanceRef RefEnum() const { return TGPSDistanceRef(RefIndex()); }
    void SetRefEnum(TGPSDistanceRef value) { SetRefIndex(int(value)); }
    std::string ToString() const override;
};

} // namespace orvex
