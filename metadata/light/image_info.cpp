/*
 * Decodes the TIFF-style directories of an EXIF block into fields, tag lists and trace text, and
 * answers lookups on the result. ProcessExifDir reads one directory entry by entry and reaches
 * nested ones through WalkNested, which calls it again. The main walk also records where values
 * lie in the shared buffer llData: ProcessThumbnail needs the recorded start of the next
 * directory, and AdjExifSize overwrites the dimensions at the recorded positions. Both therefore
 * come after that walk, as does Calc35Equiv, which works from the filled tag list.
 */
#include "metadata/light/image_info.h"

#include "metadata/light/img_data.h"
#include "metadata/light/maker_notes.h"
#include "metadata/light/tag_tables.h"
#include "metadata/light/value_text.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace lightexif {

namespace {

// The IDs on which ProcessExifDir acts itself. Other tags only reach the trace and the lists.
constexpr std::uint16_t kTagCompression = 259;
constexpr std::uint16_t kTagMake = 271;
constexpr std::uint16_t kTagModel = 272;
constexpr std::uint16_t kTagDateTime = 306;
constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagExifOffset = 34665;
constexpr std::uint16_t kTagGpsInfo = 34853;
constexpr std::uint16_t kTagExifVersion = 0x9000;
constexpr std::uint16_t kTagDateTimeOriginal = 36867;
constexpr std::uint16_t kTagDateTimeDigitized = 36868;
constexpr std::uint16_t kTagFlash = 37385;
constexpr std::uint16_t kTagMakerNote = 37500;
constexpr std::uint16_t kTagUserComment = 37510;
constexpr std::uint16_t kTagExifImageWidth = 40962;
constexpr std::uint16_t kTagExifImageLength = 40963;
constexpr std::uint16_t kTagInteroperability = 40965;

// Limits the text, not the data: FormatNumber stops after this many values, while an entry's Raw
// keeps all its bytes.
constexpr std::size_t kMaxFormattedValues = 128;

// The value bytes of an entry; empty when its declared extent runs past the block, since a
// cut value would be read from unrelated bytes.
std::string_view ValueBytes(const ExifBytes &buffer, std::uint64_t position, std::uint64_t length,
                            std::uint64_t blockEnd) {
    // The length is compared with the space left and not added to the position, since a sum of two
    // large values could wrap. With a block end of 100, position 90 and length 12 give 12 > 10 and
    // an empty result.
    blockEnd = std::min<std::uint64_t>(blockEnd, buffer.size());
    if (position > blockEnd || length > blockEnd - position)
        return {};
    try {
        return buffer.View(position, length);
    } catch (const std::out_of_range &) {
        return {};
    }
}

// The integer types a pointer to a sub-directory is met with (SHORT, LONG, SSHORT, SLONG, IFD).
bool IsPointerFormat(std::uint32_t format) {
    return format == 3 || format == 4 || format == 8 || format == 9 || format == 13;
}

// Only an ASCII value with room for "yyyy:mm:dd hh:nn:ss", lying whole in the block, is a
// stored date: the date operations read and write those 19 bytes in place.
bool HoldsDate(std::uint32_t format, std::uint32_t count, std::string_view raw) {
    return format == 2 && count >= 19 && raw.size() == count;
}

// In the default rounding mode ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
// Values an int cannot hold become 0, because casting them would be undefined.
int RoundHalfEven(double v) {
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

TImageInfo::TImageInfo(TimgData *owner, int buildCode) : parent(owner), BuildList(buildCode) {
    (void)ExifTagTable(); // the display names are filled once, on first use
}

// Without a parent the text is dropped; with one it replaces any earlier error.
void TImageInfo::SetParentError(const std::string &text) {
    if (parent)
        parent->ErrStr = text;
}

// Copies the descriptive results only. Tag lists, recorded positions and the parent remain those
// of this object, so the positions here do not belong to the copied width and height.
void TImageInfo::Assign(const TImageInfo &s) {
    CameraMake = s.CameraMake;
    CameraModel = s.CameraModel;
    DateTime = s.DateTime;
    Height = s.Height;
    Width = s.Width;
    FlashUsed = s.FlashUsed;
    Comments = s.Comments;
    MakerNote = s.MakerNote;
    TraceStr = s.TraceStr;
    msTraceStr = s.msTraceStr;
    msAvailable = s.msAvailable;
    msName = s.msName;
}

int TImageInfo::LookupTag(std::string_view name) const {
    return FindEntry(FITagArray, name);
}

std::string TImageInfo::LookupTagVal(std::string_view name) const {
    const int i = LookupTag(name);
    return i < 0 ? std::string() : FITagArray[i].Data;
}

// Parses the displayed text, not the raw bytes. A missing tag gives -1, which a stored -1 gives as
// well; text that is no integer or exceeds an int throws.
int TImageInfo::LookupTagInt(std::string_view name) const {
    const int i = LookupTag(name);
    if (i < 0)
        return -1;
    long long v = 0;
    if (!ParseInteger(FITagArray[i].Data, v) || v < INT32_MIN || v > INT32_MAX)
        throw std::invalid_argument("not an integer: " + FITagArray[i].Data);
    return int(v);
}

int TImageInfo::LookupTagByDesc(std::string_view desc) const {
    return FindEntry(FITagArray, desc, &TTagEntry::Desc);
}

TTagEntry TImageInfo::GetTagByDesc(std::string_view desc) const {
    const int i = LookupTagByDesc(desc);
    return i < 0 ? TTagEntry() : FITagArray[i];
}

// Returns a row of the static table, not an index into the found tags. The last row is left out
// because it stands in for unknown tags.
int TImageInfo::LookupTagDefn(std::string_view name) {
    const auto table = ExifTagTable();
    for (int i = 0; i < kExifTagRows - 1; ++i)
        if (EqualsNoCase(table[i].Name, name))
            return i;
    return -1;
}

TTagEntry TImageInfo::GetTagByName(std::string_view name) const {
    const int i = LookupTag(name);
    return i < 0 ? TTagEntry() : FITagArray[i];
}

// `name` only selects the entry to overwrite; the name inside `entry` is not compared with it, and
// an unmatched name appends.
void TImageInfo::SetTagByName(std::string_view name, const TTagEntry &entry) {
    const int i = LookupTag(name);
    if (i < 0)
        FITagArray.push_back(entry);
    else
        FITagArray[i] = entry;
}

TTagEntry TImageInfo::GetTagElement(std::size_t i) const {
    return FITagArray.at(i);
}

void TImageInfo::SetTagElement(std::size_t i, const TTagEntry &entry) {
    FITagArray.at(i) = entry;
}

// An entry whose Tag is 0 is not added. The return value is then the index of the previous last
// entry, or -1 for an empty list, so it does not prove that something was added.
int TImageInfo::AddTagToArray(const TTagEntry &entry) {
    if (entry.Tag != 0)
        FITagArray.push_back(entry);
    return int(FITagArray.size()) - 1;
}

int TImageInfo::AddTagToThumbArray(const TTagEntry &entry) {
    if (entry.Tag != 0)
        FIThumbArray.push_back(entry);
    return int(FIThumbArray.size()) - 1;
}

// The search goes on from where the last call stopped, whatever ID that call asked for. After
// false the cursor is at the end and `entry` is unchanged.
bool TImageInfo::IterateFoundTags(std::uint32_t tagId, TTagEntry &entry) {
    while (iterator < FITagArray.size() && FITagArray[iterator].TID != tagId)
        ++iterator;
    if (iterator >= FITagArray.size())
        return false;
    entry = FITagArray[iterator++];
    return true;
}

bool TImageInfo::IterateFoundThumbTags(std::uint32_t tagId, TTagEntry &entry) {
    while (iterThumb < FIThumbArray.size() && FIThumbArray[iterThumb].TID != tagId)
        ++iterThumb;
    if (iterThumb >= FIThumbArray.size())
        return false;
    entry = FIThumbArray[iterThumb++];
    return true;
}

// Yields the first value of the tag. A missing tag gives 0, the same as a stored zero.
double TImageInfo::GetRawFloat(std::string_view name) const {
    const int i = LookupTag(name);
    return i < 0 ? 0.0 : GetNumber(FITagArray[i].Raw, FITagArray[i].TType);
}

int TImageInfo::GetRawInt(std::string_view name) const {
    return RoundHalfEven(GetRawFloat(name));
}

// Takes bytes from the most significant end: front to back in Motorola order, back to front
// otherwise. The bytes 2C 01 in Intel order become 01, then 2C, which is 300.
std::uint32_t TImageInfo::CvtInt(std::string_view bytes) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b =
            static_cast<unsigned char>(MotorolaOrder ? bytes[i] : bytes[bytes.size() - 1 - i]);
        // A ninth byte is accepted as long as the top byte of the sum is still zero; otherwise the
        // shift below would lose it.
        if (v >> 56)
            throw std::overflow_error("integer value too long");
        v = v << 8 | b;
    }
    return static_cast<std::uint32_t>(v);
}

