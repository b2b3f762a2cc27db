/*
 * Reads the Exif block of a JPEG, Photoshop or TIFF source into six sections of tags and keeps the
 * state around them. TExifData::LoadFromGraphic picks the container and hands each block to
 * LoadExifBlock, which fills the sections, thumbnail, IPTC and XMP; KeepSourceBlock then holds on
 * to the raw bytes for later saves. The maker note is handled in two steps: ChooseMakerNoteType
 * settles its kind at load, and MakerNote() parses it on first use. Edits end in Changed(), which
 * FUpdateCount holds back while an update is open. Loads run inside TLoadScope, which drops
 * whatever change was pending.
 */
#include "metadata/exif_data.h"

#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_segments.h"
#include "metadata/tiff_parser.h"

#include <algorithm>

namespace orvex {

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr TExifSectionKind kSectionKinds[6] = {esGeneral, esDetails,   esInterop,
                                               esGPS,     esThumbnail, esMakerNote};

// The slot is the distance from esGeneral, so the six kinds must stay consecutive; a kind outside
// them throws before it can index past FSections.
size_t SlotOf(TExifSectionKind kind) {
    if (kind < esGeneral || kind > esMakerNote)
        throw ERangeError();
    return size_t(kind - esGeneral);
}

// A tag's data as the file stores it: the parser gives numbers in machine order.
std::vector<uint8_t> FileOrderBytes(const ITiffTag &tag, TEndianness endianness) {
    const auto bytes = tag.DataBytes();
    std::vector<uint8_t> stored(bytes.begin(), bytes.end());
    const size_t size = TiffElementSize(tag.DataType());
    // Reversing each element undoes the parser's swap on a little-endian machine: the file bytes
    // 1C 02 05 00, read as a big-endian LONG, lie in memory as 00 05 02 1C and come back as 1C 02
    // 05 00. Bytes after the last full element stay as they are.
    if (endianness == TEndianness::BigEndian && size > 1 && tag.DataType() != tdAscii)
        for (size_t i = 0; i + size <= stored.size(); i += size)
            std::reverse(stored.begin() + std::ptrdiff_t(i),
                         stored.begin() + std::ptrdiff_t(i + size));
    return stored;
}

// A copy of the bytes, for the XMP packet to parse on first use.
std::shared_ptr<IMetadataBlock> BlockOf(std::span<const uint8_t> bytes) {
    TUserMemoryStream stream(bytes);
    return std::make_shared<TMetadataBlock>(stream, int64_t(bytes.size()));
}

// The next APP1 segment. A JPEG that breaks off or is damaged after its metadata segments
// keeps what was read before the break (exiftool reads such files the same way).
bool NextSegment(TJPEGHeaderParser &header) {
    // Only EMetadataError ends the walk quietly, as if the segments had run out; any other
    // exception still reaches the caller.
    try {
        return header.MoveNext();
    } catch (const EMetadataError &) {
        return false;
    }
}

} // namespace

// --- construction

TCustomExifData::TCustomExifData() {
    Init(false);
}

TCustomExifData::TCustomExifData(bool extendableSections) {
    Init(extendableSections);
}

