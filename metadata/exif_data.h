// The Exif data object: the Exif block of a JPEG, PSD or TIFF file as six sections of tags,
// its thumbnail (raw bytes), its XMP packet and embedded IPTC (both parsed on first use),
// the tag-value objects and the typed properties, whose writers keep the XMP packet in step
// under the write policy. Loading always starts from an empty object. One object belongs to
// one thread; objects share nothing but the list of maker-note kinds, which the library's
// start-up fills (maker_note_registry.h) and every load reads under its lock. No Qt here.
#pragma once

#include "metadata/exif_section.h"
#include "metadata/exif_thumbnail.h"
#include "metadata/gps_coordinate.h"
#include "metadata/iptc_data.h"
#include "metadata/maker_note.h"
#include "metadata/maker_note_registry.h"
#include "metadata/maker_note_types.h"
#include "metadata/tag_value_objects.h"
#include "metadata/xmp_packet.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvex {

class TSavedFileContent;
struct TSaveCheckOptions;

enum TJPEGMetaDataKind : uint8_t { mkExif = 1, mkIPTC = 2, mkXMP = 4 };
using TJPEGMetadataKinds = uint8_t; // a set of TJPEGMetaDataKind bits

class TCustomExifData;

enum class TTiffOrientation : uint16_t {
    toUndefined,
    toTopLeft,
    toTopRight,
    toBottomRight,
    toBottomLeft,
    toLeftTop,
    toRightTop,
    toRightBottom,
    toLeftBottom
};
enum class TWindowsStarRating : uint16_t {
    urUndefined,
    urOneStar,
    urTwoStars,
    urThreeStars,
    urFourStars,
    urFiveStars
};
enum class TExifFileSource : uint8_t {
    fsUnknown,
    fsFilmScanner,
    fsReflectionPrintScanner,
    fsDigitalCamera
};
enum class TExifSceneType : uint8_t { esUnknown, esDirectlyPhotographed };
enum class TGPSStatus : uint8_t { stMissingOrInvalid, stMeasurementActive, stMeasurementVoid };
enum class TGPSMeasureMode : uint8_t { mmUnknown, mm2D, mm3D };

struct TSmallPoint {
    int16_t x = -1;
    int16_t y = -1;
    bool operator==(const TSmallPoint &) const = default;
};

class TCustomExifData : public IExifSectionOwner {
public:
    // Keeps the object inside one update for its life, whatever leaves the scope.
    class TUpdateGuard {
    public:
        explicit TUpdateGuard(TCustomExifData &data) : FData(data) { FData.BeginUpdate(); }
        ~TUpdateGuard() { FData.EndUpdate(); }
        TUpdateGuard(const TUpdateGuard &) = delete;
        TUpdateGuard &operator=(const TUpdateGuard &) = delete;

    private:
        TCustomExifData &FData;
    };

    TCustomExifData();
    ~TCustomExifData() override;
    TCustomExifData(const TCustomExifData &) = delete;
    TCustomExifData &operator=(const TCustomExifData &) = delete;

    // --- model
    TExifSection &Sections(TExifSectionKind kind) const;
    TExifSection &operator[](TExifSectionKind kind) const { return Sections(kind); }
    // The six sections in kind order, esGeneral first.
    std::array<TExifSection *, 6> SectionList() const;
    void BeginUpdate() override;
    void EndUpdate() override;
    bool Updating() const { return FUpdateCount > 0; }
    // Thumbnail, maker note and sections, and the XMP packet when asked. The embedded IPTC
    // is cleared too: nothing of a previous photo may survive.
    void Clear(bool XMPPacketToo = true);
    // No tag in any section and no thumbnail.
    bool Empty() const;
    bool Modified() const { return FModified; }
    void SetModified(bool value);
    TEndianness Endianness() const { return FEndianness; }
    void SetEndianness(TEndianness value);
    TJPEGMetadataKinds MetadataInSource() const { return FMetadataInSource; }
    // What the last load of an Exif block met: the parser's errors and those of every
    // section. A block that did not load whole is never written back from the sections.
    TMetadataLoadErrors ExifLoadErrors() const { return FExifLoadErrors; }
    // The only damage met is entries of a type the library does not know, which the sections
    // hold as they are stored: a save can write them back unchanged.
    bool DamageCarriedOver() const;
    // The file holds an Exif segment or resource that is not an Exif block (its TIFF header
    // is not one): a load error (leBadOffset of the block), and no save of the file is made,
    // for a new block would hide the old one behind it.
    bool ExifBlockUnreadable() const { return FExifBlockUnreadable; }
    std::function<void(TCustomExifData &)> OnChange;

