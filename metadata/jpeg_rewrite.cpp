#include "metadata/jpeg_rewrite.h"

#include "metadata/exceptions.h"
#include "metadata/jpeg_segments.h"

#include <algorithm>
#include <vector>

namespace orvex {

namespace {

// The bytes of one APP1 segment holding the block after its prefix; empty for no block.
std::vector<uint8_t> SegmentOf(const IStreamPersistEx &block, std::span<const uint8_t> prefix) {
    if (block.Empty())
        return {};
    TMemoryStream data;
    data.Write(prefix);
    block.SaveToStream(data);
    TMemoryStream segment;
    WriteJPEGSegment(segment, jmApp1, data.Memory(), size_t(data.Size()));
    return segment.TakeBytes();
}

// At an offset of the input: skip that many bytes and write these instead.
struct Splice {
    int64_t Offset;
    int64_t Skipped;
    std::vector<uint8_t> Bytes;
};

} // namespace

void RewriteJPEGApp1Segments(Stream &input, Stream &output, const IStreamPersistEx *newExif,
                             const IStreamPersistEx *newXMP) {
    if (!HasJPEGHeader(input))
        throw EInvalidJPEGHeader();
    const int64_t start = input.Position();
    std::shared_ptr<TFoundJPEGSegment> exif, xmp;
    int64_t insertAt = -1; // after the APP0 segments that open the file
    {
        TJPEGHeaderParser parser(BorrowStream(input), AllJPEGMarkers());
        while (parser.MoveNext()) {
            const auto &segment = parser.Current();
            if (insertAt < 0 && segment->MarkerNum() != jmApp0)
                insertAt = segment->Offset();
            if (segment->MarkerNum() == jmStartOfScan || segment->MarkerNum() == jmEndOfImage)
                break;
            if (!exif && segment->IsExifBlock(true))
                exif = segment;
            else if (!xmp && segment->IsXMPBlock(true))
                xmp = segment;
        }
    }
    if (insertAt < 0)
        insertAt = input.Size();

    // Built in memory first, so that a segment too large fails before the output is touched.
    static constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<Splice> splices;
    // Each segment keeps its place in the file (readers such as exiftool look for a SPIFF
    // header or an Exif block where the file had them); a new one goes after the opening
    // APP0 segments, the XMP after the Exif.
    int64_t xmpAt = -1;
    if (newExif) {
        auto bytes = SegmentOf(*newExif, kExifPrefix);
        if (exif)
            splices.push_back({exif->Offset(), exif->TotalSize(), std::move(bytes)});
        else if (!bytes.empty())
            splices.push_back({insertAt, 0, std::move(bytes)});
    }
    if (!xmp)
        xmpAt = exif ? exif->Offset() + exif->TotalSize() : insertAt;
    if (newXMP) {
        auto bytes = SegmentOf(*newXMP, XMPSignature());
        if (xmp)
            splices.push_back({xmp->Offset(), xmp->TotalSize(), std::move(bytes)});
        else if (!bytes.empty())
            splices.push_back({xmpAt, 0, std::move(bytes)});
    }
    // Splices at one offset keep their order: the Exif before the XMP.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice &a, const Splice &b) { return a.Offset < b.Offset; });

    input.SetPosition(start);
    for (const auto &splice : splices) {
        output.CopyFrom(input, splice.Offset - input.Position());
        if (!splice.Bytes.empty())
            output.Write(splice.Bytes.data(), splice.Bytes.size());
        input.Seek(splice.Skipped, SeekOrigin::Current);
    }
    output.CopyRest(input);
    output.SetSize(output.Position());
}

} // namespace orvex
