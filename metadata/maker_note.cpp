#include "metadata/maker_note.h"

#include "metadata/exif_data.h"
#include "metadata/maker_note_types.h"
#include "metadata/stream.h"
#include "metadata/tiff_parser.h"

namespace orvex {

bool FormatIsOK(const TExifMakerNoteClass &type, const TExifTag &makerNoteTag,
                const TCustomExifData &owner) {
    int headerSize = 0;
    return type.CheckHeader && makerNoteTag.DataType() == tdUndefined &&
           makerNoteTag.ElementCount() > 1 && type.CheckHeader(makerNoteTag, owner, headerSize);
}

TExifMakerNote::TExifMakerNote(const TExifMakerNoteClass &type, TCustomExifData &owner)
    : FType(&type), FTags(owner.OwnedSection(esMakerNote)) {
    if (&type == &TUnrecognizedMakerNote)
        return;
    const TExifTag *tag = owner.OwnedSection(esDetails)->Find(ttMakerNote);
    int headerSize = 0;
    if (!tag || !type.CheckHeader || !type.CheckHeader(*tag, owner, headerSize))
        throw EInvalidMakerNoteFormat();
    FEndianness = owner.Endianness();
    if (type.GetDirectoryInfo)
        type.GetDirectoryInfo(*tag, owner, FDataOffsetsType, FEndianness);
    int64_t offsetBase = 0;
    switch (FDataOffsetsType) {
    case doFromExifStart:
        // Offsets counted from the Exif block's header land inside the tag's data.
        offsetBase = -tag->OriginalDataOffset();
        break;
    case doFromMakerNoteStart:
        offsetBase = 0;
        break;
    case doFromIFDStart:
        offsetBase = headerSize;
        break;
    case doCustomFormat:
        FTags->Clear();
        return;
    }
    // The embedded TIFF header before the IFD; offsets counted inside the note do not
    // change when a writer moves it.
    int64_t extraOffset = FDataOffsetsType == doFromIFDStart ? -8 : 0;
    if (FDataOffsetsType == doFromExifStart) {
        // How far an earlier writer moved the maker note from where its offsets point.
        const TLongIntTagValue schema = owner.OffsetSchema();
        extraOffset = schema.MissingOrInvalid() ? 0 : schema.Value();
    }
    Parse(*tag, headerSize, offsetBase, extraOffset);
}

void TExifMakerNote::Parse(const TExifTag &tag, int headerSize, int64_t offsetBase,
                           int64_t extraOffset) {
    const auto bytes = tag.DataBytes();
    auto parseIn = [&](TEndianness order) {
        auto stream = std::make_shared<TUserMemoryStream>(bytes);
        auto directory =
            ParseTiffDirectory(stream, order, offsetBase, headerSize - offsetBase, extraOffset);
        FTags->Load(*directory, false);
        return directory->LoadErrors();
    };
    TMetadataLoadErrors errors = parseIn(FEndianness);
    if (FTags->Count() == 0 || (errors != 0 && !(errors & leBadOffset) && FTags->Count() < 3)) {
        // A directory read in the wrong byte order gives no entry or a few broken ones.
        FEndianness = FEndianness == TEndianness::BigEndian ? TEndianness::SmallEndian
                                                            : TEndianness::BigEndian;
        if (parseIn(FEndianness) != 0)
            FTags->Clear();
    }
    if (FTags->Count() == 0)
        FTags->SetLoadErrors(leBadOffset);
}

std::string TNikonType3MakerNoteProperties::Text(uint16_t id) const {
    const TExifTag *tag = FTags.Find(id);
    return tag ? tag->AsString() : std::string();
}

TTiffLongWordFraction TNikonType3MakerNoteProperties::Fraction(uint16_t id) const {
    const TExifTag *tag = FTags.Find(id);
    if (!tag || tag->DataType() != tdLongWordFraction || tag->ElementCount() < 1)
        return {};
    return FTags.GetFractionValue(id, 0);
}

} // namespace orvex
