/*
 * Compares a file as it was with the file as saved, and throws EExifSaveRefused on a difference
 * the edit did not ask for. TSavedFileContent reads either side into comparable form: Exif facts
 * keyed by directory and tag, the XMP packet, the maker note's values and reach, and digests of
 * other parts. CheckSaveKeeps works out the requested changes by setting the original's tags
 * against the edited object's, then looks for differences beyond them. The maker note and XMP have
 * their own checks, since a moved note or a rewritten packet may still say the same. A JPEG or
 * TIFF stream must outlive the comparison, because ReadStructure reads from it later.
 */
#include "metadata/save_check.h"

#include "metadata/adobe_blocks.h"
#include "metadata/content_digest.h"
#include "metadata/exceptions.h"
#include "metadata/exif_block_writer.h"
#include "metadata/exif_structure.h"
#include "metadata/jpeg_segments.h"
#include "metadata/tiff_parser.h"
#include "metadata/xmp_packet_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace orvex {

namespace {

constexpr TTiffTagID ttOffsetSchema = 59933;
constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

std::vector<uint8_t> Digest(std::span<const uint8_t> bytes) {
    return ContentDigest(bytes);
}

// The image data after the segments, read in pieces: it may be tens of megabytes.
std::vector<uint8_t> DigestOfRest(Stream &stream, int64_t from) {
    // Moves the stream. A start past the end counts as zero bytes, so it gives the digest of
    // nothing rather than a negative length.
    stream.SetPosition(from);
    TContentDigest digest;
    digest.Add(stream, std::max<int64_t>(stream.Size() - from, 0));
    return digest.Finish();
}

// Returns a copy, whole when the prefix is absent. The constructor relies on the difference in
// size to learn how many bytes were dropped.
std::vector<uint8_t> WithoutPrefix(std::span<const uint8_t> data, std::span<const uint8_t> prefix) {
    if (data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin()))
        data = data.subspan(prefix.size());
    return {data.begin(), data.end()};
}

// Path must be spelled as the directories in TTiffFactKey are, since it is used to look them up.
// The numbers in it are the tags that point to the directory, and CheckSaveKeeps parses the last
// one back into a tag ID.
const struct {
    TExifSectionKind Kind;
    const char *Path;
    const char *Name;
} kSectionPaths[] = {{esGeneral, "IFD0", "IFD0"},
                     {esDetails, "IFD0/34665", "Exif"},
                     {esInterop, "IFD0/34665/40965", "Interop"},
                     {esGPS, "IFD0/34853", "GPS"},
                     {esThumbnail, "IFD1", "IFD1"}};

std::string DirectoryName(const std::string &path) {
    for (const auto &entry : kSectionPaths)
        if (path == entry.Path)
            return entry.Name;
    // Directories outside the table are shown by their path.
    return path;
}

// Two absent tags are the same, one absent tag is a difference. The data type counts too, so an
// equal number stored in another type is a change.
bool SameTag(const TExifTag *a, const TExifTag *b) {
    if (!a || !b)
        return a == b;
    return a->DataType() == b->DataType() && a->ElementCount() == b->ElementCount() &&
           a->DataSize() == b->DataSize() &&
           (a->DataSize() == 0 ||
            std::memcmp(a->DataPointer(), b->DataPointer(), a->DataSize()) == 0);
}

// Callers depend on this not returning: they go on to use an iterator that was just found to be at
// the end.
[[noreturn]] void Refuse(const char *english, const char *french, const TTiffFactKey &key) {
    const std::string dir = DirectoryName(key.Directory), id = std::to_string(key.ID);
    throw EExifSaveRefused(std::string("Tag ") + id + " (" + dir + ") " + english,
                           "La balise " + id + " (" + dir + ") " + french);
}

