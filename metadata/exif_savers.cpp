// Saving an Exif data object into JPEG, PSD and TIFF files: each saver copies the old file
// into a new stream with the metadata replaced; the graphic rewriting puts the new stream in
// place of the old one only when the saver finished.
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/exif_block_writer.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "metadata/save_to_graphic.h"
#include "metadata/tiff_parser.h"
#include "metadata/tiff_rewriter.h"

#include <algorithm>

namespace orvex {

namespace {

// The Exif block of an object as something a container writes.
class TExifBlockSource : public IStreamPersistEx {
public:
    TExifBlockSource(const TExifData &data, TExifBlockWriteOptions options)
        : FData(data), FOptions(std::move(options)) {}
    void LoadFromStream(Stream &) override { throw EInvalidOperation("Exif block is write-only"); }
    void SaveToStream(Stream &stream) const override { WriteExifBlock(FData, stream, FOptions); }
    bool Empty() const override { return FData.Empty(); }

private:
    const TExifData &FData;
    TExifBlockWriteOptions FOptions;
};

bool IsFrameHeader(TJPEGMarker marker) {
    return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7);
}

} // namespace

void TExifData::SaveToStream(Stream &stream) const {
    TExifBlockWriteOptions options;
    options.RemovePaddingTags = RemovePaddingTagsOnSave();
    WriteExifBlock(*this, stream, options);
}

void TExifData::CheckExifSavable() const {
    if (ExifLoadErrors() != 0 && Modified() && !DamageCarriedOver())
        throw EExifSaveRefused("The Exif data of this file is damaged: saving the changes "
                               "would lose the part that could not be read",
                               "Les données Exif de ce fichier sont abîmées : enregistrer les "
                               "modifications perdrait la partie illisible");
    if (XMPPacket().UnreadableDataReplaced())
        throw EExifSaveRefused("The XMP data of this file could not be read: saving the "
                               "changes would replace it",
                               "Les données XMP de ce fichier sont illisibles : enregistrer les "
                               "modifications les remplacerait");
}

bool TExifData::KeepSourceExif() const {
    // A block that did not load whole goes back as it stood; an edited one is refused unless
    // every damaged entry can be written back as it is stored.
    return ExifLoadErrors() != 0 && !(Modified() && DamageCarriedOver());
}

void TExifData::UpdateExifImageSize(Stream &jpeg) {
    const auto &details = Sections(esDetails);
    if (!details.Find(40962) && !details.Find(40963))
        return;
    const int64_t start = jpeg.Position();
    uint16_t width = 0, height = 0;
    {
        TJPEGMarkers frames = JPEGMarkers({0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7});
        auto header = JPEGHeader(BorrowStream(jpeg), frames);
        while (header->MoveNext()) {
            const auto &segment = header->Current();
            if (!IsFrameHeader(segment->MarkerNum()) || segment->DataBytes().size() <= 5)
                continue;
            width = GetJPEGFrameWidth(segment->DataBytes());
            height = GetJPEGFrameHeight(segment->DataBytes());
            break;
        }
    }
    jpeg.SetPosition(start);
    // A frame whose height comes later in the scan (0 here) gives no size to record.
    if (width == 0 || height == 0)
        return;
    const auto differs = [](TLongWordTagValue stored, uint32_t real) {
        return stored.MissingOrInvalid() || stored.Value() != real;
    };
    if (details.Find(40962) && differs(ExifImageWidth(), width))
        SetExifImageWidth(TLongWordTagValue(width));
    if (details.Find(40963) && differs(ExifImageHeight(), height))
        SetExifImageHeight(TLongWordTagValue(height));
}

void TExifData::SaveToJPEGStream(Stream &input, Stream &output) {
    CheckExifSavable();
    const bool keepExif = KeepSourceExif();
    if (!keepExif)
        UpdateExifImageSize(input);
    TExifBlockWriteOptions options;
    options.RemovePaddingTags = RemovePaddingTagsOnSave();
    TExifBlockSource exif(*this, options);
    RewriteJPEGApp1Segments(input, output, keepExif ? nullptr : &exif, &XMPPacket());
}

void TExifData::SaveToPSDStream(Stream &input, Stream &output) {
    CheckExifSavable();
    const bool keepExif = KeepSourceExif();
    const int64_t start = input.Position();
    TPSDInfo info;
    auto resources = ParsePSDHeader(BorrowStream(input), info);
    std::vector<std::shared_ptr<TAdobeBlock>> kept;
    std::shared_ptr<TAdobeBlock> sourceExif, sourceIPTC;
    while (resources->MoveNext()) {
        const auto &block = resources->Current();
        // Writing the list again would lose every resource after a damaged one.
        if (!block->LoadedCleanly())
            throw EDamagedAdobeBlock();
        if (block->IsExifBlock()) {
            if (keepExif && !sourceExif)
                sourceExif = block;
            continue;
        }
        if (block->IsXMPBlock())
            continue;
        if (block->TypeID() == kAdobeIPTCResource && !sourceIPTC)
            sourceIPTC = block;
        kept.push_back(block);
    }

    // XMP and IPTC travel in their own resources; the object itself keeps its tags.
    TExifBlockWriteOptions options;
    options.RemovePaddingTags = RemovePaddingTagsOnSave();
    if (!XMPPacket().Empty())
        options.OmittedGeneralTags.push_back(ttXMP);
    std::shared_ptr<TAdobeBlock> newIPTC;
    if (!EmbeddedIPTC().Empty() && !sourceIPTC)
        newIPTC = CreateAdobeBlock(kAdobeIPTCResource, &EmbeddedIPTC());
    if (newIPTC || sourceIPTC)
        options.OmittedGeneralTags.push_back(ttIPTC);

    std::vector<std::shared_ptr<TAdobeBlock>> blocks;
    if (sourceExif) {
        blocks.push_back(sourceExif);
    } else if (!Empty()) {
        TExifBlockSource exif(*this, options);
        blocks.push_back(CreateAdobeBlock(kAdobeExifResource, &exif));
    }
    if (newIPTC)
        blocks.push_back(newIPTC);
    if (!XMPPacket().Empty())
        blocks.push_back(CreateAdobeBlock(kAdobeXMPResource, &XMPPacket()));
    blocks.insert(blocks.end(), kept.begin(), kept.end());

    WritePSDHeader(output, info);
    WritePSDResourceSection(output, blocks);
    input.SetPosition(start + LayersSectionOffset(info));
    output.CopyRest(input);
}

