// The JPEG decoder of the TIFF reader: JPEG streams made by cjpeg decoded against
// libjpeg-turbo's raw component samples of the same stream (float IDCT), the data units of
// subsampled frames, JPEG-in-TIFF strips of odd sizes against tiff2rgba, and the refusals.
#include "readers/decoders/jpeg_decoder.h"
#include "readers/graphic_errors.h"
#include "readers/tiff/tiff_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// libjpeg-turbo's raw samples of a stream laid out as the decoder lays them out: data units
// of Hmax x Vmax pixels, each component's H x V samples in row order.
Bytes LibjpegUnits(const Bytes &jpeg, size_t &rowSize) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.raw_data_out = TRUE;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&cinfo);
    const int n = cinfo.num_components;
    const int hmax = n == 1 ? 1 : cinfo.max_h_samp_factor,
              vmax = n == 1 ? 1 : cinfo.max_v_samp_factor;
    std::vector<std::vector<std::vector<JSAMPLE>>> planes(static_cast<size_t>(n));
    std::vector<std::vector<JSAMPROW>> rows(static_cast<size_t>(n));
    std::vector<JSAMPARRAY> arrays(static_cast<size_t>(n));
    const int band = cinfo.max_v_samp_factor * DCTSIZE;
    for (int c = 0; c < n; ++c) {
        const auto &comp = cinfo.comp_info[c];
        planes[size_t(c)].assign(size_t(comp.height_in_blocks) * DCTSIZE + size_t(band),
                                 std::vector<JSAMPLE>(size_t(comp.width_in_blocks) * DCTSIZE));
    }
    for (int y = 0; y < int(cinfo.output_height);) {
        for (int c = 0; c < n; ++c) {
            const int rowsHere = cinfo.comp_info[c].v_samp_factor * DCTSIZE;
            const int start = y / cinfo.max_v_samp_factor * cinfo.comp_info[c].v_samp_factor;
            rows[size_t(c)].clear();
            for (int r = 0; r < rowsHere; ++r)
                rows[size_t(c)].push_back(planes[size_t(c)][size_t(start + r)].data());
            arrays[size_t(c)] = rows[size_t(c)].data();
        }
        y += int(jpeg_read_raw_data(&cinfo, arrays.data(), JDIMENSION(band)));
    }
    const size_t unitsAcross = (cinfo.output_width + hmax - 1) / hmax;
    const size_t unitsDown = (cinfo.output_height + vmax - 1) / vmax;
    size_t unit = 0;
    for (int c = 0; c < n; ++c)
        unit += n == 1
                    ? 1
                    : size_t(cinfo.comp_info[c].h_samp_factor) * cinfo.comp_info[c].v_samp_factor;
    rowSize = unitsAcross * unit;
    Bytes out;
    for (size_t uy = 0; uy < unitsDown; ++uy)
        for (size_t ux = 0; ux < unitsAcross; ++ux)
            for (int c = 0; c < n; ++c) {
                const int h = n == 1 ? 1 : cinfo.comp_info[c].h_samp_factor;
                const int v = n == 1 ? 1 : cinfo.comp_info[c].v_samp_factor;
                for (int sy = 0; sy < v; ++sy)
                    for (int sx = 0; sx < h; ++sx)
                        out.push_back(planes[size_t(c)][uy * size_t(v) + size_t(sy)]
                                            [ux * size_t(h) + size_t(sx)]);
            }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

struct JpegCase {
    const char *name;
    const char *size;
    std::vector<std::string> cjpeg;
};

