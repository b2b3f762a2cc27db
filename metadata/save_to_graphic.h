// Rewriting an image file or stream with new metadata: a metadata object only provides a
// writer per format that copies the old content into a new stream with its metadata
// replaced; this does the rest. A file is never patched in place: the new content goes to
// a temporary file beside it, is flushed and renamed over it, keeping its mode. No Qt here.
#pragma once

#include "metadata/metadata_block.h"

#include <filesystem>
#include <functional>

namespace orvex {

// Copies the old stream (positioned at its start) into the empty output with new metadata,
// leaving the output at its end. The output can be read back.
using TMetadataWriter = std::function<void(Stream &input, Stream &output)>;
// Given the old stream, the writer for its format or an empty function. Must not move it.
using TMetadataWriterChooser = std::function<TMetadataWriter(Stream &input)>;

// Rewrites the stream's content; EUnsupportedGraphicFormat when the chooser gives no writer
// (the stream unchanged). Outputs of 16 MiB and more go through a temporary file.
void DoSaveToGraphic(Stream &stream, const TMetadataWriterChooser &chooser);
// The file is replaced atomically; a failing writer leaves it intact.
void DoSaveToGraphic(const std::filesystem::path &fileName, const TMetadataWriterChooser &chooser);
// Saves the object into memory, rewrites that and has the object load it back.
void DoSaveToGraphic(IStreamPersistEx &graphic, const TMetadataWriterChooser &chooser);

} // namespace orvex