// Converts the first value in the buffer. Unknown formats, text and buffers too short for one
// value all give 0, so callers need no check of their own.
double TImageInfo::GetNumber(std::string_view buffer, int format) const {
    if (format < 0 || format >= int(FormatByteSizes.size()))
        return 0;
    const int size = FormatByteSizes[format];
    if (size == 0 || buffer.size() < std::size_t(size))
        return 0;
    switch (format) {
    case 0:
    case 2:
    case 7:
        return 0;
    case 5:
    case 10: {
        const std::uint32_t num = ReadU32(buffer, 0, MotorolaOrder);
        const std::uint32_t den = ReadU32(buffer, 4, MotorolaOrder);
        if (den == 0) // FNumber 0/0 of manual lenses
            return 0;
        if (format == 10)
            return double(std::int32_t(num)) / double(std::int32_t(den));
        return double(num) / double(den);
    }
    case 11: {
        // ReadU32 has already resolved the file's byte order, so the bits can be copied straight
        // into the float. Infinity and NaN become 0 to keep them out of later arithmetic.
        const std::uint32_t bits = ReadU32(buffer, 0, MotorolaOrder);
        float f;
        std::memcpy(&f, &bits, 4);
        return std::isfinite(f) ? f : 0.0;
    }
    case 12: {
        // In Motorola order the high word comes first, in Intel order the low one. ReadU32 orders
        // only the bytes within each word, so the words are placed here.
        std::uint64_t hi = ReadU32(buffer, MotorolaOrder ? 0 : 4, MotorolaOrder);
        std::uint64_t lo = ReadU32(buffer, MotorolaOrder ? 4 : 0, MotorolaOrder);
        const std::uint64_t bits = hi << 32 | lo;
        double d;
        std::memcpy(&d, &bits, 8);
        return std::isfinite(d) ? d : 0.0;
    }
    default:
        return CvtInt(buffer.substr(0, size));
    }
}