namespace {

// The TIFF saver's choices: IFD0 takes the object's IFD0 tags, its XMP packet and its Exif and
// GPS sub-directories in place of the file's own; every other tag, page and image stays.
class TExifTiffCallback : public ITiffRewriteCallback {
public:
    explicit TExifTiffCallback(TExifData &data) : FData(data) {}

    void AddTagsToWrite(TTiffDirectoryRewriter &rewriter) override {
        if (rewriter.IsFirstDirectory()) {
            std::vector<TTiffTagID> added;
            for (const auto &tag : FData.Sections(esGeneral).Tags()) {
                const TTiffTagID id = tag->ID();
                if (id == ttExifOffset || id == ttGPSOffset || id == ttXMP)
                    continue;
                if (FData.RemovePaddingTagsOnSave() && id == ttPadding)
                    continue;
                if (std::find(added.begin(), added.end(), id) != added.end())
                    continue; // a tag the file repeats is written once
                added.push_back(id);
                rewriter.AddTag(tag);
            }
            if (!FData.XMPPacket().Empty())
                rewriter.AddTag(ttXMP, &FData.XMPPacket(), tdByte);
            if (FData.Sections(esDetails).Count() > 0)
                rewriter.AddSubDirectory(ttExifOffset, FData.Sections(esDetails), this);
            if (FData.Sections(esGPS).Count() > 0)
                rewriter.AddSubDirectory(ttGPSOffset, FData.Sections(esGPS), this);
        } else if (rewriter.Source() == &FData.Sections(esDetails)) {
            if (FData.Sections(esInterop).Count() > 0)
                rewriter.AddSubDirectory(ttInteropOffset, FData.Sections(esInterop), nullptr);
        }
    }

    void CheckExistingTag(const ITiffDirectory &source, TTiffTagID id, uint16_t dataType,
                          bool &retain) override {
        if (source.Parent() == nullptr && source.Index() == 0 &&
            &source != &FData.Sections(esGeneral))
            // The object holds these: what it no longer holds must not come back.
            retain = !(IsIFD0MetadataTag(id, dataType) || id == ttXMP);
        else if (&source == &FData.Sections(esDetails))
            retain = id != ttInteropOffset;
        else if (&source == &FData.Sections(esGPS))
            retain = true;
    }

private:
    TExifData &FData;
};

} // namespace

void TExifData::SaveToTIFFStream(Stream &input, Stream &output) {
    CheckExifSavable();
    if (KeepSourceExif()) {
        // Nothing may be rewritten from a block that did not load whole.
        output.CopyRest(input);
        return;
    }
    TExifTiffCallback callback(*this);
    RewriteTiff(input, output, &callback);
    output.SetSize(output.Position());
}

namespace {

TMetadataWriterChooser SaverChooser(TExifData &data) {
    return [&data](Stream &input) -> TMetadataWriter {
        const int64_t start = input.Position();
        TMetadataWriter writer;
        TEndianness endianness;
        if (HasJPEGHeader(input))
            writer = [&data](Stream &in, Stream &out) { data.SaveToJPEGStream(in, out); };
        else if (HasPSDHeader(input))
            writer = [&data](Stream &in, Stream &out) { data.SaveToPSDStream(in, out); };
        else if (TryReadTiffHeader(input, endianness))
            writer = [&data](Stream &in, Stream &out) { data.SaveToTIFFStream(in, out); };
        input.SetPosition(start);
        return writer;
    };
}

} // namespace

void TExifData::SaveToGraphic(const std::filesystem::path &fileName) {
    DoSaveToGraphic(fileName, SaverChooser(*this));
}

void TExifData::SaveToGraphic(Stream &stream) {
    DoSaveToGraphic(stream, SaverChooser(*this));
}

void TExifData::SaveToGraphic(std::vector<uint8_t> &inMemoryGraphic) {
    TMemoryStream stream(std::move(inMemoryGraphic));
    try {
        SaveToGraphic(stream);
    } catch (...) {
        inMemoryGraphic = stream.TakeBytes();
        throw;
    }
    inMemoryGraphic = stream.TakeBytes();
}

} // namespace orvex
