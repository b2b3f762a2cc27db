// The deflate decoder over zlib: streams made by Python's zlib module, one stream per call or
// one stream fed in pieces, its end, its errors and empty pieces.
#include "readers/decoders/lz77_decoder.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;
using vistarel::test::RunCommand;

Bytes Pattern(size_t n) {
    Bytes b(n);
    std::mt19937 random(1);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i % 251 < 100 ? i / 7 : random());
    return b;
}

// Python's zlib.compress of the data at the given level.
Bytes PythonDeflate(const Bytes &data, int level = 6) {
    const auto r = RunCommand({"python3", "-c",
                               "import sys, zlib; sys.stdout.buffer.write(zlib.compress("
                               "sys.stdin.buffer.read(), " +
                                   std::to_string(level) + "))"},
                              std::string(data.begin(), data.end()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Bytes(r.out.begin(), r.out.end());
}

TEST(Lz77Decoder, OneStreamPerCallWithAutomaticReset) {
    VISTAREL_REQUIRE_TOOL("python3");
    const Bytes a = Pattern(70000), b = Pattern(333);
    const Bytes packedA = PythonDeflate(a, 9), packedB = PythonDeflate(b, 1);
    TLZ77Decoder zip(Z_PARTIAL_FLUSH, true);
    zip.DecodeInit();
    for (int round = 0; round < 2; ++round) {
        Bytes out(a.size());
        DecodeResult r = zip.Decode(packedA, out);
        EXPECT_EQ(out, a);
        EXPECT_TRUE(zip.StreamEnded());
        EXPECT_FALSE(r.truncated);
        EXPECT_EQ(r.consumed, packedA.size());
        Bytes small(b.size());
        r = zip.Decode(packedB, small);
        EXPECT_EQ(small, b);
        EXPECT_EQ(r.produced, b.size());
    }
    zip.DecodeEnd();
}

TEST(Lz77Decoder, OneStreamInPiecesStopsAtItsEnd) {
    VISTAREL_REQUIRE_TOOL("python3");
    const Bytes data = Pattern(5000);
    const Bytes packed = PythonDeflate(data);
    TLZ77Decoder zip(Z_PARTIAL_FLUSH, false);
    zip.DecodeInit();
    Bytes out(data.size());
    size_t in = 0, produced = 0;
    // Pieces of 7 bytes, and an empty piece first (a zero-length chunk), which must not
    // stop the stream.
    std::span<const uint8_t> nothing;
    zip.Decode(nothing, std::span(out));
    EXPECT_FALSE(zip.Failed());
    while (!zip.StreamEnded() && in < packed.size()) {
        const size_t n = std::min<size_t>(7, packed.size() - in);
        const DecodeResult r =
            zip.Decode(std::span(packed).subspan(in, n), std::span(out).subspan(produced));
        EXPECT_EQ(r.consumed + zip.AvailableInput(), n);
        in += r.consumed;
        produced += r.produced;
        ASSERT_FALSE(zip.Failed()) << zip.ZLibResult();
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(in, packed.size());

    // After its end the stream writes nothing more.
    Bytes again(10, 0x5A);
    const DecodeResult r = zip.Decode(packed, again);
    EXPECT_EQ(r.produced, 0u);
    EXPECT_EQ(again, Bytes(10, 0x5A));
    zip.DecodeEnd();
}

TEST(Lz77Decoder, DamagedAndShortStreams) {
    VISTAREL_REQUIRE_TOOL("python3");
    const Bytes data = Pattern(4000);
    Bytes packed = PythonDeflate(data);
    TLZ77Decoder zip(Z_PARTIAL_FLUSH, true);
    zip.DecodeInit();

    // A cut stream gives its start, and says it is short.
    Bytes out(data.size());
    DecodeResult r = zip.Decode(std::span(packed).first(packed.size() / 2), out);
    EXPECT_TRUE(r.truncated);
    EXPECT_FALSE(zip.Failed());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(r.produced), data.begin()));

    // A smaller output is filled and no more.
    Bytes small(100);
    r = zip.Decode(packed, small);
    EXPECT_EQ(r.produced, 100u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));

    // A bad header is an error the reader sees.
    packed[0] ^= 0xFF;
    zip.Decode(packed, out);
    EXPECT_TRUE(zip.Failed());
    zip.DecodeEnd();
}

} // namespace
} // namespace vistarel::readers
