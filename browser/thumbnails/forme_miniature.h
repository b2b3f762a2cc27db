// Whether a photo's EXIF thumbnail may stand for the photo in a thumbnail cell. Cameras that
// turn the photo itself, and programs that edit it, often leave the old thumbnail in place: a
// landscape 160 x 120 picture on a portrait photo, which the cell would show sideways. A
// thumbnail is taken only when its shape is the photo's; one whose only difference is black
// bands (a 4:3 thumbnail of a 3:2 or 16:9 photo) is taken with its bands cut. Nothing here
// reads a file.
#pragma once

#include <QImage>
#include <QSize>

#include <optional>

// Width/height ratios closer than this (relative) are one shape.
inline constexpr double kToleranceFormeMiniature = 0.03;

// The thumbnail as the cell may show it, both it and `photo` (the photo's size) as stored,
// before their Orientation: the thumbnail itself when its shape is the photo's, or when the
// photo's size is unknown; the part of it that has the photo's shape when what lies outside
// that part is black bands; none otherwise (the photo is then to be decoded).
std::optional<QImage> MiniatureALaFormeDeLaPhoto(const QImage &miniature, QSize photo);
