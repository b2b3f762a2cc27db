// Shared by the decode benchmarks: one of our readers loading a file, and a peer tool run on it
// as a whole process, each once per iteration.
#pragma once

#include "bench/peer_tools.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <vector>

namespace vistarel::bench {

template <typename Reader> void DecodeWithReader(benchmark::State &state, const std::string &file) {
    for (auto _ : state) {
        Reader reader;
        try {
            reader.LoadFromFile(file);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
        benchmark::DoNotOptimize(reader.Picture().Pixels().data());
    }
}

inline void RunPeerTool(benchmark::State &state, const std::vector<std::string> &args) {
    for (auto _ : state)
        if (Run(args) != 0)
            state.SkipWithError("the tool failed");
}

} // namespace vistarel::bench
