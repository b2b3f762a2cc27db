/*
 * Turns the IPTC datasets of an APP13 payload into an editable tag list and back into a payload.
 * Parsing walks the bytes, takes names and descriptions from a fixed table and gathers repeated
 * datasets into one comma text; writing splits that text into separate datasets again. Adding a
 * value changes the entry already listed under that name or creates one from the table. The list
 * lives in fITagArray, while files are reached through the parent, which processes a file before
 * its segment is parsed and receives the new payload before it writes one.
 */
#include "metadata/light/iptc_info.h"

#include "metadata/light/img_data.h"
#include "metadata/light/value_text.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>

namespace lightexif {

namespace {

struct DatasetDef {
    std::uint16_t record;
    std::uint16_t dataset;
    const char *name;
    const char *desc;
};

// LookupTagDefn returns positions in this order, and IptcDatasetTable keeps it. The SKIP row lets
// ParseEntries recognise dataset 2:0 and drop it, because IPTCArrayToBuffer writes that dataset
// itself.
const DatasetDef kDatasets[] = {
    {2, 0, "SKIP", "Record Version"},
    {2, 3, "ObjectType", "Object Type Ref"},
    {2, 4, "ObjectAttr", "Object Attribute Ref"},
    {2, 5, "ObjectName", "Object name"},
    {2, 7, "EditStatus", "Edit Status"},
    {2, 8, "EditorialUpdate", "Editorial Update"},
    {2, 10, "Urgency", "Urgency"},
    {2, 12, "SubRef", "Subject Reference"},
    {2, 15, "Category", "Category"},
    {2, 20, "SuppCategory", "Supplemental category"},
    {2, 22, "FixtureID", "Fixture ID"},
    {2, 25, "Keywords", "Keywords"},
    {2, 26, "ContentLocCode", "Content Location Code"},
    {2, 27, "ContentLocName", "Content Location Name"},
    {2, 30, "ReleaseDate", "Release Date"},
    {2, 35, "ReleaseTime", "Release Time"},
    {2, 37, "ExpireDate", "Expiration Date"},
    {2, 38, "ExpireTime", "Expiration Time"},
    {2, 40, "SpecialInstru", "Special Instructions"},
    {2, 42, "ActionAdvised", "Action Advised"},
    {2, 45, "RefService", "Reference Service"},
    {2, 47, "RefDate", "Reference Date"},
    {2, 50, "RefNumber", "Reference Number"},
    {2, 55, "DateCreated", "Date created"},
    {2, 60, "TimeCreated", "Time created"},
    {2, 62, "DigitizeDate", "Digital Creation Date"},
    {2, 63, "DigitizeTime", "Digital Creation Time"},
    {2, 65, "OriginatingProgram", "Originating Program"},
    {2, 70, "ProgramVersion", "Program version"},
    {2, 75, "ObjectCycle", "Object Cycle"},
    {2, 80, "ByLine", "ByLine"},
    {2, 85, "ByLineTitle", "ByLine Title"},
    {2, 90, "City", "City"},
    {2, 92, "SubLocation", "Sublocation"},
    {2, 95, "State", "Province/State"},
    {2, 100, "LocationCode", "Country/Primary Location Code"},
    {2, 101, "LocationName", "Country/Primary Location Name"},
    {2, 103, "TransmissionRef", "Original Transmission Reference"},
    {2, 105, "ImageHeadline", "Image headline"},
    {2, 110, "ImageCredit", "Image credit"},
    {2, 115, "Source", "Source"},
    {2, 116, "Copyright", "Copyright Notice"},
    {2, 118, "Contact", "Contact"},
    {2, 120, "ImageCaption", "Image caption"},
    {2, 122, "ImageCaptionWriter", "Image caption writer"},
    {2, 130, "ImageType", "Image type"},
    {2, 131, "Orientation", "Image Orientation"},
    {2, 135, "LangID", "Language ID"},
    {8, 10, "Subfile", "Subfile"},
};
static_assert(std::size(kDatasets) == 49);

// Datasets 2:20 and 2:25 are held as one entry with a comma text. Parsing, AddOrAppend and writing
// all ask here, so a list is split on output exactly when it was merged on input.
bool Repeatable(const TTagEntry &e) {
    return e.ICode == 2 && (e.Tag == 20 || e.Tag == 25);
}

// Existing items keep their order and spelling. A new item is trimmed and compared without regard
// to case, so "a,b" merged with "B, c" gives "a,b,c". Accepted items join the comparison, so
// duplicates inside the added text are dropped too.
std::string MergeLists(const std::string &existing, const std::string &added) {
    std::vector<std::string> items = SplitCommaText(existing);
    for (const std::string &raw : SplitCommaText(added)) {
        const std::string item = Trim(raw);
        const bool present = std::any_of(items.begin(), items.end(), [&](const std::string &x) {
            return EqualsNoCase(x, item);
        });
        if (!present)
            items.push_back(item);
    }
    return CommaText(items);
}

} // namespace

std::span<const TTagEntry> IptcDatasetTable() {
    // Built on the first call and kept until the program ends, which keeps the returned span
    // valid.
    static const std::vector<TTagEntry> table = [] {
        std::vector<TTagEntry> t;
        for (const DatasetDef &d : kDatasets) {
            TTagEntry e;
            e.ICode = d.record;
            e.Tag = d.dataset;
            e.Name = d.name;
            e.Desc = d.desc;
            t.push_back(std::move(e));
        }
        return t;
    }();
    return table;
}

std::string CommaText(const std::vector<std::string> &items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        const std::string &item = items[i];
        // An empty item is quoted as well: written bare at the end of the text, it would be lost
        // when SplitCommaText reads it back.
        if (item.find_first_of(" ,\"") == std::string::npos && !item.empty()) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// A quote counts as an opening one only at the start of an item: x,"a ""b""" gives the two items x
// and a "b". Empty text gives no items, and a comma at the very end adds none. Blanks around an
// unquoted item are kept, which is why MergeLists trims what it adds.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text between the closing quote and the next comma is dropped; otherwise it would
            // start an item of its own.
            while (i < text.size() && text[i] != ',')
                ++i;
        } else {
            while (i < text.size() && text[i] != ',')
                item += text[i++];
        }
        items.push_back(item);
        if (i < text.size() && text[i] == ',')
            ++i;
    }
    return items;
}