// Joins the values with commas, then applies the tag's pattern if there is one.
std::string TImageInfo::FormatNumber(std::string_view buffer, int format,
                                     std::string_view decodeStr, std::string_view fmtStr) const {
    if (format < 0 || format >= int(FormatByteSizes.size()) || FormatByteSizes[format] == 0)
        return "0";
    const std::size_t size = FormatByteSizes[format];
    // The division drops a partial value at the end, and a buffer shorter than one value leaves
    // the text empty.
    const std::size_t count = std::min(buffer.size() / size, kMaxFormattedValues);
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view value = buffer.substr(i * size, size);
        if (i)
            joined += ", ";
        switch (format) {
        case 5:
            joined += fmt::format("{}/{}", ReadU32(value, 0, MotorolaOrder),
                                  ReadU32(value, 4, MotorolaOrder));
            break;
        case 10:
            joined += fmt::format("{}/{}", std::int32_t(ReadU32(value, 0, MotorolaOrder)),
                                  std::int32_t(ReadU32(value, 4, MotorolaOrder)));
            break;
        case 11:
        case 12:
            joined += "-9999.99";
            break;
        case 2:
        case 7:
            joined += "?";
            break;
        default: {
            const std::string number = fmt::format("{}", CvtInt(value));
            // Each value is decoded on its own, so a list of codes becomes a list of texts.
            joined += decodeStr.empty() ? number : DecodeTagCode(decodeStr, number);
        }
        }
    }
    if (fmtStr.empty())
        return joined;
    const std::string pattern(fmtStr);
    // A pattern with %s receives the whole joined list. Any other receives the first value alone
    // as a double: "%5.2f" applied to 28/10 gives " 2.80".
    if (pattern.find("%s") != std::string::npos)
        return fmt::sprintf(pattern, joined);
    return fmt::sprintf(pattern, GetNumber(buffer, format));
}

// A directory is identified by its offset base together with its start position.
bool TImageInfo::Visited(std::uint64_t base, std::uint64_t start) const {
    return std::find(visited_.begin(), visited_.end(), std::make_pair(base, start)) !=
           visited_.end();
}

