/*
 * Turns a camera maker's private note into readable text. ReadMSData looks at the make, the model
 * and the note's first bytes and picks a tag table, a directory start and an offset base;
 * ProcessHWSpecific then walks the directory with them. A value goes through its row's code list
 * or formatting routine and ends up in msTraceStr and FITagArray of the block. Routines for
 * structured values add list entries of their own through AddMSTag while they run, so those
 * precede the entry that contains them. The walk changes the block's MotorolaOrder and puts it
 * back at its end.
 */
#include "metadata/light/maker_notes.h"

#include "metadata/light/image_info.h"
#include "metadata/light/img_data.h"
#include "metadata/light/tag_tables.h"
#include "metadata/light/value_text.h"

#include <fmt/printf.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace lightexif {

namespace {

// The tables below store the addresses of these routines, so the declarations must come first; the
// bodies can then stay next to the helpers they use.
std::string FormatNikonColorMode(const std::string &text, FormatContext &);
std::string FormatNikonLens(const std::string &text, FormatContext &);
std::string FormatCanonSettings(const std::string &text, FormatContext &context);
std::string FormatCanonShotInfo(const std::string &text, FormatContext &context);
std::string FormatCanonCustomFunctions(const std::string &text, FormatContext &context);

// Rows are plain literals whose trailing fields may be left out; Build turns them into TTagEntry
// records. Without a callBack the value is shown through PrintableText. A row named "Skip" has a
// purpose: it silences a known tag, whereas a tag with no row at all is written to the trace as
// "Unknown".
struct MakerRow {
    std::uint16_t tag;
    const char *name;
    const char *desc = nullptr; // the name when not given
    const char *code = "";
    StrFunct callBack = nullptr;
};

// Shared by kCasio2 and kFuji, so a change of wording here shows in both.
const char *const kOffOn = "0:Off,1:On";

// Its numbers clash with those of kNikon2: tag 3 is Quality here and ColorMode there. The two
// tables therefore cannot be merged, and choosing the wrong one mislabels values without raising
// an error.
const MakerRow kNikon1[] = {
    {2, "FamilyID"},
    {3, "Quality", nullptr,
     "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine10:2 Mpixel "
     "Basic,11:2 Mpixel Normal,12:2 Mpixel Fine"},
    {4, "ColorMode", nullptr, "1:Color,2:Monochrome"},
    {5, "ImageAdjustment", nullptr, "0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"},
    {6, "ISOSpeed", nullptr, "0:ISO80,2:ISO160,4:ISO320,5:ISO100"},
    {7, "WhiteBalance", nullptr,
     "0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"},
    {8, "Focus"},
    {9, "Skip"},
    {10, "DigitalZoom"},
    {11, "Converter", nullptr, "0:Not used,1:Used"},
    {3840, "Skip"},
};

// Some names stand under two tags, such as ImageAdjustment at 128 and 129, so a search by name
// stops at the first one present; compare Tag to tell them apart. Rows 132 and 141 pass an empty
// code because a routine words their values.
const MakerRow kNikon2[] = {
    {1, "FamilyID", "Family ID"},
    {2, "ISOSpeed", "ISO Speed"},
    {3, "ColorMode", "Color Mode"},
    {4, "Quality"},
    {5, "WhiteBalance", "White Balance"},
    {6, "ImageSharpening", "Image Sharpening"},
    {7, "FocusMode", "Focus Mode"},
    {8, "FlashSetting", "Flash Setting"},
    {9, "AutoFlashMode", "Auto Flash Mode"},
    {10, "Skip"},
    {11, "WhiteBiasValue", "White Bias Value"},
    {15, "DigitalZoom", "Digital Zoom"},
    {16, "Skip"},
    {17, "Skip"},
    {128, "ImageAdjustment", "Image Adjustment"},
    {129, "ImageAdjustment", "Image Adjustment"},
    {130, "Adapter"},
    {132, "LensInformation", "Lens information", "", FormatNikonLens},
    {133, "ManualFocusDistance", "Manual Focus Distance"},
    {134, "DigitalZoom", "Digital Zoom"},
    {136, "FocusArea", "Focus Area"},
    {137, "Mode"},
    {141, "ColorMode", "Color Mode", "", FormatNikonColorMode},
    {143, "SceneMode", "Scene Mode"},
    {146, "HueAdjustment", "Hue Adjustment"},
    {148, "Saturation"},
    {149, "NoiseReduction", "Noise Reduction"},
    {3840, "Skip"},
};

// Tags 512 to 516 also occur in kEpson and kSanyo under partly different names, so an edit here
// does not carry over to those tables.
const MakerRow kOlympus[] = {
    {512, "SpecialMode"},
    {513, "JpegQual", nullptr, "1:SQ,2:HQ,3:SHQ,4:Raw"},
    {514, "Macro", nullptr, "0=Normal,1:Macro;"},
    {515, "Skip"},
    {516, "DigiZoom", "Digital Zoom Ratio"},
    {517, "Skip"},
    {518, "Skip"},
    {519, "Firmware"},
    {520, "PictInfo", "Picture Info"},
    {521, "CameraID", "Camera ID"},
    {3840, "Skip"},
    {4100, "FlashMode", "Flash Mode"},
    {4102, "Bracket"},
    {4107, "FocusMode", "Focus Mode"},
    {4108, "FocusDistance", "Focus Distance"},
    {4109, "Zoom"},
    {4110, "MacroFocus", "Macro Focus"},
    {4111, "Sharpness"},
    {4113, "ColorMatrix", "Color Matrix"},
    {4114, "BlackLevel", "Black Level"},
    {4117, "WhiteBalance", "White Balance"},
    {4119, "RedBias", "Red Bias"},
    {4120, "BlueBias", "Blue Bias"},
    {4122, "SerialNumber"},
    {4131, "FlashBias", "Flash Bias"},
    {4137, "Contrast"},
    {4138, "SharpnessFactor", "Sharpness Factor"},
    {4139, "ColorControl", "Color Control"},
    {4140, "ValidBits", "Valid Bits"},
    {4141, "Coring", "Coring Filter"},
    {4142, "FinalWidth", "Final Width"},
    {4143, "FinalHeight", "Final Height"},
    {4148, "CompressionRatio", "Compression Ratio"},
};

// List keys can be wider than 16 bits, as 65536 and 65537 for DigitalZoom show, so they must not
// be narrowed to the type of a tag.
const MakerRow kCasio1[] = {
    {1, "RecordingMode", nullptr,
     "1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"},
    {2, "Quality", nullptr, "1:Economy,2:Normal,3:Fine"},
    {3, "FocusingMode", nullptr, "2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"},
    {4, "FlashMode", nullptr, "1:Auto,2:On,3:Off,4:Red Eye Reduction"},
    {5, "FlashIntensity", nullptr, "11:Weak,13:Normal,15:Strong"},
    {6, "ObjectDistance"},
    {7, "WhiteBalance", nullptr, "1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"},
    {8, "Skip"},
    {9, "Skip"},
    {10, "DigitalZoom", nullptr, "65536:Off,65537:2X Digital Zoom"},
    {11, "Sharpness", nullptr, "0:Normal,1:Soft,2:Hard"},
    {12, "Contrast", nullptr, "0:Normal,1:Low,2:High"},
    {13, "Saturation", nullptr, "0:Normal,1:Low,2:High"},
    {14, "Skip"},
    {15, "Skip"},
    {16, "Skip"},
    {17, "Skip"},
    {18, "Skip"},
    {19, "Skip"},
    {20, "CCDSensitivity", nullptr, "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"},
    {21, "Skip"},
    {22, "Skip"},
    {23, "Skip"},
    {24, "Skip"},
    {25, "Skip"},
    {26, "Skip"},
};

const char *const kCasioLevel = "0:-1,1:Normal,2:+1";
// Rows need not be sorted: 8211 stands before 8210 here. The lookup is a linear search for the
// first row with the tag.
const MakerRow kCasio2[] = {
    {2, "ThumbnailDimensions", "Thumbnail Dimensions"},
    {3, "ThumbnailSize", "Thumbnail Size"},
    {4, "ThumbnailOffset", "Thumbnail OffSet"},
    {8, "Quality", nullptr, "1:Fine,2:Super Fine"},
    {9, "ImageSize", nullptr,
     "0:640 x 480,4:1600 x 1200,5:2048 x 1536,20:2288 x 1712,21:2592 x 1944,22:2304 x 1728,"
     "36:3008 x 2008"},
    {13, "FocusMode", nullptr, "0:Normal,1:Macro"},
    {20, "IsoSensitivity", nullptr, "3:50,4:64,6:100,9:200"},
    {25, "WhiteBalance", nullptr, "0:Auto,1:Daylight,2:Shade,3:Tungsten,4:Fluorescent,5:Manual"},
    {29, "FocalLength", "Focal Length (.1 mm)"},
    {31, "Saturation", nullptr, kCasioLevel},
    {32, "Contrast", nullptr, kCasioLevel},
    {33, "Sharpness", nullptr, kCasioLevel},
    {3584, "PIM", "\tPrint Image Matching Info"},
    {8192, "Skip"},
    {8193, "Skip"},
    {8194, "Skip"},
    {8195, "Skip"},
    {8209, "WhiteBalanceBias", "White Balance Bias"},
    {8211, "Skip"},
    {8210, "WhiteBalance", "White Balance", "0:Manual,1:Auto,4:Flash,12:Flash"},
    {8225, "Skip"},
    {8226, "ObjectDistance", "Object Distance (mm)"},
    {8227, "Skip"},
    {8241, "Skip"},
    {8242, "Skip"},
    {8243, "Skip"},
    {8244, "FlashDistance", "Flash Distance"},
    {12288, "RecordMode", "Record Mode", "2:Normal"},
    {12289, "SelfTimer", "Self Timer", kOffOn},
    {12290, "Quality", nullptr, "1:Economy,2:Normal,3:Fine"},
    {12291, "FocusMode", "Focus Mode", "1:Fixed,3:Auto Focus,6:Multi-Area Auto Focus"},
    {12293, "Skip"},
    {12294, "TimeZone", "Time Zone"},
    {12295, "BestshotMode", "Bestshot Mode", kOffOn},
    {12305, "Skip"},
    {12306, "Skip"},
    {12307, "Skip"},
    {12308, "CCDSensitivity", "CCD Sensitivity"},
    {12309, "ColorMode", "Color Mode", kOffOn},
    {12310, "Enhancement", nullptr, kOffOn},
    {12311, "Filter", nullptr, kOffOn},
    {12312, "Skip"},
    {12313, "Skip"},
    {12314, "Skip"},
    {12315, "Skip"},
};

const char *const kFujiLevel = "0:Normal,256:High,512:Low";
// Tag 0 is a real tag in this table, but ProcessHWSpecific keeps rows with tag 0 out of the tag
// list, so Version appears in the trace only.
const MakerRow kFuji[] = {
    {0, "Version"},
    {4096, "Quality"},
    {4097, "Sharpness", nullptr, "1:Soft,2:Soft,3:Normal,4:Hard,5:Hard"},
    {4098, "WhiteBalance", nullptr,
     "0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,769:DaywhiteColor-"
     "fluorescence,770:White-fluorescence,1024:Incandenscense,3840:Custom white balance."},
    {4099, "Color", nullptr, kFujiLevel},
    {4100, "Tone", nullptr, kFujiLevel},
    {4112, "FlashMode", nullptr, "0:Auto,1:On,2:Off,3:Red-eye reduction"},
    {4113, "FlashStrength"},
    {4128, "Macro", nullptr, kOffOn},
    {4129, "Focusmode", nullptr, "0:Auto Focus,1:Manual Focus"},
    {4144, "SlowSync", nullptr, kOffOn},
    {4145, "PictureMode", nullptr,
     "0:Auto,1:Portrait scene,2:Landscape scene,4:Sports scene,5:Night scene,6:Program AE,"
     "256:Aperture prior AE,512:Shutter prior AE,768:Manual exposure"},
    {4146, "Skip"},
    {4352, "ContTake/Bracket", nullptr, kOffOn},
    {4608, "Skip"},
    {4864, "BlurWarning", nullptr, "0:No blur warning,1:Blur warning"},
    {4865, "FocusWarning", nullptr, "0:Auto Focus good,1:Out of focus"},
    {4866, "AEWarning", nullptr, "0:AE good,1:Over exposure"},
};

// Rows 1, 4 and 15 hold arrays of settings. Their routines split the array into one list entry per
// setting, and the undivided array is listed as well under the row's own name.
const MakerRow kCanon[] = {
    {0, "Skip"},
    {1, "ExposureInfo1", nullptr, "", FormatCanonSettings},
    {2, "Skip"},
    {3, "Skip"},
    {4, "ExposureInfo2", nullptr, "", FormatCanonShotInfo},
    {6, "ImageType"},
    {7, "FirmwareVersion"},
    {8, "ImageNumber"},
    {9, "OwnerName"},
    {10, "Skip"},
    {11, "Skip"},
    {12, "CameraSerialNumber"},
    {13, "Skip"},
    {14, "Skip"},
    {15, "CustomFunctions", nullptr, "", FormatCanonCustomFunctions},
    {16, "Skip"},
};

// The lower-case "skip" works like "Skip", because the name is upper-cased before it is compared.
const MakerRow kEpson[] = {
    {512, "Special Mode"}, {513, "JpegQuality"}, {514, "Macro"},    {515, "Skip"},
    {516, "DigiZoom"},     {521, "CameraID"},    {522, "Comments"}, {523, "Width"},
    {524, "Height"},       {525, "SoftRelease"}, {768, "??"},       {3840, "skip"},
};

const MakerRow kSanyo[] = {
    {512, "Special Mode"}, {513, "JpegQuality"}, {514, "Macro"},
    {515, "Skip"},         {516, "DigiZoom"},    {3840, "DataDump"},
};

// ModelID has tag 0 and so reaches the trace but not the tag list.
const MakerRow kMinolta[] = {{0, "ModelID"}, {3584, "PIMdata"}};

// The row counts are pinned, so a row lost or doubled while editing stops the build; adding one on
// purpose means changing its number here too.
static_assert(std::size(kNikon1) == 11 && std::size(kNikon2) == 28 && std::size(kOlympus) == 33 &&
              std::size(kCasio1) == 26 && std::size(kCasio2) == 45 && std::size(kFuji) == 18 &&
              std::size(kCanon) == 16 && std::size(kEpson) == 12 && std::size(kSanyo) == 6 &&
              std::size(kMinolta) == 2);

// Keeps the order of the rows, which matters if a tag is ever listed twice: the lookup takes the
// first row that matches.
template <std::size_t N> std::vector<TTagEntry> Build(const MakerRow (&rows)[N]) {
    std::vector<TTagEntry> table;
    for (const MakerRow &r : rows) {
        TTagEntry e;
        e.Tag = r.tag;
        e.Name = r.name;
        e.Desc = r.desc ? r.desc : r.name;
        e.Code = r.code;
        e.CallBack = r.callBack;
        table.push_back(std::move(e));
    }
    return table;
}

// The keys must equal the names assigned in ReadMSData. A misspelt name gives an empty table, and
// the note's tags then come out as "Unknown" instead of being refused. The local static is
// initialised once, even with concurrent first calls, and is not modified later, so views into its
// vectors stay valid.
const std::map<std::string, std::vector<TTagEntry>> &Tables() {
    static const std::map<std::string, std::vector<TTagEntry>> tables = {
        {"Nikon1Table", Build(kNikon1)},   {"Nikon2Table", Build(kNikon2)},
        {"OlympusTable", Build(kOlympus)}, {"Casio1Table", Build(kCasio1)},
        {"Casio2Table", Build(kCasio2)},   {"FujiTable", Build(kFuji)},
        {"CanonTable", Build(kCanon)},     {"EpsonTable", Build(kEpson)},
        {"SanyoTable", Build(kSanyo)},     {"MinoltaTable", Build(kMinolta)},
    };
    return tables;
}

// --- formatting routines ---

std::string FormatNikonColorMode(const std::string &text, FormatContext &) {
    // Position 0 holds the quote that ProcessHWSpecific puts around text values, so "MODE1a" in
    // quotes gives MODE1. The size test is needed because substr(1) on an empty string would
    // throw.
    const std::string mode = text.size() > 1 ? text.substr(1, 5) : std::string();
    if (mode == "MODE1")
        return "Mode1 (sRGB)";
    if (mode == "MODE2")
        return "Mode 2 (Adobe RGB)";
    if (mode == "MODE3")
        return "Mode 3 (sRGB): higher saturation";
    return mode;
}

std::string FormatNikonLens(const std::string &text, FormatContext &) {
    // Four fractions are expected in this order: shortest and longest focal length, then the
    // aperture at each. "240/10, 850/10, 35/10, 45/10" becomes "24.0-85.0(mm)  F3.5-F4.5".
    double v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = FractionStrToFloat(StrField(text, ", ", i + 1));
    return fmt::sprintf("%0.1f-%0.1f(mm)  F%0.1f-F%0.1f", v[0], v[1], v[2], v[3]);
}

// One setting of a Canon structure: added to the tag list and to the result when not empty.
void CanonItem(FormatContext &context, std::string &result, const std::string &name,
               const std::string &text) {
    // A blank value leaves no trace in either output, so callers need not test for it.
    if (Trim(text).empty())
        return;
    // Without a target only the text is built. Type 2 is the TIFF code for ASCII, which fits
    // because the value is already worded.
    if (context.target)
        context.target->AddMSTag(name, text, 2);
    // The line break leads each item, so the result can be appended to the trace as it stands and
    // the next item follows without a separator.
    result += "\r\n" + name + " = " + text;
}

// n fields need n - 1 separators: "5,7" has one comma, so field 2 exists and field 3 does not.
bool HasField(const std::string &text, int n) {
    return int(StrCount(text, ",")) >= n - 1;
}

void Plain(FormatContext &c, std::string &r, const char *name, const std::string &text, int n) {
    CanonItem(c, r, name, StrField(text, ",", n));
}

// Here n counts from zero: n = 1 reads the second field and needs at least one comma. An array too
// short for the setting gives a bare "0", which is not looked up in the list but is still added as
// an item.
void Coded(FormatContext &c, std::string &r, const char *name, const std::string &text, int n,
           const char *list) {
    const std::string value =
        HasField(text, n + 1) ? DecodeTagCode(list, StrField(text, ",", n + 1)) : "0";
    CanonItem(c, r, name, value);
}

std::string FormatCanonSettings(const std::string &t, FormatContext &c) {
    // Tells ProcessHWSpecific to append the result unchanged and to store the raw array, not this
    // multi-line text, as the entry's Data.
    c.multiLine = true;
    std::string r;
    // 65535 is -1 seen as an unsigned 16-bit number, hence Low below 0 and High above it.
    const char *const level = "65535:Low,0:Normal,1:High";
    Coded(c, r, "Macro mode", t, 1, "1:Macro,2:Normal");
    Plain(c, r, "Self Timer", t, 2);
    Coded(c, r, "Compression Rate", t, 3, "0:SuperFine,1:Fine,2:Normal,3:Basic,5:SuperFine");
    Coded(c, r, "Flash Mode", t, 4,
          "0:Not fired,1:Auto,2:On,3:Red-eye,4:Slow sync,5:Auto+red-eye,6:On+red eye,"
          "16:External flash");
    Coded(c, r, "Drive Mode", t, 5, "0:Single,1:Continuous");
    Coded(c, r, "Focus Mode", t, 7,
          "0:One-Shot,1:AI Servo,2:AI Focus,3:MF,4:Single,5:Continuous,6:MF");
    Coded(c, r, "Image Size", t, 10, "0:Large,1:Medium,2:Small,4:5MPixel,5:2 MPixel,6:1.5 MPixel");
    Coded(c, r, "Easy Shoot", t, 11,
          "0:Full Auto,1:Manual,2:Landscape,3:Fast Shutter,4:Slow Shutter,5:Night,6:B&W,"
          "7:Sepia,8:Portrait,9:Sports,10:Macro/Close-Up,11:Pan Focus");
    Coded(c, r, "Contrast", t, 13, level);
    Coded(c, r, "Saturation", t, 14, level);
    Coded(c, r, "Sharpness", t, 15, level);
    Coded(c, r, "CCD ISO", t, 16, "0:Not used,15:auto,16:50,17:100,18:200,19:400");
    Coded(c, r, "Metering Mode", t, 17, level);
    Coded(c, r, "AF Point", t, 19, level);
    Coded(c, r, "Exposure Mode", t, 20, level);
    Plain(c, r, "Long focal", t, 24);
    Plain(c, r, "Short focal", t, 25);
    Plain(c, r, "Focal Units", t, 26);
    Plain(c, r, "Flash Details", t, 29);
    Coded(c, r, "Focus Mode", t, 32, level);
    return r;
}

std::string FormatCanonShotInfo(const std::string &t, FormatContext &c) {
    c.multiLine = true;
    std::string r;
    Coded(c, r, "White balance", t, 7,
          "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom");
    Plain(c, r, "Sequence Number", t, 9);
    Plain(c, r, "OpticalZoom Step", t, 11);
    Plain(c, r, "AF point", t, 14);
    // Keys are signed 16-bit steps of 1/32 EV read as unsigned: 65504 is 65536 - 32, so -1 EV,
    // while 32 is 1 EV and 16 is 0.50 EV.
    Coded(c, r, "Flash bias", t, 15,
          "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 EV,"
          "65520:-0.50 EV,65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,"
          "44:1.33 EV,48:1.50 EV,52:1.67 EV,64:2 EV");
    Plain(c, r, "Distance", t, 19);
    return r;
}

std::string FormatCanonCustomFunctions(const std::string &t, FormatContext &c) {
    // The position in this array is the function number minus one, so entries must not be
    // reordered, and a new one goes at the end together with higher limits in the loop below.
    static const struct {
        const char *name;
        const char *list;
    } functions[] = {
        {"Noise Reduction", "0: Off,1: On"},
        {"Shutter AE Lock Button", "0:AF/AE lock,1:AE lock/AF,2:AF/AF lock,3:AE+release/AE+AF"},
        {"Mirror Lockup", "0:Disable,1:Enable"},
        {"Exposure Level", "0:1/2 stop,1:1/3 stop"},
        {"AF Assist", "0:On (auto),1:Off"},
        {"AV Shutter Speed", "0:Automatic,1: 1/200 (fixed)"},
        {"AEB Sequence",
         "0:0, -, + / Enabled1: 0, -, + / Disabled,2: -, 0, + / Enabled,3: -, 0, + / Disabled"},
        {"Shutter Sync", "0:1st-curtain sync,1: 2nd-curtain sync"},
        {"Lens AF Button", "0:AF stop,1:Operate AF,2:Lock AE and start timer"},
        {"Fill Flash Reduction", "0:Enable,1:Disable"},
        {"Menu Return", "0:Top,1:Previous (volatile),2:Previous"},
        {"Set Button", "0:Not assigned,1:Change quality,2:Change ISO speed,3:Select parameters"},
        {"Sensor Cleaning", "0:Disable,1:Enable"},
        {"Superimposed Display", "0: On,1: Off"},
        {"Shutter Release w/o CF Card", "0:Enable,1:Disable"},
    };
    c.multiLine = true;
    std::string r;
    const int fields = int(StrCount(t, ","));
    for (int i = 1; i <= fields; ++i) {
        long long v = 0;
        // 4095 is 0xFFF, that is function 15 with setting 255, so larger values could not name an
        // entry of the array. Numbers that do not parse are passed over and the following fields
        // are still read.
        if (!ParseInteger(StrField(t, ",", i), v) || v < 0 || v > 4095)
            continue;
        // The high byte is the function and the low byte its setting: 769 is 0x0301, so function
        // 3, "Mirror Lockup", with setting 1, Enable.
        const int function = int(v >> 8);
        // Values below 256 give function 0, which has no name; letting them through would index
        // the array at -1.
        if (function == 0 || function > 15)
            continue;
        CanonItem(c, r, functions[function - 1].name,
                  DecodeTagCode(functions[function - 1].list, std::to_string(v & 0xFF)));
    }
    return r;
}

} // namespace

