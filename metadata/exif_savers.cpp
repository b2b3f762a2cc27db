// Saving an Exif data object into JPEG, PSD and TIFF files: each saver copies the old file
// into a new stream with the metadata replaced; the graphic rewriting puts the new stream in
// place of the old one only when the saver finished.
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/exif_block_writer.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "metadata/save_check.h"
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

} // namespace

void TExifData::SaveToStream(Stream &stream) const {
    TExifBlockWriteOptions options;
    options.RemovePaddingTags = RemovePaddingTagsOnSave();
    WriteExifBlock(*this, stream, options);
}

void TExifData::CheckExifSavable() const {
    if (ExifBlockUnreadable())
        RefuseUnreadableExifBlock();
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
    const auto [width, height] = JPEGFrameSize(jpeg);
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

std::unique_ptr<TSavedFileContent> TExifData::ReadBeforeSave(Stream &input) const {
    const int64_t start = input.Position();
    std::unique_ptr<TSavedFileContent> before;
    try {
        before = std::make_unique<TSavedFileContent>(input);
    } catch (const EExifSaveRefused &) {
        throw;
    } catch (const EMetadataError &) {
        throw EExifSaveRefused("The metadata of the file cannot be read: saving would replace "
                               "what could not be read",
                               "Les métadonnées du fichier sont illisibles : enregistrer "
                               "remplacerait ce qui n'a pu être lu");
    }
    input.SetPosition(start);
    return before;
}

void TExifData::CheckWritten(const TSavedFileContent &before, Stream &output, int64_t start,
                             const TSaveCheckOptions *given) const {
    TSaveCheckOptions options = given ? *given : TSaveCheckOptions();
    const int64_t end = output.Position();
    output.SetPosition(start);
    std::unique_ptr<TSavedFileContent> after;
    try {
        after = std::make_unique<TSavedFileContent>(output, false);
    } catch (const EMetadataError &) {
        throw EExifSaveRefused("The written file does not read back",
                               "Le fichier écrit ne se relit pas");
    }
    options.PaddingRemoved = RemovePaddingTagsOnSave();
    CheckSaveKeeps(before, *after, *this, options);
    output.SetPosition(end);
}

void TExifData::SaveToJPEGStream(Stream &input, Stream &output) {
    CheckExifSavable();
    const int64_t start = output.Position();
    const auto before = ReadBeforeSave(input);
    const bool keepExif = KeepSourceExif();
    if (!keepExif) {
        AddRequiredTags(*before, input);
        UpdateExifImageSize(input);
    }
    TExifBlockWriteOptions options;
    options.RemovePaddingTags = RemovePaddingTagsOnSave();
    // Maker notes may point past their block into the file (Olympus previews): the segment
    // keeps its size whenever the new block fits in it.
    options.MinimumSize = int64_t(before->ExifBlock.size());
    // A preview of the file's own maker note that runs on past the segment is carried into the
    // block, at the offset the note gives.
    std::vector<uint8_t> following;
    int64_t reach = 0;
    for (const TBlockRange &piece : before->NoteReach.Pieces)
        reach = std::max(reach, piece.Start + int64_t(piece.Size));
    if (!keepExif && reach > options.MinimumSize &&
        std::equal(SourceBlock().begin(), SourceBlock().end(), before->ExifBlock.begin(),
                   before->ExifBlock.end())) {
        const int64_t from = before->ExifBlockInFile + options.MinimumSize;
        following.resize(size_t(reach - options.MinimumSize));
        const int64_t at = input.Position();
        input.SetPosition(from);
        following.resize(input.Read(following.data(), following.size()));
        input.SetPosition(at);
        options.SourceBlock = SourceBlock();
        options.SourceFollowing = following;
    }
    TExifBlockSource exif(*this, options);
    RewriteJPEGApp1Segments(input, output, keepExif ? nullptr : &exif, &XMPPacket());
    CheckWritten(*before, output, start);
}

void TExifData::SaveToPSDStream(Stream &input, Stream &output) {
    CheckExifSavable();
    const int64_t outputStart = output.Position();
    const auto before = ReadBeforeSave(input);
    const bool keepExif = KeepSourceExif();
    if (!keepExif)
        AddRequiredTags(*before, input);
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
    TSaveCheckOptions check;
    check.MovedGeneralTags = options.OmittedGeneralTags;
    check.NewIPTCResource = newIPTC != nullptr;
    CheckWritten(*before, output, outputStart, &check);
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

    TMakerNoteReach MakerNoteReach(Stream &input, int64_t base) override {
        const int64_t start = input.Position();
        auto reach = FindMakerNoteReach(FData, input, base);
        input.SetPosition(start);
        return reach;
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
    const int64_t start = output.Position();
    const auto before = ReadBeforeSave(input);
    AddRequiredTags(*before, input);
    TExifTiffCallback callback(*this);
    RewriteTiff(input, output, &callback);
    output.SetSize(output.Position());
    CheckWritten(*before, output, start);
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
