// Text and XML listings of what the light reader found in a file.
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/value_text.h"
#include "metadata/light/xml_text.h"

#include <fmt/format.h>

#include <ctime>
#include <filesystem>

namespace lightexif {

namespace {

// AppendTagElements tests these numbers against the entries of both arrays, EXIF and IPTC, and
// puts the matching values in CDATA.
constexpr std::uint16_t kTagHeadline = 105;
constexpr std::uint16_t kTagCaption = 120;

// The wording of the listings in one language. The two tables below fill it by position, so a
// field added or moved here needs the same change in kEnglish and kFrench; swapped texts would
// still compile. A label brings its own colon and blank, because LongLines joins label and value
// with nothing between them.
struct Labels {
    const char *error;
    const char *fileName, *fileSize, *fileDate, *photoDate, *camera;
    const char *exposureTime, *shutterSpeed, *focalLength;
    const char *focal35FromFile, *focal35Computed;
    const char *fNumber, *iso, *flash, *yes, *no;
    const char *orientation; // nullptr: not listed
};

const Labels kEnglish = {" Exif Error: ",
                         "File Name: ",
                         "File Size: ",
                         "File Date: ",
                         "Photo Date: ",
                         "Make (Model): ",
                         "Exposure Time: ",
                         "Shutter Speed: ",
                         "Focal Length: ",
                         "Focal Length (35mm film): ",
                         "Focal Length (35mm equivalent): ",
                         "F-Number: ",
                         "ISO: ",
                         "Flash: ",
                         "Yes",
                         "No",
                         nullptr};

// exposureTime and shutterSpeed share one wording, so the French line reads the same whichever of
// the two tags supplied it. The escape \xA9 ends at the q, which is no hex digit; a letter from a
// to f in its place would be taken into the escape.
const Labels kFrench = {" Erreur Exif : ",
                        "Nom du fichier : ",
                        "Taille du fichier : ",
                        "Date du fichier : ",
                        "Date de la Photo : ",
                        "Appareil : ",
                        "Vitesse de prise de vue : ",
                        "Vitesse de prise de vue : ",
                        "Longueur Focale : ",
                        "Equivalent Focale 35mm: ",
                        "Longueur Focale (\xC3\xA9quivalent 35mm): ",
                        "Ouverture : ",
                        "ISO : ",
                        "Flash: ",
                        "Oui",
                        "Non",
                        "Orientation : "};

std::string BaseName(const std::string &path) {
    return std::filesystem::path(path).filename().string();
}

// Seconds since 1970 as the local "yyyy:mm:dd hh:nn:ss".
std::string LocalTimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A time that cannot be converted gives an empty text, and the callers then print their label
    // with nothing after it.
    if (!localtime_r(&t, &tm))
        return {};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 print as 2024:05.
    return fmt::format("{:04}:{:02}:{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string SizeInK(std::uint32_t bytes) {
    // Integer division drops the remainder: 2047 bytes give "1k" and 1023 give "0k".
    return fmt::format("{}k", bytes / 1024);
}

// Bit 0 of the Flash tag: the flash fired (16, "off", must not count as fired).
bool FlashFired(const TImageInfo &info) {
    // Higher bits do not matter: 25 (binary 11001) counts as fired, 24 (11000) does not.
    return (info.FlashUsed & 1) != 0;
}

// Gives an empty text without EXIF data. Of the labels only the error one is used, so toString and
// toString_fr differ only for an image with an error.
std::string ShortLine(const TimgData &d, const Labels &labels) {
    if (!d.HasEXIF() || !d.ExifObj)
        return {};
    const std::string name = DisplayText(BaseName(d.Filename));
    if (d.ErrStr != "<none>")
        return name + labels.error + d.ErrStr;
    const TImageInfo &info = *d.ExifObj;
    std::string line = fmt::format("{} {} {} {}w {}h", name, SizeInK(d.FileSize),
                                   DisplayText(info.DateTime), info.Width, info.Height);
    if (FlashFired(info))
        line += " Flash";
    return line;
}

// Builds the long listing, each line ended by a newline, the last one too. Past the EXIF test, the
// file, date, camera and flash lines are written in every case, the others only when their tag is
// found. Unlike ShortLine, it does not look at ErrStr.
std::string LongLines(const TimgData &d, const Labels &labels) {
    if (!d.HasEXIF() || !d.ExifObj)
        return {};
    const TImageInfo &info = *d.ExifObj;
    std::string out;
    const auto add = [&out](std::string_view label, const std::string &value) {
        out += label;
        out += value;
        out += '\n';
    };
    // A tag's display text, when the block has the tag.
    const auto tag = [&info](std::string_view name, std::string &value) {
        // A negative index means the tag is absent. The output is then left alone, so the shared
        // value below may still hold the previous tag's text and must be read only after a true
        // result.
        const int i = info.LookupTag(name);
        if (i < 0)
            return false;
        value = DisplayText(info.FITagArray[std::size_t(i)].Data);
        return true;
    };

    add(labels.fileName, DisplayText(BaseName(d.Filename)));
    add(labels.fileSize, SizeInK(d.FileSize));
    add(labels.fileDate, LocalTimeText(d.FileDateTime));
    add(labels.photoDate, DisplayText(info.DateTime));
    // Cameras pad these texts with blanks.
    add(labels.camera,
        Trim(DisplayText(info.CameraMake)) + " (" + Trim(DisplayText(info.CameraModel)) + ")");
    std::string value;
    // At most one of these two lines appears: the shutter speed is only a fallback for a missing
    // exposure time.
    if (tag("ExposureTime", value))
        add(labels.exposureTime, value);
    else if (tag("ShutterSpeedValue", value))
        add(labels.shutterSpeed, value);
    if (tag("FocalLength", value))
        add(labels.focalLength, value);
    // Looked up directly and not through tag(), because choosing the label needs the entry's Raw
    // and not just its text.
    if (const int i = info.LookupTag("FocalLengthin35mmFilm"); i >= 0) {
        const TTagEntry &e = info.FITagArray[std::size_t(i)];
        // The estimate (no raw value) is a bare number; the tag's text carries its unit.
        if (e.Raw.empty())
            add(labels.focal35Computed, Trim(DisplayText(e.Data)) + " mm");
        else
            add(labels.focal35FromFile, DisplayText(e.Data));
    }
    if (tag("FNumber", value))
        add(labels.fNumber, value);
    if (tag("ISOSpeedRatings", value))
        add(labels.iso, value);
    add(labels.flash, FlashFired(info) ? labels.yes : labels.no);
    // The null test comes first, so the English listing skips the lookup as well as the line.
    if (labels.orientation && tag("Orientation", value))
        add(labels.orientation, value);
    return out;
}

// One element per tag: the value indented, or in a CDATA section for the long texts.
void AppendTagElements(std::vector<std::string> &lines, const std::vector<TTagEntry> &entries) {
    for (const TTagEntry &e : entries) {
        // One converted name serves the opening and the closing tag, so the two match even where
        // XmlElementName alters it.
        const std::string name = XmlElementName(e.Name);
        lines.push_back("   <" + name + ">");
        if (e.Tag == kTagHeadline || e.Tag == kTagCaption)
            lines.push_back("      " + XmlCData(e.Data));
        else
            lines.push_back("      " + XmlText(e.Data));
        lines.push_back("   </" + name + ">");
    }
}

} // namespace

// An empty tag array still yields the enclosing pair of lines, so the element is present whenever
// the object is.
std::vector<std::string> TImageInfo::EXIFArrayToXML() const {
    std::vector<std::string> lines{"   <EXIFdata>"};
    AppendTagElements(lines, FITagArray);
    lines.emplace_back("   </EXIFdata>");
    return lines;
}

std::vector<std::string> TIptcInfo::IPTCArrayToXML() const {
    std::vector<std::string> lines{"   <ITPCdata>"};
    AppendTagElements(lines, fITagArray);
    lines.emplace_back("   </ITPCdata>");
    return lines;
}

std::string TimgData::toString() const {
    return ShortLine(*this, kEnglish);
}

std::string TimgData::toString_fr() const {
    return ShortLine(*this, kFrench);
}

std::string TimgData::toLongString() const {
    return LongLines(*this, kEnglish);
}

std::string TimgData::toLongString_fr() const {
    return LongLines(*this, kFrench);
}

std::vector<std::string> TimgData::MetaDataToXML() const {
    std::error_code ec;
    // The overload with an error code returns false instead of throwing, so a path that cannot be
    // examined gives an empty list, just like a missing file.
    if (Filename.empty() || !std::filesystem::exists(Filename, ec))
        return {};
    const std::filesystem::path path(Filename);
    std::vector<std::string> lines{"<dImageFile>", "   <OSdata>"};
    // "/photos/a.jpg" splits into the name a.jpg and the path /photos; a bare "a.jpg" leaves the
    // path empty. Both go through XmlText because file names may contain characters such as &.
    lines.push_back("      <name> " + XmlText(path.filename().string()) + " </name>");
    lines.push_back("      <path> " + XmlText(path.parent_path().string()) + " </path>");
    lines.push_back(fmt::format("      <size> {} </size>", FileSize));
    lines.push_back("      <date> " + LocalTimeText(FileDateTime) + " </date>");
    lines.emplace_back("   </OSdata>");
    if (ExifObj) {
        const auto exif = ExifObj->EXIFArrayToXML();
        lines.insert(lines.end(), exif.begin(), exif.end());
    }
    // The IPTC object as edited, else the segment as read.
    if (IptcObj && IptcObj->HasData()) {
        const auto iptc = IptcObj->IPTCArrayToXML();
        lines.insert(lines.end(), iptc.begin(), iptc.end());
    } else if (IPTCSegment >= 0) {
        TIptcInfo read(nullptr); // parsing a buffer needs no owner
        // IPTCSegment is an index into sections. Its sign is tested before the cast, which would
        // turn -1 into a huge index.
        read.ParseIPTCArray(sections[std::size_t(IPTCSegment)].data);
        const auto iptc = read.IPTCArrayToXML();
        lines.insert(lines.end(), iptc.begin(), iptc.end());
    }
    lines.emplace_back("</dImageFile>");
    return lines;
}

} // namespace lightexif