// The XMP packet: every property the edit did not change, the toolkit name and the other
// attributes of the packet, as they were.
void CheckXMPKept(const TSavedFileContent &before, const TSavedFileContent &after,
                  const TExifData &edited) {
    // A packet added to a file that had none needs no check, and identical bytes need no parsing.
    if (!before.HasXMP || (after.HasXMP && after.XMP == before.XMP))
        return;
    const auto refuse = [](const TXMPPropertyKey &key, const char *english, const char *french) {
        const std::string name = key.Name;
        throw EExifSaveRefused("XMP property " + name + " would be " + english,
                               "La propriété XMP " + name + " serait " + french);
    };
    TXMPPacket was;
    was.OnLoadError = [](TXMPPacket &, Stream &) {};
    TUserMemoryStream bytes(before.XMP);
    const auto facts = XMPDocumentFacts(before.XMP);
    if (!was.TryLoadFromStream(bytes) || !facts)
        throw EExifSaveRefused("The XMP data of this file could not be read: saving would "
                               "replace it",
                               "Les données XMP de ce fichier sont illisibles : enregistrer "
                               "les remplacerait");
    // Tested after the read above, so that an unreadable packet is refused and not mistaken for a
    // removed one. The source must have held XMP, otherwise an empty packet does not show that
    // anyone removed it.
    if (edited.XMPPacket().Empty() && (edited.MetadataInSource() & mkXMP))
        return; // removed on purpose
    const std::set<TXMPPropertyKey> changed = ChangedXMPProperties(was, edited.XMPPacket());
    // Stays empty both when the saved file has no packet and when its packet cannot be read; the
    // first property the edit left alone is then reported as lost. Properties that only the new
    // packet has are not looked at.
    const auto now = after.HasXMP ? XMPDocumentFacts(after.XMP) : std::nullopt;
    for (const auto &[key, value] : *facts) {
        if (changed.count(key))
            continue;
        if (!now || !now->count(key))
            refuse(key, "lost", "perdue");
        if (now->at(key) != value)
            refuse(key, "changed", "modifiée");
    }
}

// What the maker note may refer to, found again where the note now stands: all of it when
// the note stayed (or went home with all of it), what travels with it when it moved. The
// reference is the file's own note, or for a new file the block the object was loaded from.
void CheckMakerNoteKept(const TSavedFileContent &before, const TSavedFileContent &after,
                        const TExifData &edited) {
    const TExifTag *note = edited.Sections(esDetails).Find(ttMakerNote);
    if (!note)
        return;
    TMakerNoteReach reach;
    std::vector<std::vector<uint8_t>> bytes;
    const TCustomExifData *owner = before.Data.get();
    // An unchanged note is judged against the original file, whose reach is filled only if that
    // side was constructed with withNoteReach. A note that differs came with the edited object, so
    // its source block is the reference; without such a block there is nothing to compare with.
    if (SameTag(before.Data->Sections(esDetails).Find(ttMakerNote), note)) {
        reach = before.NoteReach;
        bytes = before.NoteReachBytes;
    } else if (!edited.SourceBlock().empty()) {
        owner = &edited;
        TUserMemoryStream source(edited.SourceBlock());
        reach = FindMakerNoteReach(edited, source);
        // One entry for each held range, in the order of Held(), because the loop at the end uses
        // one index for both lists.
        for (const auto &range : reach.Held())
            bytes.emplace_back(edited.SourceBlock().begin() + range.Start,
                               edited.SourceBlock().begin() + range.Start + range.Size);
    }
    if (!reach.Found())
        return;
    const auto refuse = [] {
        throw EExifSaveRefused("Data the maker note refers to would be lost or moved away",
                               "Des données de la note du fabricant seraient perdues ou "
                               "déplacées");
    };
    const TExifTag *written = after.Data->Sections(esDetails).Find(ttMakerNote);
    // ReadStructure is unset when the saved file has no Exif block to read from.
    if (!written || !after.ReadStructure)
        refuse();
    // How far the note moved within the TIFF structure: from 900 to 1200 gives 300, and back again
    // gives -300.
    const int64_t shift = written->OriginalDataOffset() - reach.Note.Start;
    // Offsets counted from the block's header stay right only when what they designate moved
    // by as much as the OffsetSchema tag now says more than it did (back home: to 0).
    const auto schema = [](const TCustomExifData &data) {
        const TLongIntTagValue value = data.OffsetSchema();
        return value.MissingOrInvalid() ? int64_t(0) : int64_t(value.Value());
    };
    // With a shift of 300 and no schema before, the saved file must say 300; a note that had 300
    // and returns by -300 must end at 0. Notes whose offsets are relative to themselves are
    // exempt, as is a note that did not move.
    if (shift != 0 && !reach.Relative && schema(*after.Data) != schema(*owner) + shift)
        refuse();
    const auto held = reach.Held();
    // A note that counts its offsets from itself and moved takes its pieces only.
    const auto compared = shift != 0 && reach.Movable ? reach.Travelling() : held;
    std::vector<uint8_t> now;
    for (const TBlockRange &range : compared) {
        // Finds the first held range that ends at or after the end of this one, and requires it to
        // start no later. With 100 to 150 and 200 to 300 held, a piece from 220 to 240 passes over
        // the first, lies inside the second and starts 20 bytes into its saved copy.
        size_t i = 0;
        while (i < held.size() &&
               held[i].Start + int64_t(held[i].Size) < range.Start + int64_t(range.Size))
            ++i;
        if (i == held.size() || held[i].Start > range.Start)
            refuse();
        const auto was = bytes[i].begin() + (range.Start - held[i].Start);
        now.resize(range.Size);
        // The piece is expected at its old position plus the shift. A position outside the
        // structure makes the read fail, which refuses the save just as differing bytes do.
        if (!after.ReadStructure(range.Start + shift, now) ||
            !std::equal(now.begin(), now.end(), was))
            refuse();
    }
}

