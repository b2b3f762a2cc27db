/*
 * Walks a parsed TIFF recursively and records each entry it visits as a fact that does not depend
 * on where data lies in the file. Read parses the structure and starts Directory on each directory
 * of the main chain; Directory classifies the entries and calls itself for the directories they
 * lead to, extending the path. Entries that designate image data go through Piece, which stores a
 * digest or the sizes instead of offsets. The parser created in Read serves the whole walk, so the
 * other methods work only while Read is running.
 */
#include "metadata/tiff_facts.h"

#include "metadata/byte_order.h"
#include "metadata/content_digest.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <functional>

namespace orvex {

namespace {

// Each row pairs the tag holding offsets with the tag holding the matching sizes; Piece needs both
// to make a fact of either.
constexpr TTiffTagID kPieceCounts[][2] = {
    {ttStripOffsets, 279}, {ttTileOffsets, 325}, {ttThumbnailOffset, ttThumbnailSize}};

// The content of the pieces, as a digest (a TIFF's image may be large).
std::vector<uint8_t> PieceContent(Stream &stream, int64_t base, const std::vector<uint32_t> &starts,
                                  const std::vector<uint32_t> &sizes, bool &readable) {
    // All pieces go into one digest in list order, so memory use does not grow with a copy of the
    // image. One piece out of bounds abandons the whole result.
    TContentDigest digest;
    readable = true;
    for (size_t i = 0; i < starts.size() && i < sizes.size(); ++i) {
        if (sizes[i] == 0)
            continue;
        // The sum is made in 64 bits: a start of 4294967000 with a size of 1000 would wrap to 704
        // in 32 bits and pass.
        if (int64_t(starts[i]) + int64_t(sizes[i]) > stream.Size() - base) {
            readable = false;
            return {};
        }
        stream.SetPosition(base + starts[i]);
        digest.Add(stream, sizes[i]);
    }
    return digest.Finish();
}

// Four bytes a number, lowest first, whatever the file's byte order or the entry's type: 258
// becomes 02 01 00 00. Sizes stored as 16-bit and as 32-bit numbers therefore compare equal.
std::vector<uint8_t> NumbersOf(const std::vector<uint32_t> &numbers) {
    std::vector<uint8_t> bytes;
    for (uint32_t n : numbers)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(n >> (8 * i)));
    return bytes;
}

class TFactReader {
public:
    TFactReader(Stream &stream, Stream &pieces, TTiffFacts &facts)
        : FStream(stream), FPieces(pieces), FFacts(facts) {}

