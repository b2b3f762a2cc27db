// XMP date-time texts to and from the library's date-times (days since 30 December 1899).
// No Qt here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// "yyyy-mm-ddThh:nn:ss.zzz", followed when asked by the local time zone's offset at that
// date-time ("+hh:mm" or "-hh:mm").
std::string DateTimeToXMPString(double value, bool applyLocalBias);
// The same with a given zone, in minutes east of UTC; none: no zone written.
std::string DateTimeToXMPString(double value, std::optional<int> zoneMinutes);
// The zone a text ends with: "Z" (0), "+hh:mm" or "-hh:mm" after the time of a date-time (an
// Exif OffsetTime text is that zone alone); nothing without one.
std::optional<int> XMPZoneOf(std::string_view text);
// "yyyy", "yyyy-mm", "yyyy-mm-dd", then optionally "Thh:mm", ":ss" and ".s..." (a fraction
// of a second) and a zone ("Z" or "+hh:mm"/"-hh:mm"); a text with a zone is given in local
// time. Nothing for any other text.
std::optional<double> XMPStringToDateTime(std::string_view text);

} // namespace orvex