// Every value and preview of the maker note, read where it lies, the same after the save: the
// reference is the file's own note, or for a new file the block the object was loaded from.
void CheckMakerNoteValuesKept(const TSavedFileContent &before, const TSavedFileContent &after,
                              const TExifData &edited) {
    const TExifTag *note = edited.Sections(esDetails).Find(ttMakerNote);
    if (!note)
        return; // removed on purpose
    // Declared out here because `was` may point to it until the end of the loop.
    TMakerNoteValues fromSource;
    const TMakerNoteValues *was = nullptr;
    if (SameTag(before.Data->Sections(esDetails).Find(ttMakerNote), note)) {
        was = &before.NoteValues;
    } else if (!edited.SourceBlock().empty()) {
        TUserMemoryStream source(edited.SourceBlock());
        fromSource = MakerNoteValues(edited, source);
        was = &fromSource;
    }
    if (!was)
        return;
    // Goes through the reference values only, so a value that appears just in the saved note is
    // not reported here.
    for (const auto &[key, fact] : *was) {
        const auto it = after.NoteValues.find(key);
        if (it != after.NoteValues.end() && it->second == fact)
            continue;
        const std::string id = fmt::format("0x{:04x}", key.ID);
        // A value that is still listed but can no longer be read counts as lost, not as changed.
        const bool lost =
            it == after.NoteValues.end() || it->second.Kind == TTiffFactKind::Unreadable;
        // Previews are told from ordinary values by the end of their directory path and get a
        // message of their own.
        if (key.Directory.ends_with("/preview"))
            throw EExifSaveRefused("The preview of the maker note (" + id + ") would be " +
                                       (lost ? "lost" : "changed"),
                                   "L'aperçu de la note du fabricant (" + id + ") serait " +
                                       (lost ? "perdu" : "abîmé"));
        if (fact.Kind == TTiffFactKind::Unreadable)
            // A value other programs could not read (its offset past the block) would be read
            // from whatever the new block holds there.
            throw EExifSaveRefused("Value " + id + " of the maker note (" + key.Directory +
                                       "), unreadable in the file, would become readable",
                                   "La valeur " + id + " de la note du fabricant (" +
                                       key.Directory +
                                       "), illisible dans le fichier, deviendrait "
                                       "lisible et fausse");
        throw EExifSaveRefused("Value " + id + " of the maker note (" + key.Directory +
                                   ") would be " + (lost ? "lost" : "changed"),
                               "La valeur " + id + " de la note du fabricant (" + key.Directory +
                                   ") serait " + (lost ? "perdue" : "modifiée"));
    }
}

} // namespace

