#include "metadata/jpeg_rewrite.h"

#include "metadata/exceptions.h"
#include "metadata/jpeg_segments.h"

#include <vector>

namespace orvex {

namespace {

// A block to write: a segment of the input (written unchanged) or a new block.
struct PendingBlock {
    std::shared_ptr<TFoundJPEGSegment> found;
    const IStreamPersistEx *given = nullptr;
};

void WriteBlock(Stream &output, const PendingBlock &block, std::span<const uint8_t> prefix) {
    if (block.found) {
        if (!block.found->Empty())
            WriteJPEGSegment(output, *block.found);
        return;
    }
    if (!block.given || block.given->Empty())
        return;
    TMemoryStream data;
    data.Write(prefix);
    block.given->SaveToStream(data);
    WriteJPEGSegment(output, jmApp1, data.Memory(), size_t(data.Size()));
}

} // namespace

void RewriteJPEGApp1Segments(Stream &input, Stream &output, const IStreamPersistEx *newExif,
                             const IStreamPersistEx *newXMP) {
    if (!HasJPEGHeader(input))
        throw EInvalidJPEGHeader();
    const int64_t start = input.Position();
    // Built in memory first, so that a segment too large fails before the output is touched.
    TMemoryStream head;
    WriteJPEGFileHeader(head);
    std::vector<std::shared_ptr<TFoundJPEGSegment>> leftOut;
    PendingBlock exif{nullptr, newExif}, xmp{nullptr, newXMP};
    bool exifSeen = false, xmpSeen = false;
    TJPEGHeaderParser parser(BorrowStream(input), JPEGMarkers({jmApp0, jmApp1}));
    while (parser.MoveNext()) {
        const auto &segment = parser.Current();
        if (segment->MarkerNum() == jmApp0) {
            WriteJPEGSegment(head, *segment);
            leftOut.push_back(segment);
        } else if (!exifSeen && segment->IsExifBlock(true)) {
            exifSeen = true;
            leftOut.push_back(segment);
            if (!newExif)
                exif.found = segment;
        } else if (!xmpSeen && segment->IsXMPBlock(true)) {
            xmpSeen = true;
            leftOut.push_back(segment);
            if (!newXMP)
                xmp.found = segment;
        }
    }
    static constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    WriteBlock(head, exif, kExifPrefix);
    WriteBlock(head, xmp, XMPSignature());
    output.Write(head.Memory(), size_t(head.Size()));

    input.SetPosition(start + 2);
    for (const auto &segment : leftOut) {
        output.CopyFrom(input, segment->Offset() - input.Position());
        input.Seek(segment->TotalSize(), SeekOrigin::Current);
    }
    output.CopyRest(input);
    output.SetSize(output.Position());
}

} // namespace orvex
