/*
 * Converts between day-count doubles and calendar fields, and between those and text. Both
 * formatters decode first and return an empty string when that fails; the text parser only splits
 * out numbers and leaves the calendar checks to the encoder. The sign belongs to the day alone:
 * -1.25 is 29 December 1899 at 06:00, and -0.25 decodes to the same moment as 0.25.
 */
#include "metadata/date_time.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>

namespace orvex {

namespace {

constexpr std::chrono::sys_days kOrigin = std::chrono::sys_days(std::chrono::year_month_day(
    std::chrono::year(1899), std::chrono::month(12), std::chrono::day(30)));

} // namespace

std::optional<double> TryEncodeDateTime(const DateTimeFields &f) {
    using namespace std::chrono;
    if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || f.hour < 0 ||
        f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59 ||
        f.millisecond < 0 || f.millisecond > 999)
        return std::nullopt;
    year_month_day ymd{year(f.year), month(unsigned(f.month)), day(unsigned(f.day))};
    // Refuses a day the month lacks, such as 29 February 2023.
    if (!ymd.ok())
        return std::nullopt;
    double days = double((sys_days(ymd) - kOrigin).count());
    double time =
        (f.hour * 3600000.0 + f.minute * 60000.0 + f.second * 1000.0 + f.millisecond) / 86400000.0;
    // Before the origin the day is negative and the time still counts forwards.
    return days >= 0 ? days + time : days - time;
}

std::optional<DateTimeFields> TryDecodeDateTime(double value) {
    using namespace std::chrono;
    // The bounds are a day wider than the valid years at each end (1 January of year 1 is
    // -693593), so the year is tested again below. They also keep the integer conversion in range.
    if (!std::isfinite(value) || value < -693594.0 || value > 2958466.0)
        return std::nullopt;
    double whole = std::trunc(value);
    auto ms = int64_t(std::llround(std::fabs(value - whole) * 86400000.0));
    if (ms >= 86400000) {
        // Rounded up to midnight: the next calendar day, which for a day before the origin is
        // the one nearer to it (the time counts forwards there too).
        ms -= 86400000;
        whole += 1;
    }
    year_month_day ymd{kOrigin + days(int64_t(whole))};
    DateTimeFields f;
    f.year = int(ymd.year());
    f.month = int(unsigned(ymd.month()));
    f.day = int(unsigned(ymd.day()));
    // Rounding up late on 31 December 9999 lands in year 10000.
    if (f.year < 1 || f.year > 9999)
        return std::nullopt;
    f.hour = int(ms / 3600000);
    f.minute = int(ms / 60000 % 60);
    f.second = int(ms / 1000 % 60);
    f.millisecond = int(ms % 1000);
    return f;
}

std::string DateTimeToText(double value) {
    auto f = TryDecodeDateTime(value);
    if (!f)
        return {};
    std::string text = fmt::format("{:02}/{:02}/{:04}", f->day, f->month, f->year);
    // Milliseconds are not shown, so half a second past midnight still gives the date alone.
    if (f->hour || f->minute || f->second)
        text += fmt::format(" {:02}:{:02}:{:02}", f->hour, f->minute, f->second);
    return text;
}

std::string FormatDateTime(std::string_view format, double value) {
    auto f = TryDecodeDateTime(value);
    if (!f)
        return {};
    std::string out;
    size_t i = 0;
    auto starts = [&](std::string_view token) { return format.substr(i, token.size()) == token; };
    while (i < format.size()) {
        // Longer tokens go first, or "yyyy" would be taken as two "yy".
        if (starts("yyyy")) {
            out += fmt::format("{:04}", f->year);
            i += 4;
        } else if (starts("yy")) {
            out += fmt::format("{:02}", f->year % 100);
            i += 2;
        } else if (starts("zzz")) {
            out += fmt::format("{:03}", f->millisecond);
            i += 3;
        } else {
            char c = format[i];
            // Months are m and minutes n; -1 marks a plain character, since decoded fields are
            // never negative.
            int v = c == 'm'   ? f->month
                    : c == 'd' ? f->day
                    : c == 'h' ? f->hour
                    : c == 'n' ? f->minute
                    : c == 's' ? f->second
                               : -1;
            if (v < 0) {
                out += c;
                // Letters are taken in pairs, so "ddd" on the 5th gives "055".
                ++i;
            } else if (i + 1 < format.size() && format[i + 1] == c) {
                out += fmt::format("{:02}", v);
                i += 2;
            } else {
                out += fmt::format("{}", v);
                ++i;
            }
        }
    }
    return out;
}

std::optional<double> TextToDateTime(std::string_view text) {
    int numbers[6] = {0, 0, 0, 0, 0, 0};
    // The separator at an index follows the number at that index.
    const char separators[] = {'/', '/', ' ', ':', ':'};
    size_t pos = 0;
    int count = 0;
    while (text.size() && text.front() == ' ')
        text.remove_prefix(1);
    while (text.size() && text.back() == ' ')
        text.remove_suffix(1);
    for (; count < 6; ++count) {
        auto [ptr, ec] =
            std::from_chars(text.data() + pos, text.data() + text.size(), numbers[count]);
        // from_chars accepts a minus sign but skips no spaces, so a doubled space fails here.
        if (ec != std::errc() || numbers[count] < 0)
            return std::nullopt;
        pos = size_t(ptr - text.data());
        if (pos == text.size()) {
            ++count;
            break;
        }
        // Nothing may follow the seconds; testing count first also keeps the separator index in
        // bounds.
        if (count == 5 || text[pos] != separators[count])
            return std::nullopt;
        ++pos;
    }
    // Four numbers would be a date with an hour but no minutes, which is refused.
    if (pos != text.size() || (count != 3 && count != 5 && count != 6))
        return std::nullopt;
    // Day comes first in the text: "05/03/2024" is 5 March.
    return TryEncodeDateTime(
        {numbers[2], numbers[1], numbers[0], numbers[3], numbers[4], numbers[5], 0});
}

} // namespace orvex
