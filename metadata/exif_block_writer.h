// Writing the sections of an Exif data object as one self-contained TIFF structure (the Exif
// block of a JPEG APP1 segment or a Photoshop resource): header, IFD0, the Exif, interop and
// GPS sub-directories, IFD1 with the JPEG thumbnail, every offset computed afresh. The object
// is only read: pointer, thumbnail and offset-schema entries are made for the output alone.
// No Qt here.
#pragma once

#include "metadata/exif_section.h"
#include "metadata/stream.h"

#include <span>
#include <vector>

namespace orvex {

class TCustomExifData;

// The largest TIFF structure that fits one JPEG APP1 segment after "Exif\0\0": the segment's
// data holds at most 65533 bytes.
constexpr int64_t kMaxExifBlockSize = 65533 - 6;
// A thumbnail larger than this is redrawn at 160 × 120 before writing; if still larger, the
// save fails.
constexpr int64_t kMaxExifThumbnailSize = 61440;

struct TExifBlockWriteOptions {
    bool RemovePaddingTags = true;
    // IFD0 tags left out of the block (those a container stores on its own).
    std::vector<TTiffTagID> OmittedGeneralTags;
    int64_t MaxBlockSize = kMaxExifBlockSize;
    // The block the object was loaded from (the TIFF structure), when the file is being
    // rewritten: the maker note takes the pieces of it that it refers to.
    std::span<const uint8_t> SourceBlock;
    // A smaller block is filled with zero bytes up to this size (the size the file's own block
    // had), so that whatever follows it in the file keeps its offset.
    int64_t MinimumSize = 0;
};

// Writes the block at the stream's position, the start of the TIFF header. A maker note
// loaded from a file goes back to the place its own offsets expect when that place is free
// and inside the block, with every piece of the source block it refers to (values past its
// declared length, a preview image); otherwise it moves with them after the other data, and
// for a note whose offsets count from the Exif header the OffsetSchema tag (59933) records by
// how much. EMetadataTooLarge when the block or the thumbnail does not fit; the stream is then
// not touched.
void WriteExifBlock(const TCustomExifData &data, Stream &stream,
                    const TExifBlockWriteOptions &options = {});

} // namespace orvex
