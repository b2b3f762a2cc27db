// Quick facts (EXIF image width and height, camera model, date) of a thousand corpus files
// (the readable set repeated) through the light reader, beside libexiv2's readMetadata and
// the same four keys, in the same run.
#include "metadata/light/img_data.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFiles = 1000;

// The list is built on the first call and kept in a function-local static, so both benchmarks go
// through the same files in the same order. Each calls this before its timed loop, which keeps the
// directory walk out of the figures.
const std::vector<std::string> &Files() {
    static const std::vector<std::string> files = [] {
        std::filesystem::path corpus;
        if (const char *env = std::getenv("VISTAREL_CORPUS"))
            corpus = env;
        else
            corpus = std::filesystem::path(VISTAREL_SOURCE_DIR) / ".." / "shared" / "corpus";
        std::vector<std::string> found;
        for (const char *sub : {"photos", "metadata"}) {
            // With an error code, exists reports an unreadable path as false instead of throwing,
            // so a corpus with just one of the two folders still works.
            std::error_code ec;
            if (!std::filesystem::exists(corpus / sub, ec))
                continue;
            for (const auto &e : std::filesystem::recursive_directory_iterator(corpus / sub)) {
                // Lower-casing lets "IMG.JPG" match ".jpg". The unsigned char parameter matters
                // because tolower is undefined for negative char values.
                std::string ext = e.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                if (e.is_regular_file() && (ext == ".jpg" || ext == ".jpeg" || ext == ".tif" ||
                                            ext == ".tiff" || ext == ".nef"))
                    found.push_back(e.path().string());
            }
        }
        // Directory iteration order is unspecified; sorting makes the repeated list the same from
        // run to run.
        std::sort(found.begin(), found.end());
        std::vector<std::string> files;
        // The index wraps around the files found: with 300 of them, i = 300 takes the first again
        // and i = 999 takes found[99]. The empty test comes first so that the modulo never divides
        // by zero. Beyond 1000 files, the rest of the sorted list is unused.
        for (std::size_t i = 0; !found.empty() && files.size() < kFiles; ++i)
            files.push_back(found[i % found.size()]);
        return files;
    }();
    return files;
}

void LightReader(benchmark::State &state) {
    const auto &files = Files();
    if (files.empty()) {
        state.SkipWithError("corpus absent (set VISTAREL_CORPUS)");
        return;
    }
    // One reader serves all the files, so its construction is not timed; it is reset before each
    // file.
    lightexif::TimgData reader(lightexif::kBuildAll);
    for (auto _ : state) {
        // The sum only gives the results a use. It adds numeric dimensions here but text lengths
        // in the Exiv2 benchmark, so the two totals are not comparable.
        std::size_t facts = 0;
        for (const std::string &file : files) {
            reader.reset();
            reader.ProcessFile(file);
            if (const auto *exif = reader.ExifObj.get())
                facts += std::size_t(exif->Width + exif->Height) + exif->CameraModel.size() +
                         exif->DateTime.size();
        }
        benchmark::DoNotOptimize(facts);
    }
    // Counting files as items makes the reported rate files per second.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.size()));
}

// An absent key gives an empty string, which adds zero to the sum and lets the caller try another
// key.
std::string Value(const Exiv2::ExifData &data, const char *key) {
    const auto it = data.findKey(Exiv2::ExifKey(key));
    return it == data.end() ? std::string() : it->toString();
}

void Exiv2ReadMetadata(benchmark::State &state) {
    const auto &files = Files();
    if (files.empty()) {
        state.SkipWithError("corpus absent (set VISTAREL_CORPUS)");
        return;
    }
    // Muted so that warnings about odd files do not add output time to the measurement.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    for (auto _ : state) {
        std::size_t facts = 0;
        for (const std::string &file : files) {
            // An exception abandons just the current file, which then adds nothing, since the sum
            // is updated last.
            try {
                auto image = Exiv2::ImageFactory::open(file);
                image->readMetadata();
                const Exiv2::ExifData &data = image->exifData();
                std::string date = Value(data, "Exif.Photo.DateTimeOriginal");
                if (date.empty())
                    date = Value(data, "Exif.Image.DateTime");
                facts += Value(data, "Exif.Photo.PixelXDimension").size() +
                         Value(data, "Exif.Photo.PixelYDimension").size() +
                         Value(data, "Exif.Image.Model").size() + date.size();
            } catch (const std::exception &) {
            }
        }
        benchmark::DoNotOptimize(facts);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.size()));
}

} // namespace

BENCHMARK(LightReader)->Unit(benchmark::kMillisecond);
BENCHMARK(Exiv2ReadMetadata)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
