// The texts of the image readers: exception messages, format descriptions for the picture
// loader's filters and progress messages, all French, numbered 1 to 75 as their users cite
// them. Formatted entries take their arguments in `{}` places. Constant data: no start-up or
// shutdown step, safe from any thread.
#pragma once

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>

namespace vistarel::readers {

inline constexpr int kGraphicStringCount = 75;

// Entries with a fixed role beyond the ones the readers cite by number.
inline constexpr int kTruncatedDataEntry = 41; // bound check failed: data ends early
inline constexpr int kImageTooLargeEntry = 42; // pixel budget exceeded
inline constexpr int kFileErrorEntry = 45;     // the file cannot be read, with its name
inline constexpr int kUnknownFormatEntry = 53; // no reader recognises the data
inline constexpr int kWriteErrorEntry = 74;    // a picture could not be written
inline constexpr int kEmptyPictureEntry = 75;  // nothing to write: the picture is empty

// Entry `entry` (1..75); an empty text outside that range.
std::string_view GraphicString(int entry);

// Entry `entry` with its `{}` places filled in order.
template <typename... Args> std::string FormatGraphicString(int entry, Args &&...args) {
    return fmt::format(fmt::runtime(GraphicString(entry)), std::forward<Args>(args)...);
}

} // namespace vistarel::readers
