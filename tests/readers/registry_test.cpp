// The format registry and the picture loader, with three fake picture classes: B derives from
// A, C stands alone and recognises its content by a two-byte signature.
#include "readers/graphic_errors.h"
#include "readers/registry/file_format_list.h"
#include "readers/registry/picture_loader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vistarel::readers {
namespace {

class FakeGraphic : public TGraphic {
public:
    // Keeps the name instead of opening a file, so a test can see which path reached the class and
    // needs no picture on disk.
    void LoadFromFile(const std::string &fileName) override { loaded = fileName; }
    std::string loaded;
};

std::unique_ptr<TGraphic> CreateFake() {
    return std::make_unique<FakeGraphic>();
}
// The size is tested first, so input of zero or one byte is turned down before anything is
// indexed.
bool StartsWithCc(std::span<const std::uint8_t> data) {
    return data.size() >= 2 && data[0] == 'C' && data[1] == 'C';
}

// The registry and the loader are checked by the addresses of these three objects, not by their
// names. A and B carry no content test, so only C can be found from bytes; B's link to A is what
// ties it to A's removal from the loader.
const GraphicClass kA{"A", nullptr, CreateFake, nullptr};
const GraphicClass kB{"B", &kA, CreateFake, nullptr};
const GraphicClass kC{"C", nullptr, CreateFake, StartsWithCc};

// Each test gets a fresh loader and list. The loader must stay declared before the list, because
// members are built in declaration order and the list is constructed from it.
struct Registry : ::testing::Test {
    TPictureLoader loader;
    TFileFormatList list{loader};

