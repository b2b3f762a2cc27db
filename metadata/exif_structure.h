// The TIFF structure of an Exif block as other programs read it: the block's own bytes and,
// for a JPEG's Exif segment, the bytes that follow the segment in the file, which previews
// given by a maker note and thumbnails of cameras that size their segment short run on into.
// Read-only: a view, never a copy of the file. No Qt here.
#pragma once

#include "metadata/stream.h"

#include <span>

namespace orvex {

class TExifStructureStream : public Stream {
public:
    // `block`: the block's bytes, which the caller keeps alive. `file`, when given, holds them
    // at `blockInFile` and is read past the block's end, up to `maxSize` bytes of structure in
    // all when it is not negative; it must outlive the view.
    explicit TExifStructureStream(std::span<const uint8_t> block, Stream *file = nullptr,
                                  int64_t blockInFile = 0, int64_t maxSize = -1);

    size_t Read(void *buffer, size_t count) override;
    // Both throw EStreamError "Stream is read-only".
    void Write(const void *buffer, size_t count) override;
    void SetSize(int64_t size) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;
    using Stream::Write;

    int64_t BlockSize() const { return int64_t(FBlock.size()); }

private:
    std::span<const uint8_t> FBlock;
    Stream *FFile;
    int64_t FBlockInFile;
    int64_t FMaxSize;
    int64_t FPosition = 0;
};

} // namespace orvex
