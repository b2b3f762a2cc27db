// Maker-note decoding of the light reader: the camera maker is recognised from the make, one
// of ten static tables is chosen, and the maker note's directory is decoded with it into
// trace lines and tag-list entries.
#pragma once

#include "metadata/light/tag_entry.h"

#include <span>
#include <string>

namespace lightexif {

class TImageInfo;

// Chooses the table for the block's maker note and decodes it; true when a table was applied.
bool DecodeMakerNote(TImageInfo &block);

class TmsInfo {
public:
    TmsInfo(bool tiffFlag, TImageInfo *parent);
    bool ReadMSData(TImageInfo &parent);

    bool isTiff = false;
    TImageInfo *IMGparent = nullptr;
    std::uint32_t makerOffset = 0;
    std::string gblUCMaker;
};

// The maker tables, by name, for tests and listings.
std::span<const TTagEntry> MakerTable(const std::string &name);

} // namespace lightexif