// An unknown name gives an empty span, not an error. Otherwise the span points into the static
// tables and may be kept for as long as the program runs.
std::span<const TTagEntry> MakerTable(const std::string &name) {
    const auto &tables = Tables();
    const auto it = tables.find(name);
    if (it == tables.end())
        return {};
    return it->second;
}

// Adds one worded setting to the tag list. Its Tag stays 0, so such an entry can be found by name
// only, and PRaw is 0 because the text has no single place in the block.
void TImageInfo::AddMSTag(const std::string &fname, const std::string &fstr, int fType) {
    // In the other build modes nothing is collected, so formatting routines may call this without
    // checking the mode themselves.
    if (BuildList != kBuildList && BuildList != kBuildAll)
        return;
    TTagEntry e;
    e.TID = 1;
    e.Name = e.Desc = fname;
    e.Data = e.Raw = fstr;
    e.Size = std::uint32_t(fstr.size());
    e.PRaw = 0;
    e.TType = std::uint16_t(fType);
    FITagArray.push_back(std::move(e));
}

// Decodes one directory of 12-byte entries. dirStart is the 0-based position of the entry count in
// makerBuff; makerOffset and spOffset are 1-based and serve to locate values held outside their
// entry. Exceptions do not leave it: a failure is reported to the parent, and what was decoded
// before it stays in the trace and the list.
void TImageInfo::ProcessHWSpecific(std::string_view makerBuff, std::span<const TTagEntry> table,
                                   std::int64_t dirStart, std::int64_t makerOffset,
                                   std::int64_t spOffset, bool motorola) {
    // The note may use another byte order than the block around it. The member is switched for
    // code that reads it during the walk, while the reads below get the order as an argument.
    const bool savedOrder = MotorolaOrder;
    MotorolaOrder = motorola;
    try {
        // A negative start would turn into a huge unsigned position in the next step; the throw
        // goes to the handler below and becomes an error text.
        if (dirStart < 0)
            throw std::out_of_range("maker-note directory before its start");
        const std::uint64_t start = std::uint64_t(dirStart);
        const std::uint64_t n = ReadU16(makerBuff, start, motorola);
        // Worked through: with MakerOffset 900, dirStart 8 and makerOffset 901, base is 8 + 1 -
        // 901 = -892, so a stored offset of 1000 lands at 108 in the note. With dirStart 18 and
        // makerOffset 9, base is 10 and offsets count from byte 10 of the note itself.
        const std::int64_t base = dirStart + 1 - makerOffset; // 0-based position of offset 0
        const bool wantList = BuildList == kBuildList || BuildList == kBuildAll;
        for (std::uint64_t i = 0; i < n; ++i) {
            // Two bytes of entry count come first, then the entries: with start 8, entry 2 begins
            // at 8 + 2 + 24 = 34. Inside an entry the tag is at 0, the format at 2, the count at 4
            // and the value or its offset at 8.
            const std::uint64_t p = start + 2 + 12 * i;
            const std::uint16_t tag = std::uint16_t(ReadU16(makerBuff, p, motorola));
            const std::uint32_t format = ReadU16(makerBuff, p + 2, motorola);
            const std::uint32_t count = ReadU32(makerBuff, p + 4, motorola);
            // A damaged entry is passed over; the entries after it are still read.
            if (format >= FormatByteSizes.size() || count >= 0x80000000u)
                continue;
            // Computed in 64 bits, since a count just under 2^31 times the size of a format would
            // overflow 32 bits and could pass the range test below.
            const std::uint64_t byteCount = std::uint64_t(FormatByteSizes[format]) * count;
            std::string_view raw;
            if (byteCount <= 4) {
                // Values of up to four bytes sit in the entry itself, left-aligned, where a longer
                // value has its offset.
                raw = makerBuff.substr(p + 8, byteCount);
            } else {
                const std::uint32_t offset = ReadU32(makerBuff, p + 8, motorola);
                const std::int64_t at = base + std::int64_t(offset);
                // The sign is tested first, because a negative position cast to unsigned would
                // look like a very large one.
                if (at >= 0 && std::uint64_t(at) + byteCount <= makerBuff.size()) {
                    raw = makerBuff.substr(std::uint64_t(at), byteCount);
                } else {
                    // Beyond the maker note: read from the EXIF block when it lies whole there.
                    const std::int64_t alt = spOffset + std::int64_t(offset) - 1;
                    // The length is compared with what remains after alt, so no sum can wrap
                    // round. If this test or the View call fails, raw stays empty and the entry is
                    // still listed, with an empty value.
                    if (alt >= 0 && std::uint64_t(alt) <= llData.size() &&
                        byteCount <= llData.size() - std::uint64_t(alt)) {
                        try {
                            raw = llData.View(std::uint64_t(alt), byteCount);
                        } catch (const std::out_of_range &) {
                        }
                    }
                }
            }
            // Stays null for a tag the table does not know; such an entry is formatted without a
            // code list and goes to the trace, but not to the tag list.
            const TTagEntry *row = nullptr;
            for (const TTagEntry &r : table)
                if (r.Tag == tag) {
                    row = &r;
                    break;
                }
            const std::string name = row ? row->Name : "Unknown";
            // The directory is walked even when no list is wanted, so an exception raised while
            // reading it is still reported.
            if (UpperCase(name) == "SKIP" || !wantList)
                continue;
            std::string text;
            if (format == 2) {
                // ASCII values end at the first NUL, and padding behind it is dropped.
                // FormatNikonColorMode counts on the opening quote.
                text = "\"" + std::string(raw.substr(0, raw.find('\0'))) + "\"";
            } else if (format == 7) {
                // Undefined data may contain zero bytes that matter, so nothing is cut here.
                text = "\"" + std::string(raw) + "\"";
            } else {
                // A value that cannot be read as numbers falls back to its raw bytes in quotes, so
                // one bad value does not end the walk.
                try {
                    text = row ? FormatNumber(raw, int(format), row->Code, row->FormatS)
                               : FormatNumber(raw, int(format), {}, {});
                } catch (const std::exception &) {
                    text = "\"" + std::string(raw) + "\"";
                }
            }
            // Made afresh for each entry; a multiLine mark left over from one entry would
            // otherwise change how the next is written.
            FormatContext context{this, false};
            const std::string shown =
                row && row->CallBack ? row->CallBack(text, context) : PrintableText(text);
            // A multi-line result already starts with a line break and names its items, so it goes
            // in first and the undivided value follows on a line of its own.
            if (context.multiLine)
                msTraceStr += shown + "\r\n" + name + " = " + text;
            else
                msTraceStr += "\r\n" + name + " = " + shown;
            if (row && row->Tag != 0) {
                TTagEntry entry = *row;
                // The items of a multi-line value are already in the list through AddMSTag, so the
                // entry itself keeps the undivided text and does not repeat them.
                entry.Data = context.multiLine ? text : shown;
                entry.Raw.assign(raw);
                entry.Size = std::uint32_t(raw.size());
                entry.TType = std::uint16_t(format);
                entry.TID = 1;
                FITagArray.push_back(std::move(entry));
            }
        }
    } catch (const std::exception &e) {
        SetParentError(std::string("Error Detected = ") + e.what());
    }
    // Stands after the handler so that the block's own byte order returns after a failure too; the
    // rest of the block depends on it.
    MotorolaOrder = savedOrder;
}

