// Finding an XMP packet in, and writing it back into, a JPEG, PSD or TIFF file.
#include "metadata/xmp_packet.h"

#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "metadata/save_to_graphic.h"
#include "metadata/tiff_parser.h"

namespace orvex {

namespace {

// Reading the header moves the stream, so the position is put back whether or not a header was
// found. ParseTiff then starts where the caller's stream stood.
bool HasTiffHeader(Stream &stream) {
    int64_t start = stream.Position();
    TEndianness endianness;
    bool found = TryReadTiffHeader(stream, endianness);
    stream.SetPosition(start);
    return found;
}

void LoadBlock(TXMPPacket &packet, IMetadataBlock &block) {
    TUserMemoryStream data(block.DataBytes());
    packet.LoadFromStream(data);
}

} // namespace

// The result tells whether the format was recognised, not whether a packet was found. A JPEG, PSD
// or TIFF without XMP gives true and an empty packet, while any other content gives false and
// leaves the model as it was. The first XMP block met is the one loaded; later ones are not looked
// at.
bool TXMPPacket::LoadFromGraphic(Stream &stream) {
    std::shared_ptr<Stream> shared = BorrowStream(stream);
    if (HasJPEGHeader(stream)) {
        TJPEGHeaderParser parser(shared, JPEGMarkers({jmApp1}));
        while (parser.MoveNext())
            if (parser.Current()->IsXMPBlock(true)) {
                LoadBlock(*this, *parser.Current());
                return true;
            }
        Clear();
        return true;
    }
    if (HasPSDHeader(stream)) {
        TPSDInfo info;
        auto parser = ParsePSDHeader(shared, info);
        while (parser->MoveNext())
            if (parser->Current()->IsXMPBlock(true)) {
                LoadBlock(*this, *parser->Current());
                return true;
            }
        Clear();
        return true;
    }
    if (HasTiffHeader(stream)) {
        auto parser = ParseTiff(shared);
        TTiffParserEnumerator directories = parser->GetEnumerator();
        // Only the first directory is searched, and its tag 700 must also pass IsXMPBlock before
        // its bytes are loaded.
        if (directories.MoveNext()) {
            std::shared_ptr<ITiffTag> tag = directories.Current()->FindTag(700);
            if (tag && tag->IsXMPBlock(true)) {
                LoadBlock(*this, *tag);
                return true;
            }
        }
        Clear();
        return true;
    }
    return false;
}

bool TXMPPacket::LoadFromGraphic(const std::filesystem::path &fileName) {
    TFileStream stream(fileName, TFileStream::Mode::Read);
    return LoadFromGraphic(stream);
}

bool TXMPPacket::LoadFromGraphic(const IStreamPersistEx &graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    // Saving leaves the position behind the written bytes, and the format checks need to see the
    // start.
    stream.SetPosition(0);
    return LoadFromGraphic(stream);
}

namespace {

// The writer for the old content's format: JPEG and PSD. A TIFF is refused here, the file
// left unchanged; its packet is saved with the Exif data object's TIFF saver.
TMetadataWriterChooser WriterChooser(const TXMPPacket &packet) {
    // The closures hold the packet by reference, so a chooser must not outlive it. Each
    // SaveToGraphic builds one from *this and uses it up within the same call.
    return [&packet](Stream &input) -> TMetadataWriter {
        if (HasJPEGHeader(input))
            return [&packet](Stream &in, Stream &out) {
                RewriteJPEGApp1Segments(in, out, nullptr, &packet);
            };
        if (HasPSDHeader(input))
            return [&packet](Stream &in, Stream &out) {
                TPSDInfo info;
                auto parser = ParsePSDHeader(BorrowStream(in), info);
                // The new packet goes first and the other resources follow in their old order. Old
                // XMP blocks are dropped in the loop below, so an empty packet removes the XMP
                // from the file.
                std::vector<std::shared_ptr<TAdobeBlock>> blocks;
                if (!packet.Empty())
                    blocks.push_back(CreateAdobeBlock(kAdobeXMPResource, &packet));
                // A damaged resource stays in the list: writing it refuses the save.
                while (parser->MoveNext())
                    if (!parser->Current()->IsXMPBlock(true))
                        blocks.push_back(parser->Current());
                // The header and resource section are built in memory first. If a resource refuses
                // to be written, that happens before a byte has gone to the output.
                TMemoryStream head;
                WritePSDHeader(head, info);
                WritePSDResourceSection(head, blocks);
                out.Write(head.Memory(), size_t(head.Size()));
                // Everything from the layers section on is copied unchanged. The size is then cut
                // to the position reached, or the tail of a longer old content would remain behind
                // the new one.
                in.SetPosition(LayersSectionOffset(info));
                out.CopyRest(in);
                out.SetSize(out.Position());
            };
        return {};
    };
}

} // namespace

void TXMPPacket::SaveToGraphic(const std::filesystem::path &fileName) const {
    DoSaveToGraphic(fileName, WriterChooser(*this));
}

void TXMPPacket::SaveToGraphic(Stream &stream) const {
    DoSaveToGraphic(stream, WriterChooser(*this));
}

void TXMPPacket::SaveToGraphic(IStreamPersistEx &graphic) const {
    DoSaveToGraphic(graphic, WriterChooser(*this));
}

} // namespace orvex
