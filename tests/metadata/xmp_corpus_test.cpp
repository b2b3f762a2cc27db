// Every XMP packet of the corpus photos (taken out by exiftool) and every corpus packet file
// read by our parser, written back from the model, and read again by exiftool with the same
// values; and the packets our container readers find against those exiftool finds.
#include "metadata/exceptions.h"
#include "metadata/xmp_packet.h"
#include "tests/metadata/xmp_oracle.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ExiftoolXMP;
using test::XmllintAccepts;
using vistarel::test::FilesWithExtensions;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Writes the XMP packet exiftool finds in each file (named on standard input) into the
// folder given as argument, as <index>.xmp; prints the index and path of each.
const char *const kExtract = R"PY(
import base64, json, os, subprocess, sys
files = sys.stdin.read().split("\0")[:-1]
out = subprocess.run(["exiftool", "-j", "-b", "-q", "-q", "-XMP", "-@", "-"],
                     input="\n".join(files).encode(), capture_output=True).stdout
for d in json.loads(out or b"[]"):
    x = d.get("XMP")
    if x is None:
        continue
    data = base64.b64decode(x[7:]) if x.startswith("base64:") else x.encode()
    i = files.index(d["SourceFile"])
    with open(os.path.join(sys.argv[1], "%d.xmp" % i), "wb") as f:
        f.write(data)
    print("%d\t%s" % (i, d["SourceFile"]))
)PY";

std::vector<fs::path> CorpusImages(const fs::path &root, std::vector<std::string> extensions) {
    std::vector<fs::path> files;
    for (const char *folder : {"photos", "metadata"})
        if (fs::exists(root / folder))
            for (auto &f : FilesWithExtensions(root / folder, extensions))
                files.push_back(f);
    std::sort(files.begin(), files.end());
    return files;
}

// Values that exiftool reads differently from an equivalent packet: the toolkit name is an
// attribute of x:xmpmeta, which the fixed layout does not keep; exiftool reports the blank
// text inside an empty structure, which the model holds as no field at all.
bool SameValue(const std::string &tag, const std::string &original, const std::string &ours) {
    if (original == ours)
        return true;
    auto blank = [](const std::string &json) {
        return json.size() >= 2 && json.front() == '"' &&
               json.find_first_not_of(" \\nrt", 1) == json.size() - 1;
    };
    return blank(original) && ours == "\"\"" && tag.find("XMP-") == 0;
}

TEST(XMPCorpus, PacketsRoundTripThroughTheModel) {
    VISTAREL_REQUIRE_CORPUS(corpus, "photos");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("xmllint");
    VISTAREL_REQUIRE_TOOL("python3");
    auto images = CorpusImages(*corpus_root, {".jpg", ".jpeg", ".tif", ".tiff", ".psd"});
    TempDir dir;
    std::string input;
    for (const auto &f : images)
        input += f.string() + '\0';
    auto extracted = RunCommand({"python3", "-c", kExtract, dir.path().string()}, input);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;

    // The packets exiftool took out of the JPEGs, and the corpus's own packet files.
    std::vector<std::pair<fs::path, fs::path>> packets; // the packet, where it comes from
    std::vector<bool> exiftoolFound(images.size(), false);
    std::istringstream lines(extracted.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t index = std::stoul(line.substr(0, line.find('\t')));
        exiftoolFound[index] = true;
        const fs::path &image = images[index];
        if (image.extension() == ".jpg" || image.extension() == ".jpeg")
            packets.push_back({dir / (std::to_string(index) + ".xmp"), image});
    }
    for (const auto &f : CorpusImages(*corpus_root, {".xmp"}))
        packets.push_back({f, f});

    std::vector<fs::path> originals, written;
    for (const auto &[packetFile, image] : packets) {
        TXMPPacket packet;
        try {
            packet.LoadFromFile(packetFile);
        } catch (const EInvalidXMPPacket &) {
            ADD_FAILURE() << image << ": packet not read";
            continue;
        }
        // Unchanged, the packet is written as it was read (its zero bytes as blanks).
        std::vector<unsigned char> bytes = vistarel::test::ReadFileBytes(packetFile);
        std::string asRead(bytes.begin(), bytes.end());
        std::replace(asRead.begin(), asRead.end(), '\0', ' ');
        if (asRead.rfind("<?xpacket ", 0) == 0) {
            std::string saved = packet.RawXML();
            EXPECT_EQ(saved.substr(0, asRead.size()), asRead) << image;
        }
        packet.Changed();
        fs::path out = dir / ("out" + std::to_string(written.size()) + ".xmp");
        packet.SaveToFile(out);
        std::string message;
        EXPECT_TRUE(XmllintAccepts(out, &message)) << image << ": " << message;
        originals.push_back(packetFile);
        written.push_back(out);
    }
    EXPECT_GT(originals.size(), 20u) << "fewer corpus packets than expected";

    std::vector<fs::path> all = originals;
    all.insert(all.end(), written.begin(), written.end());
    auto read = ExiftoolXMP(all);
    for (size_t i = 0; i < originals.size(); ++i) {
        std::string name = originals[i].filename().string();
        // General RDF/XML with rdf:nodeID links, which XMP does not allow: the model does not
        // follow them.
        if (name == "XMP2.xmp" || name == "XMP3.xmp")
            continue;
        auto theirs = read[originals[i]];
        auto ours = read[written[i]];
        if (name == "XMP6.xmp") {
            // Two namespaces under one prefix: exiftool names the second one met "tmp0", and
            // the schemas are written in URI order, so the two names swap.
            for (auto *values : {&theirs, &ours}) {
                values->erase("XMP-xxxx:Test");
                values->erase("XMP-tmp0:Test");
            }
        }
        for (const auto &[tag, value] : theirs) {
            auto found = ours.find(tag);
            if (found == ours.end())
                ADD_FAILURE() << originals[i] << ": " << tag << " lost";
            else
                EXPECT_TRUE(SameValue(tag, value, found->second))
                    << originals[i] << ": " << tag << " " << value << " became " << found->second;
        }
        for (const auto &[tag, value] : ours)
            EXPECT_TRUE(theirs.count(tag)) << written[i] << ": " << tag << " added";
    }

    // Our container readers find a packet where exiftool does (JPEG APP1, PSD resource 1060,
    // TIFF tag 700).
    for (size_t i = 0; i < images.size(); ++i) {
        TXMPPacket packet;
        bool recognised = false;
        try {
            recognised = packet.LoadFromGraphic(images[i]);
        } catch (const EMetadataError &e) {
            // A damaged container or packet: reported through the library's exceptions.
            continue;
        }
        if (recognised) {
            EXPECT_EQ(!packet.Empty(), bool(exiftoolFound[i])) << images[i];
        }
    }
}

} // namespace
} // namespace orvex
