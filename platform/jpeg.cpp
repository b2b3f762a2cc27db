#include "platform/jpeg.h"

#include "platform/base/atomic_file.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFile;

namespace vistarel::jpeg {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. Ours copies the text
// and jumps back to the setjmp of the call that started the work. Only libjpeg's frames and
// these callbacks are skipped by the jump: the functions that call setjmp keep every C++ object
// with a destructor in their callers' frames.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool acceptEof = false;
    bool sawEof = false;
};

[[noreturn]] void OnFatalError(j_common_ptr cinfo) {
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are counted, except the end of data: libjpeg would pad a truncated file with grey
// and call that a success, which would show a damaged photo as a good one. A caller that
// accepts a partial picture is told instead.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
        if (!err->acceptEof)
            OnFatalError(cinfo);
        err->sawEof = true;
    }
    cinfo->err->num_warnings++;
}

// Works for the compress and the decompress structures alike.
template <typename Codec> void InstallErrorManager(Codec &cinfo, ErrorManager &err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnFatalError;
    err.pub.emit_message = OnMessage;
    err.message[0] = '\0';
    cinfo.err = &err.pub;
}

// The source of a decode: bytes in memory or an open stream.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::FILE *stream = nullptr;
};

void SetSource(j_decompress_ptr cinfo, const Source &source) {
    if (source.stream)
        jpeg_stdio_src(cinfo, source.stream);
    else
        jpeg_mem_src(cinfo, source.bytes.data(), static_cast<unsigned long>(source.bytes.size()));
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRA;
constexpr J_COLOR_SPACE kRgb32InputSpace = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_ARGB;
constexpr J_COLOR_SPACE kRgb32InputSpace = JCS_EXT_XRGB;
#endif

// CMYK rows to RGB32. Photoshop (which writes the Adobe marker) stores the inks inverted;
// other writers store them plain.
void CmykRowToRgb32(const JSAMPLE *cmyk, QRgb *out, JDIMENSION width, bool inverted) {
    const int flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const unsigned c = unsigned(cmyk[0] ^ flip), m = unsigned(cmyk[1] ^ flip),
                       y = unsigned(cmyk[2] ^ flip), k = unsigned(cmyk[3] ^ flip);
        out[x] = qRgb(int((c * k + 127) / 255), int((m * k + 127) / 255), int((y * k + 127) / 255));
    }
}

void SetError(QString *error, const char *text) {
    if (error)
        *error = QString::fromUtf8(text);
}

