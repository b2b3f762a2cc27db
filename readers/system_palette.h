// The Windows 16-colour system palette: the fixed VGA colours in the system's order (the
// first eight and the last eight entries of its 20 static colours). No Qt here.
#pragma once

#include "readers/bitmap.h"

#include <vector>

namespace vistarel::readers {

inline std::vector<PaletteColor> WindowsSystemPalette16() {
    return {RgbColor(0, 0, 0),      RgbColor(128, 0, 0),     RgbColor(0, 128, 0),
            RgbColor(128, 128, 0),  RgbColor(0, 0, 128),     RgbColor(128, 0, 128),
            RgbColor(0, 128, 128),  RgbColor(192, 192, 192), RgbColor(128, 128, 128),
            RgbColor(255, 0, 0),    RgbColor(0, 255, 0),     RgbColor(255, 255, 0),
            RgbColor(0, 0, 255),    RgbColor(255, 0, 255),   RgbColor(0, 255, 255),
            RgbColor(255, 255, 255)};
}

} // namespace vistarel::readers
