// libFuzzer target: the TIFF header, the directory chain, sub-directories and SubIFD chains,
// tag data, the Exif thumbnail, the Exif sections built from the directories with their
// texts, and the parts of the structure its directories account for.
#include "metadata/exceptions.h"
#include "metadata/exif_section.h"
#include "metadata/maker_note_reach.h"
#include "metadata/tiff_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class Thumbnail : public orvex::IStreamPersistEx {
public:
    void LoadFromStream(orvex::Stream &s) override { size = s.Remaining(); }
    void SaveToStream(orvex::Stream &) const override {}
    bool Empty() const override { return size == 0; }
    int64_t size = 0;
};

// Every pointer entry may point anywhere: the parser itself bounds the walk (one owner per
// directory, a budget of directories), so every pointer is followed.
void Visit(orvex::TTiffParser &parser, const std::shared_ptr<orvex::TFoundTiffDirectory> &dir) {
    using namespace orvex;
    TExtendableExifSection section(nullptr, esUserDefined);
    section.Load(*dir, dir->Index() == 0);
    for (TExifTag *tag : section.TagList()) {
        (void)tag->AsString();
        TMemoryStream out;
        tag->WriteEntry(out, TEndianness::BigEndian, 8);
        tag->WriteData(out, TEndianness::BigEndian);
    }
    (void)section.GetDateTimeValue(306, 0);
    Thumbnail thumbnail;
    dir->TryLoadExifThumbnail(thumbnail);
    for (const auto &info : dir->TagInfo()) {
        if (TTiffParser::HoldsSubDirectoryChains(info)) {
            const auto chains = parser.ParseSubDirectoryChains(dir, info);
            for (int head : chains.Heads)
                if (head >= int(chains.Directories.size()))
                    std::abort();
            for (int next : chains.Next)
                if (next >= int(chains.Directories.size()))
                    std::abort();
            for (const auto &sub : chains.Directories)
                Visit(parser, sub);
        } else if (auto sub = parser.ParseSubDirectory(dir, info)) {
            Visit(parser, sub);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace orvex;
    try {
        auto parser = ParseTiff(std::make_shared<TUserMemoryStream>(data, size));
        for (const auto &dir : parser->Directories()) {
            dir->IsExifThumbnailDirectory();
            Visit(*parser, dir);
        }
    } catch (const EMetadataError &) {
    }
    try {
        // What the structure's own directories account for lies in it, in order.
        TUserMemoryStream stream(data, size);
        int64_t end = 0;
        for (const TBlockRange &range : AccountedRanges(stream, 0, int64_t(size), ttMakerNote)) {
            if (range.Start < end || range.Start + int64_t(range.Size) > int64_t(size))
                std::abort();
            end = range.Start + int64_t(range.Size);
        }
    } catch (const EMetadataError &) {
    }
    try {
        // The same bytes as a headerless maker-note directory.
        auto dir = ParseTiffDirectory(std::make_shared<TUserMemoryStream>(data, size),
                                      TEndianness::SmallEndian, 0, 0, 0);
        for (const auto &tag : dir->Tags())
            (void)tag->DataBytes();
    } catch (const EMetadataError &) {
    }
    return 0;
}
