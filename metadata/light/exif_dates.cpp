// The light reader's dates and its writes in place into the EXIF segment it read: the
// stored dates, single numbers and texts keep their size, so the segment keeps its layout.
#include "metadata/light/image_info.h"
#include "metadata/light/img_data.h"
#include "metadata/light/value_text.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>

namespace lightexif {

namespace {

// Reads exactly length digits at the given offset. The digit test is needed because from_chars
// accepts a leading minus and stops quietly at the first other character, so "-123" or "12 4"
// would pass as a year.
bool Number(std::string_view text, std::size_t at, std::size_t length, int &value) {
    if (at + length > text.size())
        return false;
    const char *first = text.data() + at;
    for (std::size_t i = 0; i < length; ++i)
        if (first[i] < '0' || first[i] > '9')
            return false;
    return std::from_chars(first, first + length, value).ec == std::errc();
}

// Only an entry of the block's own directories knows where its value lies; maker-note
// entries carry no position (and would be written over the segment's first bytes).
bool Writable(const TTagEntry &e) {
    return e.TID == 0 && e.PRaw != 0;
}

std::string Format(std::chrono::sys_seconds time) {
    return fmt::format("{:%Y:%m:%d %H:%M:%S}", time);
}

} // namespace

std::optional<std::chrono::sys_seconds> TImageInfo::ExifDateToDateTime(std::string_view text) {
    int y, mo, d, h, mi, s;
    // The offsets are those of "2024:05:01 09:30:00". The separators between the numbers are not
    // compared, so "2024-05-01T09:30:00" is read too; blanks in place of digits give no date.
    if (!Number(text, 0, 4, y) || !Number(text, 5, 2, mo) || !Number(text, 8, 2, d) ||
        !Number(text, 11, 2, h) || !Number(text, 14, 2, mi) || !Number(text, 17, 2, s))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // date.ok() rejects month 0 and days such as February 30, so an all-zero date yields nothing.
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return sys_days(date) + hours(h) + minutes(mi) + seconds(s);
}

std::optional<std::chrono::sys_seconds> TImageInfo::ExtrDateTime(std::uint32_t pos) const {
    if (pos >= llData.size())
        return std::nullopt;
    try {
        // Near the end of the data the view is shorter than 19 bytes, and Number then fails on the
        // missing digits. The catch covers bytes of a file that can no longer be fetched.
        return ExifDateToDateTime(
            llData.View(pos, std::min<std::uint64_t>(19, llData.size() - pos)));
    } catch (const std::out_of_range &) {
        return std::nullopt;
    }
}

std::optional<std::chrono::sys_seconds> TImageInfo::GetImgDateTime() const {
    // The first position that is set decides: its result is returned even when the text there is
    // no date.
    for (const std::uint32_t pos : {dt_oset, dt_orig_oset, dt_digi_oset})
        if (pos > 0)
            return ExtrDateTime(pos);
    return std::nullopt;
}

// Keeps two copies in step: llData, and the parent's EXIF section when there is one and the data
// is not a TIFF file. Both ranges are checked before either copy changes, so a refusal leaves both
// as they were.
bool TImageInfo::WriteSegment(std::uint64_t pos, std::string_view bytes) {
    if (pos > llData.size() || bytes.size() > llData.size() - pos)
        return false;
    std::string *segment = nullptr;
    if (parent && parent->ExifSegment >= 0 && !TiffFmt)
        segment = &parent->sections[parent->ExifSegment].data;
    if (segment && (pos > segment->size() || bytes.size() > segment->size() - pos))
        return false;
    if (!llData.Write(pos, bytes))
        return false;
    if (segment)
        segment->replace(pos, bytes.size(), bytes);
    return true;
}

bool TImageInfo::SetDateTimeStr(std::uint32_t pos, std::chrono::sys_seconds time) {
    // Only where the walk found a date value big enough for the text; anywhere else the
    // 19 bytes would overwrite neighbouring entries.
    if (pos == 0 || (pos != dt_oset && pos != dt_orig_oset && pos != dt_digi_oset))
        return false;
    const std::string text = Format(time);
    // A year above 9999 makes the text longer than 19 characters and is refused here.
    return text.size() == 19 && WriteSegment(pos, text);
}

int TImageInfo::AdjDateTime(int days, int hours, int mins, int secs) {
    // The parts are signed and simply added: 1 day and -2 hours shift by 22 hours.
    const auto shift = std::chrono::days(days) + std::chrono::hours(hours) +
                       std::chrono::minutes(mins) + std::chrono::seconds(secs);
    int written = 0;
    for (const std::uint32_t pos : {dt_oset, dt_orig_oset, dt_digi_oset})
        if (pos > 0)
            if (const auto t = ExtrDateTime(pos))
                written += SetDateTimeStr(pos, *t + shift);
    // The number of dates rewritten, 0 to 3; a stored text that does not parse is passed over.
    return written;
}

// Unlike AdjDateTime, this does not read the old text, so it also fills a date field that holds
// blanks.
int TImageInfo::OverwriteDateTime(std::chrono::sys_seconds time) {
    int written = 0;
    for (const std::uint32_t pos : {dt_oset, dt_orig_oset, dt_digi_oset})
        if (pos > 0)
            written += SetDateTimeStr(pos, time);
    return written;
}

bool TImageInfo::WriteThruInt(std::string_view name, std::int64_t value) {
    const int i = LookupTag(name);
    if (i < 0)
        return false;
    const TTagEntry &e = FITagArray[i];
    if (!Writable(e))
        return false;
    std::string bytes;
    // TIFF types 3 and 8 are 16-bit numbers, 4 and 9 are 32-bit ones, unsigned and signed. The
    // casts keep the low bits, so -1 is stored as FF FF in a type 8 field.
    if (e.TType == 3 || e.TType == 8) {
        bytes.resize(2);
        WriteInt16(bytes, std::uint16_t(value), 0);
    } else if (e.TType == 4 || e.TType == 9) {
        bytes.resize(4);
        WriteInt32(bytes, std::uint32_t(value), 0);
    } else {
        return false;
    }
    // The entry must have held at least this many bytes, or the write would run into whatever
    // follows it.
    if (e.Raw.size() < bytes.size())
        return false;
    return WriteSegment(e.PRaw, bytes);
}

bool TImageInfo::WriteThruString(std::string_view name, std::string_view value) {
    const int i = LookupTag(name);
    // Size 0 is refused here because back() below needs at least one byte.
    if (i < 0 || FITagArray[i].Size == 0 || !Writable(FITagArray[i]))
        return false;
    const TTagEntry &e = FITagArray[i];
    // Fits the text to the field: with Size 10, "Canon" is followed by five NULs, and a
    // 12-character text is cut to nine characters and one NUL.
    std::string bytes(value.substr(0, e.Size));
    bytes.resize(e.Size, '\0');
    bytes.back() = '\0'; // always terminated
    return WriteSegment(e.PRaw, bytes);
}

bool TImageInfo::SetExifComment(std::string_view text) {
    // The explicit length 8 keeps the three NULs of the character code prefix; without it the
    // string would end after "ASCII". Prefix and final NUL count towards the field, so one of 20
    // bytes has room for 11 characters of text.
    std::string value("ASCII\0\0\0", 8);
    value.append(text);
    return WriteThruString("UserComment", value);
}

} // namespace lightexif