    bool AlwaysWritePreciseTimes() const override { return FAlwaysWritePreciseTimes; }
    void SetAlwaysWritePreciseTimes(bool value) { FAlwaysWritePreciseTimes = value; }
    bool EnforceASCII() const override { return FEnforceASCII; }
    void SetEnforceASCII(bool value) { FEnforceASCII = value; }
    bool EnsureEnumsInRange() const { return FEnsureEnumsInRange; }
    void SetEnsureEnumsInRange(bool value) { FEnsureEnumsInRange = value; }
    // The decimal separator of the texts shown to the user ('.' by default).
    char DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(char value) { FDecimalSeparator = value; }

    TIPTCData &EmbeddedIPTC() { return FEmbeddedIPTC; }
    const TIPTCData &EmbeddedIPTC() const { return FEmbeddedIPTC; }
    TXMPPacket &XMPPacket() const { return *FXMPPacket; }
    TXMPWritePolicy XMPWritePolicy() const;
    void SetXMPWritePolicy(TXMPWritePolicy value);

    // --- thumbnail (raw bytes; pixels on demand)
    bool HasThumbnail() const { return !FThumbnail.Empty(); }
    const TExifThumbnail &Thumbnail() const { return FThumbnail; }
    TExifThumbnail &Thumbnail() { return FThumbnail; }
    // The bytes of an uncompressed IFD1 thumbnail stored in one strip (tags 273 and 279),
    // carried over by a save; empty when there is none.
    const std::vector<uint8_t> &ThumbnailStrip() const { return FThumbnailStrip; }
    // The Exif block (its TIFF structure) the object was last loaded from, when it came from
    // a JPEG segment, a Photoshop resource or a bare block; empty for a TIFF file and after
    // Clear. A save takes from it what the maker note refers to, whatever file it writes.
    std::span<const uint8_t> SourceBlock() const { return FSourceBlock; }

    // --- maker note
    // The kind chosen at load (TUnrecognizedMakerNote without a MakerNote tag, and after the
    // tag changed or went, until the next load).
    const TExifMakerNoteClass *MakerNoteType() const { return FMakerNoteType; }
    // Tag 37500 in the Exif sub-directory, UNDEFINED, at least 5 bytes.
    bool HasMakerNote() const;
    // The parser of the maker note, created on first use; its tags are the esMakerNote
    // section. A headerless maker note that yields no tag turns into TUnrecognizedMakerNote.
    TExifMakerNote &MakerNote() const;

    // The process's list of maker-note kinds (see maker_note_registry.h).
    using TMakerNoteTypePriority = orvex::TMakerNoteTypePriority;
    static void RegisterMakerNoteType(const TExifMakerNoteClass *type,
                                      TMakerNoteTypePriority priority = mtTestForLast) {
        orvex::RegisterMakerNoteType(type, priority);
    }
    static void RegisterMakerNoteTypes(std::span<const TExifMakerNoteClass *const> types,
                                       TMakerNoteTypePriority priority = mtTestForLast) {
        orvex::RegisterMakerNoteTypes(types, priority);
    }
    static void UnregisterMakerNoteType(const TExifMakerNoteClass *type) {
        orvex::UnregisterMakerNoteType(type);
    }