// The value objects down to FGPSTrack receive this object before any section exists, so their
// constructors must not look up a tag. The same latitude and longitude classes serve position and
// destination, told apart by tag number: 2 and 4 against 20 and 22.
void TCustomExifData::Init(bool extendableSections) {
    FExifVersion = std::make_unique<TExifVersion>(this);
    FFlashPixVersion = std::make_unique<TFlashPixVersion>(this);
    FGPSVersion = std::make_unique<TGPSVersion>(this);
    FGPSAltitude = std::make_unique<TGPSAltitude>(this);
    FGPSLatitude = std::make_unique<TGPSLatitude>(this, 2);
    FGPSLongitude = std::make_unique<TGPSLongitude>(this, 4);
    FGPSDestBearing = std::make_unique<TGPSDestBearing>(this);
    FGPSDestDistance = std::make_unique<TGPSDestDistance>(this);
    FGPSDestLatitude = std::make_unique<TGPSLatitude>(this, 20);
    FGPSDestLongitude = std::make_unique<TGPSLongitude>(this, 22);
    FGPSImgDirection = std::make_unique<TGPSImgDirection>(this);
    FGPSSpeed = std::make_unique<TGPSSpeed>(this);
    FGPSTrack = std::make_unique<TGPSTrack>(this);
    for (TExifSectionKind kind : kSectionKinds) {
        // All six slots get the same class. TExifData::Sections casts to TExtendableExifSection
        // without a check, so an object of that class must be built with true.
        if (extendableSections)
            FSections[SlotOf(kind)] = std::make_unique<TExtendableExifSection>(this, kind);
        else
            FSections[SlotOf(kind)] = std::make_unique<TExifSection>(this, kind);
    }
    FFlash = std::make_unique<TExifFlashInfo>(this);
    FFocalPlaneResolution = std::make_unique<TFocalPlaneResolution>(this);
    FInteropVersion = std::make_unique<TInteropVersion>(this);
    FISOSpeedRatings = std::make_unique<TISOSpeedRatings>(this);
    FResolution = std::make_unique<TImageResolution>(this);
    FThumbnailResolution = std::make_unique<TThumbnailResolution>(this);
    FXMPPacket = std::make_unique<TXMPPacket>();
    FXMPPacket->SetUpdatePolicy(xwUpdateIfExists);
    // A packet that does not parse reads as empty: getters answer missing values and edits of
    // the Exif tags go on; its bytes stay for a save that changes nothing in it.
    FXMPPacket->OnLoadError = [](TXMPPacket &, Stream &) {};
    FThumbnail.OnChange = [this] { ThumbnailChanged(); };
}

TCustomExifData::~TCustomExifData() {
    // No notification while tearing down.
    FUpdateCount = 1000;
    FThumbnail.OnChange = nullptr;
    OnChange = nullptr;
}

// --- model

TExifSection &TCustomExifData::Sections(TExifSectionKind kind) const {
    // The first request for this section parses the note, provided a kind was chosen. Code that
    // runs during the parse must use FSections or OwnedSection instead: FMakerNote is still null
    // then, and this call would enter MakerNote() again without end.
    if (kind == esMakerNote && FMakerNoteType != &TUnrecognizedMakerNote)
        (void)MakerNote();
    return *FSections[SlotOf(kind)];
}

// Unlike Sections, this answers an unknown kind with null instead of an exception and never starts
// the parsing of the maker note.
TExifSection *TCustomExifData::OwnedSection(TExifSectionKind kind) {
    if (kind < esGeneral || kind > esMakerNote)
        return nullptr;
    return FSections[SlotOf(kind)].get();
}

// The pointers come straight from the slots, so the maker-note section may still be unparsed; call
// MakerNote() first when its tags matter.
std::array<TExifSection *, 6> TCustomExifData::SectionList() const {
    std::array<TExifSection *, 6> list{};
    for (size_t i = 0; i < 6; ++i)
        list[i] = FSections[i].get();
    return list;
}

void TCustomExifData::BeginUpdate() {
    ++FUpdateCount;
}

void TCustomExifData::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    // Only the outermost EndUpdate notifies: three edits under two nested guards give one call of
    // Changed(). The flag is cleared beforehand so that a change made by the OnChange handler
    // inside its own update is not lost.
    if (--FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        Changed();
    }
}

// During an update only the pending flag is set, so Modified() keeps its old answer until the
// outermost EndUpdate.
void TCustomExifData::Changed() {
    if (FUpdateCount > 0) {
        FChangedWhileUpdating = true;
        return;
    }
    FModified = true;
    if (OnChange)
        OnChange(*this);
}

// True notifies even when the object is already modified; false clears the mark silently and
// leaves a change pending in an open update alone.
void TCustomExifData::SetModified(bool value) {
    if (value)
        Changed();
    else
        FModified = false;
}

void TCustomExifData::SectionChanged(TExifSection &) {
    Changed();
}

void TCustomExifData::SetEndianness(TEndianness value) {
    if (value == FEndianness)
        return;
    FEndianness = value;
    Changed();
}

