// Setting the GPS position of 200 corpus JPEG copies through the Exif data object (load, set,
// atomic save), beside libexiv2's readMetadata, set and writeMetadata on identical copies, in
// the same run. Set VISTAREL_CORPUS to point at the corpus.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"

#include "bench/corpus_photos.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// 200 copies of the corpus JPEGs in a folder of their own, made once per benchmark.
std::vector<fs::path> Copies(const char *name) {
    // Any corpus with at least one photo is repeated up to 1000 entries, so the 200 copies are
    // reached, with repeats if need be. The first call also loads the corpus, before the timed
    // loop begins.
    const auto &photos = bench::Photos();
    // The benchmark's name and the process id keep the two benchmarks, and two runs at once, out
    // of each other's files.
    const fs::path folder = fs::temp_directory_path() / (std::string("vistarel-bench-") + name +
                                                         "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (size_t i = 0; i < photos.size() && files.size() < 200; ++i) {
        // Named by index, because repeated photos share the same original file name.
        files.push_back(folder / (std::to_string(i) + ".jpg"));
        std::ofstream out(files.back(), std::ios::binary);
        out.write(reinterpret_cast<const char *>(photos[i].bytes.data()),
                  std::streamsize(photos[i].bytes.size()));
    }
    return files;
}

// The copies are made once, outside the timed loop. From the second iteration on, the files
// already hold the position, so the save replaces it instead of adding it.
void BM_Ours_SetGPS(benchmark::State &state) {
    const auto files = Copies("ours");
    size_t saved = 0;
    for (auto _ : state) {
        for (const auto &file : files) {
            try {
                orvex::TExifData data;
                // A file that does not load is skipped and stays out of the saved count.
                if (!data.LoadFromGraphic(file))
                    continue;
                data.GPSLatitude().Assign(48u, 51u, 24.5, orvex::TGPSLatitudeRef::ltNorth);
                data.GPSLongitude().Assign(2u, 21u, 7.25, orvex::TGPSLongitudeRef::lnEast);
                data.SaveToGraphic(file);
                // Reached only when the save did not throw.
                ++saved;
            } catch (const orvex::EMetadataError &) {
            }
        }
    }
    // Average per iteration: 600 saves in 3 iterations give 200. Equal counts in both benchmarks
    // show that they saved the same number of files.
    state.counters["saved"] = double(saved) / double(state.iterations());
    fs::remove_all(files.front().parent_path());
}

void BM_Exiv2_SetGPS(benchmark::State &state) {
    const auto files = Copies("exiv2");
    size_t saved = 0;
    for (auto _ : state) {
        for (const auto &file : files) {
            try {
                auto image = Exiv2::ImageFactory::open(file.string());
                image->readMetadata();
                Exiv2::ExifData &exif = image->exifData();
                // The index operator creates a missing tag, so photos without GPS data are handled
                // too. The fractions give the same position as ours: 245000/10000 is 24.5 seconds
                // and 72500/10000 is 7.25.
                exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
                exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 245000/10000";
                exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
                exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 72500/10000";
                // Until this call the new tags exist only in memory.
                image->writeMetadata();
                ++saved;
            } catch (const Exiv2::AnyError &) {
            }
        }
    }
    state.counters["saved"] = double(saved) / double(state.iterations());
    fs::remove_all(files.front().parent_path());
}

BENCHMARK(BM_Ours_SetGPS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2_SetGPS)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
