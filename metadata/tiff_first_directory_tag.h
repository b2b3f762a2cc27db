// One tag of a classic TIFF's first directory, read as its stored bytes and replaced without
// moving anything: the new data and a new copy of the first directory go to the end of the
// file and the header points at that copy. Every other byte stays where it was, so offsets
// the writer does not understand (sub-directories, maker notes, strips) stay valid. No Qt here.
#pragma once

#include "metadata/stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvex {

// The tag's data bytes in file order, from a TIFF whose header stands at the stream's
// position; nothing when the header, the directory or the tag is missing or does not fit.
// The position does not change.
std::optional<std::vector<uint8_t>> ReadTiffFirstDirectoryTag(Stream &stream, uint16_t tagID);

// Copies the input (a TIFF header at position 0) into the empty output with the tag of the
// first directory replaced by the given data (removed when the data is empty). Throws
// EInvalidTiffData for a header or first directory that cannot be read, or an output that
// would not fit 32-bit offsets.
void RewriteTiffFirstDirectoryTag(Stream &input, Stream &output, uint16_t tagID, uint16_t dataType,
                                  std::span<const uint8_t> data);

} // namespace orvex
