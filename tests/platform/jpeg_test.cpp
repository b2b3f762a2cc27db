#include "platform/jpeg.h"

#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <cstdio>
#include <random>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

using namespace vistarel;
using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> Span(const std::vector<unsigned char> &bytes) {
    return {bytes.data(), bytes.size()};
}

// One picture per kind of JPEG the decoder must match djpeg on. Odd sizes make the scaled
// sizes round.
struct Fixture {
    const char *name;
    std::vector<std::string> options;
};

const Fixture kFixtures[] = {
    {"baseline_420", {}},
    {"progressive", {"-interlace", "JPEG"}},
    {"sampling_444", {"-sampling-factor", "1x1"}},
    {"sampling_422", {"-sampling-factor", "2x1"}},
    {"grey", {"-colorspace", "Gray"}},
    {"cmyk", {"-colorspace", "CMYK"}},
};

fs::path MakeFixture(const TempDir &dir, const Fixture &fixture) {
    const fs::path file = dir / (std::string(fixture.name) + ".jpg");
    std::vector<std::string> args = {"-size", "333x211", "plasma:fractal"};
    args.insert(args.end(), fixture.options.begin(), fixture.options.end());
    args.insert(args.end(), {"-quality", "90"});
    EXPECT_TRUE(MakeWithMagick(args, file)) << fixture.name;
    return file;
}

} // namespace

// Every kind of JPEG at every scale decodes to djpeg's very pixels (djpeg writes CMYK to PPM
// through the same inverted-ink conversion as ImageMagick's Adobe-marked files need).
TEST(JpegDecode, MatchesDjpegAtEveryScale) {
    VISTAREL_REQUIRE_TOOL("djpeg");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const Fixture &fixture : kFixtures) {
        const fs::path file = MakeFixture(dir, fixture);
        for (int divisor : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(fixture.name) + " 1/" + std::to_string(divisor));
            jpeg::Decoded decoded;
            QString error;
            ASSERT_TRUE(jpeg::DecodeFile(QPath(file), decoded, {divisor}, &error))
                << error.toStdString();
            EXPECT_EQ(decoded.image.format(), QImage::Format_RGB32);
            EXPECT_EQ(decoded.divisor, divisor);
            EXPECT_EQ(decoded.sourceWidth, 333);
            EXPECT_EQ(decoded.sourceHeight, 211);
            EXPECT_EQ(decoded.image.width(), (333 + divisor - 1) / divisor);
            EXPECT_EQ(decoded.image.height(), (211 + divisor - 1) / divisor);
            EXPECT_EQ(MaxChannelDifference(decoded.image, DjpegPixels(file, divisor)), 0);
        }
    }
}

// ImageMagick's own reading of its CMYK file. It decodes with the accurate integer IDCT where
// we use the fast one, hence a few levels apart; a wrong ink inversion would be far off.
TEST(JpegDecode, CmykAgreesWithImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const fs::path file = MakeFixture(dir, kFixtures[5]);
    jpeg::Decoded decoded;
    ASSERT_TRUE(jpeg::DecodeFile(QPath(file), decoded));
    const fs::path srgb = dir / "srgb.png";
    ASSERT_TRUE(MakeWithMagick({file.string(), "-colorspace", "sRGB"}, srgb));
    EXPECT_LE(MaxChannelDifference(decoded.image, MagickRgba(srgb, 333, 211)), 6);
}

TEST(JpegDecode, CorpusPhotosMatchDjpeg) {
    VISTAREL_REQUIRE_TOOL("djpeg");
    VISTAREL_REQUIRE_CORPUS(photos, "photos/jpg");
    const auto files = FilesWithExtensions(photos, {".jpg", ".jpeg"});
    ASSERT_FALSE(files.empty());
    for (const auto &file : files) {
        for (int divisor : {1, 2, 4, 8}) {
            SCOPED_TRACE(file.filename().string() + " 1/" + std::to_string(divisor));
            const QImage expected = DjpegPixels(file, divisor);
            jpeg::Decoded decoded;
            QString error;
            const bool ok = jpeg::DecodeFile(QPath(file), decoded, {divisor}, &error);
            if (expected.isNull()) {
                EXPECT_FALSE(ok); // djpeg refuses it: so do we
                continue;
            }
            ASSERT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(MaxChannelDifference(decoded.image, expected), 0);
        }
    }
}

TEST(JpegDecode, BytesStreamAndFileGiveTheSameImage) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const fs::path file = MakeFixture(dir, kFixtures[0]);
    jpeg::Decoded fromFile, fromBytes, fromStream;
    ASSERT_TRUE(jpeg::DecodeFile(QPath(file), fromFile, {4}));
    const auto bytes = ReadFileBytes(file);
    ASSERT_TRUE(jpeg::DecodeBytes(Span(bytes), fromBytes, {4}));
    std::FILE *stream = std::fopen(file.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    const bool ok = jpeg::DecodeStream(stream, fromStream, {4});
    std::fclose(stream);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fromFile.image, fromBytes.image);
    EXPECT_EQ(fromFile.image, fromStream.image);
}