bool TIptcInfo::SetTagByIdx(std::size_t i, const std::string &text) {
    if (i >= fITagArray.size())
        return false;
    fITagArray[i].Data = text;
    return true;
}

int TIptcInfo::LookupTag(std::string_view name) const {
    return FindEntry(fITagArray, name);
}

int TIptcInfo::LookupTagByDesc(std::string_view desc) const {
    return FindEntry(fITagArray, desc, &TTagEntry::Desc);
}

// Gives a row of IptcDatasetTable, not a position in fITagArray; the two kinds of index must not
// be mixed.
int TIptcInfo::LookupTagDefn(std::string_view name) {
    const auto table = IptcDatasetTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (EqualsNoCase(table[i].Name, name))
            return int(i);
    return -1;
}

// Appends without looking for an entry of the same name, so a non-repeatable dataset that occurs
// twice in a payload stays two entries. An entry with Tag 0 is not stored.
int TIptcInfo::AddTagToArray(const TTagEntry &entry) {
    if (entry.Tag != 0)
        fITagArray.push_back(entry);
    return int(fITagArray.size()) - 1;
}

// A listed entry is overwritten, except that an empty value leaves its text alone. A name not yet
// listed is created from the table, even with an empty value; -1 means that neither the list nor
// the table has it.
int TIptcInfo::AddTag(std::string_view name, const std::string &value) {
    const int i = LookupTag(name);
    if (i >= 0) {
        if (!value.empty())
            fITagArray[i].Data = value;
        return i;
    }
    const int row = LookupTagDefn(name);
    if (row < 0)
        return -1;
    TTagEntry e = IptcDatasetTable()[row];
    e.Data = value;
    fITagArray.push_back(std::move(e));
    return int(fITagArray.size()) - 1;
}

