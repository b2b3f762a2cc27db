// vistarel-probe set-gps / clear-gps / set-date / resave: edits of one file through the Exif
// data object alone, for the round-trip tests and the benchmarks. Exit 0 on success, 1 with
// the error on stderr otherwise.
#include "app/probe/probe_commands.h"

#include "metadata/date_time.h"
#include "metadata/exif_data.h"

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
        throw std::invalid_argument("invalid coordinate: " + text);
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
            throw std::invalid_argument("invalid date: " + text);
        auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + at + length, value);
        if (ec != std::errc() || ptr != text.data() + at + length)
            throw std::invalid_argument("invalid date: " + text);
        return value;
    };
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        throw std::invalid_argument("invalid date: " + text);
    orvex::DateTimeFields fields{number(0, 4),  number(5, 2),  number(8, 2),
                                 number(11, 2), number(14, 2), number(17, 2)};
    auto value = orvex::TryEncodeDateTime(fields);
    if (!value)
        throw std::invalid_argument("invalid date: " + text);
    return *value;
}

int Edit(const std::vector<std::string> &args, size_t argCount, const char *usage,
         const std::function<void(orvex::TExifData &)> &change) {
    if (args.size() != argCount) {
        std::fprintf(stderr, "Utilisation : vistarel-probe %s\n", usage);
        return 1;
    }
    try {
        orvex::TExifData data;
        if (!data.LoadFromGraphic(std::filesystem::path(args[0])))
            throw std::runtime_error("unsupported file: " + args[0]);
        change(data);
        data.SaveToGraphic(std::filesystem::path(args[0]));
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", args[0].c_str(), error.what());
        return 1;
    }
}

} // namespace

int ProbeSetGps(const std::vector<std::string> &args) {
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

int ProbeClearGps(const std::vector<std::string> &args) {
    return Edit(args, 1, "clear-gps FICHIER", [](orvex::TExifData &data) {
        orvex::TCustomExifData::TUpdateGuard update(data);
        data.GPSLatitude().Assign(static_cast<const orvex::TCustomGPSCoordinate *>(nullptr));
        data.GPSLongitude().Assign(static_cast<const orvex::TCustomGPSCoordinate *>(nullptr));
    });
}

int ProbeSetDate(const std::vector<std::string> &args) {
    return Edit(args, 2, "set-date FICHIER \"AAAA:MM:JJ HH:MM:SS\"", [&](orvex::TExifData &data) {
        data.SetDateTimeOriginal(orvex::TDateTimeTagValue(ParseExifDate(args[1])));
    });
}

int ProbeResave(const std::vector<std::string> &args) {
    return Edit(args, 1, "resave FICHIER", [](orvex::TExifData &) {});
}
