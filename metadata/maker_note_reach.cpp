/*
 * Works out which byte ranges of an Exif block belong to its maker note, by subtraction.
 * FindMakerNoteReach first takes the ranges the note's entries lead to, then has AccountedRanges
 * walk the block's own directories, with the maker-note value left out, and records the gaps
 * between those parts as loose bytes. MergedRanges gives the walk its sorted, disjoint result,
 * which the gap scan relies on. Positions count from the structure's base, not from the start of
 * the stream.
 */
#include "metadata/maker_note_reach.h"

#include "metadata/exif_data.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <functional>

namespace orvex {

namespace {

// Gaps shorter than this between accounted parts are alignment fill: no value stored outside
// an entry is that short.
constexpr int64_t kSmallestLooseGap = 4;

void AddRange(std::vector<TBlockRange> &ranges, int64_t start, int64_t size, int64_t limit) {
    if (start < 0 || size <= 0 || start >= limit)
        return;
    // A range that runs past the limit is cut rather than dropped: start 90, size 20 and limit 100
    // give {90, 10}.
    size = std::min(size, limit - start);
    ranges.push_back({start, uint32_t(std::min<int64_t>(size, UINT32_MAX))});
}

} // namespace

std::vector<TBlockRange> MergedRanges(std::vector<TBlockRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const TBlockRange &a, const TBlockRange &b) { return a.Start < b.Start; });
    std::vector<TBlockRange> merged;
    for (const auto &range : ranges) {
        if (range.Size == 0)
            continue;
        // The <= also joins ranges that only touch: {0, 8} and {8, 20} become {0, 28}. Taking the
        // larger end keeps a range that lies inside the previous one from shortening it.
        if (!merged.empty() && range.Start <= merged.back().Start + int64_t(merged.back().Size)) {
            const int64_t end = std::max(merged.back().Start + int64_t(merged.back().Size),
                                         range.Start + int64_t(range.Size));
            merged.back().Size = uint32_t(std::min<int64_t>(end - merged.back().Start, UINT32_MAX));
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

std::vector<TBlockRange> AccountedRanges(Stream &structure, int64_t base, int64_t size,
                                         TTiffTagID left) {
    std::vector<TBlockRange> ranges;
    AddRange(ranges, 0, 8, size);
    structure.SetPosition(base);
    auto parser = ParseTiff(BorrowStream(structure));
    static constexpr TTiffTagID kPieces[][2] = {
        {ttStripOffsets, 279}, {ttTileOffsets, 325}, {ttThumbnailOffset, ttThumbnailSize}};
    // A std::function because the lambda calls itself for sub-directories, through its own name.
    std::function<void(const std::shared_ptr<TFoundTiffDirectory> &)> visit =
        [&](const std::shared_ptr<TFoundTiffDirectory> &dir) {
            const auto &infos = dir->TagInfo();
            // A directory takes a 2-byte entry count, 12 bytes per entry and a 4-byte link to the
            // next one, so 3 entries take 42 bytes.
            AddRange(ranges, dir->Offset(), 2 + 12 * int64_t(infos.size()) + 4, size);
            for (const TTiffTagInfo &info : infos) {
                if (!info.IsWellFormed())
                    continue;
                // Values of up to 4 bytes lie in the entry itself, which the directory's range
                // already covers.
                if (info.DataSize() > 4 && info.ID != left)
                    AddRange(ranges, info.DataOffset, info.DataSize(), size);
                if (TTiffParser::HoldsSubDirectoryChains(info)) {
                    for (const auto &sub : parser->ParseSubDirectoryChains(dir, info).Directories)
                        visit(sub);
                } else if (auto sub = parser->ParseSubDirectory(dir, info)) {
                    visit(sub);
                }
            }
            for (const auto &pair : kPieces) {
                const TTiffTagInfo *starts = dir->FindTagInfo(pair[0]);
                const TTiffTagInfo *counts = dir->FindTagInfo(pair[1]);
                if (!starts || !counts)
                    continue;
                const auto offsets = parser->ReadLongWordValues(*starts);
                const auto lengths = parser->ReadLongWordValues(*counts);
                // The shorter list decides: three offsets with two lengths give two ranges.
                for (size_t i = 0; i < offsets.size() && i < lengths.size(); ++i)
                    AddRange(ranges, offsets[i], lengths[i], size);
            }
        };
    for (const auto &dir : parser->Directories())
        visit(dir);
    return MergedRanges(std::move(ranges));
}

std::vector<TBlockRange> TMakerNoteReach::Held() const {
    // The note's own bytes can be in both lists, since its value is left out of the accounted
    // parts; merging removes the overlap.
    std::vector<TBlockRange> all = Pieces;
    all.insert(all.end(), Loose.begin(), Loose.end());
    return MergedRanges(std::move(all));
}

TMakerNoteReach FindMakerNoteReach(const TCustomExifData &owner, Stream &block, int64_t base,
                                   int64_t size, Stream *beyond) {
    TMakerNoteReach reach;
    if (size < 0)
        size = block.Size() - base;
    reach.Pieces = MakerNoteRanges(owner, beyond ? *beyond : block, base, size);
    if (reach.Pieces.empty())
        return reach;
    reach.Note = reach.Pieces.front();
    std::vector<TBlockRange> accounted;
    try {
        accounted = AccountedRanges(block, base, size, ttMakerNote);
    } catch (const std::exception &) {
        // When the walk throws, only the 8-byte header counts as accounted for, so the rest of the
        // block becomes loose: too much is kept rather than too little.
        accounted = {{0, uint32_t(std::min<int64_t>(size, 8))}};
    }
    int64_t at = 0;
    const auto gap = [&](int64_t end) {
        if (end - at >= kSmallestLooseGap)
            AddRange(reach.Loose, at, end - at, size);
    };
    // With {0, 8}, {10, 30} and {60, 40} accounted in 120 bytes, the 2-byte gap at 8 is skipped
    // and {40, 20} and {100, 20} become loose. The last one comes from the closing gap(size) call.
    for (const auto &range : accounted) {
        gap(range.Start);
        at = std::max(at, range.Start + int64_t(range.Size));
    }
    gap(size);
    const TExifMakerNote *note =
        owner.MakerNoteType() == &TUnrecognizedMakerNote ? nullptr : &owner.MakerNote();
    reach.Relative = note && &note->Type() != &TUnrecognizedMakerNote &&
                     (note->DataOffsetsType() == doFromMakerNoteStart ||
                      note->DataOffsetsType() == doFromIFDStart);
    // An empty tag section means no entry was read, so what the note refers to is not known and it
    // must stay in place.
    reach.Movable = reach.Relative && note->Tags().Count() > 0;
    return reach;
}

} // namespace orvex
