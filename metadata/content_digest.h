// A digest of bytes that tells two copies of the same bytes from any others: their count and a
// 128-bit hash (XXH3), fed in pieces of any size. The saves keep these in place of the image
// data and the segments they compare, which may be tens of megabytes. No Qt here.
#pragma once

#include "metadata/stream.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orvex {

class TContentDigest {
public:
    TContentDigest();
    ~TContentDigest();
    TContentDigest(const TContentDigest &) = delete;
    TContentDigest &operator=(const TContentDigest &) = delete;

    void Add(std::span<const uint8_t> bytes);
    // Reads count bytes from the stream's position in pieces (EReadError when it has fewer).
    void Add(Stream &stream, int64_t count);
    // 24 bytes: the hash, then the byte count.
    std::vector<uint8_t> Finish() const;

private:
    struct State;
    std::unique_ptr<State> FState;
    uint64_t FCount = 0;
};

std::vector<uint8_t> ContentDigest(std::span<const uint8_t> bytes);

} // namespace orvex
