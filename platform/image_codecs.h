// Decoding of the still-image formats Qt's image plugins know (PNG, TIFF, BMP, GIF, WebP ...)
// into a 32-bit bitmap.
//
// The format is taken from the file's content, or from its extension when the content says
// nothing, and handed to the reader explicitly. The result is always QImage::Format_ARGB32
// with straight (not premultiplied) alpha: the file's 8-bit values are kept exactly, 16-bit
// samples are rounded to 8 bits, and opaque images have alpha 255. No orientation tag is
// applied and no colour profile is converted.
//
// Reentrant: loads may run on several threads at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

class QIODevice;

namespace vistarel::image_codecs {

// Decoded images larger than this (width x height x 4 bytes) are refused before allocation.
inline constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t(2) << 30;

// On failure `image` is null and `error` (when given) holds the reader's message.
bool ReadImageFile(const QString &path, QImage &image, QString *error = nullptr,
                   std::uint64_t maxBytes = kDefaultMaxBytes);

// Reads from an open device; `formatHint` (e.g. "png") is used when the content does not
// identify the format.
bool ReadImageDevice(QIODevice &device, const QByteArray &formatHint, QImage &image,
                     QString *error = nullptr, std::uint64_t maxBytes = kDefaultMaxBytes);

} // namespace vistarel::image_codecs
