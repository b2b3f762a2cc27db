// libFuzzer target: the JPEG segment walk, the Photoshop resources of APP13 segments, the
// length measure and the APP1 rewrite.
#include "metadata/jpeg_segments.h"
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_rewrite.h"

#include <cstddef>
#include <cstdint>

// Makes three independent passes over the same bytes, each with its own stream and its own try
// block, so an EMetadataError that ends one pass still lets the next start from the first byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace orvex;
    try {
        auto stream = std::make_shared<TUserMemoryStream>(data, size);
        TJPEGHeaderParser parser(stream, AllJPEGMarkers());
        std::vector<std::shared_ptr<TFoundJPEGSegment>> segments;
        while (parser.MoveNext()) {
            auto segment = parser.Current();
            segment->IsExifBlock(true);
            segment->IsXMPBlock(true);
            segment->IsIPTCBlock(true);
            segments.push_back(segment);
        }
        // Joined only after the walk, because one resource area may be split over several APP13
        // segments; a walk that throws skips this step.
        EnumerateAdobeBlocks(JoinAdobeApp13Data(segments));
    } catch (const EMetadataError &) {
    }
    try {
        TUserMemoryStream stream(data, size);
        GetJPEGDataSize(stream, true);
    } catch (const EMetadataError &) {
    }
    try {
        TUserMemoryStream input(data, size);
        TMemoryStream output;
        RewriteJPEGApp1Segments(input, output, nullptr, nullptr);
    } catch (const EMetadataError &) {
    }
    // Refused input returns 0 too, so libFuzzer may keep it in the corpus; no result is compared,
    // so a fault shows as a crash, a sanitizer report or another exception type escaping.
    return 0;
}