int TIptcInfo::AppendToTag(std::string_view name, const std::string &value) {
    const int i = LookupTag(name);
    // The first value goes through MergeLists too, so that it is quoted and freed of duplicates
    // like later ones.
    if (i < 0)
        return AddTag(name, MergeLists({}, value));
    if (!value.empty())
        fITagArray[i].Data = MergeLists(fITagArray[i].Data, value);
    return i;
}

// The table decides between appending and overwriting, so a name it lacks, such as Custom_200,
// gives -1 here even if the list holds it. AddTag looks in the list first.
int TIptcInfo::AddOrAppend(std::string_view name, const std::string &value) {
    const int row = LookupTagDefn(name);
    if (row < 0)
        return -1;
    return Repeatable(IptcDatasetTable()[row]) ? AppendToTag(name, value) : AddTag(name, value);
}

// Never creates an entry: an absent name gives -1, and an empty value changes nothing but still
// yields the index.
int TIptcInfo::UpdateTag(std::string_view name, const std::string &value) {
    const int i = LookupTag(name);
    if (i >= 0 && !value.empty())
        fITagArray[i].Data = value;
    return i;
}

void TIptcInfo::RemoveTag(std::string_view name) {
    const int i = LookupTag(name);
    if (i >= 0)
        fITagArray.erase(fITagArray.begin() + i);
}

std::string TIptcInfo::GetTag(std::string_view name, const std::string &defaultValue) const {
    const int i = LookupTag(name);
    return i < 0 ? defaultValue : fITagArray[i].Data;
}

// A missing tag reads as empty text, which splits into no items, so the caller gets an empty list
// and not one blank item.
std::vector<std::string> TIptcInfo::GetMultiPartTag(std::string_view name) const {
    return SplitCommaText(GetTag(name, {}));
}

// Reads each dataset as record byte, dataset byte, two length bytes and value. Rows are matched on
// record and dataset together; unknown datasets of record 2 or 8 are kept under a name such as
// Custom_200. A buffer without a starting 0x1C yields no entries.
std::vector<TTagEntry> TIptcInfo::ParseEntries(std::string_view buffer) {
    std::vector<TTagEntry> entries;
    const auto table = IptcDatasetTable();
    const auto marker = buffer.find("Photoshop 3.0");
    // The marker text is 13 bytes long, so the scan starts just behind it; without a marker it
    // starts at offset 13.
    std::size_t pos = (marker == std::string_view::npos ? 0 : marker) + 13;
    // The first dataset: a 0x1C followed by record 2 or 8.
    while (pos + 1 < buffer.size() &&
           !(buffer[pos] == '\x1C' && (buffer[pos + 1] == 2 || buffer[pos + 1] == 8)))
        ++pos;
    ++pos; // the record byte follows the 0x1C
    while (pos + 4 <= buffer.size()) {
        const int record = static_cast<unsigned char>(buffer[pos]);
        const int dataset = static_cast<unsigned char>(buffer[pos + 1]);
        // The high byte comes first: 0x01 and 0x2C make 300. The casts matter because a plain char
        // can be negative.
        const std::size_t length = std::size_t(static_cast<unsigned char>(buffer[pos + 2])) << 8 |
                                   static_cast<unsigned char>(buffer[pos + 3]);
        // A length running past the buffer is cut by substr, so the last value may be shorter than
        // declared; pos then lies beyond the end and the loop stops.
        const std::string_view value = buffer.substr(pos + 4, length);
        // Advanced before the checks below, so that a continue moves on to the next dataset. With
        // pos 10 and length 5 the next record byte is at 20.
        pos += 4 + length + 1; // the next 0x1C is skipped
        if (record != 2 && record != 8)
            continue;
        const auto row = std::find_if(table.begin(), table.end(), [&](const TTagEntry &t) {
            return t.ICode == record && t.Tag == dataset;
        });
        TTagEntry e;
        if (row == table.end()) {
            e.Name = e.Desc = "Custom_" + std::to_string(dataset);
            e.Tag = std::uint16_t(dataset);
            e.ICode = std::uint16_t(record);
            e.Size = 64;
        } else {
            if (EqualsNoCase(row->Name, "SKIP"))
                continue;
            e = *row;
        }
        e.Data.assign(value);
        entries.push_back(std::move(e));
    }
    return entries;
}

