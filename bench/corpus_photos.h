// The photo set of the metadata benchmarks: the corpus JPEGs (photos/ and metadata/ of
// $VISTAREL_CORPUS, else ../shared/corpus) with their bytes, repeated up to 1000 files.
#pragma once

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

struct Photo {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
};

inline const std::vector<Photo> &Photos() {
    namespace fs = std::filesystem;
    static const std::vector<Photo> photos = [] {
        const char *env = std::getenv("VISTAREL_CORPUS");
        fs::path root = env ? fs::path(env) : fs::path("../shared/corpus");
        std::vector<Photo> found;
        for (const char *folder : {"photos", "metadata"}) {
            if (!fs::exists(root / folder))
                continue;
            for (auto &entry : fs::recursive_directory_iterator(root / folder)) {
                auto ext = entry.path().extension().string();
                if (!entry.is_regular_file() || (ext != ".jpg" && ext != ".JPG" && ext != ".jpeg"))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                found.push_back(
                    {entry.path(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
            }
        }
        std::vector<Photo> set;
        while (!found.empty() && set.size() < 1000)
            for (const auto &p : found)
                if (set.size() < 1000)
                    set.push_back(p);
        return set;
    }();
    return photos;
}

// The main() of the corpus benchmarks: exiv2 kept quiet, nothing run without the corpus.
inline int RunCorpusBenchmarks(int argc, char **argv) {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    if (Photos().empty()) {
        std::fprintf(stderr, "Corpus absent: set VISTAREL_CORPUS.\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