class JpegAgainstLibjpeg : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegAgainstLibjpeg, UnitsEqualLibjpegRawSamples) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    const JpegCase &c = GetParam();
    TempDir dir;
    ASSERT_EQ(RunCommand({"convert", "-seed", "4", "-size", c.size, "plasma:fractal", "-depth", "8",
                          (dir / "a.ppm").string()})
                  .exitCode,
              0);
    std::vector<std::string> args{"cjpeg"};
    args.insert(args.end(), c.cjpeg.begin(), c.cjpeg.end());
    args.push_back((dir / "a.ppm").string());
    const auto made = RunCommand(args);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const Bytes jpeg(made.out.begin(), made.out.end());

    size_t rowSize = 0;
    const Bytes expected = LibjpegUnits(jpeg, rowSize);
    TImageProperties none;
    TJPEGDecoder decoder(none);
    Bytes out(expected.size() + 16, 0xA5);
    const DecodeResult r = decoder.Decode(jpeg, std::span(out).first(expected.size()));
    EXPECT_EQ(decoder.RowSize(), rowSize);
    EXPECT_EQ(r.produced, expected.size());
    EXPECT_FALSE(r.clipped);
    for (size_t i = expected.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xA5) << "written past the output";
    out.resize(expected.size());
    EXPECT_LE(test::MaxDifference(out, expected), 1);

    // A smaller output keeps the rows that fit, and says the frame was cut.
    Bytes half(expected.size() / 2);
    EXPECT_TRUE(decoder.Decode(jpeg, half).clipped);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, JpegAgainstLibjpeg,
    ::testing::Values(JpegCase{"grey", "37x21", {"-grayscale"}},
                      JpegCase{"ycbcr_420_odd", "17x33", {"-sample", "2x2"}},
                      JpegCase{"ycbcr_422", "50x19", {"-sample", "2x1", "-optimize"}},
                      JpegCase{"ycbcr_444", "16x16", {"-sample", "1x1", "-quality", "98"}},
                      JpegCase{"rgb", "23x9", {"-rgb"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A minimal stream: tables, then a frame of one 8x8 grey block whose scan codes DC 0, EOB.
Bytes TinyStream(uint16_t frameMarker, bool withScan) {
    Bytes s = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0x00};
    s.insert(s.end(), 64, 1);
    // DC table 0: one code of length 1 for category 0; AC table 0: one code for EOB.
    for (uint8_t tc : {0x00, 0x10}) {
        const Bytes dht = {0xFF, 0xC4, 0, 20, tc, 1, 0, 0, 0, 0, 0,
                           0,    0,    0, 0,  0,  0, 0, 0, 0, 0, 0};
        s.insert(s.end(), dht.begin(), dht.end() - 1);
        s.push_back(0x00);
    }
    const Bytes frame = {
        uint8_t(frameMarker >> 8), uint8_t(frameMarker), 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
    s.insert(s.end(), frame.begin(), frame.end());
    if (withScan) {
        const Bytes scan = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0, 0x00, 0xFF, 0xD9};
        s.insert(s.end(), scan.begin(), scan.end());
    } else {
        s.insert(s.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9});
    }
    return s;
}

// Two 8x8 grey blocks side by side, each coded as DC 0 and EOB, with a restart interval of one
// MCU: the tables of TinyStream, `interval` (a DRI segment, or nothing), the frame and the
// scan, whose entropy-coded data is `data`.
Bytes TwoBlocks(const Bytes &interval, const Bytes &data) {
    const Bytes tiny = TinyStream(0xFFC0, false);
    Bytes s(tiny.begin(), tiny.begin() + 2 + 69 + 2 * 22);
    s.insert(s.end(), interval.begin(), interval.end());
    const Bytes frameAndScan = {0xFF, 0xC0, 0,    11, 8, 0, 8, 0, 16, 1,  1, 0x11,
                                0,    0xFF, 0xDA, 0,  8, 1, 1, 0, 0,  63, 0};
    s.insert(s.end(), frameAndScan.begin(), frameAndScan.end());
    s.insert(s.end(), data.begin(), data.end());
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

// Restart intervals: each interval ends on a byte of its own followed by an RST marker, from
// a DRI segment of the stream or of the file's tables.
TEST(JpegDecoder, RestartIntervals) {
    const Bytes dri = {0xFF, 0xDD, 0, 4, 0, 1};
    const Bytes restarted = {0x00, 0xFF, 0xD0, 0x00};
    TImageProperties none;
    TJPEGDecoder decoder(none);
    Bytes out(128, 7);
    decoder.Decode(TwoBlocks(dri, restarted), out);
    EXPECT_EQ(out, Bytes(128, 128));
    // Fill bytes before the marker are allowed.
    out.assign(128, 7);
    decoder.Decode(TwoBlocks(dri, {0x00, 0xFF, 0xFF, 0xD0, 0x00}), out);
    EXPECT_EQ(out, Bytes(128, 128));

    // The interval of the tables serves the strips that define none.
    TImageProperties tables;
    const Bytes tiny = TinyStream(0xFFC0, true);
    tables.JPEGTables.assign(tiny.begin(), tiny.begin() + 2 + 69 + 2 * 22);
    tables.JPEGTables.insert(tables.JPEGTables.end(), dri.begin(), dri.end());
    tables.JPEGTables.insert(tables.JPEGTables.end(), {0xFF, 0xD9});
    TJPEGDecoder withTables(tables);
    out.assign(128, 7);
    withTables.Decode(TwoBlocks({}, restarted), out);
    EXPECT_EQ(out, Bytes(128, 128));

    // A missing marker, a marker other than RSTn, a DRI of the wrong length.
    EXPECT_THROW(decoder.Decode(TwoBlocks(dri, {0x00, 0x00}), out), EInvalidGraphic);
    EXPECT_THROW(decoder.Decode(TwoBlocks(dri, {0x00, 0xFF, 0xC8, 0x00}), out), EInvalidGraphic);
    EXPECT_THROW(decoder.Decode(TwoBlocks({0xFF, 0xDD, 0, 5, 0, 1, 0}, restarted), out),
                 EInvalidGraphic);
}

TEST(JpegDecoder, StreamsItRefusesOrStops) {
    TImageProperties none;
    TJPEGDecoder decoder(none);
    Bytes out(64, 7);
    // DC 0 and EOB: a flat block of 128.
    decoder.Decode(TinyStream(0xFFC0, true), out);
    EXPECT_EQ(out, Bytes(64, 128));

    // A tables-only stream writes nothing; the tables serve the next stream.
    TImageProperties tables;
    const Bytes full = TinyStream(0xFFC0, true);
    tables.JPEGTables.assign(full.begin(), full.begin() + 2 + 69 + 2 * 22);
    tables.JPEGTables.insert(tables.JPEGTables.end(), {0xFF, 0xD9});
    TJPEGDecoder withTables(tables);
    Bytes abbreviated = {0xFF, 0xD8};
    abbreviated.insert(abbreviated.end(), full.begin() + 2 + 69 + 2 * 22, full.end());
    Bytes fromTables(64, 7);
    withTables.Decode(abbreviated, fromTables);
    EXPECT_EQ(fromTables, Bytes(64, 128));

    // No scan after the frame: an error, not a blank strip.
    EXPECT_THROW(decoder.Decode(TinyStream(0xFFC0, false), out), EInvalidGraphic);
    // Progressive and arithmetic frames.
    Bytes progressive = TinyStream(0xFFC2, true);
    progressive[progressive.size() - 5] = 0; // a DC scan: Se 0
    try {
        decoder.Decode(progressive, out);
        ADD_FAILURE();
    } catch (const EInvalidGraphic &e) {
        EXPECT_STREQ(e.what(), "only sequential DCT mode is supported so far");
    }
    Bytes before(64, 7);
    try {
        decoder.Decode(TinyStream(0xFFC9, true), before);
        ADD_FAILURE();
    } catch (const EInvalidGraphic &e) {
        EXPECT_STREQ(e.what(), "Sorry, arithmetic decoder is under construction");
    }
    EXPECT_EQ(before, Bytes(64, 7));
    // A restart marker inside the entropy-coded data.
    Bytes restart = TinyStream(0xFFC0, true);
    restart.insert(restart.end() - 3, {0xFF, 0xD0});
    try {
        decoder.Decode(restart, out);
        ADD_FAILURE();
    } catch (const EInvalidGraphic &e) {
        EXPECT_STREQ(e.what(), "unexpected marker 208 at the middle of entropy-coded data");
    }
    // Zero sampling factors, table numbers above 3, a scan naming an undefined table.
    Bytes zero = TinyStream(0xFFC0, true);
    zero[2 + 69 + 2 * 22 + 11] = 0x00;
    EXPECT_THROW(decoder.Decode(zero, out), EInvalidGraphic);
    Bytes table4 = TinyStream(0xFFC0, true);
    table4[table4.size() - 7] = 0x44;
    EXPECT_THROW(decoder.Decode(table4, out), EInvalidGraphic);
    Bytes undefined = TinyStream(0xFFC0, true);
    undefined[undefined.size() - 7] = 0x22;
    TJPEGDecoder fresh(none);
    EXPECT_THROW(fresh.Decode(undefined, out), EInvalidGraphic);
}

// JPEG-in-TIFF of sizes that are no multiple of the data unit, against djpeg's decoding of
// each strip (the file's tables joined to the strip) with the same plain chroma upsampling:
// the row of units rounds up (17 x 33 once overflowed the strip buffer).
TEST(JpegDecoder, OddSizedJpegTiffsAgainstDjpeg) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    for (const char *size : {"17x33", "31x16", "8x8"}) {
        ASSERT_EQ(RunCommand({"convert", "-seed", "2", "-size", size, "plasma:fractal", "-depth",
                              "8", (dir / "a.tif").string()})
                      .exitCode,
                  0);
        ASSERT_EQ(RunCommand({"tiffcp", "-c", "jpeg", "-r", "16", (dir / "a.tif").string(),
                              (dir / "b.tif").string()})
                      .exitCode,
                  0);
        TTIFFGraphic tiff;
        tiff.LoadFromFile((dir / "b.tif").string());
        const test::Rgba ours = test::ToRgba(tiff.Picture());

        const test::TiffStrips strips = test::ReadTiffStrips(dir / "b.tif");
        const auto &tables = strips.tags.at(347);
        test::Rgba expected;
        for (const auto &strip : strips.strips) {
            std::string jpeg(tables.begin(), tables.end() - 2); // without its EOI
            jpeg.append(strip.begin() + 2, strip.end());        // without its SOI
            vistarel::test::WriteFileText(dir / "strip.jpg", jpeg);
            const auto r = RunCommand(
                {"djpeg", "-nosmooth", "-dct", "float", "-pnm", (dir / "strip.jpg").string()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // The P6 header is three lines.
            size_t at = 0;
            for (int line = 0; line < 3; ++line)
                at = r.out.find('\n', at) + 1;
            for (size_t i = at; i + 2 < r.out.size(); i += 3) {
                expected.insert(expected.end(), {uint8_t(r.out[i]), uint8_t(r.out[i + 1]),
                                                 uint8_t(r.out[i + 2]), 255});
            }
        }
        expected.resize(ours.size());
        EXPECT_LE(test::MaxDifference(ours, expected), 2) << size;
    }
}

} // namespace
} // namespace vistarel::readers