// Repeated datasets gather in one entry: keywords sea and New York become sea,"New York". A single
// keyword dataset whose text holds commas is split into several items on the same path.
void TIptcInfo::ParseIPTCArray(std::string_view buffer) {
    Reset();
    for (TTagEntry &e : ParseEntries(buffer)) {
        if (Repeatable(e))
            AppendToTag(e.Name, e.Data);
        else
            AddTagToArray(e);
    }
}

// A negative IPTCSegment means the parent has no such segment; the list then stays empty.
void TIptcInfo::ParseIPTCArray() {
    Reset();
    if (parent && parent->IPTCSegment >= 0)
        ParseIPTCArray(parent->sections[parent->IPTCSegment].data);
}

// Works on the raw entries, so repeated datasets give a line each and are not merged, and
// fITagArray is not involved.
std::vector<std::string> TIptcInfo::ParseIPTCStrings(std::string_view buffer) {
    std::vector<std::string> lines;
    for (const TTagEntry &e : ParseEntries(buffer))
        lines.push_back(e.Desc + " = " + e.Data);
    return lines;
}

// The datasets are collected first because their size s precedes them in the output. One City
// entry "Oslo" takes 5 + 4 = 9 bytes, so with the 7 bytes of the version dataset s is 16.
std::string TIptcInfo::IPTCArrayToBuffer() const {
    std::string datasets;
    auto put = [&](const TTagEntry &e, std::string_view value) {
        // The length field has two bytes, so a longer value is cut at 65535 to keep the stated
        // length equal to the bytes written.
        const std::size_t n = std::min<std::size_t>(value.size(), 0xFFFF);
        datasets += '\x1C';
        datasets += char(e.ICode);
        datasets += char(e.Tag);
        datasets += char(n >> 8);
        datasets += char(n & 0xFF);
        datasets.append(value.substr(0, n));
    };
    for (const TTagEntry &e : fITagArray) {
        if (Repeatable(e)) {
            for (const std::string &part : SplitCommaText(e.Data)) {
                const std::string item = Trim(part);
                if (item.empty())
                    break;
                put(e, item);
            }
        } else {
            put(e, e.Data);
        }
    }
    // The version dataset has 7 bytes, so the rest must be odd for an even total: 8 bytes are
    // padded to 9, giving 16. The pad is counted in s, and ParseEntries passes over it as the byte
    // it skips after the last value.
    if (datasets.size() % 2 == 0)
        datasets += '\0';
    // The explicit lengths here and below are needed because the literals hold zero bytes, where a
    // plain C string would end.
    const std::string version("\x1C\x02\x00\x00\x02\x00\x02", 7);
    const std::size_t s = version.size() + datasets.size();
    std::string out("Photoshop 3.0\0008BIM\x04\x04\x00\x00", 22);
    out += char((s >> 24) & 0xFF);
    out += char((s >> 16) & 0xFF);
    out += char((s >> 8) & 0xFF);
    out += char(s & 0xFF);
    out += version;
    out += datasets;
    out.append("8BIM\x04\x0B\x00\x00\x00\x00\x00\x00", 12);
    return out;
}

