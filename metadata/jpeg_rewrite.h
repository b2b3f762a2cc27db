// Rewriting a JPEG with its Exif and XMP APP1 segments replaced, every other byte copied as
// it stands. No Qt here.
#pragma once

#include "metadata/metadata_block.h"

namespace orvex {

// Writes the input (standing at FF D8) anew into the output with its first Exif APP1 and its
// first XMP APP1 replaced where they stand; every other byte is copied as it is. A block the
// file did not have goes after the APP0 segments that open it (the XMP after the Exif). A null
// block keeps the file's own; a given but empty block removes that kind of segment.
// Throws EInvalidJPEGHeader for input that is not a JPEG, EMetadataTooLarge when a new
// block does not fit one segment.
void RewriteJPEGApp1Segments(Stream &input, Stream &output, const IStreamPersistEx *newExif,
                             const IStreamPersistEx *newXMP);

} // namespace orvex