// Also used by the constructor below, when a segment or resource claims to be Exif, fails the
// content test, and no readable Exif block came before it.
void RefuseUnreadableExifBlock() {
    throw EExifSaveRefused("The Exif block of this file cannot be read (its TIFF header is not "
                           "valid): saving would hide it behind a new one",
                           "Le bloc Exif de ce fichier est illisible (son en-tête TIFF n'est pas "
                           "valide) : enregistrer le masquerait derrière un nouveau bloc");
}

TSavedFileContent::TSavedFileContent(Stream &file, bool withNoteReach) {
    // The image may begin anywhere in the stream. Loading moves the position, so it is put back
    // before the format is tested.
    const int64_t start = file.Position();
    Data = std::make_unique<TExifData>();
    Data->LoadFromGraphic(file);
    file.SetPosition(start);
    if (HasJPEGHeader(file)) {
        Kind = skJPEG;
        bool exif = false, xmp = false;
        int64_t rest = -1;
        auto parser = JPEGHeader(BorrowStream(file), AllJPEGMarkers());
        while (parser->MoveNext()) {
            const auto &segment = parser->Current();
            // From the first scan on, the bytes are covered by one digest, which starts at this
            // segment's own marker.
            if (segment->MarkerNum() == jmStartOfScan || segment->MarkerNum() == jmEndOfImage) {
                rest = segment->Offset();
                break;
            }
            // The first Exif block and the first XMP packet are kept apart for detailed
            // comparison. Later ones fall through to the digests, so they have to survive byte for
            // byte.
            if (!exif && segment->IsExifBlock(true)) {
                exif = true;
                ExifBlock = WithoutPrefix(segment->DataBytes(), kExifPrefix);
                // Position in the file of the TIFF header, past any prefix: segment data at 24
                // with the 6-byte prefix gives 30.
                ExifBlockInFile =
                    segment->DataOffset() + int64_t(segment->DataBytes().size() - ExifBlock.size());
            } else if (!exif && segment->ClaimsExif()) {
                RefuseUnreadableExifBlock();
            } else if (!xmp && segment->IsXMPBlock(true)) {
                xmp = HasXMP = true;
                XMP = WithoutPrefix(segment->DataBytes(), XMPSignature());
            } else {
                Others.emplace_back(segment->MarkerNum(), Digest(segment->DataBytes()));
            }
            // Keeps the end of the latest segment, for a file in which neither a scan nor an end
            // marker is found.
            rest = segment->Offset() + segment->TotalSize();
        }
        // 0x100 does not fit in a marker's single byte, so this entry cannot be confused with a
        // segment. If there were no segments at all, everything from the start is digested.
        Others.emplace_back(0x100, DigestOfRest(file, rest < 0 ? start : rest));
    } else if (HasPSDHeader(file)) {
        Kind = skPSD;
        TPSDInfo info;
        bool exif = false, xmp = false;
        auto resources = ParsePSDHeader(BorrowStream(file), info);
        while (resources->MoveNext()) {
            const auto &block = resources->Current();
            if (!exif && block->IsExifBlock()) {
                exif = true;
                ExifBlock = WithoutPrefix(block->DataBytes(), kExifPrefix);
            } else if (!exif && block->ClaimsExif()) {
                RefuseUnreadableExifBlock();
            } else if (!xmp && block->IsXMPBlock()) {
                xmp = HasXMP = true;
                XMP.assign(block->DataBytes().begin(), block->DataBytes().end());
            } else {
                // The name is digested along with the data, so renaming a resource is also
                // noticed.
                std::vector<uint8_t> bytes(block->Name().begin(), block->Name().end());
                bytes.insert(bytes.end(), block->DataBytes().begin(), block->DataBytes().end());
                Others.emplace_back(block->TypeID(), Digest(bytes));
            }
        }
        // Resource numbers have 16 bits, so 0x10000 lies outside them.
        Others.emplace_back(0x10000, DigestOfRest(file, start + LayersSectionOffset(info)));
    } else {
        // Whatever is neither JPEG nor Photoshop is read as TIFF. Here the file itself is the Exif
        // structure, and XMP is the value of a tag in its first directory.
        Kind = skTIFF;
        HasExif = true;
        file.SetPosition(start);
        Facts = ReadTiffFacts(file);
        if (auto it = Facts.Facts.find({"IFD0", ttXMP, 0}); it != Facts.Facts.end()) {
            HasXMP = true;
            XMP = it->second.Value;
        }
        // Holds a reference to the stream and moves its position, so the stream must still exist
        // whenever this is called. Positions count from the start of the image, not of the stream.
        ReadStructure = [&file, start](int64_t at, std::span<uint8_t> out) {
            if (at < 0 || at + int64_t(out.size()) > file.Size() - start)
                return false;
            file.SetPosition(start + at);
            return TryReadBuffer(file, out.data(), out.size());
        };
        if (withNoteReach && Data->HasMakerNote())
            NoteReach = FindMakerNoteReach(*Data, file, start);
        if (Data->HasMakerNote())
            NoteValues = MakerNoteValues(*Data, file, start);
    }
    if (Kind != skTIFF && !ExifBlock.empty()) {
        // In a Photoshop file nothing is read past the resource, hence the null stream.
        HasExif = true;
        // What follows a JPEG's segment is read on as the TIFF structure's bytes.
        Stream *following = Kind == skJPEG ? &file : nullptr;
        const int64_t blockSize = int64_t(ExifBlock.size());
        TUserMemoryStream block(ExifBlock);
        TExifStructureStream whole(ExifBlock, following, ExifBlockInFile);
        try {
            Facts = ReadTiffFacts(block, &whole);
        } catch (const EMetadataError &) {
            // A structure that fails to parse is recorded, not thrown on, so that CheckSaveKeeps
            // can tell new damage from damage the file already had.
            Facts.Damaged = true;
        }
        // Captures `this` and the stream, so it works only while this object stays at its address
        // and a JPEG's stream is alive.
        ReadStructure = [this, following](int64_t at, std::span<uint8_t> out) {
            TExifStructureStream structure(ExifBlock, following, ExifBlockInFile);
            if (at < 0 || at + int64_t(out.size()) > structure.Size())
                return false;
            structure.SetPosition(at);
            return TryReadBuffer(structure, out.data(), out.size());
        };
        if (Data->HasMakerNote()) {
            if (withNoteReach) {
                // A note's previews past the block are kept by the layout within the largest
                // block it may write.
                TExifStructureStream reachable(ExifBlock, following, ExifBlockInFile,
                                               kMaxExifBlockSize);
                NoteReach = FindMakerNoteReach(*Data, block, 0, blockSize, &reachable);
            }
            NoteValues = MakerNoteValues(*Data, whole, 0, blockSize);
        }
    }
    // The held bytes, read where they lie.
    for (const auto &range : NoteReach.Held()) {
        std::vector<uint8_t> bytes(range.Size);
        ReadStructure(range.Start, bytes);
        // Copied now, in the order of Held(), so that CheckMakerNoteKept needs no further read of
        // the original for its reference bytes.
        NoteReachBytes.push_back(std::move(bytes));
    }
    file.SetPosition(start);
}