std::string IptcTimeZoneText(std::chrono::sys_seconds localTime) {
    // The offset in force at that time, asked of the C library for the local zone.
    const std::time_t t = std::time_t(localTime.time_since_epoch().count());
    std::tm utc{};
    gmtime_r(&t, &utc);
    // gmtime_r sets this to 0, which mktime would take as standard time; -1 makes it work out
    // daylight saving for that date.
    utc.tm_isdst = -1;
    const std::time_t asLocal = std::mktime(&utc); // the UTC fields read as local time
    // In a zone one hour ahead, 12:00 read as local time is 11:00 UTC, so the difference is 3600.
    // A failed mktime counts as no offset.
    const long offset = asLocal == std::time_t(-1) ? 0 : long(t - asLocal);
    const long magnitude = offset < 0 ? -offset : offset;
    // The sign is split off first, so the divisions work on a positive number: -12600 gives 3
    // hours and 210 % 60 = 30 minutes, hence "-0330".
    return fmt::format("{}{:02}{:02}", offset > 0 ? '+' : '-', magnitude / 3600,
                       (magnitude / 60) % 60);
}

// The prefix forms the tag names, so "Release" sets ReleaseDate and ReleaseTime; names known to
// neither the list nor the table store nothing. 2024-03-05 14:07:09 becomes 20240305 and 140709
// plus the zone suffix.
void TIptcInfo::SetDateTimeExt(std::string_view prefix, std::chrono::sys_seconds time) {
    const bool standard = EqualsNoCase(prefix, "default");
    const std::string dateName = standard ? "DateCreated" : std::string(prefix) + "Date";
    const std::string timeName = standard ? "TimeCreated" : std::string(prefix) + "Time";
    AddTag(dateName, fmt::format("{:%Y%m%d}", time));
    AddTag(timeName, fmt::format("{:%H%M%S}", time) + IptcTimeZoneText(time));
}

// Joins both texts and reads fixed-width digits: 20240305 and 140709+0100 give 2024, 3, 5, 14, 7,
// 9, and the zone suffix is not applied. A missing time reads as midnight, while a missing date
// becomes zeros, which date.ok() rejects.
std::optional<std::chrono::sys_seconds> TIptcInfo::GetDateTime() const {
    const std::string text = GetTag("DateCreated", "00000000") + GetTag("TimeCreated", "000000");
    int v[6];
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        // Length and digits are checked before from_chars, so v[i] always receives a number.
        if (at + widths[i] > text.size() ||
            !std::all_of(text.begin() + long(at), text.begin() + long(at + widths[i]),
                         [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::from_chars(text.data() + at, text.data() + at + widths[i], v[i]);
        at += widths[i];
    }
    using namespace std::chrono;
    const year_month_day date{year{v[0]}, month{unsigned(v[1])}, day{unsigned(v[2])}};
    if (!date.ok() || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return std::nullopt;
    return sys_days(date) + hours(v[3]) + minutes(v[4]) + seconds(v[5]);
}

// The old entries go before the file is processed, so the result reflects only what was parsed
// from the new segment.
bool TIptcInfo::ReadFile(const std::string &fname) {
    if (!parent || parent->IptcObj.get() == this)
        return false;
    Reset();
    parent->ProcessFile(fname);
    if (parent->IPTCSegment >= 0)
        ParseIPTCArray(parent->sections[parent->IPTCSegment].data);
    return HasData();
}

// The payload must reach the parent before WriteEXIFJpeg, which is not passed the datasets. An
// exception while the segment is made becomes the error text and false, and WriteEXIFJpeg is not
// called.
bool TIptcInfo::WriteFile(const std::string &fname, const JpegImage &image, std::string *error) {
    if (!parent)
        return false;
    try {
        parent->MakeIPTCSegment(IPTCArrayToBuffer());
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
    return parent->WriteEXIFJpeg(image, fname, true, error);
}

} // namespace lightexif
