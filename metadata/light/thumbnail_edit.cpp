// The EXIF thumbnail as pixels, and its removal from the EXIF segment.
#include "metadata/light/img_data.h"
#include "metadata/light/jpeg_image.h"
#include "metadata/light/tag_tables.h"

#include <stdexcept>

namespace lightexif {

namespace {

// A thumbnail lives in one APP1 segment (64 KiB at most); a header declaring more pixels
// than such data can describe is refused before any pixel buffer is made.
constexpr std::uint64_t kMaxPixelsPerByte = 1024;

constexpr std::uint64_t kTiffStart = 8; // length bytes and "Exif\0\0" before the TIFF header

constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagExifOffset = 34665;
constexpr std::uint16_t kTagGpsInfo = 34853;
constexpr std::uint16_t kTagInteroperability = 40965;

} // namespace

bool TimgData::ExtractThumbnailImage32(JpegImage &image) const {
    std::string bytes = ExtractThumbnailBuffer();
    if (bytes.empty())
        return false;
    try {
        const std::uint64_t limit = kMaxPixelsPerByte * bytes.size();
        const JpegImage compressed = JpegImage::FromBytes(std::move(bytes));
        if (std::uint64_t(compressed.Width()) * std::uint64_t(compressed.Height()) > limit)
            return false;
        image = JpegImage::FromPixels(compressed.Width(), compressed.Height(),
                                      compressed.Components(), compressed.Decode());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::unique_ptr<JpegImage> TimgData::ExtractThumbnailImage32() const {
    auto image = std::make_unique<JpegImage>();
    if (!ExtractThumbnailImage32(*image))
        return nullptr;
    return image;
}

bool TimgData::removeThumbnail() {
    if (ExifSegment < 0 || !ExifObj || ExifObj->TiffFmt || ExifObj->ThumbStart <= 0)
        return false;
    tSection &segment = sections[std::size_t(ExifSegment)];
    TImageInfo &info = *ExifObj;
    try {
        // The thumbnail directory must be the one linked from the main directory, and
        // everything before it stays: the segment is cut at its start.
        const std::uint64_t ifd0 = kTiffStart + info.Get32u(kTiffStart + 4);
        const std::uint64_t link = ifd0 + 2 + 12 * std::uint64_t(info.Get16u(ifd0));
        if (info.Get32u(link) != std::uint64_t(info.ThumbStart))
            return false;
        const std::uint64_t cut = kTiffStart + std::uint64_t(info.ThumbStart);
        if (cut < link + 4 || cut > segment.data.size() || cut > info.llData.size())
            return false;
        // Nothing the other directories point to may lie beyond the cut: their values and
        // the sub-directories themselves.
        for (const TTagEntry &e : info.FITagArray) {
            if (e.TID != 0)
                continue; // maker-note entries, inside the maker note's own value
            if (std::uint64_t(e.PRaw) + e.Size > cut)
                return false;
            if (e.Tag == kTagSubIfds || e.Tag == kTagExifOffset || e.Tag == kTagGpsInfo ||
                e.Tag == kTagInteroperability) {
                // Pointers come as 16- or 32-bit integers.
                const std::uint64_t step =
                    e.TType < FormatByteSizes.size() && FormatByteSizes[e.TType] == 2 ? 2 : 4;
                for (std::uint64_t at = e.PRaw; at + step <= std::uint64_t(e.PRaw) + e.Size;
                     at += step) {
                    const std::uint64_t dir =
                        kTiffStart + (step == 2 ? info.Get16u(at) : info.Get32u(at));
                    const std::uint64_t end = dir + 2 + 12 * std::uint64_t(info.Get16u(dir)) + 4;
                    if (end > cut)
                        return false;
                }
            }
        }
        if (cut > 0xFFFF) // the length a segment can store
            return false;
        // No link to the removed directory is left behind.
        std::string data = segment.data.substr(0, cut);
        info.WriteInt32(data, 0, std::uint32_t(link));
        data[0] = char((cut >> 8) & 0xFF);
        data[1] = char(cut & 0xFF);
        segment.data = data;
        segment.size = std::uint32_t(cut);
        info.llData = std::move(data);
    } catch (const std::exception &) {
        return false;
    }
    info.ThumbStart = 0;
    info.ThumbLength = 0;
    info.ThumbnailFound = false;
    info.FIThumbArray.clear();
    info.ThumbTrace.clear();
    info.ThumbType = 0;
    return true;
}

} // namespace lightexif
