// Run-length decoders: the documented packets, libtiff's PackBits and ImageMagick's Targa
// RLE as oracles, and bounds under truncated and mutated input.
#include "readers/byte_cursor.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/decoders/thunder_decoder.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;
using test::RunCommand;

// Decodes into a buffer of `room` bytes followed by guard bytes that must stay untouched.
struct Guarded {
    // Exactly `room` bytes, without the guard; places the decoder did not write hold 0.
    Bytes out;
    DecodeResult result;
};
// Runs one decode and checks what must hold for whatever input: source unchanged, guard intact,
// and both reported counts within their buffers. The mutation tests rely on these checks alone and
// ignore the returned value.
Guarded DecodeGuarded(TDecoder &decoder, const Bytes &input, size_t room) {
    constexpr size_t kGuard = 64;
    Bytes buffer(room + kGuard, 0xA5);
    // The usable part starts at 0 so that unwritten bytes have a known value; "targa partial room"
    // expects two such zeros at its end.
    std::fill_n(buffer.begin(), room, 0);
    // A copy of exactly the input's size, so that a read past its end is seen by ASan.
    auto source = std::make_unique<uint8_t[]>(input.size() + (input.empty() ? 1 : 0));
    std::copy(input.begin(), input.end(), source.get());
    Guarded g;
    // The decoder is told only of the first `room` bytes, so any write into the 64 guard bytes is
    // its own overrun.
    g.result = decoder.Decode({source.get(), input.size()}, std::span(buffer).first(room));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), source.get())) << "input written";
    for (size_t i = room; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xA5) << "written past the output at " << i;
    EXPECT_LE(g.result.consumed, input.size());
    EXPECT_LE(g.result.produced, room);
    buffer.resize(room);
    g.out = std::move(buffer);
    return g;
}

// One row of the packet table. A factory is stored rather than a decoder, so each case starts with
// a new decoder and no state from the case before.
struct PacketCase {
    const char *name;
    std::function<std::unique_ptr<TDecoder>()> make;
    Bytes input;
    size_t room;
    Bytes expected; // the first bytes of the output
    size_t consumed;
    // Set when the input ends before the output is full, whether inside a packet or between two.
    bool truncated;
    // Set when a packet holds more than the output can take; the part that fits is still written.
    bool clipped;
};

