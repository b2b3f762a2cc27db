// libFuzzer target: maker-note parsing. The first input byte picks the camera make and the
// Exif block's byte order, the second the OffsetSchema value's sign and size; the rest is
// the MakerNote tag's data, put into a small Exif block at a fixed place. Every kind's
// parser runs over it, as at load and then by force, and the load errors are read.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/maker_note_reach.h"
#include "metadata/stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class BlockWriter {
public:
    explicit BlockWriter(bool big) : FBig(big) {}
    void u16(uint16_t v) {
        if (FBig) {
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        } else {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
    }
    void u32(uint32_t v) {
        if (FBig) {
            u16(uint16_t(v >> 16));
            u16(uint16_t(v));
        } else {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        }
    }
    void text(const char *s, size_t n) { bytes.insert(bytes.end(), s, s + n); }
    std::vector<uint8_t> bytes;

private:
    bool FBig;
};

constexpr std::array<const char *, 8> kMakes = {"Canon", "CASIO", "NIKON",  "KONICA MINOLTA",
                                                "Apple", "SONY",  "PENTAX", "Other make"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex::InitializeMetadataLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool big = data[0] & 0x80;
    const char *make = kMakes[data[0] & 7];
    const bool sony100 = data[0] & 0x40;
    const int32_t schema = int32_t(int8_t(data[1])) * (data[1] & 1 ? 1 : 65536);
    const uint32_t noteSize = uint32_t(size - 2);

    // IFD0: Make, Model, Exif pointer; Exif IFD: MakerNote, OffsetSchema; then the data.
    BlockWriter w(big);
    w.text(big ? "MM" : "II", 2);
    w.u16(42);
    w.u32(8);
    const uint32_t ifd0Size = 2 + 3 * 12 + 4, exifSize = 2 + 2 * 12 + 4;
    const uint32_t makeAt = 8 + ifd0Size + exifSize, modelAt = makeAt + 16, noteAt = modelAt + 16;
    w.u16(3);
    w.u16(271), w.u16(2), w.u32(16), w.u32(makeAt);
    w.u16(272), w.u16(2), w.u32(16), w.u32(modelAt);
    w.u16(34665), w.u16(4), w.u32(1), w.u32(8 + ifd0Size);
    w.u32(0);
    w.u16(2);
    w.u16(37500), w.u16(7), w.u32(noteSize), w.u32(noteSize <= 4 ? 0 : noteAt);
    w.u16(59933), w.u16(9), w.u32(1), w.u32(uint32_t(schema));
    w.u32(0);
    char text[16] = {};
    for (size_t i = 0; make[i] && i < 15; ++i)
        text[i] = make[i];
    w.text(text, 16);
    char model[16] = "DSLR-A100";
    if (!sony100)
        model[0] = 'X';
    w.text(model, 16);
    std::vector<uint8_t> block = std::move(w.bytes);
    if (noteSize <= 4) {
        // Inline data: in the entry's value field.
        for (uint32_t i = 0; i < noteSize; ++i)
            block[8 + ifd0Size + 2 + 8 + i] = data[2 + i];
    } else {
        block.insert(block.end(), data + 2, data + size);
    }

    orvex::TExifData exif;
    try {
        orvex::TUserMemoryStream stream(block.data(), block.size());
        exif.LoadFromStream(stream);
    } catch (const orvex::EMetadataError &) {
        return 0;
    }
    const orvex::TExifSection &tags = exif.Sections(orvex::esMakerNote);
    (void)tags.LoadErrors();
    for (int i = 0; i < tags.Count(); ++i)
        (void)tags.Tag(i)->AsString();
    (void)orvex::TNikonType3MakerNoteProperties(tags).DigitalZoom();
    // The pieces of the block the note refers to, and all it may reach: each lies whole in
    // the block.
    {
        orvex::TUserMemoryStream stream(block.data(), block.size());
        const auto inside = [&](const orvex::TBlockRange &piece) {
            if (piece.Start < 0 || piece.Start + int64_t(piece.Size) > int64_t(block.size()))
                std::abort();
        };
        for (const orvex::TBlockRange &piece : orvex::MakerNoteRanges(exif, stream))
            inside(piece);
        try {
            const orvex::TMakerNoteReach reach = orvex::FindMakerNoteReach(exif, stream);
            for (const orvex::TBlockRange &range : reach.Held())
                inside(range);
        } catch (const orvex::EMetadataError &) {
        }
    }
    for (const orvex::TExifMakerNoteClass *type : orvex::RegisteredMakerNoteTypes()) {
        try {
            orvex::TExifMakerNote parser(*type, exif);
            (void)parser.Tags().Count();
        } catch (const orvex::EInvalidMakerNoteFormat &) {
        }
    }
    return 0;
}
