// The Exif thumbnail of IFD1: kept as the bytes the block carries, whatever they are, so that
// a save writes back exactly what was loaded. Pixels exist only when a caller asks for them:
// the bytes are then decoded with libjpeg, and new pixels are encoded the same way. Also the
// size fitting used to make a thumbnail from a photo. No Qt here.
#pragma once

#include "metadata/metadata_block.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace orvex {

// 8-bit RGB pixels, rows of Width × 3 bytes.
struct TRGBImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// The largest picture a thumbnail decode accepts; thumbnails are small, and a header that
// claims more would make libjpeg allocate far beyond what the bytes justify.
constexpr int64_t kMaxThumbnailPixels = 4096 * 4096;

class TExifThumbnail : public IStreamPersistEx {
public:
    const std::vector<uint8_t> &Bytes() const { return FBytes; }
    // Replaces the bytes (any bytes: a thumbnail that is not a JPEG is still kept) and
    // notifies.
    void SetBytes(std::vector<uint8_t> bytes);
    void Clear() { SetBytes({}); }
    bool IsJPEG() const;
    // The size written in the JPEG header, without decoding; nothing when the bytes are not
    // a JPEG libjpeg can read.
    std::optional<std::pair<int, int>> JPEGSize() const;
    // The pixels; nothing when the bytes are not a decodable JPEG (the bytes stay as they are).
    std::optional<TRGBImage> Decode() const;
    // Encodes the pixels as a baseline JPEG and makes that the thumbnail. EInvalidOperation for
    // an empty picture or a pixel buffer that does not match its size.
    void Encode(const TRGBImage &image, int quality = 90);

    // IStreamPersistEx: the rest of the stream; the bytes as they are.
    void LoadFromStream(Stream &stream) override;
    void SaveToStream(Stream &stream) const override;
    bool Empty() const override { return FBytes.empty(); }

    // Called after every change of the bytes.
    std::function<void()> OnChange;

private:
    std::vector<uint8_t> FBytes;
};

// The size of a W × H picture fitted into MaxW × MaxH with its ratio kept. Each computed side
// is rounded half to even and never falls below 1; a zero side gives 0 × 0.
std::pair<int, int> FitThumbnailSize(int width, int height, int maxWidth, int maxHeight);

// Resamples by averaging the source pixels each destination pixel covers (a box filter):
// good for the large reductions thumbnails need.
TRGBImage StretchImage(const TRGBImage &source, int width, int height);

} // namespace orvex