// Follows the first pointer stored at `valuePos`. Format must be within FormatByteSizes, which
// ProcessExifDir has checked before it calls this.
void TImageInfo::WalkNested(std::uint64_t valuePos, std::uint32_t format, std::uint64_t offsetBase,
                            std::uint64_t blockEnd, int kind, int depth) {
    // A broken sub-directory abandons that directory only.
    try {
        if (!IsPointerFormat(format))
            return;
        // A SHORT has to be read as two bytes: in Motorola order 00 1A 00 00 read as four would
        // give 0x1A0000 in place of 0x1A.
        const std::uint32_t offset =
            FormatByteSizes[format] == 2 ? Get16u(valuePos) : Get32u(valuePos);
        // Stored offsets count from offsetBase, while the walk works with positions in llData.
        const std::uint64_t start = std::uint64_t(offset) + offsetBase;
        // The visited list stops directories that point back to themselves or to each other; the
        // depth limit bounds the recursion for long chains of new ones.
        if (depth + 1 < kMaxDirectoryDepth && !Visited(offsetBase, start))
            ProcessExifDir(start, offsetBase, blockEnd, kind, depth + 1);
    } catch (const std::exception &) {
    }
}

// `dirStart` and `blockEnd` are positions in llData, the latter exclusive. `kind` selects the tag
// table, the trace, the list and the fields that may change. Entries handled before an exception
// keep their effect.
void TImageInfo::ProcessExifDir(std::uint64_t dirStart, std::uint64_t offsetBase,
                                std::uint64_t blockEnd, int kind, int depth) {
    // Recorded before any entry is read, so that a pointer inside this directory back to it is
    // already recognised.
    visited_.emplace_back(offsetBase, dirStart);
    blockEnd = std::min<std::uint64_t>(blockEnd, llData.size());

    const std::uint64_t n = Get16u(dirStart);
    // A directory is a two-byte count and 12 bytes per entry: 10 entries at position 8 end at 8 +
    // 2 + 120 = 130. The 64-bit sum cannot wrap with a 16-bit count.
    if (dirStart + 2 + 12 * n > blockEnd) {
        SetParentError("Illegally sized directory");
        return;
    }
    // The four bytes after the last entry give the offset of the next directory, which
    // ProcessThumbnail later walks. It is kept relative to the offset base, and a value already
    // found is not replaced.
    if (kind == kMainDirectory && ThumbStart == 0 && !TiffFmt) {
        const std::uint64_t next = dirStart + 2 + 12 * n;
        if (next + 4 <= llData.size()) {
            ThumbStart = Get32u(next);
            ThumbLength = std::int64_t(blockEnd) + 3 - ThumbStart;
        }
    }

    const auto exifTable = ExifTagTable();
    const auto gpsTable = GpsTagTable();
    const TTagEntry &unknown = exifTable[kExifTagRows - 1];

    for (std::uint64_t i = 0; i < n; ++i) {
        // An entry holds the tag in 2 bytes, the format in 2, the value count in 4, and in the
        // last 4 either the value or its offset.
        const std::uint64_t p = dirStart + 2 + 12 * i;
        const std::uint16_t tag = std::uint16_t(Get16u(p));
        const std::uint32_t format = Get16u(p + 2);
        const std::uint32_t count = Get32u(p + 4);
        // A damaged entry is passed over; the entries after it are still read.
        if (format >= FormatByteSizes.size() || count >= 0x80000000u)
            continue;
        // Computed in 64 bits, as a count just under 2^31 times the value size would not fit in
        // 32. A format without a size, or a count of zero, gives 0 and is skipped.
        const std::uint64_t byteCount = std::uint64_t(FormatByteSizes[format]) * count;
        if (byteCount == 0)
            continue;
        // Values of up to four bytes lie in the entry itself: two SHORTs are read at p + 8, while
        // a RATIONAL with its 8 bytes is found through the offset.
        const std::uint64_t valuePos =
            byteCount <= 4 ? p + 8 : offsetBase + std::uint64_t(Get32u(p + 8));
        // A value outside the block comes back empty, but the entry is still traced and listed.
        const std::string_view raw = ValueBytes(llData, valuePos, byteCount, blockEnd);

        const TTagEntry *row = &unknown;
        // GPS tags are small numbers with a meaning of their own, so they index their own table
        // directly instead of being searched among the EXIF tags.
        if (kind == kGpsDirectory) {
            if (tag < kGpsTagRows)
                row = &gpsTable[tag];
        } else {
            const int r = FindExifTagRow(tag);
            if (r >= 0)
                row = &exifTable[r];
        }

        std::string text;
        // When texts are not wanted `text` remains empty, and the make, model and date assigned
        // from it below are then empty too.
        if (WantTexts()) {
            if (format == 2) {
                // A text ends at its first zero byte: the padding after it is no character.
                text.assign(raw.substr(0, raw.find('\0')));
            } else if (format == 7) {
                text = "\"" + std::string(raw.substr(0, raw.find('\0'))) + "\"";
            } else {
                text = FormatNumber(raw, int(format), row->Code, row->FormatS);
            }
            // A row's callback produces the final text itself; PrintableText is applied only where
            // there is none.
            if (row->Tag != 0 && row->CallBack) {
                FormatContext context{this, false};
                text = row->CallBack(text, context);
            } else {
                text = PrintableText(text);
            }
            if (tag == kTagUserComment && kind != kGpsDirectory) {
                // The first 8 bytes name the character code, and the last byte is left off: a
                // value of 20 bytes yields the 11 bytes from offset 8. CommentSize follows the
                // same count.
                const std::string_view body =
                    raw.size() > 9 ? raw.substr(8, raw.size() - 9) : std::string_view();
                Comments = Trim(body);
                text = Comments;
                // This is the start of the whole value, character code included, whereas
                // CommentSize leaves the code out.
                CommentPosn = std::uint32_t(valuePos);
                CommentSize = byteCount >= 9 ? std::uint32_t(byteCount - 9) : 0;
            }
            // The line is added before the switch below follows a pointer, so the lines of a
            // nested directory come right after that of the entry leading to it.
            std::string &trace = kind == kThumbDirectory ? ThumbTrace : TraceStr;
            trace += "\r\n";
            trace += row->Desc;
            trace += " = ";
            trace += text;
        }

        // The thumbnail's directory sets nothing but ThumbType. Its other tags, such as make or
        // date, must not overwrite what the main directories gave.
        if (kind == kThumbDirectory) {
            if (tag == kTagCompression)
                ThumbType = RoundHalfEven(GetNumber(raw, int(format)));
        } else if (kind == kMainDirectory) {
            switch (tag) {
            case kTagMake:
                CameraMake = text;
                break;
            case kTagModel:
                CameraModel = text;
                break;
            case kTagDateTime:
                if (HoldsDate(format, count, raw))
                    dt_oset = std::uint32_t(valuePos);
                // DateTimeOriginal wins, also when a directory out of order gives it first.
                if (!dateFromOriginal_)
                    DateTime = text;
                break;
            case kTagSubIfds:
            case kTagExifOffset:
            case kTagInteroperability:
                // Nested directories are walked as main ones, so their tags set the same fields:
                // for width, height or flash the entry read last wins.
                WalkNested(valuePos, format, offsetBase, blockEnd, kMainDirectory, depth);
                break;
            case kTagGpsInfo:
                WalkNested(valuePos, format, offsetBase, blockEnd, kGpsDirectory, depth);
                break;
            case kTagExifVersion:
                exifVersion.assign(raw);
                break;
            case kTagDateTimeOriginal:
                if (HoldsDate(format, count, raw))
                    dt_orig_oset = std::uint32_t(valuePos);
                DateTime = text;
                dateFromOriginal_ = true;
                break;
            case kTagDateTimeDigitized:
                if (HoldsDate(format, count, raw))
                    dt_digi_oset = std::uint32_t(valuePos);
                break;
            case kTagFlash:
                FlashUsed = RoundHalfEven(GetNumber(raw, int(format)));
                break;
            case kTagMakerNote:
                // The note and its position are stored before the decoding, because
                // DecodeMakerNote receives nothing but this object.
                MakerNote.assign(raw);
                MakerOffset = std::uint32_t(valuePos);
                msAvailable = DecodeMakerNote(*this);
                break;
            case kTagExifImageWidth:
                // The position of the entry's value field, not of the value: the two agree only
                // for values of up to four bytes. AdjExifSize therefore checks the format and
                // count kept here before it writes.
                WPosn = std::uint32_t(p + 8);
                Width = RoundHalfEven(GetNumber(raw, int(format)));
                WFormat = int(format);
                WCount = count;
                break;
            case kTagExifImageLength:
                HPosn = std::uint32_t(p + 8);
                Height = RoundHalfEven(GetNumber(raw, int(format)));
                HFormat = int(format);
                HCount = count;
                break;
            default:
                break;
            }
        }

        if (WantList() && row->Tag != 0) {
            // The table row supplies the names and formatting, the file the data. As this follows
            // the switch, a pointer's own entry is listed after the entries of the directory it
            // leads to.
            TTagEntry entry = *row;
            entry.Data = text;
            entry.Raw.assign(raw);
            entry.Size = std::uint32_t(raw.size());
            entry.PRaw = std::uint32_t(valuePos);
            entry.TType = std::uint16_t(format);
            if (kind == kThumbDirectory)
                FIThumbArray.push_back(std::move(entry));
            else
                FITagArray.push_back(std::move(entry));
        }
    }
}