    // --- tag-value objects
    TExifVersion &ExifVersion() const { return *FExifVersion; }
    TFlashPixVersion &FlashPixVersion() const { return *FFlashPixVersion; }
    TGPSVersion &GPSVersion() const { return *FGPSVersion; }
    TInteropVersion &InteropVersion() const { return *FInteropVersion; }
    TExifFlashInfo &Flash() const { return *FFlash; }
    TImageResolution &Resolution() const { return *FResolution; }
    TFocalPlaneResolution &FocalPlaneResolution() const { return *FFocalPlaneResolution; }
    TThumbnailResolution &ThumbnailResolution() const { return *FThumbnailResolution; }
    TISOSpeedRatings &ISOSpeedRatings() const { return *FISOSpeedRatings; }
    TGPSLatitude &GPSLatitude() const { return *FGPSLatitude; }
    TGPSLongitude &GPSLongitude() const { return *FGPSLongitude; }
    TGPSLatitude &GPSDestLatitude() const { return *FGPSDestLatitude; }
    TGPSLongitude &GPSDestLongitude() const { return *FGPSDestLongitude; }
    TGPSAltitude &GPSAltitude() const { return *FGPSAltitude; }
    TGPSSpeed &GPSSpeed() const { return *FGPSSpeed; }
    TGPSTrack &GPSTrack() const { return *FGPSTrack; }
    TGPSImgDirection &GPSImgDirection() const { return *FGPSImgDirection; }
    TGPSDestBearing &GPSDestBearing() const { return *FGPSDestBearing; }
    TGPSDestDistance &GPSDestDistance() const { return *FGPSDestDistance; }

    // --- typed properties: IFD0
    std::string CameraMake() const;
    void SetCameraMake(std::string_view value);
    std::string CameraModel() const;
    void SetCameraModel(std::string_view value);
    std::string Copyright() const;
    void SetCopyright(std::string_view value);
    TDateTimeTagValue DateTime() const;
    void SetDateTime(TDateTimeTagValue value);
    std::string ImageDescription() const;
    void SetImageDescription(std::string_view value);
    TTiffOrientation Orientation() const;
    void SetOrientation(TTiffOrientation value);
    std::string Software() const;
    void SetSoftware(std::string_view value);
    std::string Author() const;
    void SetAuthor(std::string_view value);
    std::string Comments() const;
    void SetComments(std::string_view value);
    std::string Keywords() const;
    void SetKeywords(std::string_view value);
    std::string Subject() const;
    void SetSubject(std::string_view value);
    std::string Title() const;
    void SetTitle(std::string_view value);
    TWindowsStarRating UserRating() const;
    void SetUserRating(TWindowsStarRating value);

    // --- typed properties: Exif sub-directory
    TTiffLongWordFraction ApertureValue() const;
    void SetApertureValue(TTiffLongWordFraction value);
    std::string BodySerialNumber() const;
    void SetBodySerialNumber(std::string_view value);
    TTiffLongIntFraction BrightnessValue() const;
    void SetBrightnessValue(TTiffLongIntFraction value);
    std::string CameraOwnerName() const;
    void SetCameraOwnerName(std::string_view value);
    TTiffLongWordFraction CompressedBitsPerPixel() const;
    void SetCompressedBitsPerPixel(TTiffLongWordFraction value);
    TDateTimeTagValue DateTimeOriginal() const;
    void SetDateTimeOriginal(TDateTimeTagValue value);
    TDateTimeTagValue DateTimeDigitized() const;
    void SetDateTimeDigitized(TDateTimeTagValue value);
    TTiffLongWordFraction DigitalZoomRatio() const;
    void SetDigitalZoomRatio(TTiffLongWordFraction value);
    TLongWordTagValue ExifImageWidth() const;
    void SetExifImageWidth(TLongWordTagValue value);
    TLongWordTagValue ExifImageHeight() const;
    void SetExifImageHeight(TLongWordTagValue value);
    TTiffLongIntFraction ExposureBiasValue() const;
    void SetExposureBiasValue(TTiffLongIntFraction value);
    TTiffLongWordFraction ExposureIndex() const;
    void SetExposureIndex(TTiffLongWordFraction value);
    TTiffLongWordFraction ExposureTime() const;
    void SetExposureTime(TTiffLongWordFraction value);
    TExifFileSource FileSource() const;
    void SetFileSource(TExifFileSource value);
    TTiffLongWordFraction FNumber() const;
    void SetFNumber(TTiffLongWordFraction value);
    TTiffLongWordFraction FocalLength() const;
    void SetFocalLength(TTiffLongWordFraction value);
    TWordTagValue FocalLengthIn35mmFilm() const;
    void SetFocalLengthIn35mmFilm(TWordTagValue value);
    std::string ImageUniqueID() const;
    void SetImageUniqueID(std::string_view value);
    std::string LensMake() const;
    void SetLensMake(std::string_view value);
    std::string LensModel() const;
    void SetLensModel(std::string_view value);
    std::string LensSerialNumber() const;
    void SetLensSerialNumber(std::string_view value);
    TTiffLongWordFraction MaxApertureValue() const;
    void SetMaxApertureValue(TTiffLongWordFraction value);
    TLongIntTagValue OffsetSchema() const;
    void SetOffsetSchema(TLongIntTagValue value);
    std::string RelatedSoundFile() const;
    void SetRelatedSoundFile(std::string_view value);
    TExifSceneType SceneType() const;
    void SetSceneType(TExifSceneType value);
    TTiffLongIntFraction ShutterSpeedValue() const;
    void SetShutterSpeedValue(TTiffLongIntFraction value);
    std::string SpectralSensitivity() const;
    void SetSpectralSensitivity(std::string_view value);
    TTiffLongWordFraction SubjectDistance() const;
    void SetSubjectDistance(TTiffLongWordFraction value);
    TSmallPoint SubjectLocation() const;
    void SetSubjectLocation(TSmallPoint value);
    std::string SubsecTime() const;
    void SetSubsecTime(std::string_view value);
    std::string SubsecTimeOriginal() const;
    void SetSubsecTimeOriginal(std::string_view value);
    std::string SubsecTimeDigitized() const;
    void SetSubsecTimeDigitized(std::string_view value);

