// Giving a RAW companion its photo's position as durably as the photo itself: the caller's
// writer (exiftool) writes the new RAW into a work file of ours beside it, never in place;
// the work file is flushed and renamed over the RAW file (behind its symbolic links, with its
// owner, group, mode and extended attributes), and the folder flushed, all under the RAW's
// edit lock. A power cut leaves the RAW file whole, old or new; no temporary or "_original"
// file of exiftool's is made. No Qt here.
#pragma once

#include "tools/gps/geotag/gps_position.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vistarel::gps {

// Writes `raw` with the position into `sortie` (emptied first), leaving `raw` untouched;
// false when it could not.
using TEcrivainRaw = std::function<bool(const std::filesystem::path &raw, const TPosition &position,
                                        const std::filesystem::path &sortie)>;

// Empty when the RAW file carries the position, else the French reason (the RAW file is then
// as it was, unless only the disk's confirmation of its new version failed, which the reason
// says).
std::string EcrireRawDurablement(const std::filesystem::path &raw, const TPosition &position,
                                 const TEcrivainRaw &ecrire);

// What exiftool's own writes in place (an earlier version's) may have left beside a RAW file
// when they were cut short: its temporary file ("NAME_exiftool_tmp") is removed, and a RAW
// file left empty is given back its bytes from the copy exiftool kept ("NAME_original").
// Answers a French note of what was mended, empty when nothing was.
std::string ReparerRestesExiftool(const std::filesystem::path &raw);

} // namespace vistarel::gps