// The guard folds the notifications of all these steps into one at most. The byte order and the
// set of kinds found in the source are not reset here.
void TCustomExifData::Clear(bool XMPPacketToo) {
    TUpdateGuard update(*this);
    FThumbnail.Clear();
    ResetMakerNote();
    for (auto &section : FSections)
        section->Clear();
    FEmbeddedIPTC.Clear();
    FExifLoadErrors = 0;
    FExifBlockUnreadable = false;
    FThumbnailStrip.clear();
    FSourceOwner.reset();
    FSourceBlock = {};
    if (XMPPacketToo)
        FXMPPacket->Clear();
}

void TCustomExifData::SetExifBlockUnreadable() {
    FExifBlockUnreadable = true;
    // The bit alone would not last: when a good block follows, LoadExifBlock assigns
    // FExifLoadErrors afresh and sets the bit again from FExifBlockUnreadable.
    FExifLoadErrors |= leBadOffset;
}

bool TCustomExifData::DamageCarriedOver() const {
    // An error bit other than leBadTagHeader settles the answer at once. With that bit alone, or
    // none, each tag is looked at, and one that is neither well formed nor kept as stored is
    // enough for false.
    if (FExifLoadErrors & ~TMetadataLoadErrors(leBadTagHeader))
        return false;
    for (const auto &section : FSections) {
        if (section->Kind() == esMakerNote)
            continue; // parsed from the note's bytes, which travel whole
        for (const TExifTag *tag : section->TagList())
            if (!tag->WellFormed() && !tag->KeptAsStored())
                return false;
    }
    return true;
}

// XMP and IPTC do not count, which is why LoadFromGraphic asks the packet separately for a TIFF.
// The slots are read directly, so the question does not parse the maker note.
bool TCustomExifData::Empty() const {
    return !HasThumbnail() &&
           std::all_of(FSections.begin(), FSections.end(),
                       [](const auto &section) { return section->Count() == 0; });
}

TXMPWritePolicy TCustomExifData::XMPWritePolicy() const {
    return FXMPPacket->UpdatePolicy();
}

void TCustomExifData::SetXMPWritePolicy(TXMPWritePolicy value) {
    FXMPPacket->SetUpdatePolicy(value);
}

// --- maker note

bool TCustomExifData::HasMakerNote() const {
    return Sections(esDetails).TagExists(ttMakerNote, TiffTypes({tdUndefined}), 5);
}

// The order of the restore matters. The pending flag goes back first, so that EndUpdate sees only
// what was pending before the edit; FModified goes back last, in case EndUpdate notified. With no
// update open and nothing pending, the count runs 0, 1, 0 and nobody is told. Being a destructor,
// it also runs when the edit throws.
template <class F> void TCustomExifData::Quietly(F &&edit) const {
    auto &self = const_cast<TCustomExifData &>(*this);
    const bool modified = self.FModified, pending = self.FChangedWhileUpdating;
    struct TRestore {
        TCustomExifData &Data;
        bool Modified, Pending;
        ~TRestore() {
            Data.FChangedWhileUpdating = Pending;
            Data.EndUpdate();
            Data.FModified = Modified;
        }
    };
    self.BeginUpdate();
    TRestore restore{self, modified, pending};
    edit();
}

// With the kind back at TUnrecognizedMakerNote, Sections(esMakerNote) no longer starts a parse
// until a load chooses a kind again.
void TCustomExifData::ResetMakerNote() {
    FMakerNote.reset();
    FMakerNoteType = &TUnrecognizedMakerNote;
    // The parsed tags belonged to the old note: none of them may outlive it.
    if (FSections[SlotOf(esMakerNote)]->Count() > 0)
        Quietly([this] { FSections[SlotOf(esMakerNote)]->Clear(); });
}

