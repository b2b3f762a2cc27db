// One row of the light reader's tag tables and one entry of its tag lists (the same record
// serves both). Texts are bytes as found in the file; raw values are byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lightexif {

class TImageInfo;

// What a formatting routine may touch besides its text: the block being decoded (maker-note
// routines add entries to it) and the mark that its result is made of several lines. Kept per
// call so that two readers never share it.
struct FormatContext {
    TImageInfo *target = nullptr;
    bool multiLine = false;
};

// A formatting routine: display text in, display text out.
using StrFunct = std::string (*)(const std::string &text, FormatContext &context);

struct TTagEntry {
    std::uint32_t TID = 0;   // 0 in the tables; 1 for entries added from a maker note
    std::uint16_t TType = 0; // TIFF format of the value; 10 for the computed 35 mm focal length
    std::uint16_t ICode = 0; // IPTC record number (0 for EXIF and GPS)
    std::uint16_t Tag = 0;   // 0 means no tag
    std::string Name;
    std::string Desc;
    std::string Code;       // value list "value:text,value:text"
    std::string Data;       // decoded display text
    std::string Raw;        // raw value bytes
    std::uint32_t PRaw = 0; // 0-based position of the raw value in the block
    std::string FormatS;    // format text applied to the value
    std::uint32_t Size = 0; // length of Raw
    StrFunct CallBack = nullptr;
};

// Index of the first entry whose field (Name or Desc) equals `text` ignoring case, or -1.
int FindEntry(const std::vector<TTagEntry> &entries, std::string_view text,
              std::string TTagEntry::*field = &TTagEntry::Name);

} // namespace lightexif
