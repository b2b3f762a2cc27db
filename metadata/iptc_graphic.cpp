// Finding IPTC datasets in, and writing them back into, a JPEG, PSD or TIFF file.
#include "metadata/iptc_data.h"

#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_segments.h"
#include "metadata/save_to_graphic.h"
#include "metadata/tiff_first_directory_tag.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <array>

namespace orvex {

namespace {

constexpr uint16_t kTiffIPTCTag = 33723;
constexpr uint16_t kTiffLong = 4;
// The closing zero belongs to the signature, so it takes 14 bytes of each segment.
constexpr std::array<uint8_t, 14> kPhotoshopHeader = {'P', 'h', 'o', 't', 'o', 's', 'h',
                                                      'o', 'p', ' ', '3', '.', '0', 0};

// Puts the position back whether or not a header was found, so that the reader or writer chosen
// afterwards starts where the test did.
bool HasTiffHeader(Stream &stream) {
    const int64_t start = stream.Position();
    TEndianness endianness;
    const bool found = TryReadTiffHeader(stream, endianness);
    stream.SetPosition(start);
    return found;
}

// The first IPTC resource among the blocks, or nullptr.
std::shared_ptr<TAdobeBlock>
FindIPTCBlock(const std::vector<std::shared_ptr<TAdobeBlock>> &blocks) {
    for (const auto &block : blocks)
        if (block->IsIPTCBlock(true))
            return block;
    return nullptr;
}

// The resources to write: this object's datasets first, then every old resource that is not
// an IPTC one. A damaged old resource stays in the list: writing it refuses the save.
std::vector<std::shared_ptr<TAdobeBlock>>
ResourcesToWrite(const TIPTCData &iptc, const std::vector<std::shared_ptr<TAdobeBlock>> &old) {
    std::vector<std::shared_ptr<TAdobeBlock>> blocks;
    // An empty object adds no resource, so saving it takes the IPTC data out of the file.
    if (!iptc.Empty())
        blocks.push_back(CreateAdobeBlock(kAdobeIPTCResource, &iptc));
    // Every cleanly loaded IPTC resource is dropped, not just the first, so a file that held two
    // of them ends up with the single new one.
    for (const auto &block : old)
        if (!(block->LoadedCleanly() && block->TypeID() == kAdobeIPTCResource))
            blocks.push_back(block);
    return blocks;
}

// The Photoshop APP13 segments for the resources, split at the segment size as Photoshop does.
void WritePhotoshopSegments(Stream &output, std::span<const std::shared_ptr<TAdobeBlock>> blocks) {
    // The resources are laid end to end before cutting, so one of them may start in one segment
    // and end in the next. LoadFromGraphic and RewriteJPEG join the segments again before they
    // look for resources.
    TMemoryStream data;
    for (const auto &block : blocks)
        block->SaveToStream(data);
    // The header is repeated in each segment and counts towards its limit: 65533 - 14 leaves 65519
    // bytes. 70000 bytes of resources become two segments carrying 65519 and 4481 bytes; no
    // resources give no segment.
    const size_t chunk = kMaxJPEGSegmentData - kPhotoshopHeader.size();
    const auto &bytes = data.Bytes();
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = std::min(chunk, bytes.size() - at);
        std::vector<uint8_t> segment(kPhotoshopHeader.begin(), kPhotoshopHeader.end());
        segment.insert(segment.end(), bytes.begin() + ptrdiff_t(at),
                       bytes.begin() + ptrdiff_t(at + n));
        WriteJPEGSegment(output, jmApp13, segment.data(), segment.size());
    }
}

void RewriteJPEG(const TIPTCData &iptc, Stream &input, Stream &output) {
    if (!HasJPEGHeader(input))
        throw EInvalidJPEGHeader();
    TJPEGMarkers markers = AllJPEGMarkers();
    // With this marker outside the set, the parser stops at FF D9 and returns false instead of
    // handing it out as a segment.
    markers.reset(jmEndOfImage);
    std::vector<std::shared_ptr<TFoundJPEGSegment>> photoshop;
    int64_t insertAt = -1; // the first segment that is neither APP0 nor APP1
    {
        TJPEGHeaderParser parser(BorrowStream(input), markers);
        while (parser.MoveNext()) {
            const auto &segment = parser.Current();
            // Tested before the break below, so that in a file with nothing but APP0 and APP1
            // ahead of the scan the new segments go right before the start of scan.
            if (insertAt < 0 && segment->MarkerNum() != jmApp0 && segment->MarkerNum() != jmApp1)
                insertAt = segment->Offset();
            if (segment->MarkerNum() == jmStartOfScan)
                break;
            if (segment->IsAdobeApp13())
                photoshop.push_back(segment);
        }
    }
    // Nothing to remove and nothing to add: the file is copied byte for byte.
    if (photoshop.empty() && iptc.Empty()) {
        input.SetPosition(0);
        output.CopyRest(input);
        return;
    }
    // Photoshop may split a resource across consecutive segments: they are read joined and
    // written anew where the first one stood.
    const auto old = EnumerateAdobeBlocks(JoinAdobeApp13Data(photoshop));
    const auto blocks = ResourcesToWrite(iptc, old);
    TMemoryStream segments; // built first: a failure leaves the output untouched
    WritePhotoshopSegments(segments, blocks);

    // An edit of the input: copy up to the absolute offset at, write the new segments there if
    // insert is set, then leave out skip bytes of the input.
    struct Cut {
        int64_t at;
        int64_t skip;
        bool insert;
    };
    std::vector<Cut> cuts;
    if (photoshop.empty()) {
        if (insertAt < 0)
            insertAt = input.Size();
        cuts.push_back({insertAt, 0, true});
    } else {
        // Each old segment is cut out, but only the first cut inserts, or the new data would be
        // written once per old segment. With old segments at 20 (100 bytes) and 120 (50 bytes),
        // bytes 0 to 19 are copied, the new segments follow, and copying resumes at 170.
        for (size_t i = 0; i < photoshop.size(); ++i)
            cuts.push_back({photoshop[i]->Offset(), photoshop[i]->TotalSize(), i == 0});
    }
    input.SetPosition(0);
    // The cuts must be in ascending order, as each copy length is counted from where the previous
    // cut left the input. The parser finds segments in file order, which gives that.
    for (const Cut &cut : cuts) {
        output.CopyFrom(input, cut.at - input.Position());
        if (cut.insert)
            output.Write(segments.Memory(), size_t(segments.Size()));
        input.Seek(cut.skip, SeekOrigin::Current);
    }
    output.CopyRest(input);
}

void RewritePSD(const TIPTCData &iptc, Stream &input, Stream &output) {
    TPSDInfo info;
    auto parser = ParsePSDHeader(BorrowStream(input), info);
    std::vector<std::shared_ptr<TAdobeBlock>> old;
    while (parser->MoveNext())
        old.push_back(parser->Current());
    // The header and resources are built in memory first, so a resource that refuses to be written
    // throws before the output has received anything.
    TMemoryStream head;
    WritePSDHeader(head, info);
    WritePSDResourceSection(head, ResourcesToWrite(iptc, old));
    output.Write(head.Memory(), size_t(head.Size()));
    // The offset comes from the info read from the input, so it refers to the old layout; the new
    // resource section may be longer or shorter than the old one.
    input.SetPosition(LayersSectionOffset(info));
    output.CopyRest(input);
}

void RewriteTIFF(const TIPTCData &iptc, Stream &input, Stream &output) {
    // Typed LONG and zero-padded to whole LONGs, as Photoshop and exiftool store it (exiftool
    // flags other types); the bytes stay in stream order whatever the file's byte order.
    TMemoryStream datasets;
    iptc.SaveToStream(datasets);
    std::vector<uint8_t> bytes = datasets.TakeBytes();
    // Rounds up to a multiple of 4: 5 bytes become 8, 8 stay 8 and 0 stays 0.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    RewriteTiffFirstDirectoryTag(input, output, kTiffIPTCTag, kTiffLong, bytes);
}

// Picks the writer by the header found in the stream, not by a file name, and returns an empty
// writer for an unknown format. Both lambdas hold the datasets by reference, so the TIPTCData
// object must outlive them.
TMetadataWriterChooser WriterChooser(const TIPTCData &iptc) {
    return [&iptc](Stream &input) -> TMetadataWriter {
        auto writer = HasJPEGHeader(input)   ? &RewriteJPEG
                      : HasPSDHeader(input)  ? &RewritePSD
                      : HasTiffHeader(input) ? &RewriteTIFF
                                             : nullptr;
        if (!writer)
            return {};
        return [&iptc, writer](Stream &in, Stream &out) {
            writer(iptc, in, out);
            // Cuts the output at the last byte written, so that longer previous content leaves no
            // tail behind.
            out.SetSize(out.Position());
        };
    };
}

} // namespace