// The parser is cached until ResetMakerNote drops it, so a reference to it must not be held across
// a change of the MakerNote tag. The result is never null: when the chosen kind fails, an
// unrecognized one takes its place and the kind is changed to match, so the failed parse is not
// repeated.
TExifMakerNote &TCustomExifData::MakerNote() const {
    if (FMakerNote)
        return *FMakerNote;
    auto &self = const_cast<TCustomExifData &>(*this);
    Quietly([&] {
        if (FMakerNoteType != &TUnrecognizedMakerNote) {
            try {
                FMakerNote = std::make_unique<TExifMakerNote>(*FMakerNoteType, self);
            } catch (const EInvalidMakerNoteFormat &) {
                // The tag no longer carries the header it was chosen for.
                FMakerNote.reset();
            }
            if (!FMakerNote ||
                (FMakerNoteType == &THeaderlessMakerNote && FMakerNote->Tags().Count() == 0)) {
                FMakerNoteType = &TUnrecognizedMakerNote;
                FMakerNote.reset();
                // The slot is used directly because Sections() would come back into this method;
                // clearing removes tags that a failed parse may have left.
                self.FSections[SlotOf(esMakerNote)]->Clear();
            }
        }
        // Without a kind the section keeps what it holds (tags copied by Assign, say).
        if (!FMakerNote)
            FMakerNote = std::make_unique<TExifMakerNote>(TUnrecognizedMakerNote, self);
    });
    return *FMakerNote;
}

void TCustomExifData::ChooseMakerNoteType() {
    FMakerNoteType = &TUnrecognizedMakerNote;
    TExifTag *tag = FSections[SlotOf(esDetails)]->Find(ttMakerNote);
    if (!tag)
        return;
    FMakerNoteType = &THeaderlessMakerNote;
    const auto types = RegisteredMakerNoteTypes();
    // The list is tried from its end and the first match wins, so of two kinds that accept the
    // same note the later one in the list is taken. Without a match the headerless kind set above
    // remains, to be confirmed or dropped by MakerNote().
    for (auto it = types.rbegin(); it != types.rend(); ++it)
        if (FormatIsOK(**it, *tag, *this)) {
            FMakerNoteType = *it;
            return;
        }
}

// --- thumbnail

void TCustomExifData::ThumbnailChanged() {
    SetModified(true);
    TExifSection &ifd1 = Sections(esThumbnail);
    // The size is recorded only where IFD1 already has a width (256) or a height (257); one of
    // them is enough for both to be written. A 160 × 120 JPEG gives 256 = 160 and 257 = 120.
    if (!HasThumbnail() || (!ifd1.Find(256) && !ifd1.Find(257)))
        return;
    auto size = FThumbnail.JPEGSize();
    if (!size)
        return; // not a JPEG we can measure: the recorded size stays
    // The tags are written as 16-bit words, in which 65536 would wrap to 0.
    if (size->first > 65535 || size->second > 65535)
        throw ERangeError();
    TUpdateGuard update(*this);
    ifd1.SetWordValue(256, 0, uint16_t(size->first));
    ifd1.SetWordValue(257, 0, uint16_t(size->second));
}

// --- loading an Exif block

TCustomExifData::TLoadScope::TLoadScope(TCustomExifData &data) : FData(data) {
    FData.BeginUpdate();
}

TCustomExifData::TLoadScope::~TLoadScope() {
    // A load, finished or broken off, fires no change and leaves nothing modified.
    FData.FChangedWhileUpdating = false;
    FData.EndUpdate();
    FData.FModified = false;
}

// Offsets in a TIFF structure count from its header, so the six bytes before it are cut off: 1000
// bytes of segment data leave a span of 994. The span only points into memory that the owner must
// keep alive, so the two are always replaced together.
void TCustomExifData::KeepSourceBlock(std::shared_ptr<const void> owner,
                                      std::span<const uint8_t> block) {
    if (block.size() >= sizeof kExifHeader &&
        std::equal(std::begin(kExifHeader), std::end(kExifHeader), block.begin()))
        block = block.subspan(sizeof kExifHeader);
    FSourceOwner = std::move(owner);
    FSourceBlock = block;
}

