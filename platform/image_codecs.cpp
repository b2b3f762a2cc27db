/*
 * Turns an image file or open device into an ARGB32 bitmap. ReadImageFile opens the path and
 * passes its extension as a hint to ReadImageDevice, which settles the format, checks the size,
 * decodes and converts. The caller's image is cleared first and assigned only after decoding and
 * the size checks, so a failure leaves it null.
 */
#include "platform/image_codecs.h"

#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <mutex>

using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;

namespace vistarel::image_codecs {

namespace {

// Qt refuses images above 256 MiB by default, below a 24-megapixel photo at 16 bits a sample.
// The limit is Qt's own process setting; it is only ever raised here, once, and our own size
// check below keeps the real ceiling.
void RaiseQtAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kMegabytes = 4096;
        // Zero means no limit in Qt, so setting a figure then would lower it.
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < kMegabytes)
            QImageReader::setAllocationLimit(kMegabytes);
    });
}

void SetError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

} // namespace

bool ReadImageDevice(QIODevice &device, const QByteArray &formatHint, QImage &image, QString *error,
                     std::uint64_t maxBytes) {
    image = QImage();
    RaiseQtAllocationLimit();
    QByteArray format = QImageReader::imageFormat(&device);
    // The supported names are lower case and compared exactly, so "PNG" from "photo.PNG" must be
    // lowered.
    if (format.isEmpty())
        format = formatHint.toLower();
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format)) {
        SetError(error, QStringLiteral("format d'image inconnu"));
        return false;
    }
    QImageReader reader(&device, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Widened to 64 bits before multiplying: 24000 x 24000 x 4 is 2,304,000,000, which overflows
    // an int and exceeds the default ceiling of 2,147,483,648.
    if (size.isValid() &&
        std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4 > maxBytes) {
        SetError(
            error,
            QStringLiteral("image trop grande : %1 x %2").arg(size.width()).arg(size.height()));
        return false;
    }
    QImage decoded;
    if (!reader.read(&decoded)) {
        SetError(error, reader.errorString());
        return false;
    }
    // Repeated on the real dimensions, since a format may not tell its size before decoding.
    if (std::uint64_t(decoded.width()) * std::uint64_t(decoded.height()) * 4 > maxBytes) {
        SetError(error, QStringLiteral("image trop grande : %1 x %2")
                            .arg(decoded.width())
                            .arg(decoded.height()));
        return false;
    }
    image = decoded.format() == QImage::Format_ARGB32
                ? decoded
                : decoded.convertToFormat(QImage::Format_ARGB32);
    // A conversion that cannot get its memory returns a null image.
    if (image.isNull()) {
        SetError(error, QStringLiteral("mémoire insuffisante"));
        return false;
    }
    return true;
}

bool ReadImageFile(const QString &path, QImage &image, QString *error, std::uint64_t maxBytes) {
    image = QImage();
    PathFile file(path);
    // Cleared so that an earlier call's errno is not reported; if the open sets none, EIO stands
    // in.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's reason in French; Qt's own is English.
        SetError(error, QString::fromStdString(files::SystemErrorText(errno ? errno : EIO)));
        return false;
    }
    return ReadImageDevice(file, PathInfo(path).suffix().toLatin1(), image, error, maxBytes);
}

} // namespace vistarel::image_codecs