TEST(RunLengthDecoders, DocumentedPacketsAndTheirBounds) {
    // The top bit marks a run and the low seven bits hold the pixel count less one: 0x82 is 3
    // pixels, so 9 bytes. Pixels are written whole or not at all: with room for 5 bytes, a run of
    // 2 gives one pixel and is clipped.
    auto targa24 = [] { return std::make_unique<TTargaRLEDecoder>(24); };
    // A header above 0x80 repeats the next byte 257 minus header times, so 0xFE gives 3; one below
    // 0x80 copies header plus one bytes, so 0x02 also gives 3. The value 0x80 does nothing.
    auto packbits = [] { return std::make_unique<TPackbitsRLEDecoder>(); };
    // Two set top bits mark a run with its count in the low six: 0xC3 is 3 copies. 0xC0 is a run
    // of none that still uses up its value byte, hence 3 bytes consumed for one written.
    auto pcx = [] { return std::make_unique<TPCXRLEDecoder>(); };
    // Here the set top bit means literals: 0x83 copies 3 bytes, 0x02 repeats the next one twice,
    // and 0 ends the row. The end code counts as consumed, even after a clipped run.
    auto sgi8 = [] { return std::make_unique<TSGIRLEDecoder>(8); };
    // Count and samples are both two bytes wide, with the count in the second byte, so 0x00 0x82
    // copies two samples, or 4 bytes.
    auto sgi16 = [] { return std::make_unique<TSGIRLEDecoder>(16); };
    // The first two bytes are passed over and not decoded. The end code stops the decoder, so the
    // final 0xEE stays unread: 8 bytes consumed out of 9.
    auto cut = [] { return std::make_unique<TCUTRLEDecoder>(); };
    // The top bit marks a run, without the extra one that Targa adds: 0x83 is 3 copies and 0x02 is
    // 2 literals.
    auto psp = [] { return std::make_unique<TPSPRLEDecoder>(); };
    // The header is a signed count: 0x02 repeats the next byte 3 times, while 0xFE, which is -2,
    // copies 2 bytes.
    auto rla = [] { return std::make_unique<TRLADecoder>(); };
    // The argument is the row width in pixels, two to a byte. 0xC3 sets pixel 3, 0x01 repeats it
    // once, and 0x50 holds the steps +1, 0 and 0: pixels 3, 3, 4, 4 fill the row and the third
    // step is clipped.
    auto thunder4 = [] { return std::make_unique<TThunderDecoder>(4); };
    // With an odd width each row starts on a new byte: 1, 1, 1 is stored as 0x11 0x10. In the
    // second row 0x83 holds the steps 0 and +3, so 7 becomes 7 and then 10, stored as 0x77 0xA0.
    auto thunder3 = [] { return std::make_unique<TThunderDecoder>(3); };
    const std::vector<PacketCase> cases = {
        {"targa run", targa24, {0x82, 1, 2, 3}, 9, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 4, false, false},
        {"targa raw", targa24, {0x01, 1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}, 7, false, false},
        {"targa run past the end", targa24, {0xFF, 7, 8, 9}, 6, {7, 8, 9, 7, 8, 9}, 4, false, true},
        {"targa raw cut short", targa24, {0x02, 1, 2, 3, 4}, 9, {1, 2, 3}, 5, true, false},
        {"targa partial room", targa24, {0x81, 1, 2, 3}, 5, {1, 2, 3, 0, 0}, 4, false, true},
        {"packbits run", packbits, {0xFE, 0xAA}, 3, {0xAA, 0xAA, 0xAA}, 2, false, false},
        {"packbits noop then literal",
         packbits,
         {0x80, 0x02, 1, 2, 3},
         3,
         {1, 2, 3},
         5,
         false,
         false},
        {"packbits literal cut by input", packbits, {0x04, 1, 2}, 5, {1, 2}, 3, true, false},
        {"packbits run cut by output", packbits, {0x81, 9}, 4, {9, 9, 9, 9}, 2, false, true},
        {"pcx run", pcx, {0xC3, 0x55}, 3, {0x55, 0x55, 0x55}, 2, false, false},
        {"pcx empty run then literal", pcx, {0xC0, 0x55, 0x12}, 1, {0x12}, 3, false, false},
        {"pcx run without value", pcx, {0xC3}, 3, {0, 0, 0}, 1, true, false},
        {"pcx run past the end", pcx, {0xFF, 1}, 2, {1, 1}, 2, false, true},
        {"sgi 8", sgi8, {0x83, 1, 2, 3, 0x02, 7, 0x00}, 5, {1, 2, 3, 7, 7}, 7, false, false},
        {"sgi 8 run past the end", sgi8, {0x7F, 4, 0}, 3, {4, 4, 4}, 3, false, true},
        {"sgi 8 without end code", sgi8, {0x81, 1}, 4, {1}, 2, true, false},
        {"sgi 16",
         sgi16,
         {0, 0x82, 1, 2, 3, 4, 0, 0x02, 5, 6, 0, 0},
         8,
         {1, 2, 3, 4, 5, 6, 5, 6},
         12,
         false,
         false},
        {"cut", cut, {9, 0, 0x83, 4, 0x02, 5, 6, 0, 0xEE}, 5, {4, 4, 4, 5, 6}, 8, false, false},
        {"cut without end", cut, {9, 0, 0x02, 5}, 5, {5}, 4, true, false},
        {"psp", psp, {0x83, 4, 0x02, 5, 6}, 5, {4, 4, 4, 5, 6}, 5, false, false},
        {"psp run past the end", psp, {0xFF, 4}, 3, {4, 4, 4}, 2, false, true},
        {"rla", rla, {0x02, 4, 0xFE, 5, 6}, 5, {4, 4, 4, 5, 6}, 5, false, false},
        {"rla literal cut by input", rla, {0xFC, 5, 6}, 4, {5, 6}, 3, true, false},
        {"thunder raw", thunder4, {0xC5, 0xCA}, 2, {0x5A}, 2, true, false},
        {"thunder run and deltas", thunder4, {0xC3, 0x01, 0x50}, 2, {0x33, 0x44}, 3, false, true},
        {"thunder odd width rows",
         thunder3,
         {0xC1, 0x02, 0xC7, 0x83},
         4,
         {0x11, 0x10, 0x77, 0xA0},
         4,
         false,
         false},
        {"thunder cut short", thunder3, {0xC1, 0x02, 0xC7}, 4, {0x11, 0x10, 0x70}, 3, true, false},
    };
    for (const PacketCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = c.make();
        const Guarded g = DecodeGuarded(*decoder, c.input, c.room);
        // Compares only as many bytes as the case lists, so a shorter `expected` leaves the rest
        // of the output unchecked.
        EXPECT_EQ(Bytes(g.out.begin(), g.out.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(g.result.consumed, c.consumed);
        EXPECT_EQ(g.result.truncated, c.truncated);
        EXPECT_EQ(g.result.clipped, c.clipped);
    }
}

TEST(RunLengthDecoders, TargaEncodingPackets) {
    TTargaRLEDecoder encoder(8);
    Bytes out(64);
    const Bytes four = {7, 7, 7, 7};
    ASSERT_EQ(encoder.Encode(four, 4, out), 2u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{0x83, 7}));
    const Bytes three = {1, 2, 3};
    ASSERT_EQ(encoder.Encode(three, 3, out), 5u);
    // Pixels 1 and 2 share a raw packet, and the last pixel gets a packet of its own: 3 bytes plus
    // 2.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x01, 1, 2, 0x00, 3}));
    // Three bytes cannot supply four 8-bit pixels.
    EXPECT_THROW(encoder.Encode(three, 4, out), EGraphicAssertionFailed);
    // The same pixels took exactly 5 bytes above, yet a 5-byte buffer is refused: the encoder asks
    // for more room than the packets may turn out to need. Callers size the buffer with
    // MaxEncodedSize.
    EXPECT_THROW(encoder.Encode(three, 3, std::span(out).first(5)), EGraphicAssertionFailed);
}

// Every prefix of `packed` decodes to a prefix of `expected`, reported as truncated.
void ExpectPrefixesDecodeToPrefixes(TDecoder &decoder, const Bytes &packed, const Bytes &expected,
                                    size_t maxPrefixes = 2000) {
    // Starts with empty input and stops short of the complete data, which would not be truncated.
    // `packed` must not carry bytes after its last needed packet, or a long prefix would already
    // fill the output and fail the check below.
    for (size_t n = 0; n < std::min(packed.size(), maxPrefixes); ++n) {
        const Guarded g =
            DecodeGuarded(decoder, Bytes(packed.begin(), packed.begin() + n), expected.size());
        // Only the bytes reported as produced are compared; the rest of the buffer is still zero.
        ASSERT_TRUE(std::equal(g.out.begin(), g.out.begin() + g.result.produced, expected.begin()))
            << "prefix " << n;
        ASSERT_TRUE(g.result.truncated) << "prefix " << n;
    }
}

// Fixed-seed byte mutations of real packets: data within bounds, never a crash.
void ExpectMutationsStayInBounds(TDecoder &decoder, const Bytes &packed, size_t room) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(1212);
    for (int round = 0; round < 300; ++round) {
        Bytes mutated = packed;
        // Between 1 and 16 bytes change per round, so both light and heavy damage occur. `packed`
        // must not be empty, since its size is the divisor.
        for (int k = 0; k < 1 + round % 16; ++k)
            mutated[random() % mutated.size()] = uint8_t(random());
        DecodeGuarded(decoder, mutated, room);
    }
}

