// Writing a TIFF structure anew: every directory of the source, directory by directory, with
// every offset recomputed, while a callback adds tags and sub-directories of its own and
// vetoes source tags. Strip, tile and JPEG data are copied along, and every sub-image of a
// SubIFDs chain; a camera maker note keeps the place its own offsets expect, with everything
// it may refer to. A source whose offsets cannot all be carried over (free lists, sub-images
// that do not load, data past the end, unknown types) is refused with EExifSaveRefused rather
// than written with dangling offsets. No Qt here.
#pragma once

#include "metadata/maker_note_reach.h"
#include "metadata/tiff_parser.h"

#include <memory>
#include <vector>

namespace orvex {

class TTiffDirectoryRewriter;

class ITiffRewriteCallback {
public:
    virtual ~ITiffRewriteCallback() = default;
    // Called once per directory before its source tags are considered; may add tags and
    // sub-directories or ignore the directory.
    virtual void AddTagsToWrite(TTiffDirectoryRewriter &rewriter) = 0;
    // Clears retain to drop a source tag.
    virtual void CheckExistingTag(const ITiffDirectory &source, TTiffTagID id, uint16_t dataType,
                                  bool &retain) = 0;
    // What the maker note may refer to in the source (positions from its TIFF header); not
    // found: the note's bytes alone.
    virtual TMakerNoteReach MakerNoteReach(Stream &, int64_t) { return {}; }
};

class TTagToWrite;

struct TImageItem {
    int64_t ByteCount = 0;
    uint32_t OldOffset = 0;
    uint32_t NewOffset = 0;
};

class TTiffDirectoryRewriter {
public:
    // A found directory of the source (index in the main chain or a sub-directory), or
    // another directory (a section of tags), or neither for a directory of added tags only.
    TTiffDirectoryRewriter(std::shared_ptr<TFoundTiffDirectory> found, const ITiffDirectory *other,
                           ITiffRewriteCallback *callback);
    ~TTiffDirectoryRewriter();
    TTiffDirectoryRewriter(const TTiffDirectoryRewriter &) = delete;
    TTiffDirectoryRewriter &operator=(const TTiffDirectoryRewriter &) = delete;

    const ITiffDirectory *Source() const;
    // The first directory of the source's main chain.
    bool IsFirstDirectory() const;

    // Only inside AddTagsToWrite (EInvalidOperation otherwise); ETagAlreadyExists for a
    // second item with the same ID.
    void AddTag(std::shared_ptr<ITiffTag> tag);
    // The source's saved bytes as the data; count = size div element size.
    void AddTag(TTiffTagID id, const IStreamPersistEx *source, uint16_t dataType);
    void AddSubDirectory(TTiffTagID id, const ITiffDirectory &directory,
                         ITiffRewriteCallback *callback);
    void IgnoreDirectory() { FRewriteSource = false; }
    bool RewriteSource() const { return FRewriteSource; }
    // Its offset in the output, from the output's base, once the layout is made.
    uint32_t NewIFDOffset() const { return FNewIFDOffset; }

private:
    friend class TTiffRewriteLayout;
    friend class TTiffSubDirToWrite;
    friend class TTiffSubDirChainsToWrite;

    void Insert(std::unique_ptr<TTagToWrite> item);
    bool HasItem(TTiffTagID id) const;
    void TakeFoundTags(ITiffRewriteCallback *callback);
    void TakeOtherTags(ITiffRewriteCallback *callback);
    void SetUpImageData();

    std::shared_ptr<TFoundTiffDirectory> FFound;
    const ITiffDirectory *FOther = nullptr;
    std::vector<std::unique_ptr<TTagToWrite>> FTagsToWrite; // ascending ID
    std::vector<TImageItem> FImageInfo;
    bool FRewriteSource = true;
    bool FDoneInitialization = false;
    uint32_t FNewIFDOffset = 0;
    // The directory chained after this one (SubIFD chains), written as its next offset.
    TTiffDirectoryRewriter *FNext = nullptr;
};

// The callback of a metadata object that lives in one tag of the first directory (XMP in
// tag 700, IPTC in 33723): the object's saved bytes replace every copy of that tag.
class TSimpleTiffRewriteCallbackImpl : public ITiffRewriteCallback {
public:
    TSimpleTiffRewriteCallbackImpl(const IStreamPersistEx &owner, TTiffTagID metadataTagID)
        : FOwner(owner), FMetadataTagID(metadataTagID) {}
    const IStreamPersistEx &Owner() const { return FOwner; }
    void AddTagsToWrite(TTiffDirectoryRewriter &rewriter) override;
    void CheckExistingTag(const ITiffDirectory &source, TTiffTagID id, uint16_t dataType,
                          bool &retain) override;

private:
    const IStreamPersistEx &FOwner;
    TTiffTagID FMetadataTagID;
};

// Writes the source (positioned at a TIFF header) anew at the output's position, in the
// source's byte order. The output must be fresh: bytes not written are zeros.
void RewriteTiff(Stream &input, Stream &output, ITiffRewriteCallback *callback);

// Native-order data written in the byte order given, padded to 4 bytes when shorter.
void WriteTiffTagData(uint16_t dataType, uint32_t count, const uint8_t *data,
                      TEndianness endianness, Stream &output);

} // namespace orvex
