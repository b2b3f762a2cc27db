// CIE L*a*b* relative to the D50 white (as ICC profiles, Photoshop and TIFF files store it)
// to sRGB: XYZ under D50, Bradford adaptation to D65, the sRGB primaries and transfer curve.
#pragma once

#include <array>

namespace vistarel::readers {

// sRGB components in 0..1, clamped (colours outside the sRGB gamut are clipped).
std::array<double, 3> LabD50ToSrgb(double L, double a, double b);

} // namespace vistarel::readers
