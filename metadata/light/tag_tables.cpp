/*
 * Holds the EXIF and GPS tag tables together with the routines that word values which a code list
 * or format text cannot express. ExifTagTable and GpsTagTable turn the literal rows into TTagEntry
 * vectors on their first call and afterwards return views of the same vectors. FindExifTagRow
 * gives a position that is valid in the EXIF table because both follow the order of kExifRows. The
 * routines are reached through the CallBack of a row, take text that has already been decoded, and
 * ignore their context, so they keep nothing between calls.
 */
#include "metadata/light/tag_tables.h"

#include "metadata/light/value_text.h"

#include <fmt/printf.h>

#include <cmath>
#include <vector>

namespace lightexif {

namespace {

// Empty strings, not null pointers, mean "not given" here, since BuildTable looks at the first
// character of desc. The fields are positional, so a row with only a callBack must still spell out
// the three empty texts before it.
struct RowDef {
    std::uint16_t tag;
    const char *name;
    const char *desc = "";
    const char *code = "";
    const char *formatS = "";
    StrFunct callBack = nullptr;
};

// Used by three rows: ResolutionUnit and both numbers of FocalPlaneResolutionUnit.
const char *const kUnitList = "1:None Specified,2:Inch,3:Centimeter";
const char *const kNormalSoftHard = "0:Normal,1:Soft,2:Hard";

// Some names occur under two tags, such as FlashEnergy at 37387 and 41483, so a search by name
// finds the earlier row and only the tag tells them apart. The closing row with tag 0 is a
// placeholder for unknown tags and must stay last, because FindExifTagRow leaves out the final
// row. The degree signs are written as their two UTF-8 bytes.
const RowDef kExifRows[] = {
    {1, "InteroperabilityIndex"},
    {2, "InteroperabilityVersion"},
    {11, "ACDComment"},
    {254, "NewSubfileType"},
    {255, "SubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression", "", "6:Jpeg,3:Uncompressed,1:TIFF"},
    {262, "PhotometricInterpretation", "", "1:Monochrome, 2:RGB, 6:YCbCr"},
    {266, "FillOrder"},
    {269, "DocumentName"},
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {273, "StripOffsets"},
    {274, "Orientation", "",
     "1:Normal,3:Rotated 180\xC2\xB0,6:CounterClockwise 90\xC2\xB0,8:Clockwise 90\xC2\xB0"},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteCounts"},
    {280, "MinSampleValue"},
    {281, "MaxSampleValue"},
    {282, "XResolution", "", "", "%5.2f"},
    {283, "YResolution", "", "", "%5.2f"},
    {284, "PlanarConfiguration"},
    {285, "PageName"},
    {286, "XPosition"},
    {287, "YPosition"},
    {288, "FreeOffsets"},
    {289, "FreeByteCounts"},
    {290, "GrayReponseUnit"},
    {291, "GrayReponseCurve"},
    {292, "T4Options"},
    {293, "T6Options"},
    {296, "ResolutionUnit", "", kUnitList},
    {297, "PageNumber"},
    {301, "TransferFunction"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {316, "HostComputer"},
    {317, "Predictor"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {320, "ColorMap"},
    {321, "HalfToneHints"},
    {322, "TileWidth"},
    {323, "TileLength"},
    {324, "TileOffsets"},
    {325, "TileByteCounts"},
    {330, "SubIFDs"},
    {332, "InkSet"},
    {333, "InkNames"},
    {334, "NumberOfInks"},
    {336, "DotRange"},
    {337, "TargetPrinter"},
    {338, "ExtraSample"},
    {339, "SampleFormat"},
    {340, "SMinSampleValue"},
    {341, "SMaxSampleValue"},
    {342, "TransferRange"},
    {343, "ClipPath"},
    {344, "XClipPathUnits"},
    {345, "YClipPathUnits"},
    {346, "Indexed"},
    {347, "JPEGTables"},
    {351, "OPIProxy"},
    {512, "JPEGProc"},
    {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLength"},
    {515, "JPEGRestartInterval"},
    {517, "JPEGLosslessPredictors"},
    {518, "JPEGPointTransforms"},
    {519, "JPEGQTables"},
    {520, "JPEGDCTables"},
    {521, "JPEGACTables"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning", "", "1:Centered,2:Co-sited"},
    {532, "ReferenceBlackWhite"},
    {700, "ExtensibleMetadataPlatform"},
    {769, "Gamma"},
    {770, "ICCProfileDescriptor"},
    {771, "SRGBRenderingIntent"},
    {800, "ImageTitle"},
    {4096, "RelatedImageFileFormat"},
    {4097, "RelatedImageWidth"},
    {4098, "RelatedImageHeight"},
    {20481, "ResolutionXUnit"},
    {20482, "ResolutionYUnit"},
    {20483, "ResolutionXLengthUnit"},
    {20484, "ResolutionYLengthUnit"},
    {20485, "PrintFlags"},
    {20486, "PrintFlagsVersion"},
    {20487, "PrintFlagsCrop"},
    {20488, "PrintFlagsBleedWidth"},
    {20489, "PrintFlagsBleedWidthScale"},
    {20490, "HalftoneLPI"},
    {20491, "HalftoneLPIUnit"},
    {20492, "HalftoneDegree"},
    {20493, "HalftoneShape"},
    {20494, "HalftoneMisc"},
    {20495, "HalftoneScreen"},
    {20496, "JPEGQuality"},
    {20497, "GridSize"},
    {20498, "ThumbnailFormat"},
    {20499, "ThumbnailWidth"},
    {20500, "ThumbnailHeight"},
    {20501, "ThumbnailColorDepth"},
    {20502, "ThumbnailPlanes"},
    {20503, "ThumbnailRawBytes"},
    {20504, "ThumbnailSize"},
    {20505, "ThumbnailCompressedSize"},
    {20506, "ColorTransferFunction"},
    {20507, "ThumbnailData"},
    {20512, "ThumbnailImageWidth"},
    {20513, "ThumbnailImageHeight"},
    {20514, "ThumbnailBitsPerSample"},
    {20515, "ThumbnailCompression"},
    {20516, "ThumbnailPhotometricInterp"},
    {20517, "ThumbnailImageDescription"},
    {20518, "ThumbnailEquipMake"},
    {20519, "ThumbnailEquipModel"},
    {20520, "ThumbnailStripOffsets"},
    {20521, "ThumbnailOrientation"},
    {20522, "ThumbnailSamplesPerPixel"},
    {20523, "ThumbnailRowsPerStrip"},
    {20524, "ThumbnailStripBytesCount"},
    {20525, "ThumbnailResolutionX"},
    {20526, "ThumbnailResolutionY"},
    {20527, "ThumbnailPlanarConfig"},
    {20528, "ThumbnailResolutionUnit"},
    {20529, "ThumbnailTransferFunction"},
    {20530, "ThumbnailSoftwareUsed"},
    {20531, "ThumbnailDateTime"},
    {20532, "ThumbnailArtist"},
    {20533, "ThumbnailWhitePoint"},
    {20534, "ThumbnailPrimaryChromaticities"},
    {20535, "ThumbnailYCbCrCoefficients"},
    {20536, "ThumbnailYCbCrSubsampling"},
    {20537, "ThumbnailYCbCrPositioning"},
    {20538, "ThumbnailRefBlackWhite"},
    {20539, "ThumbnailCopyRight"},
    {20624, "LuminanceTable"},
    {20625, "ChrominanceTable"},
    {20736, "FrameDelay"},
    {20737, "LoopCount"},
    {20752, "PixelUnit"},
    {20753, "PixelPerUnitX"},
    {20754, "PixelPerUnitY"},
    {20755, "PaletteHistogram"},
    {32781, "ImageID"},
    {32995, "Matteing"},
    {32996, "DataType"},
    {32997, "ImageDepth"},
    {32998, "TileDepth"},
    {33421, "CFARepeatPatternDim"},
    {33422, "CFAPattern"},
    {33423, "BatteryLevel"},
    {33432, "Copyright"},
    {33434, "ExposureTime", "", "", "%s sec"},
    {33437, "FNumber", "", "", "F%0.1f"},
    {33723, "IPTC/NAA", "IPTC/NAA"},
    {34019, "IT8RasterPadding"},
    {34021, "IT8ColorTable"},
    {34377, "ImageResourceInformation"},
    {34665, "ExifOffset"},
    {34675, "InterColorProfile"},
    {34850, "ExposureProgram", "",
     "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,5:Creative(slow),"
     "6:Action(high-speed),7:Portrait mode,8:Landscape mode"},
    {34852, "SpectralSensitivity"},
    {34853, "GPSInfo"},
    {34855, "ISOSpeedRatings"},
    {34856, "OECF"},
    {34857, "Interlace"},
    {34858, "TimeZoneOffset"},
    {34859, "SelfTimerMode"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {37121, "ComponentsConfiguration", "", "", "", FormatComponents},
    {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue", "", "", "", FormatShutterSpeed},
    {37378, "ApertureValue", "", "", "F%0.1f"},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue", "", "", "F%0.1f"},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode", "",
     "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial"},
    {37384, "LightSource", "",
     "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C"},
    {37385, "Flash", "", "", "", FormatFlash},
    {37386, "FocalLength", "", "", "%5.2f mm"},
    {37387, "FlashEnergy"},
    {37388, "SpatialFrequencyResponse"},
    {37389, "Noise"},
    {37390, "FocalPlaneXResolution"},
    {37391, "FocalPlaneYResolution"},
    {37392, "FocalPlaneResolutionUnit", "", kUnitList},
    {37393, "ImageNumber"},
    {37394, "SecurityClassification"},
    {37395, "ImageHistory"},
    {37396, "SubjectLocation"},
    {37397, "ExposureIndex"},
    {37398, "TIFF/EPStandardID"},
    {37399, "SensingMethod"},
    {37439, "StoNits"},
    {37500, "MakerNote"},
    {37510, "UserComment", "", "", "", FormatCommentText},
    {37520, "SubSecTime"},
    {37521, "SubSecTimeOriginal"},
    {37522, "SubSecTimeDigitized"},
    {38204, "ImageSourceData"},
    {40091, "Title", "", "", "", FormatXPText},
    {40092, "Comments", "", "", "", FormatXPText},
    {40093, "Author", "", "", "", FormatXPText},
    {40094, "Keywords", "", "", "", FormatXPText},
    {40095, "Subject", "", "", "", FormatXPText},
    {40960, "FlashPixVersion"},
    {40961, "ColorSpace", "", "0:sBW,1:sRGB"},
    {40962, "ExifImageWidth"},
    {40963, "ExifImageLength"},
    {40964, "RelatedSoundFile"},
    {40965, "InteroperabilityOffset"},
    {41483, "FlashEnergy"},
    {41484, "SpatialFrequencyResponse"},
    {41486, "FocalPlaneXResolution"},
    {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit", "", kUnitList},
    {41489, "ImageNumber"},
    {41490, "SecurityClassification"},
    {41491, "ImageHistory"},
    {41492, "SubjectLocation"},
    {41493, "ExposureIndex"},
    {41494, "TIFF/EPStandardID", "TIFF/EPStandardID"},
    {41495, "SensingMethod", "",
     "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,"
     "5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear"},
    {41728, "FileSource", "", "1:Unknown,3:Digital Still Camera"},
    {41729, "SceneType", "", "0:Unknown,1:Directly Photographed"},
    {41730, "CFAPattern"},
    {41985, "CustomRendered", "", "0:Normal process,1:Custom process"},
    {41986, "ExposureMode", "", "0:Auto,1:Manual,2:Auto bracket"},
    {41987, "WhiteBalance", "", "0:Auto,1:Manual"},
    {41988, "DigitalZoomRatio"},
    {41989, "FocalLengthin35mmFilm", "Focal Length in 35mm Film", "", "%5.2f mm"},
    {41990, "SceneCaptureType", "", "0:Standard,1:Landscape,2:Portrait,3:Night scene"},
    {41991, "GainControl", "",
     "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down"},
    {41992, "Contrast", "", kNormalSoftHard},
    {41993, "Saturation", "", "0:Normal,1:Low,2:High"},
    {41994, "Sharpness", "", kNormalSoftHard},
    {41995, "DeviceSettingDescription"},
    {41996, "SubjectDistanceRange", "", "0:Unknown,1:Macro,2:Close view,3:Distant view"},
    {42016, "ImageUniqueID", "", "0:Close view,1:Distant view"},
    {0, "Unknown"},
};
// FindExifTagRow uses kExifTagRows as its loop bound, so a count that differs from the array would
// drop rows or read past the end.
static_assert(std::size(kExifRows) == kExifTagRows);

// GPS tags are numbered from 0 and overlap the EXIF ones: 1 is GPSLatitudeRef here and
// InteroperabilityIndex there. They need a table of their own, and a tag number says nothing until
// its directory is known. In this table a row's position equals its tag.
const RowDef kGpsRows[] = {
    {0, "GPSVersionID"},
    {1, "GPSLatitudeRef"},
    {2, "GPSLatitude", "", "", "", FormatGPSCoordinate},
    {3, "GPSLongitudeRef"},
    {4, "GPSLongitude", "", "", "", FormatGPSCoordinate},
    {5, "GPSAltitudeRef", "", "0:Sealevel"},
    {6, "GPSAltitude"},
    {7, "GPSTimeStamp", "", "", "", FormatGPSTime},
    {8, "GPSSatellites"},
    {9, "GPSStatus"},
    {10, "GPSMeasureMode"},
    {11, "GPSDOP"},
    {12, "GPSSpeedRef"},
    {13, "GPSSpeed"},
    {14, "GPSTrackRef"},
    {15, "GPSTrack"},
    {16, "GPSImageDirectionRef"},
    {17, "GPSImageDirection"},
    {18, "GPSMapDatum"},
    {19, "GPSDestLatitudeRef"},
    {20, "GPSDestLatitude", "", "", "", FormatGPSCoordinate},
    {21, "GPSDestLongitudeRef"},
    {22, "GPSDestLongitude", "", "", "", FormatGPSCoordinate},
    {23, "GPSDestBearingkRef"},
    {24, "GPSDestBearing"},
    {25, "GPSDestDistanceRef"},
    {26, "GPSDestDistance"},
    {27, "GPSProcessingMode"},
    {28, "GPSAreaInformation"},
    {29, "GPSDateStamp"},
    {30, "GPSDifferential"},
};
static_assert(std::size(kGpsRows) == kGpsTagRows);

// Copies the rows in order; positions from FindExifTagRow rely on that, so nothing may be sorted
// or filtered here.
template <std::size_t N> std::vector<TTagEntry> BuildTable(const RowDef (&rows)[N]) {
    std::vector<TTagEntry> table;
    table.reserve(N);
    for (const RowDef &row : rows) {
        TTagEntry e;
        e.Tag = row.tag;
        e.Name = row.name;
        // Most rows leave the description to DisplayNameOf; a row gives its own text where that
        // should be shown instead, as "IPTC/NAA" does.
        e.Desc = *row.desc ? std::string(row.desc) : DisplayNameOf(row.name);
        e.Code = row.code;
        e.FormatS = row.formatS;
        e.CallBack = row.callBack;
        table.push_back(std::move(e));
    }
    return table;
}

// The ", "-separated values of a display text, as fractions.
double FractionField(const std::string &text, int n) {
    return FractionStrToFloat(StrField(text, ", ", n));
}

} // namespace

// The vector is built once and not changed afterwards, so the span and pointers to its rows stay
// valid until the program ends.
std::span<const TTagEntry> ExifTagTable() {
    static const std::vector<TTagEntry> table = BuildTable(kExifRows);
    return table;
}

std::span<const TTagEntry> GpsTagTable() {
    static const std::vector<TTagEntry> table = BuildTable(kGpsRows);
    return table;
}

// Returns a position for ExifTagTable, or -1 for a tag without a row; callers must test for -1
// before indexing.
int FindExifTagRow(std::uint16_t tag) {
    // The last matching row wins; a direct index keeps the lookup cheap.
    static const std::vector<std::int16_t> index = [] {
        // One slot for each 16-bit tag, so the lookup needs no range check. Two bytes per slot
        // make 128 KB, and the row numbers fit easily in 16 bits.
        std::vector<std::int16_t> v(65536, -1);
        // Stops before the closing "Unknown" row, so tag 0 gives -1 like other unlisted tags.
        for (int i = 0; i < kExifTagRows - 1; ++i)
            v[kExifRows[i].tag] = std::int16_t(i);
        return v;
    }();
    return index[tag];
}

std::string FormatComponents(const std::string &text, FormatContext &) {
    // The index is the component code; the empty name only fills slot 0, which stands for an
    // unused component.
    static const char *const names[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
    std::string r;
    // Reading starts at position 1, behind one leading character, and ends after four codes or at
    // the end of a shorter text. Bytes 1, 2, 3, 0 give "YCbCr".
    for (std::size_t i = 1; i <= 4 && i < text.size(); ++i) {
        // Plain char may be signed; as unsigned, bytes from 128 up stay positive and fail the
        // upper limit.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 1 && c <= 6)
            r += names[c];
    }
    return r;
}

std::string FormatShutterSpeed(const std::string &text, FormatContext &) {
    // The stored APEX value v means 2^-v seconds: 8 gives 1/256 and prints as "0.0039 sec
    // (1/256)", while 0 gives "1.0000 sec". Times above half a second get no fraction. The
    // rounding below also removes the small error left by exp and log.
    const double x = 1.0 / std::exp(std::log(2.0) * FractionStrToFloat(text));
    std::string r = fmt::sprintf("%4.4f sec", x);
    // A huge APEX value gives x = 0: no reciprocal then.
    if (x > 0 && x <= 0.5 && std::isfinite(1.0 / x) && 1.0 / x < 2147483647.0)
        r += fmt::sprintf(" (1/%d)", static_cast<long long>(std::nearbyint(1.0 / x)));
    return r;
}

// The value is a set of bit fields, each adding its own phrase: 73 is 64 + 8 + 1 and reads "On,
// forced, red-eye reduction", and 25 is 16 + 8 + 1 and reads "On, auto mode". Text that is not a
// number counts as 0 and reads "Off".
std::string FormatFlash(const std::string &text, FormatContext &) {
    long long v = 0;
    if (!ParseInteger(text, v))
        v = 0;
    std::string r = (v & 1) ? "On" : "Off";
    // Bits 1 and 2 form one number about the strobe's return light, so they are tested together; 0
    // means there is no detection and adds nothing.
    switch (v & 6) {
    case 2:
        r += ", UNKNOWN";
        break;
    case 4:
        r += ", no strobe return";
        break;
    case 6:
        r += ", strobe return";
        break;
    default:
        break;
    }
    // Bits 3 and 4 are the flash mode, again one two-bit number: 24 is a mode of its own, not
    // "forced" and "surpressed" at once.
    switch (v & 24) {
    case 8:
        r += ", forced";
        break;
    case 16:
        r += ", surpressed";
        break;
    case 24:
        r += ", auto mode";
        break;
    default:
        break;
    }
    if (v & 32)
        r += ", no flash function";
    if (v & 64)
        r += ", red-eye reduction";
    return r;
}

// Drops the first eight characters without looking at them, so an 11-character text keeps its last
// three. Eight or fewer leave an empty comment; the size test also keeps substr from throwing on a
// shorter text.
std::string FormatCommentText(const std::string &text, FormatContext &) {
    return text.size() > 8 ? text.substr(8) : std::string();
}

// The value arrives as decimal byte numbers of little-endian UTF-16 text: "72, 0, 105, 0" becomes
// "Hi".
std::string FormatXPText(const std::string &text, FormatContext &) {
    std::string r;
    const std::size_t fields = StrCount(text, ", ") + 1;
    // Steps over the high byte of each pair, so only characters below 256 come through unchanged.
    for (std::size_t i = 1; i <= fields; i += 2) {
        long long v = 0;
        // Zeros are left out, which removes the terminator at the end, and a field that is not a
        // number is passed over without ending the text.
        if (ParseInteger(StrField(text, ", ", int(i)), v) && v > 0 && v < 256)
            r += char(v);
    }
    return r;
}

// Degrees, minutes and seconds become one decimal number. The hemisphere is not applied: it is in
// the separate Ref tag, so a southern or western position has no minus sign here.
std::string FormatGPSCoordinate(const std::string &text, FormatContext &) {
    const double degrees = FractionField(text, 1);
    double minutes = FractionField(text, 2);
    double seconds = FractionField(text, 3);
    // Positions may be stored with fractional minutes and zero seconds. 30.5 minutes are split
    // into 30 minutes and 30 seconds, which leaves the sum the same: 48 degrees with 30.5 minutes
    // prints as 48.50833333.
    if (seconds == 0) {
        const double whole = std::trunc(minutes);
        seconds = (minutes - whole) * 60;
        minutes = whole;
    }
    return fmt::sprintf("%1.8f Decimal Degrees", degrees + (minutes + seconds / 60) / 60);
}

std::string FormatGPSTime(const std::string &text, FormatContext &) {
    // Numbers are rounded to whole ones and not padded: 9, 5 and 7 give "9:5:7", and 12.6 seconds
    // print as 13.
    return fmt::sprintf("%0.0f:%0.0f:%0.0f", FractionField(text, 1), FractionField(text, 2),
                        FractionField(text, 3));
}

} // namespace lightexif