// The result tells whether the format was recognised, not whether IPTC data was found: a JPEG, PSD
// or TIFF without any gives true and an empty object. An unknown format also empties the object.
bool TIPTCData::LoadFromGraphic(Stream &stream) {
    std::shared_ptr<Stream> shared = BorrowStream(stream);
    if (HasJPEGHeader(stream)) {
        std::vector<std::shared_ptr<TFoundJPEGSegment>> photoshop;
        // Start of scan is in the set only to end the loop; without it the parser would not stop
        // here for the caller to see that the header is over.
        TJPEGHeaderParser parser(shared, JPEGMarkers({jmApp13, jmStartOfScan}));
        while (parser.MoveNext() && parser.Current()->MarkerNum() != jmStartOfScan)
            if (parser.Current()->IsAdobeApp13())
                photoshop.push_back(parser.Current());
        // The shared pointer keeps the block alive through the if, after the temporary list it
        // came from is gone.
        if (auto block = FindIPTCBlock(EnumerateAdobeBlocks(JoinAdobeApp13Data(photoshop)))) {
            TUserMemoryStream data(block->DataBytes());
            LoadFromStream(data);
        } else {
            Clear();
        }
        return true;
    }
    if (HasPSDHeader(stream)) {
        TPSDInfo info;
        auto parser = ParsePSDHeader(shared, info);
        while (parser->MoveNext())
            if (parser->Current()->IsIPTCBlock(true)) {
                // The first IPTC resource wins; later ones are not read.
                TUserMemoryStream data(parser->Current()->DataBytes());
                LoadFromStream(data);
                return true;
            }
        Clear();
        return true;
    }
    if (HasTiffHeader(stream)) {
        auto data = ReadTiffFirstDirectoryTag(stream, kTiffIPTCTag);
        // The tag may hold something other than datasets; such content counts as no IPTC data.
        if (data && IsIPTCData(*data)) {
            TUserMemoryStream datasets(*data);
            LoadFromStream(datasets);
        } else {
            Clear();
        }
        return true;
    }
    Clear();
    return false;
}

bool TIPTCData::LoadFromGraphic(const std::filesystem::path &fileName) {
    TFileStream stream(fileName, TFileStream::Mode::Read);
    return LoadFromGraphic(stream);
}

bool TIPTCData::LoadFromGraphic(const IStreamPersistEx &graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    // Saving leaves the position at the end, while the header tests read from the current
    // position.
    stream.SetPosition(0);
    return LoadFromGraphic(stream);
}

void TIPTCData::SaveToGraphic(const std::filesystem::path &fileName) {
    DoSaveToGraphic(fileName, WriterChooser(*this));
}

void TIPTCData::SaveToGraphic(Stream &stream) {
    DoSaveToGraphic(stream, WriterChooser(*this));
}

void TIPTCData::SaveToGraphic(IStreamPersistEx &graphic) {
    DoSaveToGraphic(graphic, WriterChooser(*this));
}

} // namespace orvex
