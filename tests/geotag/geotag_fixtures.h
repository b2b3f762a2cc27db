// Photos and tracks for the geotagging tests: small JPEGs made by cjpeg and dated by exiftool
// in one process, GPX files written from a list of fixes, and the positions exiftool reads
// back from photos.
#pragma once

#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vistarel::test::geotag {

namespace fs = std::filesystem;

struct Fix {
    std::string time; // as written in the file
    std::string lat, lon;
};

// A small grey-gradient JPEG made by cjpeg.
inline fs::path BaseJpeg(const fs::path &dir) {
    const fs::path ppm = dir / "base.ppm", jpg = dir / "base.jpg";
    std::string pixels = "P6\n16 16\n255\n";
    for (int i = 0; i < 16 * 16; ++i)
        pixels += std::string{char(i), char(255 - i), char(i / 2)};
    WriteFileText(ppm, pixels);
    const auto r = RunCommand({"cjpeg", "-quality", "90", "-outfile", jpg.string(), ppm.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    fs::remove(ppm);
    return jpg;
}

// Copies of the base photo, each given its DateTimeOriginal ("YYYY:MM:DD hh:mm:ss"; empty
// gives none) by one exiftool process.
inline std::vector<fs::path>
DatedPhotos(const fs::path &dir, const std::vector<std::pair<std::string, std::string>> &photos,
            const fs::path &base) {
    std::vector<fs::path> paths;
    std::string args;
    for (const auto &[name, date] : photos) {
        paths.push_back(dir / name);
        fs::copy_file(base, paths.back(), fs::copy_options::overwrite_existing);
        if (date.empty())
            continue;
        args += "-overwrite_original\n-DateTimeOriginal=" + date + "\n" + paths.back().string() +
                "\n-execute\n";
    }
    if (!args.empty()) {
        const fs::path argfile = dir / "dates.args";
        WriteFileText(argfile, args);
        const auto r = RunCommand({"exiftool", "-q", "-@", argfile.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        fs::remove(argfile);
    }
    return paths;
}

// A GPX file with the fixes of each segment, all in one track.
inline void WriteGpx(const fs::path &file, const std::vector<std::vector<Fix>> &segments) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "  <trk>\n    <name>test</name>\n";
    for (const auto &segment : segments) {
        out << "    <trkseg>\n";
        for (const Fix &f : segment)
            out << "      <trkpt lat=\"" << f.lat << "\" lon=\"" << f.lon << "\">\n        <ele>"
                << "100.5</ele>\n        <time>" << f.time << "</time>\n      </trkpt>\n";
        out << "    </trkseg>\n";
    }
    out << "  </trk>\n</gpx>\n";
    WriteFileText(file, out.str());
}

// Photo file name -> (latitude, longitude) as exiftool reads them (signed), or nothing.
inline std::map<std::string, std::optional<std::pair<double, double>>>
ExiftoolPositions(const std::vector<fs::path> &photos) {
    std::vector<std::string> argv{
        "exiftool", "-T", "-n", "-FileName", "-Composite:GPSLatitude", "-Composite:GPSLongitude"};
    for (const auto &p : photos)
        argv.push_back(p.string());
    const auto r = RunCommand(argv);
    std::map<std::string, std::optional<std::pair<double, double>>> positions;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, lat, lon;
        std::getline(fields, name, '\t');
        std::getline(fields, lat, '\t');
        std::getline(fields, lon, '\t');
        if (lat == "-" || lon == "-" || lat.empty() || lon.empty())
            positions[name] = std::nullopt;
        else
            positions[name] = std::make_pair(std::stod(lat), std::stod(lon));
    }
    return positions;
}

} // namespace vistarel::test::geotag
