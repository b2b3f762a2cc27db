// JPEG decoding and encoding on libjpeg-turbo.
//
// Decoding goes straight into the scan lines of a QImage (Format_RGB32), whole or reduced by
// the codec's DCT scaling to 1/2, 1/4 or 1/8, with the fastest settings (fast integer IDCT, no
// fancy upsampling, no block smoothing): the same pixels as
// `djpeg -scale 1/N -dct fast -nosmooth`. Grey JPEGs give grey RGB; CMYK and YCCK JPEGs are
// converted to RGB (inverted CMYK as Photoshop writes it when the Adobe marker is present, plain
// CMYK otherwise). A damaged or truncated file gives false and an error text, never a crash:
// libjpeg's errors come back through a private error manager, never through exit().
//
// Every function is reentrant: nothing is shared between calls, so loads may run on many
// threads at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <span>

namespace vistarel::jpeg {

struct DecodeOptions {
    // 1, 2, 4 or 8: the decoded image is ceil(width / divisor) x ceil(height / divisor).
    int divisor = 1;
    // Also return the embedded ICC profile (APP2 markers), empty when there is none.
    bool readIccProfile = false;
    // Refuse files whose decoded image, or whose decoder work memory, would need more bytes.
    std::uint64_t maxBytes = std::uint64_t(2) << 30;
    // A file cut short gives what it holds (the missing rows grey) and `truncated`, instead of
    // failing: the part that decodes may be all that is left of a photo.
    bool acceptTruncated = false;
};

struct Decoded {
    QImage image;        // Format_RGB32, null on failure
    int divisor = 1;     // the divisor the image was decoded with
    int sourceWidth = 0; // the file's own size
    int sourceHeight = 0;
    QByteArray iccProfile;
    bool truncated = false; // the data ended early (only with acceptTruncated)
};

// Decoding from a file (mapped in memory), from bytes or from an open stream read from its
// current position. On failure `out.image` is null and `error` (when given) says why.
bool DecodeFile(const QString &path, Decoded &out, const DecodeOptions &options = {},
                QString *error = nullptr);
bool DecodeBytes(std::span<const std::uint8_t> bytes, Decoded &out,
                 const DecodeOptions &options = {}, QString *error = nullptr);
bool DecodeStream(std::FILE *stream, Decoded &out, const DecodeOptions &options = {},
                  QString *error = nullptr);

// Whether a JPEG file holds its whole picture, read without decoding it: its segments up to
// the first scan are whole and an end-of-image marker follows the scan data (trailing data
// after the marker, as phones append, is allowed). Reads only the headers and the file's end,
// unless the end holds no marker.
enum class Completeness { Complete, Truncated, NotJpeg, Unreadable };
Completeness CheckCompleteness(const QString &path);

// The ICC profile embedded in a JPEG file; false when the file cannot be read as a JPEG,
// true with an empty profile when it has none.
bool ReadIccProfile(const QString &path, QByteArray &profile, QString *error = nullptr);

// Baseline encoding (4:2:0, standard tables) at a quality of 1 to 100 (the program uses 80,
// 90 and 100). Any image format is accepted; alpha is dropped.
bool EncodeToBytes(const QImage &image, int quality, QByteArray &out, QString *error = nullptr);
// The file is replaced atomically: on failure the previous file is left as it was.
bool EncodeToFile(const QImage &image, int quality, const QString &path, QString *error = nullptr);

} // namespace vistarel::jpeg
