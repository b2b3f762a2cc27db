// Reading the Exif of a thousand photos: our segment walk plus IFD0 and the Exif directory
// (every tag's data read) beside libexiv2's readMetadata on the same bytes, in the same run.
// The corpus JPEGs are repeated up to 1000 files; set VISTAREL_CORPUS to point at the corpus.
#include "metadata/exceptions.h"
#include "metadata/exif_section.h"
#include "metadata/jpeg_segments.h"
#include "metadata/tiff_parser.h"

#include "bench/corpus_photos.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdlib>

namespace {

using bench::Photos;

// Our side: the first Exif APP1, IFD0 and the Exif sub-directory loaded into sections.
size_t LoadOurs(orvex::Stream &stream) {
    using namespace orvex;
    // Added to only once both sections are loaded, so a metadata error on the way returns 0 rather
    // than a partial count.
    size_t tags = 0;
    try {
        TJPEGHeaderParser parser(BorrowStream(stream), JPEGMarkers({jmApp1, jmStartOfScan}));
        while (parser.MoveNext()) {
            auto segment = parser.Current();
            // Metadata segments come before the compressed image data, so reaching the start of
            // scan means there is no Exif block left to find.
            if (segment->MarkerNum() == jmStartOfScan)
                break;
            // APP1 segments can also carry other data, such as XMP; those are passed over and the
            // walk goes on.
            if (!segment->IsExifBlock(true))
                continue;
            auto data = segment->DataBytes();
            // An Exif segment opens with the six bytes "Exif", 0, 0, while TIFF data opens with
            // "II" or "MM". A first byte of 'E' therefore means six bytes to skip before the TIFF
            // header, and anything else means the data is taken from its start. Reading data[0]
            // needs a non-empty block.
            size_t skip = data[0] == 'E' ? 6 : 0;
            auto tiff = ParseTiff(std::make_shared<TUserMemoryStream>(data.subspan(skip)));
            auto chain = tiff->GetEnumerator();
            if (!chain.MoveNext())
                break;
            TExtendableExifSection general(nullptr, esGeneral), details(nullptr, esDetails);
            general.Load(*chain.Current(), false);
            std::shared_ptr<TFoundTiffDirectory> exif;
            // Without an Exif sub-directory, details stays empty and the count covers IFD0 alone.
            if (tiff->ParseSubDirectory(chain.Current(), ttExifOffset, exif))
                details.Load(*exif, false);
            tags += size_t(general.Count() + details.Count());
            // Stops after the first Exif block, so later ones are neither parsed nor counted.
            break;
        }
    } catch (const EMetadataError &) {
    }
    return tags;
}

// Takes ownership of the image, so its destruction falls inside the timed loop. An Exiv2 error
// counts as 0 tags, matching how LoadOurs treats its own metadata errors.
size_t LoadExiv2(std::unique_ptr<Exiv2::Image> image) {
    try {
        image->readMetadata();
        return image->exifData().count();
    } catch (const Exiv2::AnyError &) {
        return 0;
    }
}

// Works on bytes already held in memory, so the figure leaves out file access; a new stream is
// built for each photo.
void BM_Ours_Memory(benchmark::State &state) {
    size_t tags = 0;
    for (auto _ : state)
        for (const auto &photo : Photos()) {
            orvex::TUserMemoryStream stream(photo.bytes);
            tags += LoadOurs(stream);
        }
    // The number of photos handled in one iteration, not a total over all iterations.
    state.counters["files"] = double(Photos().size());
    benchmark::DoNotOptimize(tags);
}

void BM_Exiv2_Memory(benchmark::State &state) {
    size_t tags = 0;
    for (auto _ : state)
        for (const auto &photo : Photos())
            tags +=
                LoadExiv2(Exiv2::ImageFactory::open(photo.bytes.data(), long(photo.bytes.size())));
    state.counters["files"] = double(Photos().size());
    benchmark::DoNotOptimize(tags);
}

// Opening, reading and closing each file is part of the time here, unlike in the memory variant.
void BM_Ours_File(benchmark::State &state) {
    size_t tags = 0;
    for (auto _ : state)
        for (const auto &photo : Photos()) {
            orvex::TFileStream stream(photo.path, orvex::TFileStream::Mode::Read);
            tags += LoadOurs(stream);
        }
    benchmark::DoNotOptimize(tags);
}

void BM_Exiv2_File(benchmark::State &state) {
    size_t tags = 0;
    // Exiv2 gets the path and does its own file access, which makes this the counterpart of
    // BM_Ours_File.
    for (auto _ : state)
        for (const auto &photo : Photos())
            tags += LoadExiv2(Exiv2::ImageFactory::open(photo.path.string()));
    benchmark::DoNotOptimize(tags);
}

BENCHMARK(BM_Ours_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2_File)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return bench::RunCorpusBenchmarks(argc, argv);
}
