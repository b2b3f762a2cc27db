// libFuzzer target: the Exif data object loading a JPEG, PSD or TIFF from memory, then every
// getter the windows call, the maker note, the thumbnail decode and the GPS texts. Only the
// library's own exceptions may leave a load.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex::InitializeMetadataLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    orvex::TExifData exif;
    try {
        if (!exif.LoadFromGraphic(std::span<const std::uint8_t>(data, size)))
            return 0;
    } catch (const orvex::EMetadataError &) {
        return 0;
    }
    (void)exif.CameraMake();
    (void)exif.CameraModel();
    (void)exif.DateTimeOriginal();
    (void)exif.DateTime();
    (void)exif.Orientation();
    (void)exif.ExifImageWidth();
    (void)exif.ExifImageHeight();
    (void)exif.Comments();
    (void)exif.Author();
    (void)exif.Keywords();
    (void)exif.FocalLengthIn35mmFilm();
    (void)exif.GPSDateTimeUTC();
    (void)exif.MeteringMode();
    (void)exif.SubjectLocation();
    (void)exif.Flash().StrobeLight();
    (void)exif.ExifVersion().AsString();
    (void)exif.ISOSpeedRatings().AsString();
    (void)exif.Resolution().ToString();
    (void)exif.GPSAltitude().ToString();
    (void)exif.GPSLatitude().ToStringDegreMinuteSeconde();
    (void)exif.GPSLongitude().ToStringDegreDecimal();
    (void)exif.GPSLatitude().ToXMPString();
    (void)exif.MakerNote().Tags().Count();
    (void)exif.Thumbnail().Decode();
    (void)exif.UserRating(); // parses the XMP packet, which may be invalid: never raises
    // Edits on what was loaded must hold too.
    try {
        exif.SetComments("x");
        exif.GPSLatitude().Assign(&exif.GPSDestLatitude());
        exif.StandardizeThumbnail();
    } catch (const orvex::EMetadataError &) {
    }
    return 0;
}