// Decides only whether a thumbnail is there and sets ThumbnailFound. It reads the second directory
// on its own, so neither ThumbStart nor the tag lists are used or changed.
void TImageInfo::LocateThumbnail(std::uint64_t firstDirectory, std::uint64_t offsetBase,
                                 std::uint64_t blockEnd) {
    ThumbnailFound = false;
    try {
        blockEnd = std::min<std::uint64_t>(blockEnd, llData.size());
        // Written with a subtraction after the first test, so that neither a large offset nor a
        // large size can wrap the check.
        const auto fits = [&](std::uint64_t at, std::uint64_t size) {
            return at <= blockEnd && size <= blockEnd - at;
        };
        if (!fits(firstDirectory, 2))
            return;
        const std::uint64_t nextAt =
            firstDirectory + 2 + 12 * std::uint64_t(Get16u(firstDirectory));
        // An offset of zero marks the end of the directory chain: there is no second directory.
        if (!fits(nextAt, 4) || Get32u(nextAt) == 0)
            return;
        const std::uint64_t dir = offsetBase + Get32u(nextAt);
        if (!fits(dir, 2))
            return;
        // A directory cut off by the block's end is still read as far as whole entries fit. With
        // 30 bytes left after the count, 2 entries are read even if it claims 10.
        const std::uint64_t count = std::min<std::uint64_t>(Get16u(dir), (blockEnd - dir - 2) / 12);
        // The first number of each entry that matters here (the first entry of an ID wins).
        static constexpr std::uint16_t kTags[] = {254, 255, 273, 279, 513, 514};
        // An optional keeps an absent tag apart from one stored as zero, and lets the first entry
        // of an ID win.
        std::optional<std::uint32_t> values[std::size(kTags)];
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t p = dir + 2 + 12 * i;
            const std::uint32_t format = Get16u(p + 2);
            const auto tag = std::find(std::begin(kTags), std::end(kTags), Get16u(p));
            if ((format == 3 || format == 4) && tag != std::end(kTags) &&
                !values[tag - std::begin(kTags)])
                values[tag - std::begin(kTags)] = format == 3 ? Get16u(p + 8) : Get32u(p + 8);
        }
        const auto value = [&](std::uint16_t tag) {
            return values[std::find(std::begin(kTags), std::end(kTags), tag) - std::begin(kTags)];
        };
        // Tags 513 and 514 give the offset and length of a JPEG thumbnail. Its first bytes must be
        // FF D8; Get16u follows the block's byte order, so in Intel order the same bytes read as
        // D8FF.
        const auto jpegAt = value(513), jpegLength = value(514);
        if (jpegAt && jpegLength && *jpegLength > 0 && fits(offsetBase + *jpegAt, 2) &&
            (Get16u(offsetBase + *jpegAt) == (MotorolaOrder ? 0xFFD8u : 0xD8FFu))) {
            ThumbnailFound = true;
            return;
        }
        // Without a JPEG the thumbnail can be plain image data in strips, given by tags 273 and
        // 279.
        const auto stripAt = value(273), stripLength = value(279);
        if (!stripAt || !stripLength || *stripLength == 0 || !fits(offsetBase + *stripAt, 1))
            return;
        // In a TIFF file the second directory may be another full page, so it must be marked as a
        // reduced image: bit 0 of tag 254, or the value 2 in tag 255. In an EXIF block that
        // directory is the thumbnail's by definition.
        const std::uint32_t newSubfile = value(254).value_or(0), subfile = value(255).value_or(0);
        ThumbnailFound = !TiffFmt || (newSubfile & 1) != 0 || subfile == 2;
    } catch (const std::exception &) {
        ThumbnailFound = false;
    }
}

