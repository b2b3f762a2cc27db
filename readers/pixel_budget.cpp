/*
 * Guards image allocations with two independent checks, one on the pixel count and one on the
 * decoded size that the input could justify; both return silently or throw.
 */
#include "readers/pixel_budget.h"

#include "readers/graphic_errors.h"

namespace vistarel::readers {

void CheckPixelCount(int64_t width, int64_t height) {
    if (width < 0 || height < 0)
        RaiseTruncated();
    // Both are below 2^63, so a product above kMaxPixels is detected without overflow.
    if (width != 0 && uint64_t(height) > kMaxPixels / uint64_t(width))
        throw EImageTooLarge(std::string(GraphicString(kImageTooLargeEntry)));
}

void CheckDecodedBytes(uint64_t decodedBytes, uint64_t inputBytes, uint64_t maxExpansion) {
    uint64_t justified;
    // An overflowing product exceeds every 64-bit size, so no decodedBytes could be refused.
    if (__builtin_mul_overflow(inputBytes, maxExpansion, &justified))
        return;
    if (decodedBytes > justified)
        throw EImageTooLarge(std::string(GraphicString(kImageTooLargeEntry)));
}

} // namespace vistarel::readers
