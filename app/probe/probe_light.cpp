// vistarel-probe light FILE...: the quick facts the light EXIF reader gives for each file.
#include "app/probe/probe_commands.h"

#include "metadata/light/img_data.h"
#include "metadata/light/value_text.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

std::string JsonString(const std::string &bytes) {
    const std::string text = lightexif::DisplayText(bytes);
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

} // namespace

int ProbeLight(const std::vector<std::string> &args) {
    if (args.empty()) {
        std::fprintf(stderr, "Utilisation : vistarel-probe light FICHIER...\n");
        return 2;
    }
    lightexif::TimgData reader(lightexif::kBuildAll);
    for (const std::string &file : args) {
        reader.reset();
        reader.ProcessFile(file);
        const lightexif::TImageInfo *exif = reader.ExifObj.get();
        const std::string line = fmt::format(
            "{{\"file\":{},\"Width\":{},\"Height\":{},\"CameraModel\":{},\"DateTime\":{},"
            "\"HasEXIF\":{},\"HasThumbnail\":{},\"ErrStr\":{}}}\n",
            JsonString(file), exif ? exif->Width : 0, exif ? exif->Height : 0,
            JsonString(exif ? exif->CameraModel : std::string()),
            JsonString(exif ? exif->DateTime : std::string()), reader.HasEXIF(),
            reader.HasThumbnail(), JsonString(reader.ErrStr));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
