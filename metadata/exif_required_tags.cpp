// The tags a directory made by a save carries from the start, as exiftool writes them, so that
// the file answers the Exif standard (exiftool -validate finds nothing missing).
#include "metadata/exif_data.h"
#include "metadata/jpeg_segments.h"
#include "metadata/save_check.h"

namespace orvex {

namespace {

// Defaults for a new IFD0 when no usable JFIF header gives a density: 72 by 72 per inch.
struct TResolution {
    TTiffLongWordFraction X{72, 1}, Y{72, 1};
    uint16_t Unit = 2; // inch
};

// The JFIF density, as exiftool takes it for a JPEG's new IFD0.
TResolution JFIFResolution(Stream &jpeg) {
    TResolution resolution;
    const int64_t start = jpeg.Position();
    auto header = JPEGHeader(BorrowStream(jpeg), JPEGMarkers({jmApp0}));
    while (header->MoveNext()) {
        const auto data = header->Current()->DataBytes();
        // Byte 11 is the last one read, so shorter segments are passed over; the explicit length 5
        // brings the closing zero into the comparison.
        if (data.size() < 12 || std::string_view(reinterpret_cast<const char *>(data.data()), 5) !=
                                    std::string_view("JFIF\0", 5))
            continue;
        // Stored high byte first: 0x01 0x2C gives 300.
        const uint16_t x = uint16_t(data[8] << 8 | data[9]), y = uint16_t(data[10] << 8 | data[11]);
        // A zero density or a unit above 2 leaves all the defaults in place, since the result is
        // filled only after this test.
        if (x == 0 || y == 0 || data[7] > 2)
            break;
        resolution.X = {x, 1};
        resolution.Y = {y, 1};
        resolution.Unit = uint16_t(data[7] + 1); // none, inch, centimetre
        break;
    }
    // The header walk has moved the stream, and later steps of the save read the same stream
    // again.
    jpeg.SetPosition(start);
    return resolution;
}

void AddUndefined(TExtendableExifSection &section, TTiffTagID id, std::string_view bytes) {
    if (!section.Find(id))
        section.AddOrUpdate(id, tdUndefined, int32_t(bytes.size()), bytes.data());
}

} // namespace

// Compares the object with the file as it stood and fills in only what is absent, so a value
// already held by the object is not overwritten.
void TExifData::AddRequiredTags(const TSavedFileContent &before, Stream &input) {
    const bool jpeg = before.Kind == TSavedFileContent::skJPEG;
    const bool tiff = before.Kind == TSavedFileContent::skTIFF;
    // A directory is new when the object has tags for it and the old file had none at that path.
    const auto made = [&](TExifSectionKind kind, const char *path) {
        return Sections(kind).Count() > 0 && !before.Facts.Directories.count(path);
    };
    // A TIFF has its own IFD0 already, because the image is described there, so it is not counted
    // as new.
    const bool newIFD0 = !tiff && !before.HasExif && !Empty();
    const bool newExif = made(esDetails, "IFD0/34665");
    const bool newGPS = made(esGPS, "IFD0/34853");
    if (!newIFD0 && !newExif && !newGPS)
        return;
    TUpdateGuard update(*this);
    if (newIFD0) {
        auto &ifd0 = Sections(esGeneral);
        const TResolution resolution = jpeg ? JFIFResolution(input) : TResolution();
        if (!ifd0.Find(282))
            ifd0.SetFractionValue(282, 0, resolution.X);
        if (!ifd0.Find(283))
            ifd0.SetFractionValue(283, 0, resolution.Y);
        if (!ifd0.Find(296))
            ifd0.SetWordValue(296, 0, resolution.Unit);
        if (!ifd0.Find(531))
            ifd0.SetWordValue(531, 0, 1); // centred
    }
    if (newExif) {
        auto &exif = Sections(esDetails);
        AddUndefined(exif, 36864, "0232");
        if (!tiff) // for compressed data only
            AddUndefined(exif, 37121, std::string_view("\1\2\3\0", 4));
        AddUndefined(exif, 40960, "0100");
        if (!exif.Find(40961))
            exif.SetWordValue(40961, 0, 0xFFFF); // uncalibrated
        if (jpeg) {
            const auto [width, height] = JPEGFrameSize(input);
            if (width > 0 && height > 0) {
                if (!exif.Find(40962))
                    exif.SetWordValue(40962, 0, width);
                if (!exif.Find(40963))
                    exif.SetWordValue(40963, 0, height);
            }
        }
    }
    // Tag 0 is looked for before writing, so a version already in the object stays; otherwise the
    // four bytes 2, 3, 0, 0 are added.
    if (newGPS && !Sections(esGPS).Find(0)) {
        static constexpr uint8_t kVersion[4] = {2, 3, 0, 0};
        Sections(esGPS).AddOrUpdate(0, tdByte, 4, kVersion);
    }
}

} // namespace orvex
