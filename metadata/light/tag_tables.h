// The light reader's static tag tables (TIFF/EXIF and GPS), the byte size of each TIFF
// format and the formatting routines the table rows name.
#pragma once

#include "metadata/light/tag_entry.h"

#include <array>
#include <span>

namespace lightexif {

// Bytes per value of the TIFF formats 0 to 12 (format 0 has size 0).
// Format 13 is TIFF's IFD, a 32-bit offset that some writers give pointer tags.
inline constexpr std::array<int, 14> FormatByteSizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

inline constexpr int kExifTagRows = 251; // rows 0 to 249 for tags, row 250 "Unknown"
inline constexpr int kGpsTagRows = 31;

// Built once, read-only afterwards; display names filled from the tag names.
std::span<const TTagEntry> ExifTagTable();
std::span<const TTagEntry> GpsTagTable();

// Index of the last ExifTagTable row (0 to 249) for the tag, or -1.
int FindExifTagRow(std::uint16_t tag);

std::string FormatComponents(const std::string &text, FormatContext &context);
std::string FormatShutterSpeed(const std::string &text, FormatContext &context);
std::string FormatFlash(const std::string &text, FormatContext &context);
std::string FormatCommentText(const std::string &text, FormatContext &context);
std::string FormatXPText(const std::string &text, FormatContext &context);
std::string FormatGPSCoordinate(const std::string &text, FormatContext &context);
std::string FormatGPSTime(const std::string &text, FormatContext &context);

} // namespace lightexif
