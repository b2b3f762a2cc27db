// What a maker note may refer to in the block it was loaded from, for the saves that must keep
// it: cameras point past the note's declared length (values, whole directories, a preview)
// to bytes that only they know about. Besides the pieces the note's entries are known to
// refer to, every byte of the block that the block's own structure does not account for is
// taken as the note's. Only reads its input. No Qt here.
#pragma once

#include "metadata/maker_note.h"
#include "metadata/stream.h"
#include "metadata/tiff_types.h"

#include <vector>

namespace orvex {

// Sorted by start, overlapping and touching ranges merged.
std::vector<TBlockRange> MergedRanges(std::vector<TBlockRange> ranges);

// The parts of the TIFF structure at `base` that its own directories account for: the header,
// every directory of the chain and every directory a pointer leads to (SubIFD chains too),
// the values stored outside the entries, and the strips, tiles and thumbnails their entries
// designate, within the first `size` bytes. The value of every entry with the ID `left`
// (the maker note) is left out. Positions from `base`, merged.
std::vector<TBlockRange> AccountedRanges(Stream &structure, int64_t base, int64_t size,
                                         TTiffTagID left);

struct TMakerNoteReach {
    TBlockRange Note;                // the note's bytes, where the owner loaded them
    std::vector<TBlockRange> Pieces; // what its entries are known to refer to, the note first
    std::vector<TBlockRange> Loose;  // the bytes nothing else of the block accounts for
    // The note's offsets count from the note itself (a kind the library knows).
    bool Relative = false;
    // Relative, and what it refers to is known: it may move, with its pieces, as one.
    bool Movable = false;

    bool Found() const { return Note.Size > 0; }
    // Pieces and loose bytes, merged.
    std::vector<TBlockRange> Held() const;
    // The pieces alone, merged: what travels with a note that moves.
    std::vector<TBlockRange> Travelling() const { return MergedRanges(Pieces); }
};

// The reach of the owner's maker note in the block at `base` (`size` bytes; the rest of the
// stream when negative). `beyond`, when given, is the same structure at the same base going on
// past the block (a JPEG's file after its segment): the previews the note gives are found there
// too; loose bytes only ever in the block. Not found when the owner has no maker note or the
// block does not hold the note's bytes where the owner loaded them.
TMakerNoteReach FindMakerNoteReach(const TCustomExifData &owner, Stream &block, int64_t base = 0,
                                   int64_t size = -1, Stream *beyond = nullptr);

} // namespace orvex
