// vistarel-probe set-gps / clear-gps / set-date / resave: edits of one file for the round-trip
// tests and the benchmarks, through the Exif data object alone (clear-gps: the thumbnail
// menu's removal itself). One JSON line with the report ("file", "ok", "error", "failed",
// "reasons", "not_reached", "completed"); exit 0 on success, 1 with the French error on
// stderr otherwise.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"

#include "browser/thumbnails/actions_photo.h"
#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_identity.h"
#include "platform/base/work_files.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>

namespace {

double ParseDegrees(const std::string &text, double limit) {
    double value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || std::fabs(value) > limit)
        throw std::invalid_argument("Coordonnée invalide : " + text);
    return value;
}

// Whole degrees, whole minutes and seconds of the absolute value.
struct Sexagesimal {
    uint32_t degrees, minutes;
    double seconds;
};
Sexagesimal Split(double value) {
    // Counted in 1e-4 seconds, the precision the coordinate keeps, so that no carry is lost.
    const auto units = static_cast<uint64_t>(std::llround(std::fabs(value) * 3600.0 * 10000.0));
    Sexagesimal s;
    s.degrees = uint32_t(units / (3600ull * 10000));
    s.minutes = uint32_t(units / (60ull * 10000) % 60);
    s.seconds = double(units % (60ull * 10000)) / 10000.0;
    return s;
}

// "YYYY:MM:DD HH:MM:SS"
double ParseExifDate(const std::string &text) {
    auto number = [&](size_t at, size_t length) {
        int value = -1;
        if (at + length > text.size())
            throw std::invalid_argument("Date invalide : " + text);
        auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + at + length, value);
        if (ec != std::errc() || ptr != text.data() + at + length)
            throw std::invalid_argument("Date invalide : " + text);
        return value;
    };
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        throw std::invalid_argument("Date invalide : " + text);
    orvex::DateTimeFields fields{number(0, 4),  number(5, 2),  number(8, 2),
                                 number(11, 2), number(14, 2), number(17, 2)};
    auto value = orvex::TryEncodeDateTime(fields);
    if (!value)
        throw std::invalid_argument("Date invalide : " + text);
    return *value;
}

// The report of an edit of one file; the exit code.
int Report(const std::string &file, const std::string &error) {
    const std::string key = JsonString(file);
    const bool ok = error.empty();
    std::printf("{\"file\": %s, \"ok\": %s, \"error\": %s, \"failed\": [%s], \"reasons\": {%s}, "
                "\"not_reached\": [], \"completed\": %s}\n",
                key.c_str(), ok ? "true" : "false", ok ? "null" : JsonString(error).c_str(),
                ok ? "" : key.c_str(), ok ? "" : (key + ": " + JsonString(error)).c_str(),
                ok ? "true" : "false");
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
    return ok ? 0 : 1;
}

int Edit(const std::vector<std::string> &args, size_t argCount, const char *usage,
         const std::function<void(orvex::TExifData &)> &change) {
    if (args.size() != argCount) {
        std::fprintf(stderr, "Utilisation : vistarel-probe %s\n", usage);
        return 1;
    }
    const std::filesystem::path file(args[0]);
    try {
        // A killed edit's work files beside the photo go first.
        vistarel::files::RemoveStaleWorkFiles(vistarel::files::FollowLinks(file).parent_path());
        // No other edit of the photo between this read and the rename of its new version.
        const vistarel::files::EditLock lock(file);
        orvex::TExifData data;
        if (!data.LoadFromGraphic(file))
            return Report(args[0], "Ce fichier n'est ni un JPEG, ni un TIFF, ni un PSD.");
        change(data);
        data.SaveToGraphic(file);
        return Report(args[0], {});
    } catch (const std::exception &error) {
        return Report(args[0], orvex::UserMessage(error));
    }
}

} // namespace

int ProbeSetGps(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    return Edit(args, 3, "set-gps FICHIER LAT LON", [&](orvex::TExifData &data) {
        const double lat = ParseDegrees(args[1], 90), lon = ParseDegrees(args[2], 180);
        orvex::TCustomExifData::TUpdateGuard update(data);
        // A GPS directory made here gets its version; an existing one is left as it is.
        if (data.Sections(orvex::esGPS).Count() == 0) {
            data.GPSVersion().SetMajor(2);
            data.GPSVersion().SetMinor(2);
        }
        const auto a = Split(lat), o = Split(lon);
        data.GPSLatitude().Assign(a.degrees, a.minutes, a.seconds,
                                  lat < 0 ? orvex::TGPSLatitudeRef::ltSouth
                                          : orvex::TGPSLatitudeRef::ltNorth);
        data.GPSLongitude().Assign(o.degrees, o.minutes, o.seconds,
                                   lon < 0 ? orvex::TGPSLongitudeRef::lnWest
                                           : orvex::TGPSLongitudeRef::lnEast);
    });
}

// The thumbnail menu's GPS removal itself: the GPS directory and the XMP copies of its tags.
int ProbeClearGps(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    if (args.size() != 1) {
        std::fprintf(stderr, "Utilisation : vistarel-probe clear-gps FICHIER\n");
        return 1;
    }
    const auto result = vistarel::browser::SupprimerPositionGPS(CheminArgument(args[0]));
    const QString error = vistarel::platform::DisplayPath(result.Erreur);
    return Report(args[0], result.Reussi ? std::string() : error.toStdString());
}

int ProbeSetDate(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    return Edit(args, 2, "set-date FICHIER \"AAAA:MM:JJ HH:MM:SS\"", [&](orvex::TExifData &data) {
        data.SetDateTimeOriginal(orvex::TDateTimeTagValue(ParseExifDate(args[1])));
    });
}

int ProbeResave(const std::vector<std::string> &args) {
    return Edit(Operandes(args), 1, "resave FICHIER", [](orvex::TExifData &) {});
}