// --- outside oracles ------------------------------------------------------------------------

struct TiffStrips {
    // One sample per pixel is the TIFF default and applies when the file has no such tag.
    uint32_t width = 0, height = 0, rowsPerStrip = 0, samples = 1;
    std::vector<Bytes> strips;
};

// The strips of a little-endian single-image TIFF, as stored.
TiffStrips ReadTiffStrips(const Bytes &file) {
    // Walks the first directory and collects the tags needed, then cuts out the strips. This has
    // to wait until the end, because offsets and byte counts come from separate entries.
    ByteCursor c(file);
    EXPECT_EQ(c.ReadU16LE(), 0x4949);
    c.Skip(2);
    c.Seek(c.ReadU32LE());
    TiffStrips t;
    std::vector<uint32_t> offsets, counts;
    const uint16_t entries = c.ReadU16LE();
    for (uint16_t i = 0; i < entries; ++i) {
        const uint16_t tag = c.ReadU16LE(), type = c.ReadU16LE();
        const uint32_t count = c.ReadU32LE();
        const uint64_t size = count * (type == 3 ? 2u : 4u);
        // A directory entry has 12 bytes, 8 of them read by now, so the next one begins 4 bytes
        // further on, whichever way the value is stored.
        const uint64_t next = c.Position() + 4;
        ByteCursor values(file);
        // Values of up to 4 bytes sit in the entry itself; larger ones are found at the offset
        // held there. Two 16-bit values are stored in place, three need 6 bytes and go elsewhere.
        values.Seek(size <= 4 ? c.Position() : c.ReadU32LE());
        std::vector<uint32_t> v;
        // Only 16-bit and 32-bit integers are read; an entry of another type leaves `v` empty and
        // is skipped below.
        for (uint32_t k = 0; k < count && (type == 3 || type == 4); ++k)
            v.push_back(type == 3 ? values.ReadU16LE() : values.ReadU32LE());
        // Needed because the cursor has moved on only when an offset was read.
        c.Seek(next);
        if (v.empty())
            continue;
        switch (tag) {
        case 256:
            t.width = v[0];
            break;
        case 257:
            t.height = v[0];
            break;
        case 277:
            t.samples = v[0];
            break;
        case 278:
            t.rowsPerStrip = v[0];
            break;
        case 273:
            offsets = v;
            break;
        case 279:
            counts = v;
            break;
        }
    }
    EXPECT_EQ(offsets.size(), counts.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        ByteCursor s(file);
        s.Seek(offsets[i]);
        const auto bytes = s.ReadBytes(counts[i]);
        t.strips.emplace_back(bytes.begin(), bytes.end());
    }
    return t;
}