    // Gives 0 for a class that is not in the list, so tests that expect a class to be gone also
    // check the size of ClassList().
    std::uint32_t CountOf(const GraphicClass &c) const {
        for (const auto &e : list.ClassList())
            if (e->graphicClass == &c)
                return e->count;
        return 0;
    }
};

TEST_F(Registry, CountsExtensionsPerClassAndRemovesAClassWithItsLastExtension) {
    list.RegisterFileFormat("a1", "Common A", "", ftRaster, false, kA);
    list.RegisterFileFormat("a2", "", "Second A", ftRaster, false, kA);
    list.RegisterFileFormat("c", "Common C", "", ftVector, false, kC);
    EXPECT_EQ(CountOf(kA), 2u);
    EXPECT_EQ(CountOf(kC), 1u);
    EXPECT_EQ(list.GetDescription(kA), "Common A");
    EXPECT_EQ(list.GetExtensionList(), (std::vector<std::string>{"a1", "a2", "c"}));

    // Extensions match without regard to case: "A1" removes "a1" and takes A's count from 2 to 1.
    list.UnregisterFileFormat("A1", kA);
    EXPECT_EQ(CountOf(kA), 1u);
    // The loader keeps the extension while its class has others (as the platform's does).
    EXPECT_EQ(loader.ClassForExtension("a2"), &kA);
    // The second removal brings A to 0, which drops its class entry and takes both a1 and a2 out
    // of the loader at once.
    list.UnregisterFileFormat("a2", kA);
    EXPECT_EQ(list.ClassList().size(), 1u);
    EXPECT_EQ(list.GetDescription(kA), "");
    EXPECT_EQ(loader.ClassForExtension("a1"), nullptr);
    EXPECT_EQ(loader.ClassForExtension("a2"), nullptr);
    list.UnregisterFileFormat("nothing", kA); // unknown: nothing happens
    EXPECT_EQ(list.GetExtensionList(), std::vector<std::string>{"c"});
}

TEST_F(Registry, DuplicateWithoutReplaceIsAGraphicErrorAndReplaceMovesTheExtension) {
    list.RegisterFileFormat("x", "A files", "", ftRaster, false, kA);
    list.RegisterFileFormat("y", "", "", ftRaster, false, kA);
    try {
        // "X" collides with "x" because case is ignored. FAIL() makes a missing exception an
        // error; without it the test would pass when nothing is thrown.
        list.RegisterFileFormat("X", "", "", ftRaster, false, kC);
        FAIL() << "no error";
    } catch (const EInvalidGraphic &e) {
        // The message quotes the extension as the caller wrote it, in upper case, not as it was
        // first stored.
        EXPECT_NE(std::string(e.what()).find("« X »"), std::string::npos) << e.what();
    }
    // The refused registration must leave the earlier owner in place.
    EXPECT_EQ(list.GraphicFromExtension("x"), &kA);

    list.RegisterFileFormat("x", "C files", "", ftVector, true, kC);
    EXPECT_EQ(list.GraphicFromExtension("x"), &kC);
    EXPECT_EQ(CountOf(kA), 1u);
    EXPECT_EQ(CountOf(kC), 1u);
    // Entry 0 is still x: y was registered as ftRaster, so ftVector here shows that the
    // replacement took over x's place along with its new types.
    EXPECT_EQ(list.ExtensionList()[0]->formatTypes, ftVector);
    list.RegisterFileFormat("y", "", "", ftRaster, true, kC);
    EXPECT_EQ(CountOf(kA), 0u); // A lost its last extension and left the list
    EXPECT_EQ(list.ClassList().size(), 1u);
    EXPECT_EQ(loader.ClassForExtension("y"), &kC);
}

// The first two formats go straight to the loader and are unknown to the list. The later tif wins
// the lookup, yet the filter shows the entries in order of registration, with tif twice.
TEST_F(Registry, LastRegistrationWinsInTheLoader) {
    loader.RegisterFileFormat("tif", "platform TIFF", kA);
    loader.RegisterFileFormat("svg", "platform SVG", kA);
    list.RegisterFileFormat("tif", "ours", "", ftRaster, false, kC);
    EXPECT_EQ(loader.ClassForExtension("TIF"), &kC);
    EXPECT_EQ(loader.ClassForFile("/photos/x.Tif"), &kC);
    EXPECT_EQ(loader.ClassForFile("/photos/x.svg"), &kA);
    // A dot in a directory name does not start an extension.
    EXPECT_EQ(loader.ClassForFile("/photos.d/noextension"), nullptr);
    // Both TIFF entries stay listed in the dialogs' filter.
    EXPECT_EQ(
        loader.GraphicFilter(),
        "Tous (*.tif *.svg *.tif);;platform TIFF (*.tif);;platform SVG (*.svg);;ours (*.tif)");
}

TEST_F(Registry, RemovingAClassRemovesItsDerivedClassesFromTheLoader) {
    list.RegisterFileFormat("a", "", "", ftRaster, false, kA);
    list.RegisterFileFormat("b", "", "", ftRaster, false, kB);
    list.RegisterFileFormat("c", "", "", ftRaster, false, kC);
    // An empty extension stands for the whole class. The loader follows the base link and drops b
    // as well, while c, whose class has no base, stays.
    list.UnregisterFileFormat("", kA);
    EXPECT_EQ(loader.ClassForExtension("a"), nullptr);
    EXPECT_EQ(loader.ClassForExtension("b"), nullptr);
    EXPECT_EQ(loader.ClassForExtension("c"), &kC);
    EXPECT_EQ(list.GraphicFromExtension("b"), &kB); // the registry itself still lists B
    list.Clear();
    EXPECT_TRUE(loader.Entries().empty());
    EXPECT_TRUE(list.ClassList().empty());
}

TEST_F(Registry, ExtensionParsing) {
    list.RegisterFileFormat("psd", "", "", ftRaster, false, kC);
    list.RegisterFileFormat("", "", "", ftRaster, false, kA); // empty: nothing
    EXPECT_EQ(list.ExtensionList().size(), 1u);
    // A text without a dot is taken as the extension itself; otherwise what follows the last dot
    // counts, so "a.b.psd" gives psd.
    for (const char *text : {"PSD", ".psd", "/home/u/Photos/été.Psd", "a.b.psd", "psd"})
        EXPECT_EQ(list.GraphicFromExtension(text), &kC) << text;
    // These cover an empty extension, a dot that belongs to a directory, and near matches: "ps"
    // and "psdx" show that the whole extension must be equal.
    for (const char *text : {"", ".", "photo.", "/home/u.psd/photo", "ps", "psdx"})
        EXPECT_EQ(list.GraphicFromExtension(text), nullptr) << text;
}

TEST_F(Registry, ContentLookupAsksOnlyTheReadersAndRestoresTheStreamPosition) {
    list.RegisterFileFormat("a", "", "", ftRaster, false, kA);
    list.RegisterFileFormat("c", "", "", ftRaster, false, kC);
    const std::vector<std::uint8_t> cc = {'C', 'C', 0};
    const std::vector<std::uint8_t> other = {'A', 'A', 0};
    EXPECT_EQ(list.GraphicFromContent(std::span<const std::uint8_t>(cc)), &kC);
    // A is registered but has no content test, so bytes that C rejects find no class.
    EXPECT_EQ(list.GraphicFromContent(std::span<const std::uint8_t>(other)), nullptr);
    std::istringstream stream("CCrest");
    // From position 3 the stream reads "est", so finding C proves that the signature is looked for
    // at the start of the stream and not at the current position.
    stream.seekg(3);
    EXPECT_EQ(list.GraphicFromContent(stream), &kC);
    EXPECT_EQ(stream.tellg(), 3);
}

TEST_F(Registry, FiltersInQtSyntax) {
    list.RegisterFileFormat("zz", "Zed", "", ftRaster, false, kC);
    list.RegisterFileFormat("a2", "Alpha", "", ftRaster, false, kA);
    list.RegisterFileFormat("a1", "", "First alpha", ftVector, false, kA);
    const std::string all = std::string(GraphicString(1));
    // Compact mode merges a class into one entry under its common description, so a1 appears below
    // Alpha; sorting puts a1 before a2 and Alpha before Zed.
    EXPECT_EQ(list.GetGraphicFilter(0, TFilterSortType::fstBoth, foCompact | foIncludeAll, nullptr),
              all + " (*.a1 *.a2 *.zz);;Alpha (*.a1 *.a2);;Zed (*.zz)");
    // Without compact mode each extension has its own entry, in order of registration, and a1
    // shows its own second description.
    EXPECT_EQ(list.GetGraphicFilter(0, TFilterSortType::fstNone, foIncludeAll, nullptr),
              all + " (*.zz *.a2 *.a1);;Zed (*.zz);;Alpha (*.a2);;First alpha (*.a1)");
    EXPECT_EQ(list.GetGraphicFilter(ftVector, TFilterSortType::fstNone, 0, nullptr),
              "First alpha (*.a1)");
    EXPECT_EQ(list.GetGraphicFilter(0, TFilterSortType::fstNone, foCompact, &kC), "Zed (*.zz)");
    // When no format has the wanted type, even the entry for all files is left out.
    EXPECT_EQ(list.GetGraphicFilter(ftAnimation, TFilterSortType::fstNone, foIncludeAll, nullptr),
              "");
}

TEST_F(Registry, LoaderCreatesTheChosenClassOrRefusesAnUnknownExtension) {
    list.RegisterFileFormat("c", "", "", ftRaster, false, kC);
    const auto graphic = loader.LoadFromFile("/tmp/x.C");
    // The cast holds because the class was made by CreateFake, which builds a FakeGraphic. The
    // path arrives unchanged, with its upper-case extension.
    EXPECT_EQ(static_cast<FakeGraphic &>(*graphic).loaded, "/tmp/x.C");
    const char *const noExtension =
        "Le nom du fichier n'a pas d'extension : son format d'image est inconnu";
    // An unknown extension is named in the message; a missing one, a dot only in the directory and
    // a trailing dot share the other message.
    for (const auto &[file, message] :
         {std::pair{"/tmp/x.qqq", "Extension de fichier image inconnue (.qqq)"},
          std::pair{"/tmp/sans_extension", noExtension}, std::pair{"/tmp/a.d/photo", noExtension},
          std::pair{"/tmp/photo.", noExtension}}) {
        try {
            loader.LoadFromFile(file);
            FAIL() << "no error for " << file;
        } catch (const EInvalidGraphic &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

} // namespace
} // namespace vistarel::readers
