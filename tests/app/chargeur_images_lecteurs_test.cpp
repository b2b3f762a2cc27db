// The picture loader of the program: the registration order (platform first, then the
// readers, which win), pictures through it against ImageMagick, and `vistarel-probe decode`.
#include "app/chargeur_images_lecteurs.h"
#include "readers/graphic_errors.h"
#include "readers/psd/psd_graphic.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/pixel_oracle.h"

#include <gtest/gtest.h>

namespace vistarel::images {
namespace {

using vistarel::test::MagickRgba;
using vistarel::test::MakeWithMagick;
using vistarel::test::MaxChannelDifference;
using vistarel::test::Q;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Gives the name of the class that would load the file, or "-" when no class takes its extension,
// so that a missing entry shows up as a text difference and not as a null pointer read. Only the
// name is looked at: none of the files asked for below exists.
std::string ClassName(const char *file) {
    const readers::GraphicClass *c = ChargeurImages().ClassForFile(file);
    return c ? std::string(c->name) : std::string("-");
}

TEST(ChargeurImages, ReadersRegisteredLastWinAndPlatformClassesKeepTheirOwn) {
    // Compares the address of the class descriptor itself, not just its name. The folder and the
    // capitals also show that the extension alone decides, in any case.
    EXPECT_EQ(ChargeurImages().ClassForFile("/p/a.PSD"), &readers::TPSDGraphic::Class);
    EXPECT_EQ(ClassName("a.pdd"), "TPSDGraphic");
    EXPECT_EQ(ClassName("a.jpg"), "TJPEGImage");
    EXPECT_EQ(ClassName("a.JFIF"), "TJPEGImage");
    // The platform's TIFF and PNG entries stay listed, but the readers win.
    EXPECT_EQ(ClassName("a.tiff"), "TTIFFGraphic");
    EXPECT_EQ(ClassName("a.TIF"), "TTIFFGraphic");
    EXPECT_EQ(ClassName("a.fax"), "TTIFFGraphic");
    EXPECT_EQ(ClassName("a.eps"), "TEPSGraphic");
    EXPECT_EQ(ClassName("a.png"), "TPNGGraphic");
    EXPECT_EQ(ClassName("a.svg"), "TSVGGraphic");
    EXPECT_EQ(ClassName("a.dib"), "TBitmap");
    EXPECT_EQ(ClassName("a.emf"), "TMetafile");
    EXPECT_EQ(ClassName("a.xyz"), "-");
    // The platform's JPEG entries left the loader and came back through the registry, after
    // TIFF, PNG and SVG, in the registry's order.
    std::vector<std::string> order;
    for (const auto &entry : ChargeurImages().Entries())
        order.push_back(entry.extension);
    // An extension may be listed twice: "tif", "tiff" and "png" stand near the front for the
    // platform and again near the end for the readers. The lookups above return the later entry,
    // so moving a registration changes which class loads the file.
    const std::vector<std::string> expected = {
        "tif",  "tiff", "png", "svg", "bmp", "ico",  "wmf", "emf", "jfif", "jpg", "jpe",
        "jpeg", "msk",  "rle", "dib", "tif", "tiff", "fax", "eps", "psd",  "pdd", "png"};
    EXPECT_EQ(order, expected);
    const std::string filter = FormatsImages().GetGraphicFilter(
        0, readers::TFilterSortType::fstNone, readers::foIncludeAll | readers::foIncludeExtension,
        nullptr);
    // A search from the end limited to position 0 is a "starts with" test: the filter has to open
    // with this text and the bmp and ico patterns, not merely contain them.
    EXPECT_EQ(filter.rfind(std::string(readers::GraphicString(1)) + " (*.bmp *.ico", 0), 0u)
        << filter;
    EXPECT_NE(filter.find("Images Photoshop (*.psd)"), std::string::npos) << filter;
    EXPECT_TRUE(FiltreImages().contains("*.svg"));
}

TEST(ChargeurImages, PicturesThroughTheLoaderEqualImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    // One picture to make: the arguments go to ImageMagick, and the extension in the name chooses
    // both the format it writes and the class that reads it back. The source "rose:" is built into
    // ImageMagick and measures 70 x 46, hence the size given to the reference decoder below.
    struct Cas {
        const char *name;
        std::vector<std::string> args;
    };
    // The PSD, TIFF and PNG readers' 1-, 8-, 24- and 32-bit pictures, and the platform's
    // classes.
    const std::vector<Cas> cases = {
        {"rose.psd", {"rose:"}},
        {"bits.psd", {"rose:", "-monochrome", "-depth", "1"}},
        {"grey.psd", {"rose:", "-colorspace", "Gray"}},
        {"alpha.psd", {"rose:", "-alpha", "set"}},
        {"rose.bmp", {"rose:"}},
        {"rose.jpg", {"rose:", "-quality", "100"}},
        {"rose.png", {"rose:"}},
        {"rose.tif", {"rose:"}},
        {"rose_lzw.tif", {"rose:", "-compress", "lzw", "-colorspace", "Gray"}},
        {"rose_alpha.png", {"rose:", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%"}},
        {"rose_palette.png", {"rose:", "-colors", "20", "-type", "palette"}},
    };
    for (const Cas &c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        const auto file = dir / name;
        ASSERT_TRUE(MakeWithMagick(c.args, file));
        const QImage image = ChargerImage(Q(file));
        // JPEG is decoded with the fast settings, which djpeg reproduces.
        const QImage expected = name.ends_with(".jpg") ? vistarel::test::DjpegPixels(file, 1)
                                                       : MagickRgba(file, 70, 46);
        // No tolerance: one channel off by one in one pixel fails the case, so swapped colours or
        // a lost alpha cannot pass.
        EXPECT_EQ(MaxChannelDifference(image, expected), 0);
    }
}

// Covers both forms of the loader: the one that returns the image throws, while the one that fills
// a reference returns false and puts the text in the last argument.
TEST(ChargeurImages, FailuresAreGraphicErrorsWithFrenchTexts) {
    TempDir dir;
    vistarel::test::WriteFileText(dir / "dessin.wmf", "anything");
    vistarel::test::WriteFileText(dir / "photo.xyz", "anything");
    vistarel::test::WriteFileBytes(dir / "vide.psd", {});
    // A known extension is not enough: the content is refused as an invalid graphic, whereas a
    // file that is not there is a system error, of another type.
    EXPECT_THROW(ChargerImage(Q(dir / "dessin.wmf")), readers::EInvalidGraphic);
    EXPECT_THROW(ChargerImage(Q(dir / "absente.psd")), readers::EOSError);
    QImage image;
    QString erreur;
    EXPECT_FALSE(ChargerImage(Q(dir / "photo.xyz"), image, &erreur));
    EXPECT_EQ(erreur, "Extension de fichier image inconnue (.xyz)");
    // The same text variable is used again, so this failure has to replace the message about the
    // unknown extension.
    EXPECT_FALSE(ChargerImage(Q(dir / "vide.psd"), image, &erreur));
    EXPECT_TRUE(erreur.contains("PSD")) << erreur.toStdString();
    EXPECT_TRUE(image.isNull());
}

// Path of the probe expected beside the running test program, whatever the current folder. If the
// link cannot be read, the error code keeps it from throwing and the path shrinks to the bare file
// name.
std::filesystem::path Probe() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

TEST(ProbeDecode, WritesThePamOfTheMergedPictureOrFailsWithTheFrenchText) {
    VISTAREL_REQUIRE_TOOL("convert");
    if (!std::filesystem::exists(Probe()))
        GTEST_SKIP() << "vistarel-probe not built";
    TempDir dir;
    const auto psd = dir / "alpha.psd";
    ASSERT_TRUE(MakeWithMagick({"rose:", "-alpha", "set", "-compress", "RLE"}, psd));
    const auto pam = dir / "out.pam";
    const auto ok = RunCommand({Probe().string(), "decode", psd.string(), pam.string()});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const std::string bytes = vistarel::test::ReadFileText(pam);
    // The header has to announce four channels; otherwise the alpha of the picture would be lost
    // before the pixels are compared.
    EXPECT_NE(bytes.find("TUPLTYPE RGB_ALPHA\n"), std::string::npos);
    EXPECT_EQ(MaxChannelDifference(vistarel::test::ImageFromPam(bytes), MagickRgba(psd, 70, 46)),
              0);

    vistarel::test::WriteFileText(dir / "abime.psd", "8BPS\x00\x01 but nothing more");
    const auto failed =
        RunCommand({Probe().string(), "decode", (dir / "abime.psd").string(), pam.string()});
    // A failed decode is an ordinary exit with code 1 and its text on the error stream, which lets
    // scripts tell it from a success.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("endommagé"), std::string::npos) << failed.err;
}

TEST(ProbeDecode, PillowCrashFilesEndInAPictureOrAnErrorNeverASignal) {
    VISTAREL_REQUIRE_CORPUS(corpus, "formats");
    if (!std::filesystem::exists(Probe()))
        GTEST_SKIP() << "vistarel-probe not built";
    TempDir dir;
    int files = 0;
    for (const auto &file : vistarel::test::FilesWithExtensions(corpus, {".psd"})) {
        const std::string name = file.filename().string();
        if (!name.starts_with("psd-oob") && !name.starts_with("timeout-"))
            continue;
        ++files;
        // Each file is decoded in a process of its own, so a crash ends that process only and the
        // loop goes on to the next file.
        const auto result =
            RunCommand({Probe().string(), "decode", file.string(), (dir / "o.pam").string()});
        // Two endings are accepted: a picture, or code 1 with a message. A silent failure or
        // another code fails the test, under the name of the file.
        EXPECT_TRUE(result.exitCode == 0 || (result.exitCode == 1 && !result.err.empty()))
            << name << " " << result.exitCode;
    }
    // Keeps the test from passing on an empty or incomplete corpus, where the loop would check
    // little or nothing.
    EXPECT_EQ(files, 8);
}

} // namespace
} // namespace vistarel::images
