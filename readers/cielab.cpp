/*
 * Turns one L*a*b* colour into sRGB by undoing the Lab curve per axis, applying one matrix that
 * covers both adaptation and primaries, and encoding each channel.
 */
#include "readers/cielab.h"

#include <algorithm>
#include <cmath>

namespace vistarel::readers {

namespace {

// D50 white of the ICC profile connection space.
constexpr double kWhiteX = 0.9642, kWhiteY = 1.0, kWhiteZ = 0.8249;

// Bradford D50 -> D65 followed by XYZ (D65) -> linear sRGB, as one matrix.
constexpr double kToLinearSrgb[3][3] = {
    {3.1338560, -1.6168665, -0.4906148},
    {-0.9787683, 1.9161414, 0.0334541},
    {0.0719453, -0.2289914, 1.4052427},
};

// Cube above 6/29, straight line below; both give 216/24389 there, so the curve has no step. L = 0
// gives t = 4/29 and so exactly 0.
double InverseF(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

double Encode(double linear) {
    // Clamped before pow, which would give NaN for a negative base.
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

} // namespace

std::array<double, 3> LabD50ToSrgb(double L, double a, double b) {
    // L = 100 with a = b = 0 gives fy = 1, the white itself, and every channel comes out within
    // 0.001 of 1.
    const double fy = (L + 16) / 116;
    const double xyz[3] = {kWhiteX * InverseF(fy + a / 500), kWhiteY * InverseF(fy),
                           kWhiteZ * InverseF(fy - b / 200)};
    std::array<double, 3> rgb;
    for (int i = 0; i < 3; ++i)
        rgb[size_t(i)] = Encode(kToLinearSrgb[i][0] * xyz[0] + kToLinearSrgb[i][1] * xyz[1] +
                                kToLinearSrgb[i][2] * xyz[2]);
    return rgb;
}

} // namespace vistarel::readers