    void Read() {
        auto parser = ParseTiff(BorrowStream(FStream));
        FParser = parser.get();
        int index = 0;
        for (const auto &directory : parser->Directories())
            Directory(directory, "IFD" + std::to_string(index++));
        FFacts.Damaged = parser->LoadErrors() != 0;
    }

private:
    void Directory(const std::shared_ptr<TFoundTiffDirectory> &dir, const std::string &path) {
        // Chains that share directories are walked once per path: bounded all the same.
        if (++FVisits > 4 * kMaxTiffDirectories) {
            FFacts.Damaged = true;
            return;
        }
        // Recorded apart from the facts, so that a directory without entries still shows.
        FFacts.Directories.insert(path);
        if (dir->LoadErrors())
            FFacts.Damaged = true;
        std::map<TTiffTagID, int> seen;
        const auto &infos = dir->TagInfo();
        for (const TTiffTagInfo &info : infos) {
            // Repeated IDs are numbered from 0 in directory order, so a duplicate entry gets a
            // fact of its own instead of overwriting the first.
            const TTiffFactKey key{path, info.ID, seen[info.ID]++};
            TTiffFact fact;
            fact.DataType = info.DataType;
            fact.Count = uint32_t(info.ElementCount);
            // The order of the tests matters: malformed entries are sorted out before anything
            // follows their offsets, and plain values are what remains when no other kind applies.
            if (!info.IsWellFormed()) {
                if (TiffElementSize(info.DataType) == 0) {
                    fact.Kind = TTiffFactKind::Unknown;
                    // Without an element size the data's length is unknown, so the four bytes of
                    // the value field are all that can be kept. They may be data or an offset.
                    fact.Value.resize(4);
                    FParser->LoadRawValueField(info, fact.Value.data());
                } else {
                    fact.Kind = TTiffFactKind::Unreadable;
                }
                FFacts.Facts[key] = fact;
                continue;
            }
            if (Piece(*dir, info, fact)) {
                FFacts.Facts[key] = fact;
                continue;
            }
            if (TTiffParser::HoldsSubDirectoryChains(info)) {
                // Every sub-image of every chain, named by the chain and its place in it.
                const auto chains = FParser->ParseSubDirectoryChains(dir, info);
                // Value stays empty, so a directory that has moved compares equal; type and count
                // still take part.
                fact.Kind = TTiffFactKind::Pointer;
                FFacts.Facts[key] = fact;
                if (!chains.Complete)
                    FFacts.Damaged = true;
                // For tag 330 in IFD0 the first chain gives IFD0/330 and IFD0/330+1, the second
                // IFD0/330[1] and IFD0/330[1]+1.
                const std::string base = path + "/" + std::to_string(info.ID);
                for (size_t head = 0; head < chains.Heads.size(); ++head) {
                    const std::string chain =
                        head == 0 ? base : base + "[" + std::to_string(head) + "]";
                    int index = chains.Heads[head];
                    // A negative index ends the chain, or leaves out a head that has no directory.
                    // The limit on place stops a chain whose links run in a circle.
                    for (int place = 0; index >= 0 && place < kMaxTiffDirectories; ++place) {
                        Directory(chains.Directories[size_t(index)],
                                  place == 0 ? chain : chain + "+" + std::to_string(place));
                        index = chains.Next[size_t(index)];
                    }
                }
                continue;
            }
            if (auto sub = FParser->ParseSubDirectory(dir, info)) {
                fact.Kind = TTiffFactKind::Pointer;
                FFacts.Facts[key] = fact;
                Directory(sub, path + "/" + std::to_string(info.ID));
                continue;
            }
            fact.Value.resize(info.DataSize());
            if (!fact.Value.empty())
                FParser->LoadTagData(info, fact.Value.data());
            FFacts.Facts[key] = fact;
        }
    }

    // Strip, tile and thumbnail entries: the data they designate, and their sizes as numbers.
    bool Piece(const TFoundTiffDirectory &dir, const TTiffTagInfo &info, TTiffFact &fact) {
        for (const auto &pair : kPieceCounts) {
            const bool isStart = info.ID == pair[0], isSize = info.ID == pair[1];
            if (!isStart && !isSize)
                continue;
            const TTiffTagInfo *starts = dir.FindTagInfo(pair[0]);
            const TTiffTagInfo *sizes = dir.FindTagInfo(pair[1]);
            // Without a usable partner the entry is not a piece, and Directory goes on to treat it
            // as another kind. The same holds when the two lists differ in length.
            if (!starts || !sizes || !IsIntegerOffsetType(starts->DataType) ||
                !IsIntegerOffsetType(sizes->DataType))
                return false;
            const auto offsets = FParser->ReadLongWordValues(*starts);
            const auto counts = FParser->ReadLongWordValues(*sizes);
            if (offsets.size() != counts.size())
                return false;
            if (isSize) {
                fact.Kind = TTiffFactKind::PieceSizes;
                fact.Value = NumbersOf(counts);
                // Clearing the type lets a rewritten file store the same sizes or offsets in
                // another integer type without counting as changed.
                fact.DataType = 0;
                return true;
            }
            bool readable = true;
            fact.Kind = TTiffFactKind::ImagePiece;
            // The offsets come from the structure's stream but are applied to FPieces, so the TIFF
            // must start at the same position in both.
            fact.Value = PieceContent(FPieces, FParser->BasePosition(), offsets, counts, readable);
            fact.DataType = 0;
            if (!readable)
                fact.Kind = TTiffFactKind::Unreadable;
            return true;
        }
        return false;
    }

    Stream &FStream;
    Stream &FPieces;
    TTiffFacts &FFacts;
    // Belongs to the local parser in Read and must not be used after it returns.
    TTiffParser *FParser = nullptr;
    int FVisits = 0;
};

} // namespace

TTiffFacts ReadTiffFacts(Stream &stream, Stream *pieces) {
    TTiffFacts facts;
    TFactReader(stream, pieces ? *pieces : stream, facts).Read();
    return facts;
}

} // namespace orvex