void TCustomExifData::LoadExifBlock(Stream &stream, bool tiffImage, Stream *container,
                                    int64_t containerOffset) {
    // A block introduced by "Exif\0\0" is treated as metadata even when the caller announced a
    // TIFF image.
    if (CheckSignature(stream, std::span<const uint8_t>(kExifHeader)))
        tiffImage = false;
    TLoadScope scope(*this);
    auto parser = ParseTiff(BorrowStream(stream));
    FEndianness = parser->Endianness();

    TTiffParserEnumerator chain(parser);
    while (chain.MoveNext()) {
        const auto &directory = chain.Current();
        if (directory->Index() == 0) {
            Sections(esGeneral).Load(*directory, tiffImage);
            if (auto iptc = directory->FindTag(ttIPTC)) {
                // Photoshop types the datasets as LONG: their bytes are wanted in file order,
                // not as numbers turned into machine order.
                const auto stored = FileOrderBytes(*iptc, FEndianness);
                if (IsIPTCData(stored))
                    FEmbeddedIPTC.DataToLazyLoad(stored);
            }
            // In an Exif block the XMP tag only fills an empty packet, so a packet the object
            // already holds, from an earlier JPEG segment for instance, wins. In a TIFF image the
            // tag is the packet's own place and replaces what was there.
            if (tiffImage || FXMPPacket->Empty())
                if (auto xmp = directory->FindTag(ttXMP); xmp && xmp->IsXMPBlock())
                    FXMPPacket->SetDataToLazyLoad(BlockOf(xmp->DataBytes()));
        } else {
            // The second directory of a TIFF image may be another page, whose tags do not belong
            // in the thumbnail section.
            if (tiffImage && !directory->IsExifThumbnailDirectory())
                break;
            Sections(esThumbnail).Load(*directory, false);
            // The bytes one offset tag and one length tag give, whatever they hold.
            bool readsPastBlock = true;
            // An empty result stands for every failure: a missing tag, more than one value, a zero
            // length or a range that does not fit.
            const auto readPiece = [&](TTiffTagID offsetID, TTiffTagID lengthID) {
                std::vector<uint8_t> bytes;
                const TTiffTagInfo *offset = directory->FindTagInfo(offsetID);
                const TTiffTagInfo *length = directory->FindTagInfo(lengthID);
                if (!offset || !length || offset->ElementCount != 1 || length->ElementCount != 1)
                    return bytes;
                auto start = parser->ReadLongWordValues(*offset);
                auto count = parser->ReadLongWordValues(*length);
                if (start.size() == 1 && count.size() == 1 && count[0] > 0) {
                    const int64_t from = parser->BasePosition() + int64_t(start[0]);
                    // Both range checks come before the resize, so a damaged length cannot cause a
                    // huge allocation. With base 6, offset 1000, length 5000 and a stream of 6000
                    // bytes, the piece would end at 6006; it is then read from the container at
                    // containerOffset + 1006, if the file reaches that far.
                    if (from + int64_t(count[0]) <= stream.Size()) {
                        bytes.resize(count[0]);
                        stream.SetPosition(from);
                        stream.ReadBuffer(bytes.data(), bytes.size());
                    } else if (container && readsPastBlock && from < stream.Size() &&
                               containerOffset + from + int64_t(count[0]) <= container->Size()) {
                        // Cameras that size their segment a few bytes short: the rest of the
                        // piece is read from the file. A length past the file's end is damage,
                        // as exiftool takes it: no piece, not the rest of the file.
                        bytes.resize(count[0]);
                        container->SetPosition(containerOffset + from);
                        container->ReadBuffer(bytes.data(), bytes.size());
                    }
                }
                return bytes;
            };
            if (auto bytes = readPiece(ttThumbnailOffset, ttThumbnailSize); !bytes.empty()) {
                // The handler is taken off while the bytes are set: ThumbnailChanged would
                // overwrite the width and height tags just loaded from the file, and TLoadScope
                // would not undo that.
                auto handler = std::move(FThumbnail.OnChange);
                FThumbnail.SetBytes(std::move(bytes));
                FThumbnail.OnChange = std::move(handler);
            }
            // An uncompressed thumbnail in one strip is kept so that a save can carry it.
            readsPastBlock = false;
            FThumbnailStrip = readPiece(ttStripOffsets, 279);
            break;
        }
    }

    const auto general = parser->Directories();
    if (!general.empty()) {
        const auto &ifd0 = general.front();
        std::shared_ptr<TFoundTiffDirectory> sub;
        // Interop hangs off the Exif sub-directory and is reached only when that one parses; GPS
        // hangs off IFD0 and is tried either way.
        if (parser->ParseSubDirectory(ifd0, ttExifOffset, sub)) {
            Sections(esDetails).Load(*sub, tiffImage);
            std::shared_ptr<TFoundTiffDirectory> interop;
            if (parser->ParseSubDirectory(sub, ttInteropOffset, interop))
                Sections(esInterop).Load(*interop, tiffImage);
        }
        if (parser->ParseSubDirectory(ifd0, ttGPSOffset, sub))
            Sections(esGPS).Load(*sub, tiffImage);
    }
    // Taken only now because parsing the sub-directories can add errors of its own.
    FExifLoadErrors = parser->LoadErrors();
    if (FExifBlockUnreadable)
        FExifLoadErrors |= leBadOffset;
    for (const auto &section : FSections)
        FExifLoadErrors |= section->LoadErrors();
    // This comes last because it looks for the MakerNote tag in the Exif section loaded above.
    ChooseMakerNoteType();
}