// Returns normally when the save may stand and throws at the first objection. The tests on tags
// come first, so their messages, which name the tag, win over the general ones.
void CheckSaveKeeps(const TSavedFileContent &before, const TSavedFileContent &after,
                    const TExifData &edited, const TSaveCheckOptions &options) {
    // What the edit asks for: every tag the edited object holds otherwise than the file did.
    std::map<std::string, std::set<TTiffTagID>> asked;
    for (const auto &entry : kSectionPaths) {
        const TExifSection &was = before.Data->Sections(entry.Kind);
        const TExifSection &now = edited.Sections(entry.Kind);
        std::set<TTiffTagID> ids;
        for (const TExifTag *tag : was.TagList())
            ids.insert(tag->ID());
        for (const TExifTag *tag : now.TagList())
            ids.insert(tag->ID());
        // Tags of both sides are gathered first, so additions and removals count as requested just
        // like changed values.
        for (TTiffTagID id : ids)
            if (!SameTag(was.Find(id), now.Find(id)))
                asked[entry.Path].insert(id);
        // A directory emptied on purpose takes its pointer with it.
        const std::string path = entry.Path;
        // For "IFD0/34853" this permits tag 34853 in "IFD0" to vanish; for "IFD0/34665/40965" it
        // permits 40965 in "IFD0/34665". IFD1 has no slash, as no tag points to it.
        if (was.Count() != 0 && now.Count() == 0 && path.find('/') != std::string::npos) {
            const size_t slash = path.rfind('/');
            asked[path.substr(0, slash)].insert(TTiffTagID(std::stoul(path.substr(slash + 1))));
        }
    }
    // The thumbnail's bytes are compared apart from the tags, so a new image has to permit the
    // entries that describe it.
    if (before.Data->Thumbnail().Bytes() != edited.Thumbnail().Bytes())
        asked["IFD1"].insert({ttThumbnailOffset, ttThumbnailSize, 259});
    const auto isAsked = [&](const TTiffFactKey &key) {
        auto it = asked.find(key.Directory);
        return it != asked.end() && it->second.count(key.ID);
    };
    // Applied to tags that disappear and to tags that appear alike.
    const auto ignored = [&](const TTiffFactKey &key) {
        if (key.ID == ttPadding && options.PaddingRemoved)
            return true; // an editor's reserve, not data
        if (key.Directory == "IFD0/34665" && key.ID == ttOffsetSchema)
            return true; // says where the maker note stands
        if (key.Directory == "IFD0" && key.ID == ttXMP && before.Kind == TSavedFileContent::skTIFF)
            return true; // the XMP packet, compared on its own
        return key.Directory == "IFD0" &&
               std::find(options.MovedGeneralTags.begin(), options.MovedGeneralTags.end(),
                         key.ID) != options.MovedGeneralTags.end();
    };

    // Damage already present in the original is not held against the save.
    if (after.Facts.Damaged && !before.Facts.Damaged)
        throw EExifSaveRefused("The written Exif data would not read back whole",
                               "Les données Exif écrites ne se reliraient pas en entier");
    for (const auto &[key, fact] : before.Facts.Facts) {
        // A value that could not be read before offers nothing to compare with.
        if (ignored(key) || isAsked(key) || fact.Kind == TTiffFactKind::Unreadable)
            continue;
        const auto it = after.Facts.Facts.find(key);
        if (it == after.Facts.Facts.end())
            Refuse("would be lost", "serait perdue", key);
        const TTiffFact &now = it->second;
        bool same = now.Kind == fact.Kind;
        switch (fact.Kind) {
        // A pointer only has to remain a pointer, since its offset changes whenever directories
        // move. Image pieces and their sizes are compared by count and value alone; other facts
        // must match in full.
        case TTiffFactKind::Pointer:
            break;
        case TTiffFactKind::ImagePiece:
        case TTiffFactKind::PieceSizes:
            same = same && now.Count == fact.Count && now.Value == fact.Value;
            break;
        default:
            same = same && now == fact;
        }
        if (!same)
            Refuse("would be changed", "serait modifiée", key);
    }
    for (const auto &[key, fact] : after.Facts.Facts) {
        if (before.Facts.Facts.count(key) || ignored(key) || isAsked(key))
            continue;
        // Made by the writer: pointers to the directories written, the thumbnail's entries.
        if (fact.Kind == TTiffFactKind::Pointer ||
            (key.Directory == "IFD1" && edited.HasThumbnail() &&
             (key.ID == 259 || key.ID == ttThumbnailOffset || key.ID == ttThumbnailSize)))
            continue;
        Refuse("would be added without being asked", "serait ajoutée sans être demandée", key);
    }

    CheckMakerNoteKept(before, after, edited);

    CheckMakerNoteValuesKept(before, after, edited);

    CheckXMPKept(before, after, edited);

    // Only the saved side is filtered, so the option suits a file that had no such resource: one
    // in the original would leave the lists unequal. The comparison also depends on order, so
    // parts that merely swapped places are refused.
    auto others = after.Others;
    if (options.NewIPTCResource)
        std::erase_if(others, [](const auto &other) { return other.first == kAdobeIPTCResource; });
    if (others != before.Others)
        throw EExifSaveRefused("Other parts of the file would be changed",
                               "D'autres parties du fichier seraient modifiées");
}

} // namespace orvex