TmsInfo::TmsInfo(bool tiffFlag, TImageInfo *parent)
    : isTiff(tiffFlag), IMGparent(parent),
      makerOffset(parent ? parent->MakerOffset + (tiffFlag ? 16 : 0) : 0) {}

bool TmsInfo::ReadMSData(TImageInfo &p) {
    // Cleared first, so that it stays empty when no table fits and a maker from an earlier call
    // cannot linger.
    gblUCMaker.clear();
    // Five letters are enough to tell the makers apart and let a longer company name match; case
    // does not matter.
    const std::string make = UpperCase(p.CameraMake).substr(0, 5);
    const std::string &note = p.MakerNote;
    // Offsets as the decoder takes them: M is the 1-based position of the maker note.
    const std::int64_t m = std::int64_t(p.MakerOffset) + 1;
    const bool motorola = p.MotorolaOrder;
    const char *table = nullptr;
    std::int64_t dirStart = 0, offset = 0, sp = 0;
    bool order = motorola;
    if (make == "NIKON") {
        // Finds the letter that starts the model's second word, or the first letter if there is no
        // blank: "ABC D1" and "D1" both give 'D', "E9" gives 'E'. A blank at the very end gives a
        // zero character, which matches nothing.
        const auto blank = p.CameraModel.find(' ');
        const char after =
            p.CameraModel.empty()
                ? '\0'
                : (blank == std::string::npos
                       ? p.CameraModel[0]
                       : (blank + 1 < p.CameraModel.size() ? p.CameraModel[blank + 1] : '\0'));
        // Texts are compared, which orders four-digit versions correctly: "0220" is above "0210",
        // and "0210" itself is not. An empty version sorts below both, so a TIFF without one is
        // judged by its model letter.
        if (p.exifVersion > "0210" || (p.exifVersion.empty() && isTiff && after == 'D')) {
            table = "Nikon2Table", dirStart = 18, offset = 9;
        } else if (note.rfind("Nikon", 0) == 0) {
            // Offsets here count in the block. The base 8 + 1 - m is the same 9 - m as for the
            // pairs 0 with m - 8 and 6 with m - 2, so whoever moves dirStart must move offset by
            // the same amount.
            table = "Nikon1Table", dirStart = 8, offset = m;
        } else {
            table = "Nikon2Table", dirStart = 0, offset = m - 8;
        }
    } else if (make == "OLYMP") {
        // The value 9 for sp is 1-based: an offset of 500 that does not fit in the note is looked
        // up at position 9 + 500 - 1 = 508 of the block.
        table = "OlympusTable", dirStart = 8, offset = m, sp = 9;
    } else if (make == "CASIO") {
        if (note.rfind("QVC", 0) == 0)
            table = "Casio2Table", dirStart = 6, offset = m - 2;
        else
            table = "Casio1Table", dirStart = 0, offset = m - 8;
    } else if (make == "FUJIF") {
        // This note is read as little-endian whatever the block uses, and 12 + 1 - 13 makes the
        // base 0, so its offsets count from the note's first byte.
        table = "FujiTable", dirStart = 12, offset = 13, order = false;
    } else if (make == "CANON") {
        table = "CanonTable", dirStart = 0, offset = m - 8;
    } else if (make == "SEIKO") {
        table = "EpsonTable", dirStart = 8, offset = m;
    } else if (make == "SANYO") {
        table = "SanyoTable", dirStart = 8, offset = m;
    } else if (make == "MINOL") {
        table = "MinoltaTable", dirStart = 0, offset = m - 8;
    }
    if (!table)
        return false;
    // Problems inside the directory are reported through the parent's error, so true means that a
    // table was applied, not that the entries were sound.
    p.ProcessHWSpecific(note, MakerTable(table), dirStart, offset, sp, order);
    gblUCMaker = p.CameraMake;
    return true;
}

// The TmsInfo lives for this call only; what the caller keeps is what was written into the block.
bool DecodeMakerNote(TImageInfo &block) {
    TmsInfo info(block.TiffFmt, &block);
    return info.ReadMSData(block);
}

} // namespace lightexif
