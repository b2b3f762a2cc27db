// Everything a TIFF structure holds, entry by entry, in a form two structures can be compared
// in: every directory of the chain and every directory a pointer leads to, named by its path
// ("IFD0", "IFD0/34665" for the Exif directory, "IFD0/34665/40965", "IFD1"...), each entry
// with its type, count and value in machine order. Where an entry holds an offset, the fact is
// what the offset designates: a directory (only its presence counts), or the image data a
// strip, tile or thumbnail entry gives (compared by content). Used by the savers to compare
// what a file held with what its rewritten form holds. Never writes into its input. No Qt here.
#pragma once

#include "metadata/stream.h"
#include "metadata/tiff_types.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orvex {

struct TTiffFactKey {
    std::string Directory;
    TTiffTagID ID = 0;
    int Occurrence = 0; // among the entries of the same ID in that directory
    auto operator<=>(const TTiffFactKey &) const = default;
};

enum class TTiffFactKind : uint8_t {
    Value,      // type, count and data
    Pointer,    // leads to a directory of its own: present or not
    ImagePiece, // strip, tile or thumbnail offsets: count and content of what they designate
    PieceSizes, // their byte counts, as numbers whatever the type
    Unknown,    // a type the library does not know: type, count and value field as stored
    Unreadable, // data outside the structure
};

struct TTiffFact {
    TTiffFactKind Kind = TTiffFactKind::Value;
    uint16_t DataType = 0;
    uint32_t Count = 0;
    std::vector<uint8_t> Value;
    bool operator==(const TTiffFact &) const = default;
};

struct TTiffFacts {
    std::map<TTiffFactKey, TTiffFact> Facts;
    std::set<std::string> Directories;
    // The structure could not be walked whole (loops, bad offsets, too many directories).
    bool Damaged = false;
};

// The facts of the structure at the stream's position (a TIFF header). The image data that
// strip, tile and thumbnail entries designate is read from `pieces` when given (the same
// structure at the same position, going on further: a JPEG's file after its segment).
TTiffFacts ReadTiffFacts(Stream &stream, Stream *pieces = nullptr);

} // namespace orvex
