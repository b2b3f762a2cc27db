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
// "yyyy", "yyyy-mm", "yyyy-mm-dd", then optionally "Thh:mm", ":ss" and ".s..." (a fraction
// of a second) and a zone ("Z" or "+hh:mm"/"-hh:mm"); a text with a zone is given in local
// time. Nothing for any other text.
std::optional<double> XMPStringToDateTime(std::string_view text);

} // namespace orvex