TEST(RunLengthDecoders, PackBitsStripsEqualLibtiffUncompressedStrips) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    test::TempDir dir;
    // Noise, flat areas and rows longer than one literal packet.
    ASSERT_EQ(RunCommand({"convert", "-seed", "7", "-size", "97x40", "plasma:", "-fill", "red",
                          "-draw", "rectangle 10,10 60,20", "-depth", "8", "-compress", "none",
                          (dir / "a.tif").string()})
                  .exitCode,
              0);
    // Both copies are cut into strips of 7 rows, so strip i covers the same rows in each and the
    // plain one can serve as the expected output.
    for (const char *c : {"none", "packbits"})
        ASSERT_EQ(RunCommand({"tiffcp", "-c", c, "-r", "7", (dir / "a.tif").string(),
                              (dir / (std::string(c) + ".tif")).string()})
                      .exitCode,
                  0);
    const TiffStrips plain = ReadTiffStrips(test::ReadFileBytes(dir / "none.tif"));
    const TiffStrips packed = ReadTiffStrips(test::ReadFileBytes(dir / "packbits.tif"));
    // 40 rows in strips of 7 make five full strips and one of 5 rows.
    ASSERT_EQ(plain.strips.size(), 6u);
    ASSERT_EQ(packed.strips.size(), plain.strips.size());
    TPackbitsRLEDecoder decoder;
    for (size_t i = 0; i < plain.strips.size(); ++i) {
        const Guarded g = DecodeGuarded(decoder, packed.strips[i], plain.strips[i].size());
        EXPECT_EQ(g.out, plain.strips[i]) << "strip " << i;
        EXPECT_FALSE(g.result.truncated);
        // The strip must be used up to its last byte, with the output full at the same moment.
        EXPECT_EQ(g.result.consumed, packed.strips[i].size());
    }
    ExpectPrefixesDecodeToPrefixes(decoder, packed.strips[0], plain.strips[0]);
    ExpectMutationsStayInBounds(decoder, packed.strips[0], plain.strips[0].size());
}

