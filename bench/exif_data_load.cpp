// The facts the browser reads from a thousand photos (shooting date, camera, size, GPS
// position and the thumbnail's bytes) through the Exif data object, beside libexiv2's
// readMetadata plus the same keys, on the same bytes and in the same run. The corpus JPEGs are
// repeated up to 1000 files; set VISTAREL_CORPUS to point at the corpus.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"

#include "bench/corpus_photos.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdlib>

namespace {

using bench::Photos;

// What one photo gives: a checksum of the facts, so that nothing is optimised away.
size_t Facts(const orvex::TExifData &data) {
    // Only lengths, numbers and yes/no facts are added up; the thumbnail counts by its size, not
    // its content. The sum is not compared with the one from LoadExiv2.
    size_t sum = data.CameraMake().size() + data.CameraModel().size();
    sum += data.DateTimeOriginal().MissingOrInvalid() ? 0 : 1;
    sum += data.ExifImageWidth().Value() + data.ExifImageHeight().Value();
    // A photo without a latitude adds nothing, as does one on the equator or south of it.
    if (auto lat = data.GPSLatitude().DecimalDegrees())
        sum += size_t(*lat > 0);
    if (auto lon = data.GPSLongitude().DecimalDegrees())
        sum += size_t(*lon > 0);
    return sum + data.Thumbnail().Bytes().size();
}

// A load that returns false and one that throws a metadata error both count as 0, so one
// unreadable photo does not stop the run.
size_t LoadOurs(orvex::TExifData &data, orvex::Stream &stream) {
    try {
        return data.LoadFromGraphic(stream) ? Facts(data) : 0;
    } catch (const orvex::EMetadataError &) {
        return 0;
    }
}

// Takes ownership of the image, so releasing it is part of the measured time, as are the key
// lookups.
size_t LoadExiv2(std::unique_ptr<Exiv2::Image> image) {
    try {
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        size_t sum = 0;
        const auto text = [&](const char *key) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            return it == exif.end() ? std::string() : it->toString();
        };
        // An entry can exist with no value in it; the count is checked before the first value is
        // read.
        const auto number = [&](const char *key) -> int64_t {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            return it == exif.end() || it->count() == 0 ? 0 : int64_t(it->toLong());
        };
        // Adds degrees, minutes and seconds, dividing by 1, 60 and 3600: 48/1 51/1 245000/10000
        // gives 48 + 0.85 + 0.0068 = 48.8568. The seconds may be missing, but with fewer than two
        // parts the result is 0.
        const auto degrees = [&](const char *key) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it == exif.end() || it->count() < 2)
                return 0.0;
            double value = 0, scale = 1;
            for (long i = 0; i < it->count() && i < 3; ++i, scale *= 60) {
                auto r = it->toRational(i);
                // A part with a zero denominator is left out, while the scale still moves on, so
                // the next part keeps its own unit.
                if (r.second != 0)
                    value += double(r.first) / r.second / scale;
            }
            return value;
        };
        sum += text("Exif.Image.Make").size() + text("Exif.Image.Model").size();
        sum += text("Exif.Photo.DateTimeOriginal").empty() ? 0 : 1;
        sum += size_t(number("Exif.Photo.PixelXDimension") + number("Exif.Photo.PixelYDimension"));
        // The stored parts carry no sign: the hemisphere comes from the Ref tag, and S turns the
        // value negative. A missing latitude stays 0 and adds nothing to the sum below.
        const double lat = degrees("Exif.GPSInfo.GPSLatitude") *
                           (text("Exif.GPSInfo.GPSLatitudeRef") == "S" ? -1 : 1);
        const double lon = degrees("Exif.GPSInfo.GPSLongitude") *
                           (text("Exif.GPSInfo.GPSLongitudeRef") == "W" ? -1 : 1);
        sum += size_t(lat > 0) + size_t(lon > 0);
        Exiv2::ExifThumbC thumbnail(exif);
        // copy() extracts the thumbnail into a buffer of its own, so its bytes are really fetched
        // and not just measured.
        return sum + size_t(thumbnail.copy().size_);
    } catch (const Exiv2::AnyError &) {
        return 0;
    }
}

void BM_Ours_Memory(benchmark::State &state) {
    size_t sum = 0;
    orvex::TExifData data; // one object reused, as the thumbnail frame does
    for (auto _ : state)
        for (const auto &photo : Photos()) {
            orvex::TUserMemoryStream stream(photo.bytes);
            sum += LoadOurs(data, stream);
        }
    state.counters["files"] = double(Photos().size());
    // The sum depends on every photo loaded, so keeping it alive here is enough to stop the
    // compiler from dropping the loop.
    benchmark::DoNotOptimize(sum);
}

void BM_Exiv2_Memory(benchmark::State &state) {
    size_t sum = 0;
    for (auto _ : state)
        for (const auto &photo : Photos())
            sum +=
                LoadExiv2(Exiv2::ImageFactory::open(photo.bytes.data(), long(photo.bytes.size())));
    state.counters["files"] = double(Photos().size());
    benchmark::DoNotOptimize(sum);
}

void BM_Ours_File(benchmark::State &state) {
    size_t sum = 0;
    orvex::TExifData data;
    for (auto _ : state)
        for (const auto &photo : Photos()) {
            // Opening and reading the file are measured here, unlike in the memory benchmark. The
            // corpus was already read once by Photos(), so the system may serve these files from
            // its cache.
            orvex::TFileStream stream(photo.path, orvex::TFileStream::Mode::Read);
            sum += LoadOurs(data, stream);
        }
    benchmark::DoNotOptimize(sum);
}

void BM_Exiv2_File(benchmark::State &state) {
    size_t sum = 0;
    for (auto _ : state)
        for (const auto &photo : Photos())
            sum += LoadExiv2(Exiv2::ImageFactory::open(photo.path.string()));
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_Ours_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2_File)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The shared main calls Photos() before any benchmark starts, so loading the corpus falls
    // outside the measured times.
    return bench::RunCorpusBenchmarks(argc, argv);
}
