#include "copy/sorties_outils.h"

#include "app/orientation_photo.h"
#include "app/utilitaires.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "platform/base/system_error_text.h"
#include "platform/console_runner.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

using vistarel::platform::NativePath;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

namespace {

std::filesystem::path Chemin(const QString &chemin) {
    return NativePath(chemin);
}

// A work file that removes itself unless handed over.
class Travail {
public:
    explicit Travail(const QString &destination)
        : fichier_(files::CreateWorkFile(Chemin(destination))) {}
    ~Travail() {
        if (fichier_.fd >= 0) {
            ::unlink(fichier_.path.c_str());
            ::close(fichier_.fd);
        }
    }
    Travail(const Travail &) = delete;
    Travail &operator=(const Travail &) = delete;
    int fd() const { return fichier_.fd; }
    QString CheminTravail() const { return PathFromBytes(fichier_.path.c_str()); }
    files::WorkFile Remettre() { return std::exchange(fichier_, files::WorkFile{}); }

private:
    files::WorkFile fichier_;
};

// Every byte, or the system's error number.
int EcrireTout(int fd, const char *octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t n = ::write(fd, octets, taille);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        octets += n;
        taille -= std::size_t(n);
    }
    return 0;
}

// The source's mode and times on the result, as a copy keeps them.
void CommeLaSource(int fd, const QString &source) {
    struct stat st {};
    if (::stat(PathBytes(source).constData(), &st) != 0)
        return;
    ::fchmod(fd, st.st_mode & 0777);
    const struct timespec dates[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, dates);
}

QImage ImageDe(const orvex::TRGBImage &rgb) {
    QImage image(rgb.Width, rgb.Height, QImage::Format_RGB888);
    const std::size_t ligne = std::size_t(rgb.Width) * 3;
    for (int y = 0; y < rgb.Height; ++y)
        std::memcpy(image.scanLine(y), rgb.Pixels.data() + ligne * std::size_t(y), ligne);
    return image;
}

orvex::TRGBImage RgbDe(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    orvex::TRGBImage r;
    r.Width = rgb.width();
    r.Height = rgb.height();
    const std::size_t ligne = std::size_t(r.Width) * 3;
    r.Pixels.resize(ligne * std::size_t(r.Height));
    for (int y = 0; y < r.Height; ++y)
        std::memcpy(r.Pixels.data() + ligne * std::size_t(y), rgb.constScanLine(y), ligne);
    return r;
}

// The EXIF block of the turned picture: upright as stored, with its own size and its thumbnail
// turned the same way. False (and why) when the block cannot be carried over as it is.
bool ExifRedresse(std::vector<std::uint8_t> &octets, OrientationPhoto transformation, int largeur,
                  int hauteur, QString *raison) {
    try {
        orvex::TExifData exif;
        if (!exif.LoadFromGraphic(std::span<const std::uint8_t>(octets)) || exif.Empty())
            return true;
        {
            orvex::TCustomExifData::TUpdateGuard miseAJour(exif);
            exif.SetOrientation(orvex::TTiffOrientation::toTopLeft);
            if (exif.HasThumbnail()) {
                if (const auto miniature = exif.Thumbnail().Decode())
                    exif.Thumbnail().Encode(RgbDe(transformation.Appliquer(ImageDe(*miniature))));
                if (exif.ThumbnailOrientation() != orvex::TTiffOrientation::toUndefined)
                    exif.SetThumbnailOrientation(orvex::TTiffOrientation::toTopLeft);
            }
            if (!exif.ExifImageWidth().MissingOrInvalid())
                exif.SetExifImageWidth(orvex::TLongWordTagValue(std::uint32_t(largeur)));
            if (!exif.ExifImageHeight().MissingOrInvalid())
                exif.SetExifImageHeight(orvex::TLongWordTagValue(std::uint32_t(hauteur)));
        }
        exif.SaveToGraphic(octets);
        return true;
    } catch (const std::exception &e) {
        *raison = QStringLiteral("Données Exif impossibles à mettre à jour (%1)")
                      .arg(QString::fromStdString(orvex::UserMessage(e)));
        return false;
    }
}

} // namespace

