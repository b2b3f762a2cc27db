// The registration of the readers with the picture loader (the 44 extensions, their filter,
// the content lookup, the removal at exit), and every corpus file given to every reader of
// the older formats: each one reads or is refused with the readers' exception, never a crash.
#include "readers/autodesk/autodesk_graphic.h"
#include "readers/cut/cut_graphic.h"
#include "readers/ged/ged_graphic.h"
#include "readers/gif/gif_graphic.h"
#include "readers/graphic_errors.h"
#include "readers/pcd/pcd_graphic.h"
#include "readers/pcx/pcx_graphic.h"
#include "readers/png/png_graphic.h"
#include "readers/ppm/ppm_graphic.h"
#include "readers/psd/psd_graphic.h"
#include "readers/psp/psp_graphic.h"
#include "readers/registry/reader_registration.h"
#include "readers/rla/rla_graphic.h"
#include "readers/sgi/sgi_graphic.h"
#include "readers/targa/targa_graphic.h"
#include "readers/tiff/tiff_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vistarel::readers {
namespace {

// Checks how readers are registered and looked up, then how they behave on files not meant for
// them. Platform and the four GraphicClass constants take the place of the platform's own picture
// classes, so registration runs without them. Registered wires a loader, a format list and the
// readers together afresh for each registration test, which then asks by name or by content. The
// corpus test bypasses that registry: it creates readers directly through factories and feeds them
// the same bytes.
class Platform : public TGraphic {
public:
    void LoadFromFile(const std::string &) override {}
};
std::unique_ptr<TGraphic> CreatePlatform() {
    return std::make_unique<Platform>();
}
const GraphicClass kBitmap{"TBitmap", nullptr, CreatePlatform, nullptr};
const GraphicClass kIcon{"TIcon", nullptr, CreatePlatform, nullptr};
const GraphicClass kMetafile{"TMetafile", nullptr, CreatePlatform, nullptr};
const GraphicClass kJpeg{"TJPEGImage", nullptr, CreatePlatform, nullptr};

// Member order matters: list is constructed from loader, so loader must be declared first, and it
// is also destroyed last. The class constants are passed by address and have static lifetime, so
// the pointers outlast the fixture.
struct Registered {
    TPictureLoader loader;
    TFileFormatList list{loader};
    Registered() { RegisterImageReaders(list, loader, {&kBitmap, &kIcon, &kMetafile, &kJpeg}); }
};

TEST(ReaderRegistration, FortyFourExtensionsAnsweredByTheirReaders) {
    Registered r;
    EXPECT_EQ(r.list.ExtensionList().size(), 44u);
    // The names mix full paths, file names, bare extensions, a leading dot and upper case, so the
    // lookup has to reduce them all to the same key.
    const std::pair<const char *, const GraphicClass *> owners[] = {
        {"a.TGA", &TTargaGraphic::Class},       {"icb", &TTargaGraphic::Class},
        {"PCC", &TPCXGraphic::Class},           {".scr", &TPCXGraphic::Class},
        {"x.rpf", &TRLAGraphic::Class},         {"bw", &TSGIGraphic::Class},
        {"RGBA", &TSGIGraphic::Class},          {"pbm", &TPPMGraphic::Class},
        {"/p/a.Cel", &TAutodeskGraphic::Class}, {"pic", &TAutodeskGraphic::Class},
        {"pcd", &TPCDGraphic::Class},           {"gif", &TGIFGraphic::Class},
        {"cut", &TCUTGraphic::Class},           {"tub", &TPSPGraphic::Class},
        {"ged", &TGEDGraphic::Class},           {"png", &TPNGGraphic::Class}};
    for (const auto &[name, c] : owners) {
        EXPECT_EQ(r.list.GraphicFromExtension(name), c) << name;
        // The loader takes an extension, not a file name. A bare name such as "icb" yields no
        // extension and is passed as it stands; "a.TGA" is cut down first.
        EXPECT_EQ(
            r.loader.ClassForExtension(FileExtension(name).empty() ? name : FileExtension(name)), c)
            << name;
    }
    // The all-formats entry of the filter lists every pattern.
    const std::string filter = r.list.GetGraphicFilter(0, TFilterSortType::fstNone,
                                                       foIncludeAll | foIncludeExtension, nullptr);
    // Filter entries are separated by ";;", so the cut keeps only the first one. Counting its
    // asterisks then counts patterns, one for each of the 44 extensions.
    const std::string all = filter.substr(0, filter.find(";;"));
    EXPECT_EQ(std::count(all.begin(), all.end(), '*'), 44) << all;
    // At exit the readers leave; the platform's classes stay until the list is cleared, and
    // the EPS entry goes with the TIFF class it derives from.
    UnregisterImageReaders(r.list);
    // Collected in the loader's own order; the vector comparison below therefore fails on a
    // changed order or a duplicate as well as on a missing extension.
    std::vector<std::string> left;
    for (const auto &entry : r.loader.Entries())
        left.push_back(entry.extension);
    const std::vector<std::string> platform = {"bmp", "ico",  "wmf", "emf", "jfif", "jpg",
                                               "jpe", "jpeg", "msk", "rle", "dib"};
    EXPECT_EQ(left, platform);
}

TEST(ReaderRegistration, ContentLookupFindsTheReaderOfEachSignature) {
    Registered r;
    struct Case {
        std::vector<uint8_t> bytes;
        const GraphicClass *reader;
    };
    // Pads with zeros up to the given size, so a short signature still comes with enough bytes for
    // a header: "GIF89a" becomes 6 characters and 34 zeros.
    auto text = [](const std::string &s, size_t size) {
        std::vector<uint8_t> b(s.begin(), s.end());
        b.resize(size, 0);
        return b;
    };
    // The Photo CD mark is not at the start but at offset 2048, so the buffer has to reach well
    // past it.
    std::vector<uint8_t> pcd(7000, 0);
    std::copy_n("PCD", 3, pcd.begin() + 2048);
    // Bytes 1 and 218 form the big-endian SGI magic number, 1 * 256 + 218 = 474. The fields after
    // it must be plausible too: one byte per channel and two dimensions.
    std::vector<uint8_t> sgi(600, 0);
    sgi[0] = 1;
    sgi[1] = 218;
    sgi[3] = 1;
    sgi[5] = 2;
    std::vector<uint8_t> psp = text("Paint Shop Pro Image File\n\x1a", 40);
    // The signature text takes 27 bytes, so this lands in the zero padding behind it.
    psp[32] = 5;
    // Targa has no magic at its start. Only image type 2 (uncompressed true colour) and a depth of
    // 24 bits are set here, and the lookup must recognise the header from such fields.
    std::vector<uint8_t> tga(40, 0);
    tga[2] = 2;
    tga[16] = 24;
    // The last case expects a null result: content without a known signature gets no reader, not a
    // guess.
    const Case cases[] = {
        {text("GIF89a", 40), &TGIFGraphic::Class},
        {text("P5 2 2 255 abcd", 20), &TPPMGraphic::Class},
        {psp, &TPSPGraphic::Class},
        {pcd, &TPCDGraphic::Class},
        {sgi, &TSGIGraphic::Class},
        {tga, &TTargaGraphic::Class},
        {text("A CUT file has no signature", 40), nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.list.GraphicFromContent(c.bytes), c.reader);
}

using ReaderFactory = std::unique_ptr<TImageReaderGraphic> (*)();
// Gives the concrete readers one common function type, so that they can stand in a table and be
// created anew for each file.
template <typename T> std::unique_ptr<TImageReaderGraphic> Make() {
    return std::make_unique<T>();
}

TEST(FormatsCorpus, EveryFileGivenToEveryReaderReadsOrIsRefused) {
    // The macro's first argument names the folder variable that the loop below uses.
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    const std::pair<const char *, ReaderFactory> readers[] = {
        {"Targa", Make<TTargaGraphic>}, {"PCX", Make<TPCXGraphic>},
        {"SGI", Make<TSGIGraphic>},     {"GIF", Make<TGIFGraphic>},
        {"PPM", Make<TPPMGraphic>},     {"PCD", Make<TPCDGraphic>},
        {"PSP", Make<TPSPGraphic>},     {"Autodesk", Make<TAutodeskGraphic>},
        {"CUT", Make<TCUTGraphic>},     {"RLA", Make<TRLAGraphic>},
        {"GED", Make<TGEDGraphic>}};
    size_t files = 0, loaded = 0;
    for (const auto &folder : {formats, metadata}) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
            // The order of the tests matters: file_size throws for a directory, so the entry must
            // be known to be a regular file first. Files above 4 MiB (4 << 20 bytes) are left out.
            if (!entry.is_regular_file() || entry.file_size() > (4u << 20))
                continue;
            ++files;
            const std::vector<uint8_t> bytes = vistarel::test::ReadFileBytes(entry.path());
            for (const auto &[name, make] : readers) {
                // A new reader for each pairing, so that a failed load cannot influence the next
                // file.
                const auto reader = make();
                // The result of ReadImageProperties is ignored, so a false answer still leads to a
                // load attempt. If either call throws, nothing is counted. EGraphicError is an
                // accepted refusal; another standard exception is recorded as a failure and the
                // loop goes on.
                try {
                    reader->ReadImageProperties(bytes, 0);
                    reader->LoadFromMemory(bytes, 0);
                    loaded += !reader->Picture().Empty();
                } catch (const EGraphicError &) {
                } catch (const std::exception &e) {
                    ADD_FAILURE() << entry.path() << " as " << name << ": " << e.what();
                }
            }
        }
    }
    // Guards against passing on an almost empty corpus. The second count is of file and reader
    // pairings, so one file may add to it several times.
    EXPECT_GT(files, 250u);
    // The samples of these formats, and the files other readers may also take.
    EXPECT_GT(loaded, 100u);
}

} // namespace
} // namespace vistarel::readers