struct TargaFile {
    uint16_t width, height;
    uint8_t bits;
    Bytes data; // the packets after the header and identifier
};

// Reads the 18-byte header in order; the expectations confirm that the file is of the one kind the
// tests handle.
TargaFile ParseTarga(const Bytes &file) {
    ByteCursor c(file);
    const uint8_t idLength = c.ReadU8();
    EXPECT_EQ(c.ReadU8(), 0);  // no colour map
    EXPECT_EQ(c.ReadU8(), 10); // RLE true colour
    // Passes over the colour map description (5 bytes) and the picture's origin (4 bytes).
    c.Skip(9);
    TargaFile t;
    t.width = c.ReadU16LE();
    t.height = c.ReadU16LE();
    t.bits = c.ReadU8();
    EXPECT_EQ(c.ReadU8() & 0x30, 0) << "the usual row order";
    // The identifier lies between header and packets, so it can be skipped only after the whole
    // header is read.
    c.Skip(idLength);
    const auto rest = c.Rest();
    t.data.assign(rest.begin(), rest.end());
    return t;
}

// Decoded Targa pixels (BGR(A)) against ImageMagick's RGB(A), row for row in stored order
// (ImageMagick keeps the stored order and records the orientation beside it).
void ExpectMagickPixels(const std::filesystem::path &file, const TargaFile &t,
                        const Bytes &pixels) {
    const size_t pw = t.bits / 8;
    const auto magick =
        RunCommand({"convert", file.string(), "-depth", "8", pw == 4 ? "rgba:-" : "rgb:-"});
    ASSERT_EQ(magick.exitCode, 0);
    // Must come before the loops, which index both buffers with the same offsets.
    ASSERT_EQ(magick.out.size(), pixels.size());
    for (size_t y = 0; y < t.height; ++y)
        for (size_t x = 0; x < t.width; ++x) {
            const uint8_t *ours = &pixels[(y * t.width + x) * pw];
            const auto *theirs =
                reinterpret_cast<const uint8_t *>(&magick.out[(y * t.width + x) * pw]);
            // Blue comes first in Targa pixels, so our bytes are taken in reverse; alpha is last
            // in both layouts.
            ASSERT_EQ((Bytes{ours[2], ours[1], ours[0]}), (Bytes{theirs[0], theirs[1], theirs[2]}))
                << x << "," << y;
            if (pw == 4) {
                ASSERT_EQ(ours[3], theirs[3]) << x << "," << y;
            }
        }
}

