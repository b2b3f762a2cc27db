// The loading paths every reader shares, seen through the PSD reader: file, stream and memory
// give the same picture, streams are read from their start, and every failure is an
// exception of the readers' family.
#include "readers/graphic_errors.h"
#include "readers/psd/psd_graphic.h"
#include "tests/readers/psd_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Writes ImageMagick's built-in 70 x 46 rose into the caller's folder and returns its path, or an
// empty string when convert fails, so callers assert that the result is not empty before loading
// it. The file lasts only as long as the TempDir.
std::string MakePsd(const TempDir &dir) {
    const auto file = dir / "rose.psd";
    // The RLE option is what the ctPackedBits expectation on the properties relies on.
    if (RunCommand({"convert", "rose:", "-compress", "RLE", file.string()}).exitCode != 0)
        return {};
    return file.string();
}

// The whole file, byte for byte: binary mode keeps line ends untranslated. A file that cannot be
// opened gives an empty string, not an error.
std::string Bytes(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageReaderGraphic, FileStreamAndMemoryGiveTheSamePicture) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const std::string file = MakePsd(dir);
    ASSERT_FALSE(file.empty());
    TPSDGraphic fromFile;
    fromFile.LoadFromFile(file);
    const std::string expected = test::RgbBytes(fromFile.Picture());
    // The one comparison with an outside decoder. The stream, memory and Assign results are
    // compared with `expected` only, so this line ties them to ImageMagick's pixels too.
    EXPECT_EQ(expected, test::MagickRgb(file));

    // A stream positioned in the middle is read from its start, and left at its end.
    const std::string bytes = Bytes(file);
    std::istringstream stream(bytes);
    stream.seekg(std::streamoff(bytes.size() / 2));
    TPSDGraphic fromStream;
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(test::RgbBytes(fromStream.Picture()), expected);

    TPSDGraphic fromMemory;
    fromMemory.LoadFromMemory(
        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), 0);
    EXPECT_EQ(test::RgbBytes(fromMemory.Picture()), expected);

    // Properties from a stream leave its position where it was.
    std::istringstream again(bytes);
    // Position 7 is neither the start nor the end, so a reader that rewinds the stream or leaves
    // it where reading stopped would both be noticed.
    again.seekg(7);
    TPSDGraphic properties;
    EXPECT_TRUE(properties.ReadImageProperties(again, 0));
    EXPECT_EQ(again.tellg(), 7);
    EXPECT_EQ(properties.ImageProperties().Width, 70);
    EXPECT_EQ(properties.ImageProperties().Height, 46);
    EXPECT_EQ(properties.ImageProperties().Compression, TCompressionType::ctPackedBits);
    // Reading properties must not decode pixels: the size is known while the picture is still
    // empty.
    EXPECT_TRUE(properties.Picture().Empty());

    EXPECT_TRUE(TImageReaderGraphic::CanLoad(TPSDGraphic::Class, file));
    TPSDGraphic copy;
    copy.Assign(fromFile);
    EXPECT_EQ(copy.ImageProperties().Width, 70);
    EXPECT_EQ(test::RgbBytes(copy.Picture()), expected);
}

TEST(ImageReaderGraphic, EveryFailureIsOfTheReadersFamily) {
    TempDir dir;
    // One reader goes through all the failures in turn, so each load also shows that the failed
    // one before it left the reader usable.
    TPSDGraphic reader;
    // A missing file and a folder are told in French, with the file's name.
    for (const auto &[path, reason] : {std::pair{dir / "absent.psd", "Fichier introuvable"},
                                       std::pair{dir.path(), "C'est un dossier, pas un fichier"}}) {
        // The message is examined, hence a catch and not EXPECT_THROW. An exception of another
        // type passes this handler and fails the test.
        try {
            reader.LoadFromFile(path.string());
            FAIL() << "no error for " << path;
        } catch (const EOSError &e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("« " + path.string() + " » : " + reason), std::string::npos)
                << text;
        }
    }
    // An empty file does open, so the error concerns the format (EInvalidGraphic) and not the file
    // system (EOSError).
    vistarel::test::WriteFileBytes(dir / "empty.psd", {});
    EXPECT_THROW(reader.LoadFromFile((dir / "empty.psd").string()), EInvalidGraphic);
    vistarel::test::WriteFileText(dir / "text.psd", "not a picture at all, but long enough");
    try {
        reader.LoadFromFile((dir / "text.psd").string());
        FAIL() << "no error";
    } catch (const EInvalidGraphic &e) {
        EXPECT_NE(std::string(e.what()).find("PSD"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(reader.Picture().Empty());
}

TEST(ImageReaderGraphic, PropertiesOfAnotherFormatAreFalseAndReset) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const std::string file = MakePsd(dir);
    ASSERT_FALSE(file.empty());
    TPSDGraphic reader;
    // This successful read fills the properties first; without it the zeros expected below could
    // simply be the initial values.
    ASSERT_TRUE(reader.ReadImageProperties(file, 0));
    // These 28 bytes are longer than the 26-byte PSD header, so the refusal has to come from the
    // signature and not from a lack of data.
    const std::vector<uint8_t> other = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0,
                                        0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(reader.ReadImageProperties(std::span<const uint8_t>(other), 0));
    EXPECT_EQ(reader.ImageProperties().Width, 0);
    EXPECT_EQ(reader.ImageProperties().BitsPerSample, 0);
    // The reset value of the gamma is 1, not 0 as for the other fields.
    EXPECT_EQ(reader.ImageProperties().FileGamma, 1.0f);
    EXPECT_FALSE(TPSDGraphic::CanLoad(other));
}

TEST(ImageReaderGraphic, ProgressSectionsAddUpToTheWholeLoad) {
    TPSDGraphic reader;
    std::vector<TProgressEvent> events;
    reader.OnProgress = [&](const TProgressEvent &e) { events.push_back(e); };
    // No section may open before InitProgress, and below, no step may be made while no section is
    // open.
    EXPECT_THROW(reader.StartProgressSection(0, "x"), EGraphicAssertionFailed);
    reader.InitProgress(10, 1);
    EXPECT_THROW(reader.StepProgress(10, 0, 1, false), EGraphicAssertionFailed);
    // Sections nest: the header and the rest both open inside this one, so three starts need three
    // ends, the innermost first.
    reader.StartProgressSection(0, "tout");
    reader.StartProgressSection(1, "en-tête");
    reader.EndProgressSection(false);
    EXPECT_EQ(events.back().Percent, 1);
    reader.StartProgressSection(0, "reste");
    // Four steps of 25 complete the section, and their row advance of 1 adds up to the Rect.Top of
    // 4 checked next.
    for (int i = 0; i < 4; ++i)
        reader.StepProgress(25, 0, 1, true);
    EXPECT_EQ(events.back().Rect.Top, 4);
    reader.EndProgressSection(false);
    // Closes the outer section; only after this must the last event be psEnding at 100 percent.
    reader.EndProgressSection(false);
    EXPECT_EQ(events.front().Stage, TProgressStage::psStarting);
    EXPECT_EQ(events.back().Stage, TProgressStage::psEnding);
    EXPECT_EQ(events.back().Percent, 100);
}

} // namespace
} // namespace vistarel::readers