TEST(JpegDecode, DamagedInputFailsCleanly) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto jpegBytes = ReadFileBytes(MakeFixture(dir, kFixtures[0]));
    const auto progressive = ReadFileBytes(MakeFixture(dir, kFixtures[1]));
    const std::string text = "not a picture at all, only words";
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"truncated in the middle", {jpegBytes.begin(), jpegBytes.begin() + jpegBytes.size() / 2}},
        {"truncated progressive",
         {progressive.begin(), progressive.begin() + progressive.size() / 2}},
        {"header only", {jpegBytes.begin(), jpegBytes.begin() + 200}},
        {"start marker only", {0xFF, 0xD8}},
        {"text", {text.begin(), text.end()}},
    };
    for (const Case &c : cases) {
        for (int divisor : {1, 8}) {
            SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(divisor));
            jpeg::Decoded decoded;
            QString error;
            EXPECT_FALSE(jpeg::DecodeBytes(Span(c.bytes), decoded, {divisor}, &error));
            EXPECT_TRUE(decoded.image.isNull());
            EXPECT_FALSE(error.isEmpty());
        }
    }
    jpeg::Decoded decoded;
    // A missing file is told in French.
    QString missing;
    EXPECT_FALSE(jpeg::DecodeFile(QPath(dir / "missing.jpg"), decoded, {}, &missing));
    EXPECT_EQ(missing, QStringLiteral("Fichier introuvable"));
    EXPECT_FALSE(jpeg::DecodeBytes(Span(jpegBytes), decoded, {3}));
}

// Another program cutting the file short while it loads (a card pulled out does the same)
// gives an error or the image read before the cut, never a crash.
TEST(JpegDecode, FileCutShortDuringTheLoadIsNoCrash) {
    TempDir dir;
    const fs::path file = dir / "noise.jpg";
    QImage noise(2400, 1600, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = QRgb(random()) | 0xFF000000u;
    }
    QByteArray bytes;
    ASSERT_TRUE(jpeg::EncodeToBytes(noise, 95, bytes));
    WriteFileBytes(file, {bytes.begin(), bytes.end()});

    // The cut comes as soon as the decoder has opened the file.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
    std::thread cutter([&] {
        char event[4096];
        if (::read(watch, event, sizeof event) > 0)
            fs::resize_file(file, bytes.size() / 8);
    });
    jpeg::Decoded decoded;
    QString error;
    const bool ok = jpeg::DecodeFile(QPath(file), decoded, {8}, &error);
    cutter.join();
    ::close(watch);
    EXPECT_EQ(fs::file_size(file), size_t(bytes.size() / 8));
    if (ok)
        EXPECT_EQ(decoded.image.size(), QSize(300, 200));
    else
        EXPECT_FALSE(error.isEmpty());
}

// A header claiming 60000 x 60000 pixels is refused before anything that size is allocated.
TEST(JpegDecode, AbsurdDimensionsAreRefused) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    auto bytes = ReadFileBytes(MakeFixture(dir, kFixtures[0]));
    size_t sof = 2;
    while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, bytes.size());
    for (size_t i : {sof + 5, sof + 7}) { // height, then width, big-endian
        bytes[i] = 60000 >> 8;
        bytes[i + 1] = 60000 & 0xFF;
    }
    jpeg::Decoded decoded;
    QString error;
    EXPECT_FALSE(jpeg::DecodeBytes(Span(bytes), decoded, {1}, &error));
    EXPECT_TRUE(error.contains("trop grande")) << error.toStdString();
    // At one eighth the same header fits the budget; the data then runs out.
    jpeg::DecodeOptions small;
    small.divisor = 2;
    small.maxBytes = 1000;
    const auto good = ReadFileBytes(dir / "baseline_420.jpg");
    EXPECT_FALSE(jpeg::DecodeBytes(Span(good), decoded, small, &error));
    EXPECT_TRUE(error.contains("trop grande")) << error.toStdString();
}

