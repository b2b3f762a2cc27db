/*
 * Joins a block held in memory and the file bytes behind it into one read-only stream whose
 * positions count from the block's start. Read serves the memory part first and then turns to the
 * file, moving that file's own position. Size sets the end for both Read and end-relative Seek.
 */
#include "metadata/exif_structure.h"

#include "metadata/exceptions.h"

#include <algorithm>
#include <cstring>

namespace orvex {

TExifStructureStream::TExifStructureStream(std::span<const uint8_t> block, Stream *file,
                                           int64_t blockInFile, int64_t maxSize)
    : FBlock(block), FFile(file), FBlockInFile(blockInFile), FMaxSize(maxSize) {}

int64_t TExifStructureStream::Size() {
    if (!FFile)
        return BlockSize();
    const int64_t size = std::max(BlockSize(), FFile->Size() - FBlockInFile);
    // The limit cuts the file part, not the block: with 100 block bytes and 800 available, a limit
    // of 500 gives 500, but a limit of 50 gives 100.
    return FMaxSize < 0 ? size : std::max(BlockSize(), std::min(size, FMaxSize));
}

size_t TExifStructureStream::Read(void *buffer, size_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    if (FPosition < BlockSize()) {
        done = size_t(std::min<int64_t>(int64_t(count), BlockSize() - FPosition));
        std::memcpy(out, FBlock.data() + FPosition, done);
        FPosition += int64_t(done);
    }
    // A read may straddle the border: at position 90 of a 100-byte block, 20 bytes are 10 from
    // memory and 10 from the file.
    if (const int64_t size = Size(); done < count && FFile && FPosition < size) {
        FFile->SetPosition(FBlockInFile + FPosition);
        const size_t more = FFile->Read(
            out + done, size_t(std::min<int64_t>(int64_t(count - done), size - FPosition)));
        FPosition += int64_t(more);
        done += more;
    }
    return done;
}

void TExifStructureStream::Write(const void *, size_t) {
    throw EStreamError("Stream is read-only");
}

void TExifStructureStream::SetSize(int64_t) {
    throw EStreamError("Stream is read-only");
}

int64_t TExifStructureStream::Seek(int64_t offset, SeekOrigin origin) {
    const int64_t base = origin == SeekOrigin::Begin     ? 0
                         : origin == SeekOrigin::Current ? FPosition
                                                         : Size();
    // Positions past the end are accepted; Read then returns 0.
    if (base + offset < 0)
        throw EStreamError("Position de flux invalide");
    FPosition = base + offset;
    return FPosition;
}

} // namespace orvex
