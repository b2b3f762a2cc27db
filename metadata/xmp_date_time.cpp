/*
 * Turns day-count date-times into XMP date texts and back, going through broken-down fields in
 * both directions. Writing decodes the number, prints the fields and adds a zone that is either
 * given or worked out from the local time zone. Reading walks the text once from left to right,
 * fills the fields as far as the text goes, and shifts the result to local time when a zone is
 * present. Input that does not fit gives an empty string or an empty optional.
 */
#include "metadata/xmp_date_time.h"

#include "metadata/date_time.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace orvex {

namespace {

// std::tm counts years from 1900 and months from 0, so May 2024 becomes tm_year 124 and tm_mon 4.
std::tm ToTm(const DateTimeFields &f) {
    std::tm t{};
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    // A negative value lets mktime work out whether summer time is in force at that date.
    t.tm_isdst = -1;
    return t;
}

// The local time zone's offset from UTC, in minutes, at a local date-time.
int LocalOffsetMinutes(const DateTimeFields &f) {
    std::tm t = ToTm(f);
    if (std::mktime(&t) == std::time_t(-1) && t.tm_year != 69)
        return 0;
    // tm_gmtoff is in seconds east of UTC: 19800 gives 330 minutes, which is +05:30.
    return int(std::lround(double(t.tm_gmtoff) / 60.0));
}

// A forward-only cursor over text it does not own. At the end Peek gives a null character, which
// is neither a digit nor a zone start, so callers can test it without asking AtEnd first.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    bool Skip() {
        if (AtEnd())
            return false;
        ++pos_;
        return true;
    }
    // Takes exactly count digits. On failure the digits already read stay consumed and value holds
    // a partial number, so the caller has to give up rather than retry.
    bool Digits(int count, int &value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            char c = Peek();
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

bool IsZoneStart(char c) {
    return c == 'Z' || c == 'z' || c == '+' || c == '-';
}

} // namespace

std::string DateTimeToXMPString(double value, bool applyLocalBias) {
    auto fields = TryDecodeDateTime(value);
    if (!fields)
        return {};
    // The explicit std::optional<int> selects the zone overload; a plain int would convert to bool
    // and call this function again.
    return DateTimeToXMPString(
        value, applyLocalBias ? std::optional<int>(LocalOffsetMinutes(*fields)) : std::nullopt);
}

std::string DateTimeToXMPString(double value, std::optional<int> zoneMinutes) {
    auto fields = TryDecodeDateTime(value);
    if (!fields)
        return {};
    const DateTimeFields &f = *fields;
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", f.year, f.month,
                                   f.day, f.hour, f.minute, f.second, f.millisecond);
    if (zoneMinutes) {
        const int offset = *zoneMinutes;
        // The sign is written on its own, so -210 becomes "-03:30" with both parts positive.
        const int magnitude = offset < 0 ? -offset : offset;
        text +=
            fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    }
    return text;
}

std::optional<int> XMPZoneOf(std::string_view text) {
    // Padding goes first, because the zone is looked for at the very end of the text.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z'))
        return 0;
    if (text.size() < 6)
        return std::nullopt;
    const std::string_view zone = text.substr(text.size() - 6);
    // A date alone ends with "-dd": only a zone after a time, or a zone alone, counts.
    if (text.size() > 6 && text.find('T') == std::string_view::npos &&
        text.find(' ') == std::string_view::npos)
        return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if ((zone[0] != '+' && zone[0] != '-') || !digit(zone[1]) || !digit(zone[2]) ||
        zone[3] != ':' || !digit(zone[4]) || !digit(zone[5]))
        return std::nullopt;
    const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const int offset = hours * 60 + minutes;
    return zone[0] == '-' ? -offset : offset;
}

std::optional<double> XMPStringToDateTime(std::string_view text) {
    Scanner s(text);
    DateTimeFields f;
    // Month and day start at 1, so "2024" or "2024-05" still names a day, the first one.
    f.month = 1;
    f.day = 1;
    if (!s.Digits(4, f.year))
        return std::nullopt;
    bool hasZone = false;
    int zoneMinutes = 0;
    if (!s.AtEnd()) {
        if (!s.Skip() || !s.Digits(2, f.month))
            return std::nullopt;
        if (!s.AtEnd()) {
            if (!s.Skip() || !s.Digits(2, f.day))
                return std::nullopt;
        }
    }
    if (!s.AtEnd()) {
        if (!s.Skip() || !s.Digits(2, f.hour) || !s.Skip() || !s.Digits(2, f.minute))
            return std::nullopt;
        // Seconds are optional: a zone may follow the minutes directly, as in "10:20Z".
        if (!s.AtEnd() && !IsZoneStart(s.Peek())) {
            if (!s.Skip() || !s.Digits(2, f.second))
                return std::nullopt;
            if (s.Peek() == '.') {
                s.Skip();
                // A fraction of a second: ".5" is half a second.
                int scale = 100;
                bool any = false;
                while (s.Peek() >= '0' && s.Peek() <= '9') {
                    // The first three digits count 100, 10 and 1 milliseconds. After that scale is
                    // 0, so further digits are consumed but add nothing: ".1239" gives 123.
                    f.millisecond += (s.Peek() - '0') * scale;
                    scale /= 10;
                    any = true;
                    s.Skip();
                }
                if (!any)
                    return std::nullopt;
            }
        }
        if (!s.AtEnd()) {
            char c = s.Peek();
            s.Skip();
            if (c == 'Z' || c == 'z') {
                hasZone = true;
            } else if (c == '+' || c == '-') {
                int hours = 0, minutes = 0;
                if (!s.Digits(2, hours) || !s.Skip() || !s.Digits(2, minutes) || hours > 23 ||
                    minutes > 59)
                    return std::nullopt;
                hasZone = true;
                zoneMinutes = (hours * 60 + minutes) * (c == '-' ? -1 : 1);
            } else {
                return std::nullopt;
            }
            if (!s.AtEnd())
                return std::nullopt;
        }
    }
    // Encoding comes before the zone shift, so fields it refuses end here; timegm would roll them
    // over into another date.
    auto value = TryEncodeDateTime(f);
    if (!value || !hasZone)
        return value;
    // Given in UTC plus an offset: shown in local time, as the rest of the program does.
    std::tm t = ToTm(f);
    // An offset east of UTC is subtracted: 12:00+02:00 is 10:00 UTC.
    std::time_t when = timegm(&t) - std::time_t(zoneMinutes) * 60;
    std::tm local{};
    if (!localtime_r(&when, &local))
        return std::nullopt;
    DateTimeFields l;
    l.year = local.tm_year + 1900;
    l.month = local.tm_mon + 1;
    l.day = local.tm_mday;
    l.hour = local.tm_hour;
    l.minute = local.tm_min;
    l.second = local.tm_sec;
    // time_t holds whole seconds, so the milliseconds are carried over from the parsed text.
    l.millisecond = f.millisecond;
    return TryEncodeDateTime(l);
}

} // namespace orvex
