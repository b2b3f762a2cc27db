// Damaged and unusual PSD files: a damaged layer section never costs the merged picture,
// the extra channels are alpha only when the document says so, mismatched channels and
// unknown compressions are refused, and any prefix or mutation of a file gives a picture or
// a graphic error (never a crash, a hang or a huge allocation; also run under ASan+UBSan).
#include "readers/byte_cursor.h"
#include "readers/graphic_errors.h"
#include "readers/psd/psd_graphic.h"
#include "tests/readers/psd_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;

using Bytes = std::vector<uint8_t>;

// Runs ImageMagick's convert with `args` and reads back the PSD it wrote into a temporary
// directory. A failing convert gives an empty vector rather than a test failure, so callers assert
// that the result is not empty before they compute offsets in it.
Bytes MakePsd(const std::vector<std::string> &args) {
    TempDir dir;
    std::vector<std::string> command = {"convert"};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back((dir / "f.psd").string());
    if (RunCommand(command).exitCode != 0)
        return {};
    return vistarel::test::ReadFileBytes(dir / "f.psd");
}

// Where the parts of a document start.
struct Layout {
    size_t layerSection = 0; // the layer and mask information's length field
    size_t layerCount = 0;   // the 16-bit layer count
    // Directly after the two-byte count; its fields are reached by fixed offsets from here.
    size_t firstRecord = 0;
    // The two-byte compression field that opens the merged image, not the first pixel byte.
    size_t imageData = 0;
};

// Walks the section lengths from the end of the 26-byte header. With empty colour data and
// resources, layerSection is 26 + 4 + 4 = 34, layerCount 42 and firstRecord 44. layerCount and
// firstRecord mean something only when the document has layer information; imageData holds either
// way.
Layout LayoutOf(const Bytes &psd) {
    ByteCursor c(psd);
    c.Seek(26);
    // Two sections come first, colour mode data and image resources, each a 32-bit length followed
    // by that many bytes.
    c.Skip(c.ReadU32BE());
    c.Skip(c.ReadU32BE());
    Layout l;
    l.layerSection = size_t(c.Position());
    const uint32_t length = c.ReadU32BE();
    // The 4 bytes stepped over are the layer information's own length, which sits between the
    // section length and the count.
    l.layerCount = size_t(c.Position()) + 4;
    l.firstRecord = l.layerCount + 2;
    l.imageData = l.layerSection + 4 + length;
    return l;
}