// Needs the main walk before it, which sets ThumbStart. True says that the walk raised no
// exception; a directory rejected for its size merely leaves an error text with the parent.
bool TImageInfo::ProcessThumbnail() {
    if (TiffFmt || ThumbStart <= 0)
        return false;
    constexpr std::uint64_t base = 8; // the TIFF header in the EXIF segment
    try {
        ProcessExifDir(base + std::uint64_t(ThumbStart), base, llData.size(), kThumbDirectory);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Estimates the equivalent focal length from the sensor size, which follows from the pixel
// dimensions and the focal plane resolution. Any missing input ends the method without adding a
// tag.
void TImageInfo::Calc35Equiv() {
    if (LookupTag("FocalLengthin35mmFilm") >= 0)
        return;
    int unit = GetRawInt("FocalPlaneResolutionUnit");
    if (unit <= 0)
        unit = GetRawInt("ResolutionUnit");
    double mmPerUnit = 0;
    // Unit 2 is the inch and 3 the centimetre; with any other the resolution cannot be turned into
    // millimetres.
    if (unit == 2)
        mmPerUnit = 25.4;
    else if (unit == 3)
        mmPerUnit = 10;
    else
        return;
    const double f = GetRawFloat("FocalLength");
    if (f == 0)
        return;
    const int xRes = GetRawInt("FocalPlaneXResolution");
    const int yRes = GetRawInt("FocalPlaneYResolution");
    // Pixels divided by pixels per unit, in millimetres. With unit 3, 3600 pixels at 1000 per
    // centimetre make 10 * 3600 / 1000 = 36 mm.
    const double w = xRes > 0 ? mmPerUnit * Width / xRes : 0;
    const double h = yRes > 0 ? mmPerUnit * Height / yRes : 0;
    // A side of zero means that a dimension or resolution is missing; going on could divide by a
    // zero diagonal.
    if (w * h <= 0)
        return;
    // 43.2666 mm is the diagonal of a 36 × 24 mm frame. A sensor of that size gives a ratio of 1,
    // and a 50 mm lens then reads "50.00".
    const double ratio = 43.26661531 / std::sqrt(w * w + h * h);
    const int row = LookupTagDefn("FocalLengthIn35mmFilm");
    if (row < 0)
        return;
    TTagEntry entry = ExifTagTable()[row];
    entry.Data = fmt::sprintf("%5.2f", f * ratio);
    // The value is computed, so no bytes in the file back it. GetRawFloat gives 0 for this entry;
    // the result is found in Data alone.
    entry.Raw.clear();
    entry.Size = 0;
    entry.FormatS = "%s mm";
    entry.TType = 10;
    FITagArray.push_back(entry);
    TraceStr += "\r\nFocal Length in 35mm Film = " + entry.Data;
}

// Takes the height first, then the width. False means that no change was needed or possible, for
// instance because the directories gave no size.
bool TImageInfo::AdjExifSize(int nh, int nw) {
    if (Height <= 0 || Width <= 0 || (Height == nh && Width == nw) || nh <= 0 || nw <= 0)
        return false;
    // Only a single SHORT or LONG value lies in the entry itself.
    auto encode = [this](int format, std::uint32_t count, int value, std::string &bytes) {
        // A SHORT cannot hold more than 65535, so a new side of 70000 is refused there but
        // accepted in a LONG.
        if (count != 1 || (format != 3 && format != 4) || (format == 3 && value > 0xFFFF))
            return false;
        bytes.assign(format == 3 ? 2 : 4, '\0');
        if (format == 3)
            WriteInt16(bytes, std::uint16_t(value), 0);
        else
            WriteInt32(bytes, std::uint32_t(value), 0);
        return true;
    };
    // Both values are encoded before either is written, so a side that does not fit leaves the
    // segment with its old pair.
    std::string h, w;
    if (!encode(HFormat, HCount, nh, h) || !encode(WFormat, WCount, nw, w))
        return false;
    if (!WriteSegment(HPosn, h) || !WriteSegment(WPosn, w))
        return false;
    // Updated only after both writes, so these fields keep describing the segment and a repeated
    // call with the same size does nothing.
    Height = nh;
    Width = nw;
    return true;
}

} // namespace lightexif