// Our encoder gives cjpeg's very bytes for the same pixels and quality.
TEST(JpegEncode, MatchesCjpegAtTheProgramsQualities) {
    VISTAREL_REQUIRE_TOOL("cjpeg");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const fs::path ppm = dir / "source.ppm";
    ASSERT_TRUE(MakeWithMagick({"-size", "101x67", "plasma:fractal", "-depth", "8"}, ppm));
    const auto ppmBytes = ReadFileBytes(ppm);
    const QImage source = ImageFromNetpbm(std::string(ppmBytes.begin(), ppmBytes.end()));
    ASSERT_FALSE(source.isNull());
    for (int quality : {80, 90, 100}) {
        SCOPED_TRACE(quality);
        QByteArray ours;
        QString error;
        ASSERT_TRUE(jpeg::EncodeToBytes(source, quality, ours, &error)) << error.toStdString();
        const auto theirs =
            RunCommand({"cjpeg", "-quality", std::to_string(quality), ppm.string()});
        ASSERT_EQ(theirs.exitCode, 0);
        EXPECT_EQ(ours.toStdString(), theirs.out);
        // Other formats are converted first.
        QByteArray fromArgb;
        ASSERT_TRUE(jpeg::EncodeToBytes(source.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                        quality, fromArgb));
        EXPECT_EQ(fromArgb, ours);
    }
    QByteArray out;
    EXPECT_FALSE(jpeg::EncodeToBytes(QImage(), 90, out));
    EXPECT_FALSE(jpeg::EncodeToBytes(source, 0, out));
}