// PSD numbers are big-endian, so the high byte goes first. Nothing checks the range: `at + 1` must
// lie inside `b`.
void Put16(Bytes &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void Put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The caller supplies the reader so that it can inspect the layers, format and properties after
// the load. A refused file throws out of here and fails the calling test.
std::string Decode(const Bytes &psd, TPSDGraphic &reader) {
    reader.LoadFromMemory(psd, 0);
    return test::RgbBytes(reader.Picture());
}

// The first image becomes the merged picture and the two parenthesised ones become layers, hence
// the two layers expected below.
const std::vector<std::string> kLayered = {"rose:", "(",         "-size", "20x10", "xc:green",
                                           ")",     "(",         "-size", "10x30", "xc:yellow",
                                           ")",     "-compress", "RLE"};

TEST(PsdDamaged, ADamagedLayerSectionNeverCostsTheMergedPicture) {
    VISTAREL_REQUIRE_TOOL("convert");
    const Bytes original = MakePsd(kLayered);
    ASSERT_FALSE(original.empty());
    TPSDGraphic reader;
    const std::string expected = Decode(original, reader);
    // Without this check on the intact file, the later comparisons of the layer list would prove
    // nothing.
    ASSERT_EQ(reader.Layers().Layers.size(), 2u);
    const Layout l = LayoutOf(original);
    // A record starts with a 16-byte rectangle, then the 16-bit channel count.
    const size_t channels =
        size_t(original[l.firstRecord + 16] << 8 | original[l.firstRecord + 17]);
    // Each channel entry takes 6 bytes, a 16-bit id and a 32-bit data size. With 3 channels the
    // signature is at firstRecord + 18 + 18 = 36 bytes in.
    const size_t signature = l.firstRecord + 18 + 6 * channels;
    // Signature, blend key and four single-byte fields fill the 12 bytes before this length. The
    // mask length is the first field of the extra data, hence extraLength + 4 below.
    const size_t extraLength = signature + 12;

    struct Damage {
        const char *name;
        std::function<void(Bytes &)> apply;
        bool layersLost; // the layer reading stops at the damage
    };
    const std::vector<Damage> damages = {
        {"blend signature", [&](Bytes &b) { b[signature] = 'X'; }, true},
        {"layer count", [&](Bytes &b) { Put16(b, l.layerCount, 0x7FFF); }, true},
        {"channel count", [&](Bytes &b) { Put16(b, l.firstRecord + 16, 60000); }, true},
        {"extra length", [&](Bytes &b) { Put32(b, extraLength, 0xFFFFFFF0); }, true},
        {"mask length", [&](Bytes &b) { Put32(b, extraLength + 4, 0x7FFFFFFF); }, true},
        {"layer info length", [&](Bytes &b) { Put32(b, l.layerCount - 4, 0xFFFFFFF0); }, true},
        // Channel data is never decoded: neither a wrong size nor damaged bytes matter.
        {"channel size", [&](Bytes &b) { Put32(b, l.firstRecord + 20, 0xFFFFFFFF); }, false},
        {"channel data",
         [&](Bytes &b) {
             // The layer information length counts from the layer count onwards, so adding it to
             // layerCount gives the end of the block, where the channel data lies. XOR with a
             // nonzero value is sure to change each of the last 20 bytes.
             const size_t end =
                 l.layerCount + (size_t(b[l.layerCount - 4]) << 24 |
                                 size_t(b[l.layerCount - 3]) << 16 |
                                 size_t(b[l.layerCount - 2]) << 8 | size_t(b[l.layerCount - 1]));
             for (size_t i = end - 20; i < end; ++i)
                 b[i] ^= 0x5A;
         },
         false},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each damage starts from the intact bytes and a fresh reader, so no case inherits
        // anything from the one before.
        Bytes damaged = original;
        damage.apply(damaged);
        TPSDGraphic damagedReader;
        EXPECT_EQ(Decode(damaged, damagedReader), expected);
        EXPECT_EQ(damagedReader.Layers().Damaged, damage.layersLost);
        if (!damage.layersLost) {
            EXPECT_EQ(damagedReader.Layers().Layers.size(), 2u);
        }
    }
}

TEST(PsdDamaged, AnExtraChannelIsAlphaOnlyWhenTheLayerCountIsNegative) {
    VISTAREL_REQUIRE_TOOL("convert");
    Bytes psd = MakePsd({"rose:", "-alpha", "set", "-compress", "RLE"});
    ASSERT_FALSE(psd.empty());
    const Layout l = LayoutOf(psd);
    // The count is signed: its size is the number of layers and a minus sign marks the first extra
    // channel as the merged picture's transparency. Bytes FF FF read as -1, one layer with alpha.
    ASSERT_EQ(int16_t(psd[l.layerCount] << 8 | psd[l.layerCount + 1]), -1);
    TPSDGraphic reader;
    const std::string withAlpha = Decode(psd, reader);
    EXPECT_EQ(reader.Picture().Format(), PixelFormat::pf32bit);
    // The same document whose count is positive: the fourth channel is a saved selection.
    Put16(psd, l.layerCount, 1);
    // The same reader loads again, so this also checks that the alpha state of the first load is
    // not carried over.
    const std::string withoutAlpha = Decode(psd, reader);
    EXPECT_EQ(reader.Picture().Format(), PixelFormat::pf24bit);
    EXPECT_FALSE(reader.ImageProperties().HasAlpha);
    EXPECT_EQ(withAlpha, withoutAlpha); // an opaque alpha changes no colour
}

TEST(PsdDamaged, MismatchedChannelsAndUnknownCompressionsAreRefused) {
    VISTAREL_REQUIRE_TOOL("convert");
    const Bytes rgb = MakePsd({"rose:", "-compress", "RLE"});
    ASSERT_FALSE(rgb.empty());
    const Layout l = LayoutOf(rgb);
    // Header offsets used here: 12 is the channel count, 22 the bits per sample and 24 the colour
    // mode.
    const std::vector<std::pair<const char *, std::function<void(Bytes &)>>> cases = {
        {"RGB with two channels", [](Bytes &b) { Put16(b, 12, 2); }},
        {"CMYK with three channels", [](Bytes &b) { Put16(b, 24, 4); }},
        {"indexed with 16 bits", [](Bytes &b) { Put16(b, 24, 2), Put16(b, 22, 16); }},
        {"32-bit samples", [](Bytes &b) { Put16(b, 22, 32); }},
        {"colour mode 6", [](Bytes &b) { Put16(b, 24, 6); }},
        {"zip merged image", [&](Bytes &b) { Put16(b, l.imageData, 2); }},
        {"compression 9", [&](Bytes &b) { Put16(b, l.imageData, 9); }},
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        Bytes changed = rgb;
        change(changed);
        TPSDGraphic reader;
        EXPECT_THROW(reader.LoadFromMemory(changed, 0), EInvalidGraphic);
    }
    Bytes zip = rgb;
    Put16(zip, l.imageData, 3);
    TPSDGraphic reader;
    // Reading the properties alone must still succeed and report the compression, here value 3,
    // zip with prediction.
    ASSERT_TRUE(reader.ReadImageProperties(std::span<const uint8_t>(zip), 0));
    EXPECT_EQ(reader.ImageProperties().Compression, TCompressionType::ctPredictedZip);
}

// Loads `data`; only a picture or an exception of the readers' family may come out.
void LoadsOrRefuses(const Bytes &data) {
    TPSDGraphic reader;
    // Only the readers' own exception family is caught; any other, such as std::bad_alloc, escapes
    // and fails the test.
    try {
        reader.LoadFromMemory(data, 0);
        EXPECT_FALSE(reader.Picture().Empty());
    } catch (const EGraphicError &) {
    }
}

// The same through a file, which the reader reads part by part.
void LoadsOrRefusesFromFile(const Bytes &data) {
    TempDir dir;
    vistarel::test::WriteFileBytes(dir / "f.psd", data);
    TPSDGraphic reader;
    try {
        reader.LoadFromFile((dir / "f.psd").string());
        EXPECT_FALSE(reader.Picture().Empty());
    } catch (const EGraphicError &) {
    }
}

// `file` must not be empty, since positions are taken modulo its size. Both prefix loops stop
// short of the complete file; this first one takes about 40 prefixes, because each writes a file
// to disk. 1000 bytes give steps of 25.
void TruncationsAndMutations(const Bytes &file, unsigned seed) {
    for (size_t size = 0; size < file.size(); size += std::max<size_t>(1, file.size() / 40))
        LoadsOrRefusesFromFile(Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)));
    // Every prefix of small files; a sample of the prefixes of larger ones.
    const size_t step = std::max<size_t>(1, file.size() / 3000);
    // A 9000-byte file is cut every 3 bytes; below 6000 bytes the step is 1.
    for (size_t size = 0; size < file.size(); size += step)
        LoadsOrRefuses(Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)));
    // A fixed seed repeats the same mutations on each run, so a failure can be reproduced.
    std::mt19937 random(seed);
    for (int i = 0; i < 300; ++i) {
        Bytes mutated = file;
        const int changes = 1 + int(random() % 8);
        for (int c = 0; c < changes; ++c) {
            // Half of the positions are then folded into the first kilobyte: 5000 becomes 5000 %
            // 1024 = 904.
            const size_t at = random() % mutated.size();
            // Headers and lengths matter most: mutate the first kilobyte more often.
            const size_t where = (random() % 2) ? at % std::min<size_t>(mutated.size(), 1024) : at;
            // A third of the writes are 0xFF, which pushes lengths and counts towards their
            // extremes.
            mutated[where] = random() % 3 == 0 ? uint8_t(0xFF) : uint8_t(random());
        }
        LoadsOrRefuses(mutated);
    }
}

