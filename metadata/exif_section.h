// An Exif section: one image file directory of an Exif block, its tags kept sorted by ID,
// with typed readers and writers and the rules under which an edit may change the block's
// layout (only extendable sections may add tags, change IDs or grow data). No Qt here.
#pragma once

#include "metadata/exif_tag.h"
#include "metadata/tag_values.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvex {

enum TExifSectionKindEx {
    esUserDefined,
    esGeneral,   // IFD0
    esDetails,   // the Exif sub-directory
    esInterop,   // the interoperability sub-directory
    esGPS,       // the GPS sub-directory
    esThumbnail, // IFD1
    esMakerNote, // the directory parsed out of the MakerNote tag
};
using TExifSectionKind = TExifSectionKindEx; // esGeneral..esMakerNote

class TExifSection;

// What the Exif data object offers the sections it owns.
class IExifSectionOwner {
public:
    virtual ~IExifSectionOwner() = default;
    // A section changed: mark the owner modified and notify, or defer while updating.
    virtual void SectionChanged(TExifSection &section) = 0;
    virtual bool EnforceASCII() const = 0;
    virtual bool AlwaysWritePreciseTimes() const = 0;
    // The MakerNote tag changes or goes: drop the parsed maker note.
    virtual void ResetMakerNote() = 0;
    virtual TExifSection *OwnedSection(TExifSectionKind kind) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// The IFD0 metadata filter used when the source is a TIFF image, whose IFD0 also carries the
// image's own structure.
bool IsIFD0MetadataTag(TTiffTagID id, uint16_t dataType);

class TExifSection : public ITiffDirectory {
public:
    // Tolerates the removal of the current tag between two MoveNext calls.
    class TEnumerator {
    public:
        explicit TEnumerator(const TExifSection &section) : FSection(&section) {}
        bool MoveNext();
        TExifTag *Current() const { return FCurrent; }

    private:
        const TExifSection *FSection;
        TExifTag *FCurrent = nullptr;
        int FIndex = 0;
    };

    TExifSection(IExifSectionOwner *owner, TExifSectionKindEx kind);
    ~TExifSection() override;
    TExifSection(const TExifSection &) = delete;
    TExifSection &operator=(const TExifSection &) = delete;

    virtual bool IsExtendable() const { return false; }

    bool Find(TTiffTagID id, TExifTag *&tag) const;
    TExifTag *Find(TTiffTagID id) const;
    bool TagExists(TTiffTagID id, TTiffDataTypes validTypes, int minCount = 1,
                   int maxCount = INT32_MAX) const override;
    void Clear();
    bool Remove(TTiffTagID id);
    void Remove(std::span<const TTiffTagID> ids);
    bool RemovePaddingTag();

    // Typed readers.
    uint8_t GetByteValue(TTiffTagID id, int index, uint8_t defaultValue, uint8_t minValue = 0,
                         uint8_t maxValue = UINT8_MAX) const;
    int16_t GetSmallIntValue(TTiffTagID id, int index, int16_t defaultValue,
                             int16_t minValue = INT16_MIN, int16_t maxValue = INT16_MAX) const;
    uint16_t GetWordValue(TTiffTagID id, int index, uint16_t defaultValue, uint16_t minValue = 0,
                          uint16_t maxValue = UINT16_MAX) const;
    TWordTagValue GetWordValue(TTiffTagID id, int index) const;
    TLongWordTagValue GetLongWordValue(TTiffTagID id, int index) const;
    uint32_t GetLongWordValue(TTiffTagID id, int index, uint32_t defaultValue) const;
    TLongIntTagValue GetLongIntValue(TTiffTagID id, int index) const;
    int32_t GetLongIntValue(TTiffTagID id, int index, int32_t defaultValue) const;
    TTiffLongWordFraction GetFractionValue(TTiffTagID id, int index) const;
    TTiffLongWordFraction GetFractionValue(TTiffTagID id, int index,
                                           TTiffLongWordFraction defaultValue) const;
    std::string GetStringValue(TTiffTagID id, std::string_view defaultValue = {}) const;
    std::string GetWindowsStringValue(TTiffTagID id, std::string_view defaultValue = {}) const;
    TDateTimeTagValue GetDateTimeValue(TTiffTagID mainID, TTiffTagID subSecsID) const;
    bool TryGetByteValue(TTiffTagID id, int index, uint8_t &value) const;
    bool TryGetWordValue(TTiffTagID id, int index, uint16_t &value) const;
    bool TryGetLongWordValue(TTiffTagID id, int index, uint32_t &value) const;
    bool TryGetStringValue(TTiffTagID id, std::string &value) const;
    bool TryGetWindowsStringValue(TTiffTagID id, std::string &value) const;