TEST(JpegEncode, FileIsReplacedWholeOrNotAtAll) {
    TempDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 90));
    const fs::path target = dir / "out.jpg";
    WriteFileText(target, "old");
    QString error;
    ASSERT_TRUE(jpeg::EncodeToFile(image, 90, QPath(target), &error)) << error.toStdString();
    jpeg::Decoded back;
    ASSERT_TRUE(jpeg::DecodeFile(QPath(target), back));
    EXPECT_EQ(back.image.size(), image.size());
    EXPECT_LE(MaxChannelDifference(back.image, image), 3);
    EXPECT_FALSE(jpeg::EncodeToFile(image, 90, QPath(dir / "no_such_folder" / "x.jpg"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A profile long enough to need two APP2 markers is read back whole, as exiftool reads it.
TEST(JpegIcc, ProfileSplitOverMarkersIsReassembled) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto plain = ReadFileBytes(MakeFixture(dir, kFixtures[0]));
    std::vector<unsigned char> profile(70000);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<unsigned char>((i * 7919) >> 3);
    const size_t part = 65519; // the most one marker holds after its 14-byte label
    std::vector<unsigned char> withIcc(plain.begin(), plain.begin() + 2);
    for (size_t start = 0, seq = 1; start < profile.size(); start += part, ++seq) {
        const size_t n = std::min(part, profile.size() - start);
        const size_t length = n + 16;
        const unsigned char head[] = {0xFF, 0xE2, static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length & 0xFF)};
        withIcc.insert(withIcc.end(), std::begin(head), std::end(head));
        const char label[] = "ICC_PROFILE";
        withIcc.insert(withIcc.end(), label, label + sizeof label);
        withIcc.push_back(static_cast<unsigned char>(seq));
        withIcc.push_back(2);
        withIcc.insert(withIcc.end(), profile.begin() + long(start),
                       profile.begin() + long(start + n));
    }
    withIcc.insert(withIcc.end(), plain.begin() + 2, plain.end());
    const fs::path file = dir / "icc.jpg";
    WriteFileBytes(file, withIcc);

    QByteArray read;
    ASSERT_TRUE(jpeg::ReadIccProfile(QPath(file), read));
    EXPECT_EQ(read, QByteArray(reinterpret_cast<const char *>(profile.data()),
                               qsizetype(profile.size())));
    if (ToolAvailable("exiftool")) {
        const auto oracle = RunCommand({"exiftool", "-b", "-ICC_Profile", file.string()});
        EXPECT_EQ(read.toStdString(), oracle.out);
    }
    jpeg::DecodeOptions options;
    options.readIccProfile = true;
    jpeg::Decoded decoded;
    ASSERT_TRUE(jpeg::DecodeFile(QPath(file), decoded, options));
    EXPECT_EQ(decoded.iccProfile, read);

    QByteArray none;
    ASSERT_TRUE(jpeg::ReadIccProfile(QPath(dir / "baseline_420.jpg"), none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(jpeg::ReadIccProfile(QPath(dir / "missing.jpg"), none));
}

// Random damage anywhere in a file: every decode ends with an image or an error, never both,
// never neither (the sanitizer build checks it does so without touching bad memory).
TEST(JpegDecode, RandomDamageEndsInAnImageOrAnError) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int decoded = 0, refused = 0;
    for (const Fixture &fixture : {kFixtures[0], kFixtures[1], kFixtures[5]}) {
        const auto original = ReadFileBytes(MakeFixture(dir, fixture));
        for (int round = 0; round < 150; ++round) {
            auto bytes = original;
            const int changes = 1 + int(next() % 8);
            for (int i = 0; i < changes; ++i)
                bytes[next() % bytes.size()] = static_cast<unsigned char>(next());
            if (round % 5 == 0)
                bytes.resize(next() % bytes.size() + 1);
            jpeg::Decoded out;
            QString error;
            const int divisor = 1 << (round % 4);
            const bool ok = jpeg::DecodeBytes(Span(bytes), out, {divisor}, &error);
            SCOPED_TRACE(std::string(fixture.name) + " round " + std::to_string(round));
            EXPECT_EQ(ok, !out.image.isNull());
            EXPECT_EQ(ok, error.isEmpty());
            ok ? ++decoded : ++refused;
        }
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

// A file cut short: with acceptTruncated, the picture is djpeg's (djpeg decodes through the
// end of data too, and says so), and the decode says it was cut. Without it, the same file
// fails, as before. A progressive file's missing coefficients are smoothed by djpeg, not by
// our fastest settings: a few levels apart there.
TEST(JpegDecode, PartOfAFileCutShortIsDjpegsAndSaidSo) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    for (const Fixture &fixture : {kFixtures[0], kFixtures[1]}) {
        SCOPED_TRACE(fixture.name);
        const auto octets = ReadFileBytes(MakeFixture(dir, fixture));
        const fs::path coupe = dir / (std::string(fixture.name) + "_coupe.jpg");
        WriteFileBytes(coupe, {octets.begin(), octets.begin() + std::ptrdiff_t(octets.size() / 2)});
        const auto djpeg = RunCommand(
            {"djpeg", "-scale", "1/4", "-dct", "fast", "-nosmooth", "-pnm", coupe.string()});
        EXPECT_NE(djpeg.err.find("Premature end"), std::string::npos) << djpeg.err;
        const QImage attendu = ImageFromNetpbm(djpeg.out);
        jpeg::DecodeOptions options;
        options.divisor = 4;
        options.acceptTruncated = true;
        jpeg::Decoded partiel;
        ASSERT_TRUE(jpeg::DecodeFile(QPath(coupe), partiel, options));
        EXPECT_TRUE(partiel.truncated);
        EXPECT_LE(MaxChannelDifference(partiel.image, attendu),
                  std::string(fixture.name) == "progressive" ? 8 : 0);
        jpeg::Decoded entier;
        ASSERT_TRUE(
            jpeg::DecodeFile(QPath(dir / (std::string(fixture.name) + ".jpg")), entier, options));
        EXPECT_FALSE(entier.truncated);
        options.acceptTruncated = false;
        EXPECT_FALSE(jpeg::DecodeFile(QPath(coupe), partiel, options));
    }
}

// Whether a file holds its whole picture, read from its headers and its end, agrees with
// djpeg reading the whole file: cut anywhere it is incomplete; data a phone appends after the
// end of the picture changes nothing.
TEST(JpegCompleteness, AgreesWithDjpeg) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    const auto octets = ReadFileBytes(MakeFixture(dir, kFixtures[0]));
    const auto progressif = ReadFileBytes(MakeFixture(dir, kFixtures[1]));
    std::vector<unsigned char> suivi = octets; // a picture followed by a video, say
    std::mt19937 hasard(7);
    for (int i = 0; i < 300000; ++i)
        suivi.push_back(static_cast<unsigned char>(hasard() & 0x7F));
    struct Cas {
        const char *nom;
        std::vector<unsigned char> octets;
    };
    const Cas cas[] = {
        {"entier", octets},
        {"progressif", progressif},
        {"suivi de données", suivi},
        {"coupé au milieu", {octets.begin(), octets.begin() + std::ptrdiff_t(octets.size() / 2)}},
        {"coupé avant la fin", {octets.end() - std::ptrdiff_t(octets.size()), octets.end() - 2}},
        {"progressif coupé",
         {progressif.begin(), progressif.begin() + std::ptrdiff_t(progressif.size() * 3 / 4)}},
        {"en-tête seul", {octets.begin(), octets.begin() + 100}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const fs::path f = dir / "essai.jpg";
        WriteFileBytes(f, c.octets);
        const auto djpeg = RunCommand({"djpeg", "-outfile", "/dev/null", f.string()});
        const bool entierPourDjpeg =
            djpeg.exitCode == 0 && djpeg.err.find("Premature end") == std::string::npos;
        EXPECT_EQ(jpeg::CheckCompleteness(QPath(f)),
                  entierPourDjpeg ? jpeg::Completeness::Complete : jpeg::Completeness::Truncated)
            << djpeg.err;
    }
    WriteFileText(dir / "texte.jpg", "pas une photo");
    EXPECT_EQ(jpeg::CheckCompleteness(QPath(dir / "texte.jpg")), jpeg::Completeness::NotJpeg);
    EXPECT_EQ(jpeg::CheckCompleteness(QPath(dir / "absent.jpg")), jpeg::Completeness::Unreadable);
}