TEST(PsdDamaged, PrefixesAndMutationsOfFixtures) {
    VISTAREL_REQUIRE_TOOL("convert");
    // The small 12x8 size keeps the files short, so that many prefixes can be tried, while the
    // list varies colour mode, depth, compression, layers and alpha.
    const std::vector<std::vector<std::string>> fixtures = {
        {"rose:", "-resize", "12x8!", "(", "-size", "5x4", "xc:green", ")", "-compress", "RLE"},
        {"rose:", "-resize", "12x8!", "-depth", "16", "-compress", "None"},
        {"rose:", "-resize", "12x8!", "-colorspace", "Gray", "-depth", "16", "-compress", "RLE"},
        {"rose:", "-resize", "12x8!", "-colorspace", "CMYK", "-compress", "RLE"},
        {"rose:", "-resize", "12x8!", "-monochrome", "-depth", "1"},
        {"rose:", "-resize", "12x8!", "-type", "Palette"},
        {"rose:", "-resize", "12x8!", "-alpha", "set", "(", "-size", "5x4", "xc:green", ")",
         "-compress", "Zip"},
    };
    unsigned seed = 1;
    for (const auto &args : fixtures) {
        const Bytes file = MakePsd(args);
        ASSERT_FALSE(file.empty());
        TruncationsAndMutations(file, seed++);
    }
}

TEST(PsdDamaged, PrefixesAndMutationsOfTheCorpusFiles) {
    VISTAREL_REQUIRE_CORPUS(corpus, "formats");
    const auto files = vistarel::test::FilesWithExtensions(corpus, {".psd"});
    ASSERT_FALSE(files.empty());
    // Starts well above the fixtures' seeds, 1 to 7, so the corpus files get other mutation
    // sequences.
    unsigned seed = 100;
    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        TruncationsAndMutations(vistarel::test::ReadFileBytes(file), seed++);
    }
}

} // namespace
} // namespace vistarel::readers