// The work of one decode. Everything with a destructor lives in the caller (`out`), so the
// jump back from an error skips nothing that needs cleaning.
bool RunDecode(jpeg_decompress_struct &cinfo, ErrorManager &err, const Source &source,
               const DecodeOptions &options, Decoded &out, QString *error) {
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out = Decoded();
        SetError(error, err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Caps libjpeg's own work memory (the whole-image coefficient buffer of a progressive file).
    cinfo.mem->max_memory_to_use = long(std::min<std::uint64_t>(options.maxBytes, LONG_MAX));
    SetSource(&cinfo, source);
    if (options.readIccProfile)
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    if (options.readIccProfile) {
        JOCTET *icc = nullptr;
        unsigned int iccLength = 0;
        if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
            out.iccProfile = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
            std::free(icc);
        }
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(options.divisor);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    jpeg_calc_output_dimensions(&cinfo);

    const std::uint64_t bytes = std::uint64_t(cinfo.output_width) * cinfo.output_height * 4;
    if (cinfo.output_width == 0 || cinfo.output_height == 0 || bytes > options.maxBytes ||
        cinfo.output_width > 0x7fffffffu / 4 || cinfo.output_height > 0x7fffffffu) {
        std::snprintf(err.message, sizeof err.message, "image trop grande : %u x %u",
                      unsigned(cinfo.image_width), unsigned(cinfo.image_height));
        std::longjmp(err.jump, 1);
    }
    out.image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (out.image.isNull()) {
        std::snprintf(err.message, sizeof err.message, "mémoire insuffisante pour %u x %u",
                      unsigned(cinfo.output_width), unsigned(cinfo.output_height));
        std::longjmp(err.jump, 1);
    }
    out.divisor = options.divisor;
    out.sourceWidth = int(cinfo.image_width);
    out.sourceHeight = int(cinfo.image_height);

    jpeg_start_decompress(&cinfo);
    uchar *const bits = out.image.bits();
    const qsizetype stride = out.image.bytesPerLine();
    if (!cmyk) {
        // Rows are written in place into the image.
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = bits + qsizetype(first + i) * stride;
            jpeg_read_scanlines(&cinfo, rows, count);
        }
    } else {
        const bool inverted = cinfo.saw_Adobe_marker;
        JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                    JPOOL_IMAGE, cinfo.output_width * 4, 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION y = cinfo.output_scanline;
            if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
                break;
            CmykRowToRgb32(row[0], reinterpret_cast<QRgb *>(bits + qsizetype(y) * stride),
                           cinfo.output_width, inverted);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.truncated = err.sawEof;
    return true;
}

bool Decode(const Source &source, Decoded &out, const DecodeOptions &options, QString *error) {
    out = Decoded();
    if (options.divisor != 1 && options.divisor != 2 && options.divisor != 4 &&
        options.divisor != 8) {
        SetError(error, "scale divisor must be 1, 2, 4 or 8");
        return false;
    }
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    InstallErrorManager(cinfo, err);
    err.acceptEof = options.acceptTruncated;
    return RunDecode(cinfo, err, source, options, out, error);
}

// A whole file read into memory. Not mapped: a card pulled out or a file cut short by another
// program while it is decoded would raise SIGBUS on the mapped pages and end the program.
class FileBytes {
public:
    bool open(const QString &path, QString *error) {
        // The system's reason for a failed open or read, in French (Qt's own is English).
        auto systemReason = [&] {
            if (error)
                *error = QString::fromStdString(files::SystemErrorText(errno ? errno : EIO));
        };
        PathFile file(path);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            systemReason();
            return false;
        }
        const qint64 size = file.size();
        if (size <= 0) {
            if (error)
                *error = QStringLiteral("fichier vide");
            return false;
        }
        try {
            copy_ = QByteArray(qsizetype(size), Qt::Uninitialized);
        } catch (const std::bad_alloc &) {
            if (error)
                *error = QStringLiteral("mémoire insuffisante");
            return false;
        }
        // A file cut short meanwhile gives fewer bytes: the decoder reports their end.
        qint64 done = 0;
        while (done < size) {
            errno = 0;
            const qint64 got = file.read(copy_.data() + done, size - done);
            if (got < 0) {
                systemReason();
                return false;
            }
            if (got == 0)
                break;
            done += got;
        }
        if (done == 0) {
            if (error)
                *error = QStringLiteral("fichier vide");
            return false;
        }
        bytes_ = {reinterpret_cast<const std::uint8_t *>(copy_.constData()), size_t(done)};
        return true;
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    QByteArray copy_;
    std::span<const std::uint8_t> bytes_;
};

bool RunReadIcc(jpeg_decompress_struct &cinfo, ErrorManager &err, const Source &source,
                QByteArray &profile, QString *error) {
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        SetError(error, err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    SetSource(&cinfo, source);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
        profile = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
        std::free(icc);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Compressed bytes appended to a QByteArray that grows by doubling.
struct ByteDestination {
    jpeg_destination_mgr pub;
    QByteArray *out;
};

bool Resize(QByteArray &bytes, qsizetype size) {
    try {
        bytes.resize(size);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void DestinationInit(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<ByteDestination *>(cinfo->dest);
    // The jump back must not leave from inside a catch block.
    if (!Resize(*dest->out, 1 << 16))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->out->data());
    dest->pub.free_in_buffer = size_t(dest->out->size());
}

boolean DestinationGrow(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<ByteDestination *>(cinfo->dest);
    const qsizetype used = dest->out->size();
    if (!Resize(*dest->out, used * 2))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->out->data()) + used;
    dest->pub.free_in_buffer = size_t(dest->out->size() - used);
    return TRUE;
}

void DestinationTerm(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<ByteDestination *>(cinfo->dest);
    dest->out->resize(dest->out->size() - qsizetype(dest->pub.free_in_buffer));
}

bool RunEncode(jpeg_compress_struct &cinfo, ErrorManager &err, ByteDestination &dest,
               const QImage &image, int quality, QString *error) {
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        dest.out->clear();
        SetError(error, err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = kRgb32InputSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool DecodeBytes(std::span<const std::uint8_t> bytes, Decoded &out, const DecodeOptions &options,
                 QString *error) {
    if (bytes.empty()) {
        out = Decoded();
        SetError(error, "empty data");
        return false;
    }
    return Decode(Source{bytes, nullptr}, out, options, error);
}

bool DecodeStream(std::FILE *stream, Decoded &out, const DecodeOptions &options, QString *error) {
    if (!stream) {
        out = Decoded();
        SetError(error, "no stream");
        return false;
    }
    return Decode(Source{{}, stream}, out, options, error);
}

bool DecodeFile(const QString &path, Decoded &out, const DecodeOptions &options, QString *error) {
    FileBytes file;
    if (!file.open(path, error)) {
        out = Decoded();
        return false;
    }
    return DecodeBytes(file.bytes(), out, options, error);
}

Completeness CheckCompleteness(const QString &path) {
    PathFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Completeness::Unreadable;
    const qint64 size = file.size();
    uchar head[4];
    if (file.read(reinterpret_cast<char *>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return Completeness::NotJpeg;
    // The segments before the first scan, each skipped by its length.
    qint64 position = 2;
    for (;;) {
        if (!file.seek(position) || file.read(reinterpret_cast<char *>(head), 2) != 2)
            return Completeness::Truncated;
        if (head[0] != 0xFF)
            return Completeness::Truncated;
        const uchar marker = head[1];
        if (marker == 0xFF) { // fill byte
            ++position;
            continue;
        }
        if (marker == 0xD9)
            return Completeness::Truncated; // an end before any picture
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            position += 2;
            continue;
        }
        if (file.read(reinterpret_cast<char *>(head + 2), 2) != 2)
            return Completeness::Truncated;
        const qint64 length = (qint64(head[2]) << 8) | head[3];
        if (length < 2 || position + 2 + length > size)
            return Completeness::Truncated;
        position += 2 + length;
        if (marker == 0xDA)
            break;
    }
    // Scan data never holds FF D9 (its FF bytes are stuffed), so the first one after the
    // first scan ends the picture; the common case is the file's last two bytes.
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk;
    qint64 end = size;
    while (end > position) {
        const qint64 begin = std::max(position, end - kChunk);
        // One byte of overlap so a marker across two blocks is seen.
        const qint64 length = std::min(end + 1, size) - begin;
        if (!file.seek(begin))
            return Completeness::Unreadable;
        chunk = file.read(length);
        if (chunk.size() != length)
            return Completeness::Unreadable;
        for (qint64 i = chunk.size() - 2; i >= 0; --i)
            if (uchar(chunk[i]) == 0xFF && uchar(chunk[i + 1]) == 0xD9)
                return Completeness::Complete;
        end = begin;
    }
    return Completeness::Truncated;
}

bool ReadIccProfile(const QString &path, QByteArray &profile, QString *error) {
    profile.clear();
    FileBytes file;
    if (!file.open(path, error))
        return false;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    InstallErrorManager(cinfo, err);
    return RunReadIcc(cinfo, err, Source{file.bytes(), nullptr}, profile, error);
}

bool EncodeToBytes(const QImage &image, int quality, QByteArray &out, QString *error) {
    out.clear();
    if (image.isNull()) {
        SetError(error, "empty image");
        return false;
    }
    if (quality < 1 || quality > 100) {
        SetError(error, "quality must be between 1 and 100");
        return false;
    }
    // RGB32 and ARGB32 share the byte layout the compressor reads; alpha is ignored.
    const QImage rows =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    if (rows.isNull()) {
        SetError(error, "mémoire insuffisante");
        return false;
    }
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    InstallErrorManager(cinfo, err);
    ByteDestination dest{};
    dest.pub.init_destination = DestinationInit;
    dest.pub.empty_output_buffer = DestinationGrow;
    dest.pub.term_destination = DestinationTerm;
    dest.out = &out;
    return RunEncode(cinfo, err, dest, rows, quality, error);
}

bool EncodeToFile(const QImage &image, int quality, const QString &path, QString *error) {
    QByteArray bytes;
    if (!EncodeToBytes(image, quality, bytes, error))
        return false;
    std::string message;
    const std::filesystem::path target(PathBytes(path).toStdString());
    if (!files::WriteFileAtomically(
            target,
            {reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size())},
            &message)) {
        SetError(error, message.c_str());
        return false;
    }
    return true;
}

} // namespace vistarel::jpeg
