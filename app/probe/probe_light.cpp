// vistarel-probe light FILE...: the quick facts the light EXIF reader gives for each file.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"

#include "metadata/light/img_data.h"
#include "metadata/light/value_text.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

std::string JsonText(const std::string &bytes) {
    // The reader's texts pass through DisplayText before quoting, whereas the file name below is
    // quoted as it is, so its own bytes can be recovered.
    return JsonString(lightexif::DisplayText(bytes));
}

} // namespace

int ProbeLight(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    if (args.empty()) {
        std::fprintf(stderr, "Utilisation : vistarel-probe light FICHIER...\n");
        return 2;
    }
    lightexif::TimgData reader(lightexif::kBuildAll);
    for (const std::string &file : args) {
        // One reader serves all the files, so it is reset before each; otherwise facts of the
        // previous file could show in the next line.
        reader.reset();
        reader.ProcessFile(file);
        // May be null, in which case the sizes print as 0 and the texts are built from an empty
        // string. Taken again for each file, after the reset and the reading.
        const lightexif::TImageInfo *exif = reader.ExifObj.get();
        const std::string line = fmt::format(
            "{{\"file\":{},\"Width\":{},\"Height\":{},\"CameraModel\":{},\"DateTime\":{},"
            "\"HasEXIF\":{},\"HasThumbnail\":{},\"ErrStr\":{}}}\n",
            JsonString(file), exif ? exif->Width : 0, exif ? exif->Height : 0,
            JsonText(exif ? exif->CameraModel : std::string()),
            JsonText(exif ? exif->DateTime : std::string()), reader.HasEXIF(),
            reader.HasThumbnail(), JsonText(reader.ErrStr));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