    // The enumerated numbers of the Exif sub-directory (the missing value is -1, or 0 for
    // ColorSpace).
    int32_t ColorSpace() const { return GetEnumNumber(40961); }
    void SetColorSpace(int32_t value) { SetEnumNumber(40961, value); }
    int32_t Contrast() const { return GetEnumNumber(41992); }
    void SetContrast(int32_t value) { SetEnumNumber(41992, value); }
    int32_t CustomRendered() const { return GetEnumNumber(41985); }
    void SetCustomRendered(int32_t value) { SetEnumNumber(41985, value); }
    int32_t ExposureMode() const { return GetEnumNumber(41986); }
    void SetExposureMode(int32_t value) { SetEnumNumber(41986, value); }
    int32_t ExposureProgram() const { return GetEnumNumber(34850); }
    void SetExposureProgram(int32_t value) { SetEnumNumber(34850, value); }
    int32_t GainControl() const { return GetEnumNumber(41991); }
    void SetGainControl(int32_t value) { SetEnumNumber(41991, value); }
    int32_t LightSource() const { return GetEnumNumber(37384); }
    void SetLightSource(int32_t value) { SetEnumNumber(37384, value); }
    int32_t MeteringMode() const { return GetEnumNumber(37383); }
    void SetMeteringMode(int32_t value) { SetEnumNumber(37383, value); }
    int32_t Saturation() const { return GetEnumNumber(41993); }
    void SetSaturation(int32_t value) { SetEnumNumber(41993, value); }
    int32_t SceneCaptureType() const { return GetEnumNumber(41990); }
    void SetSceneCaptureType(int32_t value) { SetEnumNumber(41990, value); }
    int32_t SensingMethod() const { return GetEnumNumber(41495); }
    void SetSensingMethod(int32_t value) { SetEnumNumber(41495, value); }
    int32_t Sharpness() const { return GetEnumNumber(41994); }
    void SetSharpness(int32_t value) { SetEnumNumber(41994, value); }
    int32_t SubjectDistanceRange() const { return GetEnumNumber(41996); }
    void SetSubjectDistanceRange(int32_t value) { SetEnumNumber(41996, value); }
    int32_t WhiteBalance() const { return GetEnumNumber(41987); }
    void SetWhiteBalance(int32_t value) { SetEnumNumber(41987, value); }

    // --- typed properties: interoperability
    std::string InteropTypeName() const;
    void SetInteropTypeName(std::string_view value);