// --- TExifData

TExifData::TExifData() : TCustomExifData(true) {}

void TExifData::LoadFromStream(Stream &stream) {
    TLoadScope scope(*this);
    // The XMP packet is kept, and unless it is empty an XMP tag in the block is ignored.
    Clear(false);
    const int64_t start = stream.Position();
    LoadExifBlock(stream, false);
    // The block is kept whole for the saves: a bare block is one Exif segment at most.
    auto copy = std::make_shared<std::vector<uint8_t>>(
        size_t(std::clamp<int64_t>(stream.Size() - start, 0, kMaxJPEGSegmentData)));
    stream.SetPosition(start);
    // A read may deliver less than asked for; the copy shrinks to what arrived, so the kept block
    // has no made-up zero bytes at its end.
    copy->resize(stream.Read(copy->data(), copy->size()));
    KeepSourceBlock(copy, *copy);
}

bool TExifData::LoadFromGraphic(Stream &stream) {
    bool supported = false;
    TJPEGMetadataKinds found = 0;
    {
        TLoadScope scope(*this);
        Clear(true);
        // Zeroed first so that a load that throws reports nothing found; the real set is stored
        // only at the end.
        SetMetadataInSource(0);
        const int64_t start = stream.Position();
        auto shared = BorrowStream(stream);
        if (HasJPEGHeader(stream)) {
            supported = true;
            auto header = JPEGHeader(shared, JPEGMarkers({jmApp1}));
            while (NextSegment(*header)) {
                const auto &segment = header->Current();
                // The first readable Exif block wins and later ones are ignored. One that only
                // claims to be Exif does not stop the search, but the mark it sets stays even when
                // a good block follows.
                if (!(found & mkExif) && segment->IsExifBlock()) {
                    TUserMemoryStream data(segment->DataBytes());
                    LoadExifBlock(data, false, &stream, segment->DataOffset());
                    // The segment itself is the owner, so its bytes outlive the parser without
                    // another copy.
                    KeepSourceBlock(segment, segment->DataBytes());
                    found |= mkExif;
                } else if (!(found & mkExif) && segment->ClaimsExif()) {
                    // Read as having no Exif, the file would get a second block before it.
                    SetExifBlockUnreadable();
                } else if (!(found & mkXMP) && segment->IsXMPBlock()) {
                    XMPPacket().SetDataToLazyLoad(BlockOf(segment->DataBytes()));
                    found |= mkXMP;
                }
                if ((found & (mkExif | mkXMP)) == (mkExif | mkXMP))
                    break;
            }
        } else if (HasPSDHeader(stream)) {
            supported = true;
            TPSDInfo info;
            auto resources = ParsePSDHeader(shared, info);
            while (resources->MoveNext()) {
                const auto &block = resources->Current();
                // A damaged resource ends the walk, and what was read before it is kept.
                if (!block->LoadedCleanly())
                    break;
                if (!(found & mkExif) && block->IsExifBlock()) {
                    TUserMemoryStream data(block->DataBytes());
                    LoadExifBlock(data, false);
                    KeepSourceBlock(block, block->DataBytes());
                    found |= mkExif;
                } else if (!(found & mkExif) && block->ClaimsExif()) {
                    SetExifBlockUnreadable();
                } else if (!(found & mkXMP) && block->IsXMPBlock()) {
                    XMPPacket().SetDataToLazyLoad(BlockOf(block->DataBytes()));
                    found |= mkXMP;
                }
            }
        } else {
            TEndianness endianness;
            stream.SetPosition(start);
            if (TryReadTiffHeader(stream, endianness)) {
                supported = true;
                stream.SetPosition(start);
                LoadExifBlock(stream, true);
                // A TIFF has no segments to tick off, so what was found is judged by what arrived
                // in the sections and the packet. No source block is kept for it.
                if (!Empty())
                    found |= mkExif;
                if (!XMPPacket().Empty())
                    found |= mkXMP;
            }
        }
        if (!supported)
            Clear(true);
    }
    SetMetadataInSource(found);
    return supported;
}