TSortieOutil RedresserVersTravail(const QString &photo, const QString &destination) {
    TSortieOutil r;
    const OrientationPhoto transformation = LireOrientationPhoto(photo);
    if (transformation.EstNeutre()) {
        r.Inutile = true;
        return r;
    }
    if (CheminJpegTran.isEmpty()) {
        r.Raison = QStringLiteral("jpegtran est introuvable");
        return r;
    }
    // The turned photo comes back on jpegtran's output, so every write to the disk is ours and
    // a full disk is told as such.
    platform::ConsoleOptions options;
    options.captureOutput = true;
    platform::ConsoleResult tourne;
    for (const char *bord : {"-perfect", "-trim"}) {
        tourne = platform::RunConsole(
            CheminJpegTran,
            transformation.ArgumentsJpegtran() +
                QStringList{QString::fromLatin1(bord), QStringLiteral("-copy"),
                            QStringLiteral("all"), PathInfo(photo).absoluteFilePath()},
            options);
        if (tourne.Succeeded() && !tourne.output.isEmpty())
            break;
    }
    jpeg::Decoded lu;
    jpeg::DecodeOptions huitieme;
    huitieme.divisor = 8;
    std::vector<std::uint8_t> octets(tourne.output.begin(), tourne.output.end());
    if (!tourne.Succeeded() || octets.empty() || !jpeg::DecodeBytes(octets, lu, huitieme)) {
        r.Raison = QStringLiteral("jpegtran n'a pas pu tourner la photo");
        return r;
    }
    if (!ExifRedresse(octets, transformation, lu.sourceWidth, lu.sourceHeight, &r.Raison))
        return r;
    try {
        Travail travail(destination);
        if (const int code = EcrireTout(travail.fd(), reinterpret_cast<const char *>(octets.data()),
                                        octets.size())) {
            r.Code = code;
            r.Raison = QString::fromStdString(files::SystemErrorText(code));
            return r;
        }
        CommeLaSource(travail.fd(), photo);
        if (!LireOrientationPhoto(travail.CheminTravail()).EstNeutre()) {
            r.Raison = QStringLiteral("l'orientation Exif n'a pas pu être remise à 1");
            return r;
        }
        r.Fichier = travail.Remettre();
    } catch (const std::system_error &e) {
        r.Code = e.code().value();
        r.Raison = QString::fromStdString(files::SystemErrorText(r.Code));
    }
    return r;
}

TSortieOutil PremiereImageVersTravail(const QString &video, const QString &destination) {
    TSortieOutil r;
    if (CheminFFMpeg.isEmpty()) {
        r.Raison = QStringLiteral("ffmpeg est introuvable");
        return r;
    }
    try {
        Travail travail(destination);
        // ffmpeg writes over the work file it is given (the same file, still locked by us); -update
        // 1 takes its name as it is.
        const platform::ConsoleResult resultat = platform::RunConsole(
            CheminFFMpeg,
            {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
             QStringLiteral("error"), QStringLiteral("-i"), PathInfo(video).absoluteFilePath(),
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
             QStringLiteral("image2"), QStringLiteral("-update"), QStringLiteral("1"),
             QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"),
             QStringLiteral("2"), travail.CheminTravail()});
        struct stat st {};
        if (!resultat.Succeeded() || ::fstat(travail.fd(), &st) != 0 || st.st_size == 0) {
            r.Raison = QStringLiteral("ffmpeg n'a pas pu extraire la première image");
            return r;
        }
        r.Fichier = travail.Remettre();
    } catch (const std::system_error &e) {
        r.Code = e.code().value();
        r.Raison = QString::fromStdString(files::SystemErrorText(r.Code));
    }
    return r;
}

} // namespace vistarel::copie