    // --- typed properties: GPS
    std::string GPSSatellites() const;
    void SetGPSSatellites(std::string_view value);
    TGPSStatus GPSStatus() const;
    void SetGPSStatus(TGPSStatus value);
    TGPSMeasureMode GPSMeasureMode() const;
    void SetGPSMeasureMode(TGPSMeasureMode value);
    TTiffLongWordFraction GPSDOP() const;
    void SetGPSDOP(TTiffLongWordFraction value);
    std::string GPSMapDatum() const;
    void SetGPSMapDatum(std::string_view value);
    std::string GPSDateStamp() const;
    void SetGPSDateStamp(std::string_view value);
    TTiffLongWordFraction GPSTimeStampHour() const;
    void SetGPSTimeStampHour(TTiffLongWordFraction value);
    TTiffLongWordFraction GPSTimeStampMinute() const;
    void SetGPSTimeStampMinute(TTiffLongWordFraction value);
    TTiffLongWordFraction GPSTimeStampSecond() const;
    void SetGPSTimeStampSecond(TTiffLongWordFraction value);
    TDateTimeTagValue GPSDateTimeUTC() const;
    void SetGPSDateTimeUTC(TDateTimeTagValue value);
    int32_t GPSDifferential() const;
    void SetGPSDifferential(int32_t value);

    // --- typed properties: IFD1
    TTiffOrientation ThumbnailOrientation() const;
    void SetThumbnailOrientation(TTiffOrientation value);

    // --- methods over properties
    std::vector<std::string> GetKeywords() const;
    void SetKeywords(std::span<const std::string> words);
    double ShutterSpeedInMSecs() const;
    void SetAllDateTimeValues(TDateTimeTagValue value);
    // Reads every typed property and writes it back unchanged, giving tags their normal
    // form and filling the XMP mirrors. It can change data (normal forms, mirrors): only an
    // explicit user command may call it, never a load or a save.
    void Rewrite();

    // --- XMP mirror, under the write policy (used by the tag-value objects too)
    void MirrorXMP(TXMPNamespace schema, std::string_view name, std::string_view value,
                   TXMPPropertyKind kind = TXMPPropertyKind::xpSimple);
    void MirrorXMPArray(TXMPNamespace schema, std::string_view name, TXMPPropertyKind kind,
                        std::span<const std::string> items);
    // The date in the zone of the Exif offset tag given (OffsetTime, OffsetTimeOriginal,
    // OffsetTimeDigitized; 0 for a time in UTC), else in that of the value it replaces.
    void MirrorXMPDateTime(TXMPNamespace schema, std::string_view name, TDateTimeTagValue value,
                           TTiffTagID zoneTag);
    // The simple XMP property of that name, whatever the policy; null when absent.
    const TXMPProperty *XMPPropertyFound(TXMPNamespace schema, std::string_view name) const;
    void RemoveXMP(TXMPNamespace schema, std::string_view name);
    // The property for an update under the policy: nothing under xwRemove (the property is
    // removed) or when it is absent under xwUpdateIfExists.
    TXMPProperty *XMPPropertyToUpdate(TXMPNamespace schema, std::string_view name);

    // IExifSectionOwner
    void SectionChanged(TExifSection &section) override;
    void ResetMakerNote() override;
    TExifSection *OwnedSection(TExifSectionKind kind) override;

protected:
    // Inside one update; on leaving, whatever the way, the pending change is dropped and the
    // object is not modified: a load never notifies.
    class TLoadScope {
    public:
        explicit TLoadScope(TCustomExifData &data);
        ~TLoadScope();
        TLoadScope(const TLoadScope &) = delete;
        TLoadScope &operator=(const TLoadScope &) = delete;

    private:
        TCustomExifData &FData;
    };

