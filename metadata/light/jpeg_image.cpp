/*
 * Wraps libjpeg so that an image can be held either as its compressed bytes or as raw pixels and
 * be turned into the other form. Images from files or bytes have only their header read at first;
 * pixels are decoded on demand. Fatal libjpeg errors jump back into the decode or encode helper,
 * which cleans up and returns false with a message, and the public methods turn that into an
 * exception.
 */
#include "metadata/light/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace lightexif {

namespace {

// libjpeg reports fatal errors through error_exit; jump back instead of exiting.
struct ErrorManager {
    // OnError casts the jpeg_error_mgr pointer back to ErrorManager, which works only while this
    // is the first member.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the error details are at hand.
void OnError(j_common_ptr info) {
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Drops warnings and trace output, so damage that libjpeg can recover from neither prints nor
// fails the call.
void OnMessage(j_common_ptr, int) {}

// jpeg_std_error fills in all the handlers, so the two overrides must come after it. The returned
// pointer leads into errors, which has to outlive the libjpeg object using it.
jpeg_error_mgr *InstallErrors(ErrorManager &errors) {
    jpeg_error_mgr *manager = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    errors.message[0] = '\0';
    return manager;
}

// Reads the header (and the pixels when `pixels` is given). Returns false with `message`.
bool DecodeJpeg(const std::string &bytes, int &width, int &height, int &components,
                std::vector<std::uint8_t> *pixels, std::string &message) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = InstallErrors(errors);
    // Set before the first libjpeg call that may fail. A fatal error arrives here a second time
    // with a non-zero value.
    if (setjmp(errors.jump)) {
        message = errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    width = int(info.image_width);
    height = int(info.image_height);
    // Any count other than one is reported as three, matching the RGB output requested below.
    components = info.num_components == 1 ? 1 : 3;
    if (pixels) {
        // Belongs between jpeg_read_header, which sets a default, and jpeg_start_decompress, which
        // settles the output size used for the stride.
        info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&info);
        const std::size_t stride = std::size_t(info.output_width) * info.output_components;
        pixels->assign(stride * info.output_height, 0);
        // jpeg_read_scanlines advances output_scanline, which thus serves as loop counter and row
        // index. At 640 RGB pixels a row takes 1920 bytes, so row 2 starts at 3840.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels->data() + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

bool EncodeJpeg(int width, int height, int components, int quality,
                const std::vector<std::uint8_t> &pixels,
                const std::vector<std::pair<int, std::string>> &markers, std::string &out,
                std::string &message) {
    jpeg_compress_struct info;
    ErrorManager errors;
    // Null makes jpeg_mem_dest allocate the output itself; this function then owns the memory and
    // must free it.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    info.err = InstallErrors(errors);
    if (setjmp(errors.jump)) {
        message = errors.message;
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Relies on in_color_space being set above, and would overwrite the quality and marker flags
    // if called after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.write_JFIF_header = FALSE; // the caller's segments say what the file is
    info.write_Adobe_marker = FALSE;
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only after jpeg_start_compress and before the first scanline.
    for (const auto &[code, payload] : markers)
        jpeg_write_marker(&info, code, reinterpret_cast<const JOCTET *>(payload.data()),
                          static_cast<unsigned int>(payload.size()));
    const std::size_t stride = std::size_t(width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<std::uint8_t *>(pixels.data()) + stride * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and its size are final only after jpeg_finish_compress, and the copy must precede
    // the free.
    out.assign(reinterpret_cast<const char *>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

} // namespace

JpegImage JpegImage::FromFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromBytes(std::move(bytes));
}

// Only the header is decoded, so damage in the pixel data shows up later, in Decode. Empty input
// is refused without calling libjpeg.
JpegImage JpegImage::FromBytes(std::string bytes) {
    JpegImage image;
    std::string message;
    if (bytes.empty() ||
        !DecodeJpeg(bytes, image.width_, image.height_, image.components_, nullptr, message))
        throw std::runtime_error("not a readable JPEG: " + message);
    image.original_ = std::move(bytes);
    return image;
}

JpegImage JpegImage::FromPixels(int width, int height, int components,
                                std::vector<std::uint8_t> pixels, int quality) {
    // The signs are checked before the casts, and the product is formed in size_t to avoid int
    // overflow: 100 x 50 with 3 components needs 15000 bytes.
    if (width <= 0 || height <= 0 || (components != 1 && components != 3) ||
        pixels.size() != std::size_t(width) * std::size_t(height) * std::size_t(components))
        throw std::invalid_argument("pixel buffer does not match the image size");
    JpegImage image;
    image.width_ = width;
    image.height_ = height;
    image.components_ = components;
    // Clamped to 1..100, so 0 becomes 1 and 250 becomes 100; the value is first used in Encode.
    image.quality_ = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    image.pixels_ = std::move(pixels);
    return image;
}

std::vector<std::uint8_t> JpegImage::Decode() const {
    if (Changed())
        return pixels_;
    std::vector<std::uint8_t> pixels;
    int w, h, c;
    std::string message;
    if (!DecodeJpeg(original_, w, h, c, &pixels, message))
        throw std::runtime_error("cannot decode the JPEG: " + message);
    return pixels;
}

// An unchanged image is decoded and compressed anew, so the result is not a copy of the original
// bytes. The pointer spares a copy of pixels_ for a changed one.
std::string JpegImage::Encode(const std::vector<std::pair<int, std::string>> &markers) const {
    std::vector<std::uint8_t> decoded;
    const std::vector<std::uint8_t> *pixels = &pixels_;
    if (!Changed()) {
        decoded = Decode();
        pixels = &decoded;
    }
    std::string out, message;
    if (!EncodeJpeg(width_, height_, components_, quality_, *pixels, markers, out, message))
        throw std::runtime_error("cannot encode the JPEG: " + message);
    return out;
}

} // namespace lightexif
