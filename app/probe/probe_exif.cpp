// vistarel-probe exif FILE...: what the Exif data object reads from each file, one JSON
// object a line, for the corpus tests and the benchmarks.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"

#include "metadata/exif_data.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// A text tag as read, without its trailing zeros and blanks; null when absent.
std::string TextOrNull(const orvex::TExifSection &section, orvex::TTiffTagID id) {
    std::string text;
    // False gives a bare JSON null, while a tag that is there but blank gives "", so a reader can
    // tell the two apart.
    if (!section.TryGetStringValue(id, text))
        return "null";
    // Only the end is trimmed: "Canon", a blank and two zeros become "Canon", while inner blanks
    // stay. The empty test must come first, since back() on an empty string is undefined.
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return JsonString(text);
}

std::string NumberOrNull(std::optional<double> value) {
    return value ? fmt::format("{}", *value) : "null";
}

std::string LoadErrors(const orvex::TExifData &data) {
    // Indexed by Kind(), so the names must keep the order of the enum's values, and a new section
    // kind needs its entry here. Index 0 is only a filler.
    static constexpr const char *kNames[] = {"",      "esGeneral",   "esDetails",  "esInterop",
                                             "esGPS", "esThumbnail", "esMakerNote"};
    std::string out = "[";
    // An Exif segment or resource that is not an Exif block: none of its sections was read.
    if (data.ExifBlockUnreadable())
        out += JsonString("Exif: unreadable block (invalid TIFF header)");
    for (const orvex::TExifSection *section : data.SectionList()) {
        // A set of flags, each tested on its own below: a section with two faults gives one text
        // such as "esGPS: leBadOffset leBadTagCount". Sections without a fault are left out, so a
        // file without load errors gives [].
        const auto errors = section->LoadErrors();
        if (!errors)
            continue;
        std::string text = kNames[section->Kind()];
        text += ":";
        if (errors & orvex::leBadOffset)
            text += " leBadOffset";
        if (errors & orvex::leBadTagCount)
            text += " leBadTagCount";
        if (errors & orvex::leBadTagHeader)
            text += " leBadTagHeader";
        // The list starts as "[", so more than one character means an element is already there, be
        // it a section or the unreadable block above.
        if (out.size() > 1)
            out += ",";
        out += JsonString(text);
    }
    return out + "]";
}

std::string Describe(const std::string &file, const orvex::TExifData &data) {
    const auto &general = data.Sections(orvex::esGeneral);
    const auto &details = data.Sections(orvex::esDetails);
    uint16_t orientation = 0;
    // The result is kept apart from the value, so that a stored 0 prints as 0 and only an absent
    // or unreadable tag prints as null.
    const bool hasOrientation = general.TryGetWordValue(274, 0, orientation);
    const auto width = data.ExifImageWidth(), height = data.ExifImageHeight();
    // Doubled braces are fmt's escape for one brace. The arguments follow the order of the {}
    // fields, so a new key needs its argument at the same rank.
    return fmt::format(
        "{{\"file\":{},\"DateTimeOriginal\":{},\"DateTime\":{},\"Make\":{},\"Model\":{},"
        "\"Orientation\":{},\"ExifImageWidth\":{},\"ExifImageHeight\":{},\"GPSLatitude\":{},"
        "\"GPSLongitude\":{},\"ThumbnailBytes\":{},\"HasXMP\":{},\"LoadErrors\":{}}}\n",
        JsonString(file), TextOrNull(details, 36867), TextOrNull(general, 306),
        TextOrNull(general, 271), TextOrNull(general, 272),
        hasOrientation ? fmt::format("{}", orientation) : "null",
        width.MissingOrInvalid() ? "null" : fmt::format("{}", width.Value()),
        height.MissingOrInvalid() ? "null" : fmt::format("{}", height.Value()),
        NumberOrNull(data.GPSLatitude().DecimalDegrees()),
        NumberOrNull(data.GPSLongitude().DecimalDegrees()), data.Thumbnail().Bytes().size(),
        data.XMPPacket().Empty() ? "false" : "true", LoadErrors(data));
}

} // namespace

int ProbeExif(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    if (args.empty()) {
        std::fprintf(stderr, "Utilisation : vistarel-probe exif FICHIER...\n");
        return 2;
    }
    for (const std::string &file : args) {
        std::string line;
        // Caught per file: one that throws gives an "error" line and the loop goes on, keeping one
        // output line for each argument.
        try {
            orvex::TExifData data;
            if (!data.LoadFromGraphic(std::filesystem::path(file)))
                line = fmt::format("{{\"file\":{},\"error\":{}}}\n", JsonString(file),
                                   JsonString("Unsupported graphic format"));
            else
                line = Describe(file, data);
        } catch (const std::exception &error) {
            line = fmt::format("{{\"file\":{},\"error\":{}}}\n", JsonString(file),
                               JsonString(error.what()));
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // Still 0 when files failed to load: the caller must look for "error" in the lines.
    return 0;
}