    // Plain sections refuse structural edits; the editable object passes true.
    explicit TCustomExifData(bool extendableSections);
    virtual void Changed();
    // The Exif block at the stream's position; a TIFF image's IFD0 keeps only its metadata
    // tags and its IFD1 is read only when it is an Exif thumbnail directory. `container`, when
    // given, is the whole file, in which the stream's byte 0 stands at `containerOffset`: a
    // thumbnail that runs past the block is read on from there when the file holds all of it.
    void LoadExifBlock(Stream &stream, bool tiffImage, Stream *container = nullptr,
                       int64_t containerOffset = 0);
    // Keeps the block just loaded (after any "Exif\0\0") for the saves; `owner` holds the
    // bytes alive.
    void KeepSourceBlock(std::shared_ptr<const void> owner, std::span<const uint8_t> block);
    void ChooseMakerNoteType();
    // Runs an edit of the object's own caches without marking it modified or notifying.
    template <class F> void Quietly(F &&edit) const;
    void ThumbnailChanged();
    void SetMetadataInSource(TJPEGMetadataKinds kinds) { FMetadataInSource = kinds; }
    void SetExifBlockUnreadable();

    int32_t GetEnumNumber(TTiffTagID id) const;
    void SetEnumNumber(TTiffTagID id, int32_t value);
    std::string GetDetailsString(TTiffTagID id) const;
    void SetDetailsString(TTiffTagID id, std::string_view value, std::string_view xmpName);
    TTiffLongWordFraction GetDetailsFraction(TTiffTagID id) const;
    void SetDetailsFraction(TTiffTagID id, TTiffLongWordFraction value, std::string_view xmpName);
    TTiffLongIntFraction GetDetailsSignedFraction(TTiffTagID id) const;
    void SetDetailsSignedFraction(TTiffTagID id, TTiffLongIntFraction value,
                                  std::string_view xmpName);
    void SetExifImageSize(TTiffTagID id, TLongWordTagValue value, std::string_view xmpName);
    void SetGPSTimeStampElement(int index, TTiffLongWordFraction value);

private:
    void Init(bool extendableSections);

    bool FAlwaysWritePreciseTimes = false;
    bool FChangedWhileUpdating = false;
    bool FEnforceASCII = true;
    bool FEnsureEnumsInRange = true;
    bool FModified = false;
    char FDecimalSeparator = '.';
    TEndianness FEndianness = TEndianness::SmallEndian;
    int32_t FUpdateCount = 0;
    TJPEGMetadataKinds FMetadataInSource = 0;
    TMetadataLoadErrors FExifLoadErrors = 0;
    bool FExifBlockUnreadable = false;
    std::vector<uint8_t> FThumbnailStrip;
    std::shared_ptr<const void> FSourceOwner;
    std::span<const uint8_t> FSourceBlock;
    TIPTCData FEmbeddedIPTC;
    std::unique_ptr<TXMPPacket> FXMPPacket;
    TExifThumbnail FThumbnail;
    // Both change on first use of the maker note, which reads as a const query.
    mutable const TExifMakerNoteClass *FMakerNoteType = &TUnrecognizedMakerNote;
    mutable std::unique_ptr<TExifMakerNote> FMakerNote;
    std::array<std::unique_ptr<TExifSection>, 6> FSections;

    std::unique_ptr<TExifVersion> FExifVersion;
    std::unique_ptr<TFlashPixVersion> FFlashPixVersion;
    std::unique_ptr<TGPSVersion> FGPSVersion;
    std::unique_ptr<TInteropVersion> FInteropVersion;
    std::unique_ptr<TExifFlashInfo> FFlash;
    std::unique_ptr<TImageResolution> FResolution;
    std::unique_ptr<TFocalPlaneResolution> FFocalPlaneResolution;
    std::unique_ptr<TThumbnailResolution> FThumbnailResolution;
    std::unique_ptr<TISOSpeedRatings> FISOSpeedRatings;
    std::unique_ptr<TGPSLatitude> FGPSLatitude;
    std::unique_ptr<TGPSLongitude> FGPSLongitude;
    std::unique_ptr<TGPSLatitude> FGPSDestLatitude;
    std::unique_ptr<TGPSLongitude> FGPSDestLongitude;
    std::unique_ptr<TGPSAltitude> FGPSAltitude;
    std::unique_ptr<TGPSSpeed> FGPSSpeed;
    std::unique_ptr<TGPSTrack> FGPSTrack;
    std::unique_ptr<TGPSImgDirection> FGPSImgDirection;
    std::unique_ptr<TGPSDestBearing> FGPSDestBearing;
    std::unique_ptr<TGPSDestDistance> FGPSDestDistance;
};