bool TExifData::LoadFromGraphic(std::span<const uint8_t> bytes) {
    TUserMemoryStream stream(bytes);
    return LoadFromGraphic(stream);
}

bool TExifData::LoadFromGraphic(const std::filesystem::path &fileName) {
    TFileStream stream(fileName, TFileStream::Mode::Read);
    return LoadFromGraphic(stream);
}

bool TExifData::IsSupportedGraphic(Stream &stream) {
    const int64_t start = stream.Position();
    if (HasJPEGHeader(stream) || HasPSDHeader(stream))
        return true;
    TEndianness endianness;
    const bool tiff = TryReadTiffHeader(stream, endianness);
    stream.SetPosition(start);
    return tiff;
}

bool TExifData::IsSupportedGraphic(const std::filesystem::path &fileName) {
    TFileStream stream(fileName, TFileStream::Mode::Read);
    return IsSupportedGraphic(stream);
}

void TExifData::Assign(const TCustomExifData *source) {
    if (source == this)
        return;
    TUpdateGuard update(*this);
    if (!source) {
        Clear(true);
        return;
    }
    // The maker-note section comes last in the list: a change of the MakerNote tag in the Exif
    // section resets the note, which would wipe tags copied earlier. Reading the source's section
    // may parse its note first.
    for (TExifSectionKind kind : kSectionKinds)
        Sections(kind).Assign(&source->Sections(kind));
}

void TExifData::RemoveMakerNote() {
    Sections(esDetails).Remove(ttMakerNote);
}

void TExifData::RemovePaddingTags() {
    TUpdateGuard update(*this);
    for (TExifSectionKind kind : kSectionKinds)
        Sections(kind).RemovePaddingTag();
}

void TExifData::CreateThumbnail(const TRGBImage &source, int thumbnailWidth, int thumbnailHeight) {
    if (source.Empty()) {
        Thumbnail().Clear();
        return;
    }
    const auto [width, height] =
        FitThumbnailSize(source.Width, source.Height, thumbnailWidth, thumbnailHeight);
    // A fitted size with a zero side cannot be drawn, so the old thumbnail is removed and not left
    // beside a different picture.
    if (width == 0 || height == 0) {
        Thumbnail().Clear();
        return;
    }
    Thumbnail().Encode(StretchImage(source, width, height));
}

void TExifData::StandardizeThumbnail() {
    if (!HasThumbnail())
        return;
    auto size = Thumbnail().JPEGSize();
    // Both sides must fit: 160 × 120 stays, while 161 × 90 and an upright 120 × 160 are redrawn.
    // Bytes whose size cannot be read are left alone.
    if (!size || (size->first <= 160 && size->second <= 120))
        return;
    auto pixels = Thumbnail().Decode();
    if (pixels) // one that cannot be decoded keeps its bytes
        CreateThumbnail(*pixels, 160, 120);
}

} // namespace orvex