TEST(RunLengthDecoders, TargaRleEqualsImageMagickAndOurEncodingReadsBack) {
    VISTAREL_REQUIRE_TOOL("convert");
    test::TempDir dir;
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "32-bit" : "24-bit");
        const auto file = dir / (alpha ? "a32.tga" : "a24.tga");
        // The blue rectangle covers five full rows of 150 pixels. In the 24-bit picture this gives
        // runs longer than the 128 pixels one packet can hold.
        std::vector<std::string> args = {
            "convert", "-seed", "3",    "-size", "150x23",
            "plasma:", "-fill", "blue", "-draw", "rectangle 0,5 149,9"};
        // Alpha grows with the column, so neighbouring pixels in a row differ and the 32-bit
        // picture exercises raw packets even inside the rectangle.
        if (alpha)
            args.insert(args.end(), {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"});
        else
            args.insert(args.end(), {"-alpha", "off", "-type", "TrueColor"});
        args.insert(args.end(), {"-depth", "8", "-compress", "RLE", file.string()});
        ASSERT_EQ(RunCommand(args).exitCode, 0);
        const TargaFile t = ParseTarga(test::ReadFileBytes(file));
        ASSERT_EQ(t.bits, alpha ? 32 : 24);
        TTargaRLEDecoder decoder(t.bits);
        const Guarded g = DecodeGuarded(decoder, t.data, size_t(t.width) * t.height * t.bits / 8);
        EXPECT_FALSE(g.result.truncated);
        EXPECT_FALSE(g.result.clipped);
        ExpectMagickPixels(file, t, g.out);
        // Limited to 600 prefixes, since each one is a complete decode into a full-size buffer.
        ExpectPrefixesDecodeToPrefixes(decoder, t.data, g.out, 600);
        ExpectMutationsStayInBounds(decoder, t.data, g.out.size());

        // Our packets in a file of our own, read by ImageMagick.
        Bytes encoded(decoder.MaxEncodedSize(t.width * t.height));
        // The buffer has the worst-case size for the encoder and is then cut to the length it
        // returns.
        encoded.resize(decoder.Encode(g.out, t.width * t.height, encoded));
        Bytes ours = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Width and height go in low byte first, so 150 becomes 0x96 0x00. The last byte gives the
        // number of alpha bits and leaves the row order bits clear, as ParseTarga expects.
        ours.insert(ours.end(), {uint8_t(t.width), uint8_t(t.width >> 8), uint8_t(t.height),
                                 uint8_t(t.height >> 8), t.bits, uint8_t(alpha ? 8 : 0)});
        ours.insert(ours.end(), encoded.begin(), encoded.end());
        test::WriteFileBytes(dir / "ours.tga", ours);
        // `t` still describes this file, because width, height and depth were copied from it.
        ExpectMagickPixels(dir / "ours.tga", t, g.out);
    }
}

// --- robustness -----------------------------------------------------------------------------

TEST(RunLengthDecoders, TruncatedAndMutatedInputStayInBounds) {
    std::mt19937 random(20261212);
    Bytes sample(600);
    // About six bytes in seven are below 4, which gives many small counts and repeated values; the
    // others can be any header.
    for (auto &b : sample)
        b = uint8_t(random() % 7 == 0 ? random() : random() % 4);
    // The odd thunder width of 33 leaves half a byte over at the end of each row.
    const std::vector<std::function<std::unique_ptr<TDecoder>()>> decoders = {
        [] { return std::make_unique<TTargaRLEDecoder>(8); },
        [] { return std::make_unique<TTargaRLEDecoder>(16); },
        [] { return std::make_unique<TTargaRLEDecoder>(32); },
        [] { return std::make_unique<TPackbitsRLEDecoder>(); },
        [] { return std::make_unique<TPCXRLEDecoder>(); },
        [] { return std::make_unique<TSGIRLEDecoder>(8); },
        [] { return std::make_unique<TSGIRLEDecoder>(16); },
        [] { return std::make_unique<TCUTRLEDecoder>(); },
        [] { return std::make_unique<TPSPRLEDecoder>(); },
        [] { return std::make_unique<TRLADecoder>(); },
        [] { return std::make_unique<TThunderDecoder>(33); },
    };
    for (size_t d = 0; d < decoders.size(); ++d) {
        SCOPED_TRACE("decoder " + std::to_string(d));
        // One decoder serves all rounds, so anything it kept from a damaged input would meet the
        // next one.
        auto decoder = decoders[d]();
        // Includes empty input. The 257 bytes of room do not divide into whole 16-bit or 32-bit
        // pixels, so the end of the output falls inside a pixel.
        for (size_t prefix = 0; prefix <= 64; ++prefix)
            DecodeGuarded(*decoder, Bytes(sample.begin(), sample.begin() + prefix), 257);
        for (int round = 0; round < 200; ++round) {
            Bytes mutated = sample;
            for (int k = 0; k < 8; ++k)
                mutated[random() % mutated.size()] = uint8_t(random());
            // The room varies from 0 to 999 bytes, so decoders also meet outputs that are tiny or
            // empty.
            DecodeGuarded(*decoder, mutated, random() % 1000);
        }
    }
}

} // namespace
} // namespace vistarel::readers