// The object the rest of the system creates: extendable sections, loading from graphics.
class TExifData : public TCustomExifData {
public:
    TExifData();

    // True for a JPEG, a PSD or a TIFF (with or without metadata); false for anything else,
    // the object then empty. A damaged Exif block raises EInvalidTiffData after the object
    // was cleared.
    bool LoadFromGraphic(Stream &stream);
    bool LoadFromGraphic(std::span<const uint8_t> bytes);
    // EStreamError when the file cannot be opened.
    bool LoadFromGraphic(const std::filesystem::path &fileName);
    // A bare Exif block (optionally after "Exif\0\0"); the XMP packet is kept.
    void LoadFromStream(Stream &stream);

    // The whole Exif block as a TIFF structure (see exif_block_writer.h); the object is not
    // changed.
    void SaveToStream(Stream &stream) const;
    // Rewrites the file (atomically), the stream or the memory image with this object's
    // metadata; the image data is copied as it stands. Before the new content replaces the
    // old, it is read back and compared with what the file held (save_check.h): anything
    // lost or changed that this object does not ask for raises EExifSaveRefused.
    // EUnsupportedGraphicFormat for anything but a JPEG, a PSD or a TIFF. On any failure the
    // file is left as it was.
    void SaveToGraphic(const std::filesystem::path &fileName);
    void SaveToGraphic(Stream &stream);
    void SaveToGraphic(std::vector<uint8_t> &inMemoryGraphic);
    // The savers: the input at its start, the new file written to the output.
    void SaveToJPEGStream(Stream &input, Stream &output);
    void SaveToPSDStream(Stream &input, Stream &output);
    void SaveToTIFFStream(Stream &input, Stream &output);

    static bool IsSupportedGraphic(Stream &stream);
    static bool IsSupportedGraphic(const std::filesystem::path &fileName);

    // Null clears everything, XMP packet included. Otherwise every tag of the six sections
    // is copied; thumbnail, XMP packet and IPTC are not.
    void Assign(const TCustomExifData *source);
    void RemoveMakerNote();
    void RemovePaddingTags();

    // The source drawn into a thumbnail of the fitted size (an empty source removes the
    // thumbnail).
    void CreateThumbnail(const TRGBImage &source, int thumbnailWidth = 160,
                         int thumbnailHeight = 120);
    // A thumbnail larger than 160 × 120 is redrawn to fit; one that cannot be decoded is kept.
    void StandardizeThumbnail();

    bool RemovePaddingTagsOnSave() const { return FRemovePaddingTagsOnSave; }
    void SetRemovePaddingTagsOnSave(bool value) { FRemovePaddingTagsOnSave = value; }

    TExtendableExifSection &Sections(TExifSectionKind kind) const {
        return static_cast<TExtendableExifSection &>(TCustomExifData::Sections(kind));
    }
    TExtendableExifSection &operator[](TExifSectionKind kind) const { return Sections(kind); }

private:
    // Throws EExifSaveRefused when the Exif block did not load whole and was edited.
    void CheckExifSavable() const;
    // What the file holds before the save (EExifSaveRefused when it cannot be read); the
    // input's position is kept.
    std::unique_ptr<TSavedFileContent> ReadBeforeSave(Stream &input) const;
    // Reads back what the saver wrote from `start` to the output's position and compares it
    // with the file (EExifSaveRefused on any loss); the output is left where it was.
    void CheckWritten(const TSavedFileContent &before, Stream &output, int64_t start,
                      const TSaveCheckOptions *options = nullptr) const;
    // A directory the save creates gets the tags the Exif standard requires, as exiftool
    // writes them.
    void AddRequiredTags(const TSavedFileContent &before, Stream &input);
    // True when the file's own Exif block must be written back unchanged.
    bool KeepSourceExif() const;
    void UpdateExifImageSize(Stream &jpeg);

    bool FRemovePaddingTagsOnSave = true;
};

} // namespace orvex