    // Typed writers.
    TExifTag *SetByteValue(TTiffTagID id, int index, uint8_t value);
    TExifTag *SetWordValue(TTiffTagID id, int index, uint16_t value);
    TExifTag *SetLongWordValue(TTiffTagID id, int index, uint32_t value);
    void SetFractionValue(TTiffTagID id, int index, TTiffLongWordFraction value);
    void SetSignedFractionValue(TTiffTagID id, int index, TTiffLongIntFraction value);
    void SetStringValue(TTiffTagID id, std::string_view value);
    void SetWindowsStringValue(TTiffTagID id, std::string_view value);
    void SetDateTimeValue(TTiffTagID mainID, TTiffTagID subSecsID, TDateTimeTagValue value);

    TEnumerator GetEnumerator() const { return TEnumerator(*this); }
    // The tags in ID order (valid until the next change of the section).
    std::vector<TExifTag *> TagList() const;
    int Count() const { return int(FTagList.size()); }
    TExifTag *Tag(int index) const { return FTagList.at(size_t(index)).get(); }
    TExifSectionKindEx Kind() const { return FKind; }
    TMetadataLoadErrors LoadErrors() const { return FLoadErrors; }
    void SetLoadErrors(TMetadataLoadErrors errors) { FLoadErrors = errors; }
    bool Modified() const { return FModified; }
    void SetModified(bool modified) { FModified = modified; }
    IExifSectionOwner *Owner() const { return FOwner; }
    int64_t FirstTagHeaderOffset() const { return FFirstTagHeaderOffset; }

    // ITiffDirectory
    int Index() const override;
    const ITiffDirectory *Parent() const override;
    int TagCount() const override { return Count(); }
    std::shared_ptr<ITiffTag> FindTag(TTiffTagID id) const override;
    std::vector<std::shared_ptr<ITiffTag>> Tags() const override;

    // For the other parts of the library.
    void Load(const TFoundTiffDirectory &directory, bool tiffImageSource);
    TExifTag *AddTag(TTiffTagID id, uint16_t dataType, int32_t elementCount);
    TExifTag *SetTagElement(TTiffTagID id, uint16_t dataType, int index,
                            std::span<const uint8_t> bytes);
    void Changed();

private:
    friend class TExifTag;
    // Runs before a tag's ID, type or count changes; throws when the edit is not allowed.
    void ValidateTagEdit(const TExifTag &tag, TTiffTagID newID, uint16_t newDataType,
                         int32_t newElementCount);
    void TagChanged(TExifTag &tag, TExifTagChangeKind kind);
    void RemoveAt(size_t index);
    size_t IndexOf(const TExifTag *tag) const;
    template <class F>
    void SetSignedOrUnsignedFraction(TTiffTagID id, int index, F value, uint16_t type);

    int64_t FFirstTagHeaderOffset = 0;
    TExifSectionKindEx FKind;
    TMetadataLoadErrors FLoadErrors = 0;
    bool FModified = false;
    IExifSectionOwner *FOwner;
    std::vector<std::unique_ptr<TExifTag>> FTagList;
};

class TExtendableExifSection : public TExifSection {
public:
    using TExifSection::TExifSection;
    bool IsExtendable() const override { return true; }

    TExifTag *Add(TTiffTagID id, uint16_t dataType, int32_t elementCount);
    TExifTag *AddOrUpdate(TTiffTagID id, uint16_t dataType, int32_t elementCount);
    TExifTag *AddOrUpdate(TTiffTagID id, uint16_t dataType, int32_t elementCount, const void *data);
    // The source's saved bytes; the count rounded up to whole elements (zero-filled).
    TExifTag *AddOrUpdate(TTiffTagID id, uint16_t dataType, const IStreamPersistEx &source);
    // Clears, then copies every tag of the source (null: clear only).
    void Assign(const TExifSection *source);
    void CopyTags(const TExifSection &section);
};

} // namespace orvex
