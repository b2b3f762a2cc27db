#include "platform/image_codecs.h"

#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QFile>

using namespace vistarel;
using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

QImage Premultiplied(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Loads a file and compares it with an outside decoder's 8-bit RGBA of it. Qt's TIFF reader
// premultiplies alpha, which loses the colour under transparent pixels: pictures with alpha
// are compared premultiplied.
enum class Oracle { ImageMagick, Netpbm }; // Netpbm: PNG only
void ExpectLikeOracle(const fs::path &file, Oracle oracle, int tolerance, bool premultiplied) {
    SCOPED_TRACE(file.filename().string());
    QImage image;
    QString error;
    ASSERT_TRUE(image_codecs::ReadImageFile(QPath(file), image, &error)) << error.toStdString();
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    QImage expected = MagickRgba(file, image.width(), image.height());
    if (oracle == Oracle::Netpbm) {
        // netpbm gives the stored samples (ImageMagick applies the gAMA chunk) but ignores a
        // tRNS colour key (which ImageMagick honours): colour from one, alpha from the other.
        const QImage alpha = std::move(expected);
        expected = NetpbmPngPixels(file);
        if (expected.size() == alpha.size()) {
            for (int y = 0; y < expected.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(expected.scanLine(y));
                const auto *from = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
                for (int x = 0; x < expected.width(); ++x)
                    line[x] = (line[x] & 0x00FFFFFFu) | (from[x] & 0xFF000000u);
            }
        }
    }
    if (premultiplied)
        EXPECT_LE(MaxChannelDifference(Premultiplied(image), Premultiplied(expected)), tolerance);
    else
        EXPECT_LE(MaxChannelDifference(image, expected), tolerance);
}

} // namespace

// TIFFs of the kinds photo programs write, made by ImageMagick and read back by it.
TEST(ImageCodecs, TiffMatchesImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const std::vector<std::string> plasma = {"-size", "97x61", "plasma:fractal"};
    struct Case {
        const char *name;
        std::vector<std::string> options;
        int tolerance;
        bool alpha = false;
    };
    const Case cases[] = {
        {"rgb8.tif", {"-depth", "8"}, 0},
        {"rgb8_lzw.tif", {"-depth", "8", "-compress", "LZW"}, 0},
        {"rgb8_zip.tif", {"-depth", "8", "-compress", "Zip"}, 0},
        {"rgb16.tif", {"-depth", "16"}, 1},
        {"grey8.tif", {"-colorspace", "Gray", "-depth", "8"}, 0},
        {"rgba8.tif",
         {"-depth", "8", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"},
         1,
         true},
        {"rgba16.tif",
         {"-depth", "16", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"},
         1,
         true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = plasma;
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(MakeWithMagick(args, dir / c.name)) << c.name;
        ExpectLikeOracle(dir / c.name, Oracle::ImageMagick, c.tolerance, c.alpha);
    }
}

// PngSuite: every colour type and bit depth, interlaced or not, with transparency. The stored
// samples are kept: no gamma is applied.
TEST(ImageCodecs, PngSuiteMatchesNetpbm) {
    VISTAREL_REQUIRE_TOOL("pngtopam");
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_CORPUS(png, "png");
    int checked = 0;
    for (const auto &file : FilesWithExtensions(png, {".png"})) {
        const std::string name = file.filename().string();
        // Basic formats, interlacing, transparency and odd sizes; the x* files are damaged.
        if (name.rfind("bas", 0) != 0 && name.rfind("tb", 0) != 0 && name.rfind("tp", 0) != 0 &&
            name.rfind("s0", 0) != 0)
            continue;
        const bool sixteen = name.find("16") != std::string::npos;
        // Known gap of Qt's PNG reader: the tRNS colour key of 16-bit grey and RGB pictures
        // is ignored (they load opaque).
        if (sixteen && name.rfind("tb", 0) == 0)
            continue;
        // Qt blackens the colour under fully transparent palette entries: compare premultiplied.
        ExpectLikeOracle(file, Oracle::Netpbm, sixteen ? 1 : 0, true);
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

TEST(ImageCodecs, DamagedPngSuiteFilesFailWithAMessage) {
    VISTAREL_REQUIRE_CORPUS(png, "png");
    int damaged = 0, refused = 0;
    for (const auto &file : FilesWithExtensions(png, {".png"})) {
        const std::string name = file.filename().string();
        if (name.rfind("x", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        QImage image;
        QString error;
        ++damaged;
        if (!image_codecs::ReadImageFile(QPath(file), image, &error)) {
            ++refused;
            EXPECT_TRUE(image.isNull());
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // A few only bend the rules (e.g. a bad checksum libpng lets through); most are refused.
    EXPECT_GT(damaged, 0);
    EXPECT_GE(2 * refused, damaged);
}

// The format comes from the content: a PNG named .tif loads; the extension helps only when the
// content says nothing.
TEST(ImageCodecs, FormatFromContentThenExtension) {
    TempDir dir;
    QImage source(13, 7, QImage::Format_ARGB32);
    source.fill(qRgba(10, 200, 30, 128));
    ASSERT_TRUE(source.save(QPath(dir / "really_png.tif"), "PNG"));
    QImage image;
    QString error;
    ASSERT_TRUE(image_codecs::ReadImageFile(QPath(dir / "really_png.tif"), image, &error))
        << error.toStdString();
    EXPECT_EQ(image, source);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(image_codecs::ReadImageDevice(buffer, "tif", image, &error));
    EXPECT_EQ(image, source);

    WriteFileText(dir / "words.png", "not a picture, only a few words of text");
    EXPECT_FALSE(image_codecs::ReadImageFile(QPath(dir / "words.png"), image, &error));
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(image_codecs::ReadImageFile(QPath(dir / "missing.png"), image, &error));
    EXPECT_EQ(error, QStringLiteral("Fichier introuvable"));
}

// A 72-megapixel picture is above Qt's default allocation limit and still loads; our own
// ceiling refuses it before decoding when set lower.
TEST(ImageCodecs, LargePicturesLoadUnderTheCeiling) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dir;
    const fs::path big = dir / "big.png";
    // ImageMagick's default resource policy refuses to make it; a plain RGB PNG written here.
    const char *script = R"(
import sys, zlib, struct
w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
c = zlib.compressobj(1)
row = b'\0' + bytes([0x33, 0x66, 0x99]) * w
data = b''.join(c.compress(row) for _ in range(h)) + c.flush()
ihdr = struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)
open(out, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b''))
)";
    ASSERT_EQ(RunCommand({"python3", "-c", script, "9000", "8000", big.string()}).exitCode, 0);
    QImage image;
    QString error;
    ASSERT_TRUE(image_codecs::ReadImageFile(QPath(big), image, &error)) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(9000, 8000));
    EXPECT_EQ(image.pixel(8999, 7999), qRgb(0x33, 0x66, 0x99));
    EXPECT_FALSE(image_codecs::ReadImageFile(QPath(big), image, &error, 100'000'000));
    EXPECT_TRUE(error.contains("trop grande")) << error.toStdString();
    EXPECT_TRUE(image.isNull());
}
