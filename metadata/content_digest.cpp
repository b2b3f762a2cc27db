/*
 * Streams bytes through an XXH3 state and counts them on the way, so spans and stream reads can be
 * mixed and piece sizes do not change the result. Finish leaves the state alone, so more bytes may
 * follow.
 */
#include "metadata/content_digest.h"

#include <xxhash.h>

#include <algorithm>

namespace orvex {

struct TContentDigest::State {
    XXH3_state_t *Hash = XXH3_createState();
    ~State() { XXH3_freeState(Hash); }
};

TContentDigest::TContentDigest() : FState(std::make_unique<State>()) {
    if (!FState->Hash)
        throw std::bad_alloc();
    XXH3_128bits_reset(FState->Hash);
}

// Defined here because unique_ptr needs State complete to delete it.
TContentDigest::~TContentDigest() = default;

void TContentDigest::Add(std::span<const uint8_t> bytes) {
    XXH3_128bits_update(FState->Hash, bytes.data(), bytes.size());
    FCount += bytes.size();
}

void TContentDigest::Add(Stream &stream, int64_t count) {
    // At most 1 MiB at a time; a zero or negative count reads nothing.
    std::vector<uint8_t> buffer(size_t(std::clamp<int64_t>(count, 0, 1 << 20)));
    for (int64_t left = count; left > 0;) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
        stream.ReadBuffer(buffer.data(), n);
        Add(std::span<const uint8_t>(buffer.data(), n));
        left -= int64_t(n);
    }
}

std::vector<uint8_t> TContentDigest::Finish() const {
    XXH128_canonical_t hash;
    XXH128_canonicalFromHash(&hash, XXH3_128bits_digest(FState->Hash));
    std::vector<uint8_t> out(std::begin(hash.digest), std::end(hash.digest));
    // Lowest byte first: a count of 258 appends 2, 1, then six zeros.
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(FCount >> (8 * i)));
    return out;
}

std::vector<uint8_t> ContentDigest(std::span<const uint8_t> bytes) {
    TContentDigest digest;
    digest.Add(bytes);
    return digest.Finish();
}

} // namespace orvex
