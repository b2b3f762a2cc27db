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
    // The block the maker note was loaded from (a TIFF structure); empty: the object's own.
    std::span<const uint8_t> SourceBlock;
    // What follows that block in its file (a JPEG's, after the Exif segment), as far as a block
    // may reach: a preview of the maker note that runs on there is carried into the new block
    // at the same offset.
    std::span<const uint8_t> SourceFollowing;
    // A smaller block is filled with zero bytes up to this size (the size the file's own block
    // had), so that whatever follows it in the file keeps its offset.
    int64_t MinimumSize = 0;
};

// Writes the block at the stream's position, the start of the TIFF header. A maker note
// loaded from a block (the object's own, or options.SourceBlock) stays where its own offsets
// expect it, with everything of that block it may refer to: the pieces its entries point to
// (values past its declared length, whole directories, a preview) and every byte the block's
// own structure does not account for; the other directories are laid around them. Only a note
// whose offsets count from itself may move instead, with its pieces; any other that cannot stay
// is refused with EExifSaveRefused. A note whose block is not at hand goes home when it can,
// else moves alone and OffsetSchema (59933) records by how much. EMetadataTooLarge when the
// block or the thumbnail does not fit; the stream is then not touched.
void WriteExifBlock(const TCustomExifData &data, Stream &stream,
                    const TExifBlockWriteOptions &options = {});

} // namespace orvex
