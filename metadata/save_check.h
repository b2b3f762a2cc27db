// The check every save of the Exif data object makes before the new file replaces the old:
// what the file held against what the new file holds, read back with the library's readers
// (every tag of every directory, the images that strip, tile and thumbnail entries designate,
// every piece of the block the maker note refers to, the XMP packet, and the file's other
// segments or resources with its image data). Anything lost or changed that the edit did not
// ask for refuses the save; what the edit asks for is what the edited object holds that the
// old file, loaded afresh, does not. No Qt here.
#pragma once

#include "metadata/exif_data.h"
#include "metadata/maker_note.h"
#include "metadata/maker_note_reach.h"
#include "metadata/tiff_facts.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvex {

// What one file holds, as far as a save must keep it. A JPEG's Exif block is read as other
// programs read it: what its entries designate may run on past the segment into the file.
class TSavedFileContent {
public:
    enum TKind { skJPEG, skPSD, skTIFF };

    // Reads the JPEG, PSD or TIFF at the stream's position (kept). A file whose metadata
    // cannot be read raises what the loader raises. `withNoteReach`: the maker note's reach
    // is found and its bytes kept (the file before a save).
    explicit TSavedFileContent(Stream &file, bool withNoteReach = true);

    TKind Kind = skJPEG;
    std::unique_ptr<TExifData> Data;
    bool HasExif = false;
    // JPEG and PSD: the TIFF structure of the Exif block (empty without one).
    std::vector<uint8_t> ExifBlock;
    // JPEG: where the block's first byte (its TIFF header) stands in the file.
    int64_t ExifBlockInFile = 0;
    TTiffFacts Facts;
    // The maker note's reach (its held ranges) and their bytes.
    TMakerNoteReach NoteReach;
    std::vector<std::vector<uint8_t>> NoteReachBytes;
    // Every value and preview the maker note gives, read where it lies.
    TMakerNoteValues NoteValues;
    // Reads bytes of the TIFF structure (the Exif block and what follows it in a JPEG, or the
    // TIFF file) at a position from its header; false past its end. Valid while the stream it
    // was read from lives.
    std::function<bool(int64_t, std::span<uint8_t>)> ReadStructure;
    bool HasXMP = false;
    std::vector<uint8_t> XMP; // the packet's bytes, without a JPEG namespace header
    // JPEG: every segment but the first Exif and XMP APP1, then the image data; PSD: every
    // resource but Exif and XMP, then the rest of the file. Each as a marker or ID and a hash.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Others;
};

struct TSaveCheckOptions {
    // IFD0 tags the saver moved elsewhere on purpose (a PSD's XMP and IPTC resources).
    std::vector<TTiffTagID> MovedGeneralTags;
    // The padding tags go (RemovePaddingTagsOnSave).
    bool PaddingRemoved = true;
    // A PSD got an IPTC resource it did not have.
    bool NewIPTCResource = false;
};

// A file whose Exif segment or resource is not an Exif block: a new block would go in front
// of it and hide it. Raises EExifSaveRefused.
[[noreturn]] void RefuseUnreadableExifBlock();

// EExifSaveRefused, with the tag or piece named, when `after` lost or changed what `before`
// held beyond the edit, or holds something the edit did not ask for.
void CheckSaveKeeps(const TSavedFileContent &before, const TSavedFileContent &after,
                    const TExifData &edited, const TSaveCheckOptions &options = {});

} // namespace orvex
