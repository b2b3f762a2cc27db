/*
 * Turns thumbnail bytes into RGB pixels and back through libjpeg, and works out the size and
 * pixels of a reduced picture. The thumbnail object holds only bytes: its readers test for the
 * JPEG start, then call DecodeJpeg, with a null image when the header is enough. Encode and
 * LoadFromStream both end in SetBytes, which replaces the bytes and calls OnChange. A libjpeg
 * failure returns by longjmp and leaves the helpers as false, which callers turn into an empty
 * optional or EInvalidOperation. A photo becomes a thumbnail by FitThumbnailSize, StretchImage and
 * Encode, in that order.
 */
#include "metadata/exif_thumbnail.h"

#include "metadata/exceptions.h"

#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace orvex {

namespace {

// libjpeg reports fatal errors through error_exit: jump back to the caller instead of exiting.
struct JpegErrors {
    // Has to stay the first member: OnJpegError receives a pointer to this part and casts it to
    // the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

// Replaces the default handler, so warnings print nothing and are not counted. Damaged data that
// libjpeg merely warns about still decodes.
void OnJpegMessage(j_common_ptr, int) {}

void InstallErrors(JpegErrors &errors) {
    // Fills the whole handler table, so the two replacements have to come after it.
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnJpegError;
    errors.pub.emit_message = OnJpegMessage;
}

// Header only, or the whole picture as RGB when `image` is given. The state lives in the
// caller's frame only: no locals of this function are touched after the longjmp.
bool DecodeJpeg(const std::vector<uint8_t> &bytes, int &width, int &height, TRGBImage *image) {
    // jpeg_mem_src takes an unsigned long, which is 32 bits on some platforms, hence the upper
    // bound.
    if (bytes.size() < 4 || bytes.size() > ULONG_MAX)
        return false;
    jpeg_decompress_struct info;
    JpegErrors errors;
    InstallErrors(errors);
    info.err = &errors.pub;
    // Set before the first libjpeg call, because creating the decompressor can already report an
    // error.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    width = int(info.image_width);
    height = int(info.image_height);
    if (image) {
        // A JPEG needs some bits for every 8 × 8 block: a header claiming far more pixels than
        // its bytes can code is refused before anything is allocated.
        const int64_t pixels = int64_t(width) * height;
        // The byte-based limit is 2048 pixels per byte but at least 1 << 20. Up to 512 bytes allow
        // 1,048,576 pixels, 1000 bytes allow 2,048,000, and from 8192 bytes on kMaxThumbnailPixels
        // decides.
        if (width <= 0 || height <= 0 || pixels > kMaxThumbnailPixels ||
            pixels > std::max<int64_t>(int64_t(bytes.size()) * 2048, 1 << 20)) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        // Three bytes per pixel are assumed by the stride below, so grey or YCbCr sources are
        // converted too. It must be set between reading the header and starting the decompression.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        image->Width = int(info.output_width);
        image->Height = int(info.output_height);
        const size_t stride = size_t(info.output_width) * 3;
        image->Pixels.assign(stride * info.output_height, 0);
        // jpeg_read_scanlines advances output_scanline, which serves as both loop counter and row
        // index.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = image->Pixels.data() + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

bool EncodeJpeg(const TRGBImage &image, int quality, std::vector<uint8_t> &out) {
    jpeg_compress_struct info;
    JpegErrors errors;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    InstallErrors(errors);
    info.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null buffer libjpeg allocates the output itself and leaves it to the caller, so both
    // exits release it with std::free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.Width);
    info.image_height = JDIMENSION(image.Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space already set, and overwrites the other settings, so quality and the JFIF
    // flag follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // An Exif thumbnail is a bare JPEG stream: no JFIF segment.
    info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(image.Width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(image.Pixels.data()) + stride * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only once jpeg_finish_compress has flushed the last bytes.
    out.assign(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

// Nearest integer, halves to the even neighbour, whatever the floating-point rounding mode.
int RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result = floor;
    // 2.5 has an even floor and stays 2, 3.5 goes to 4, and 2.6 goes to 3.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1;
    // Clamped first, since converting a double outside the int range is undefined.
    return int(std::clamp(result, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

void TExifThumbnail::SetBytes(std::vector<uint8_t> bytes) {
    FBytes = std::move(bytes);
    // Runs after the move, so a listener that reads Bytes() sees the new content. It also runs
    // when the new bytes equal the old ones.
    if (OnChange)
        OnChange();
}

bool TExifThumbnail::IsJPEG() const {
    return FBytes.size() >= 2 && FBytes[0] == 0xFF && FBytes[1] == 0xD8;
}

std::optional<std::pair<int, int>> TExifThumbnail::JPEGSize() const {
    int width = 0, height = 0;
    // The null image stops after the header, so the pixel limits do not apply: a size can be
    // reported for a picture that Decode refuses.
    if (!IsJPEG() || !DecodeJpeg(FBytes, width, height, nullptr))
        return std::nullopt;
    return std::pair(width, height);
}

std::optional<TRGBImage> TExifThumbnail::Decode() const {
    TRGBImage image;
    int width = 0, height = 0;
    if (!IsJPEG() || !DecodeJpeg(FBytes, width, height, &image))
        return std::nullopt;
    return image;
}

void TExifThumbnail::Encode(const TRGBImage &image, int quality) {
    if (image.Empty() || image.Pixels.size() != size_t(image.Width) * size_t(image.Height) * 3)
        throw EInvalidOperation("Thumbnail pixels do not match their size");
    std::vector<uint8_t> out;
    // Encoding goes into a separate vector, so a failure leaves the current thumbnail in place.
    if (!EncodeJpeg(image, std::clamp(quality, 1, 100), out))
        throw EInvalidOperation("Thumbnail could not be encoded");
    SetBytes(std::move(out));
}

void TExifThumbnail::LoadFromStream(Stream &stream) {
    const int64_t remaining = stream.Remaining();
    // An exhausted stream gives zero bytes, which clears the thumbnail and still notifies.
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(remaining, 0)));
    stream.ReadBuffer(bytes.data(), bytes.size());
    SetBytes(std::move(bytes));
}

void TExifThumbnail::SaveToStream(Stream &stream) const {
    stream.WriteBuffer(FBytes.data(), FBytes.size());
}

std::pair<int, int> FitThumbnailSize(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return {0, 0};
    const double ratio = double(width) / double(height);
    int w, h;
    // The longer side takes its limit first, and the other limit is tried only if the result
    // overshoots. For 5000 × 4000 into 160 × 120, width 160 gives height 128, so height becomes
    // 120 and width 150. Smaller pictures are enlarged by the same rule.
    if (width > height) {
        w = maxWidth;
        h = RoundHalfEven(maxWidth / ratio);
        if (h > maxHeight) {
            h = maxHeight;
            w = RoundHalfEven(maxHeight * ratio);
        }
    } else {
        h = maxHeight;
        w = RoundHalfEven(maxHeight * ratio);
        if (w > maxWidth) {
            w = maxWidth;
            h = RoundHalfEven(maxWidth / ratio);
        }
    }
    // A very flat picture can round to nothing: 10000 × 10 into 160 × 120 gives height 0.16,
    // raised here to 1.
    return {std::max(w, 1), std::max(h, 1)};
}

TRGBImage StretchImage(const TRGBImage &source, int width, int height) {
    TRGBImage out;
    if (source.Empty() || width <= 0 || height <= 0 ||
        source.Pixels.size() < size_t(source.Width) * size_t(source.Height) * 3)
        return out;
    out.Width = width;
    out.Height = height;
    out.Pixels.assign(size_t(width) * size_t(height) * 3, 0);
    const size_t stride = size_t(source.Width) * 3;
    for (int y = 0; y < height; ++y) {
        // The source rows this destination row covers (at least one).
        const int y0 = int(int64_t(y) * source.Height / height);
        // Ranges join without gaps when reducing: 10 rows to 4 gives 0–2, 2–5, 5–7 and 7–10, ends
        // excluded. When enlarging, the minimum of one row repeats source rows and keeps n above
        // zero.
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * source.Height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(int64_t(x) * source.Width / width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * source.Width / width));
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t *row = source.Pixels.data() + size_t(sy) * stride;
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[size_t(sx) * 3 + size_t(c)];
            }
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint8_t *dest = out.Pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            // Adding n / 2 rounds to nearest instead of down: a sum of 10 over 4 pixels gives 3.
            for (int c = 0; c < 3; ++c)
                dest[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace orvex
