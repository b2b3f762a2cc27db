/*
 * Loads a picture file by its extension and returns a QImage. A single Chargeur, built on first
 * use, holds the registry that ties extensions to the GraphicClass constants and to the readers.
 * ChargerImage lets the registry load the file, then looks at the kind of object that came back: a
 * reader gives up its Bitmap, which ImageDepuisBitmap converts, while a platform class gives up
 * the QImage it already holds. The overload without exceptions wraps the throwing one.
 */
#include "app/chargeur_images_lecteurs.h"

#include "app/bitmap_image.h"
#include "app/journal.h"
#include "platform/file_names.h"
#include "platform/image_codecs.h"
#include "platform/jpeg.h"
#include "readers/graphic_errors.h"
#include "readers/image_reader_graphic.h"
#include "readers/registry/reader_registration.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;

namespace vistarel::images {

namespace {

using readers::EInvalidGraphic;
using readers::GraphicClass;
using readers::TGraphic;

// The registry carries file names as the bytes PathBytes makes of them; this is the way back to
// the QString the decoders take.
QString CheminQt(const std::string &fileName) {
    return PathFromBytes(fileName);
}

// Both texts go into a single arg() call: with two chained calls, a "%2" inside the file name
// would be replaced by the reason. As the function never returns, ChargerImage may end on it
// without a return value.
[[noreturn]] void EchecChargement(const std::string &fileName, const QString &raison) {
    throw EInvalidGraphic(QStringLiteral("Impossible de charger l'image « %1 » : %2")
                              .arg(CheminQt(fileName), raison)
                              .toStdString());
}

// A picture class of the platform: its result is a QImage.
class ImagePlateforme : public TGraphic {
public:
    QImage image;
};

// Shared by kBitmap, kIcon, kWicImage and kPngImage: these are distinct classes to the registry,
// but their files are all decoded by ReadImageFile.
class BitmapPlateforme : public ImagePlateforme {
public:
    void LoadFromFile(const std::string &fileName) override {
        QString erreur;
        if (!image_codecs::ReadImageFile(CheminQt(fileName), image, &erreur))
            EchecChargement(fileName, erreur);
    }
};

class JpegPlateforme : public ImagePlateforme {
public:
    void LoadFromFile(const std::string &fileName) override {
        jpeg::Decoded decoded;
        QString erreur;
        if (!jpeg::DecodeFile(CheminQt(fileName), decoded, {}, &erreur))
            EchecChargement(fileName, erreur);
        image = std::move(decoded.image);
    }
};

class SvgPlateforme : public ImagePlateforme {
public:
    void LoadFromFile(const std::string &fileName) override {
        QSvgRenderer renderer(CheminQt(fileName));
        const QSize size = renderer.defaultSize();
        // The drawing is rendered at its default size, so that size decides the memory taken: at
        // the limit, 16384 x 16384 pixels of 4 bytes make 1 GiB. The allocation can still fail
        // below the limit, hence the null test after it.
        if (!renderer.isValid() || size.isEmpty() || size.width() > 16384 || size.height() > 16384)
            EchecChargement(fileName, QStringLiteral("dessin SVG illisible"));
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            EchecChargement(fileName, QStringLiteral("mémoire insuffisante"));
        // A new QImage holds uninitialised memory, and a drawing need not cover all of it.
        image.fill(Qt::transparent);
        // The painter ends with this scope, before the image is handed to anyone.
        QPainter painter(&image);
        renderer.render(&painter);
    }
};

// Windows metafiles have no reader here.
class MetafilePlateforme : public ImagePlateforme {
public:
    void LoadFromFile(const std::string &fileName) override {
        EchecChargement(fileName, QStringLiteral("les métafichiers Windows ne sont pas pris en "
                                                 "charge"));
    }
};

template <typename T> std::unique_ptr<TGraphic> Creer() {
    return std::make_unique<T>();
}

// RegisterImageReaders receives the addresses of some of these constants, so they have to outlive
// the Chargeur; at namespace scope they do.
const GraphicClass kBitmap{"TBitmap", nullptr, Creer<BitmapPlateforme>, nullptr};
const GraphicClass kIcon{"TIcon", nullptr, Creer<BitmapPlateforme>, nullptr};
const GraphicClass kMetafile{"TMetafile", nullptr, Creer<MetafilePlateforme>, nullptr};
const GraphicClass kJpeg{"TJPEGImage", nullptr, Creer<JpegPlateforme>, nullptr};
const GraphicClass kWicImage{"TWICImage", nullptr, Creer<BitmapPlateforme>, nullptr};
const GraphicClass kPngImage{"TPngImage", nullptr, Creer<BitmapPlateforme>, nullptr};
const GraphicClass kSvg{"TSVGGraphic", nullptr, Creer<SvgPlateforme>, nullptr};

struct Chargeur {
    // The order of these two members matters: `formats` is built on `loader`, which must be
    // constructed before it and destroyed after it.
    readers::TPictureLoader loader;
    readers::TFileFormatList formats{loader};

    Chargeur() {
        // The platform's own classes first, as the toolkit registers them.
        loader.RegisterFileFormat("bmp", "Bitmaps", kBitmap);
        loader.RegisterFileFormat("ico", "Icônes", kIcon);
        loader.RegisterFileFormat("emf", "Métafichiers améliorés", kMetafile);
        loader.RegisterFileFormat("wmf", "Métafichiers", kMetafile);
        for (const char *extension : {"jpeg", "jpg", "jpe", "jfif"})
            loader.RegisterFileFormat(extension, "Images JPEG", kJpeg);
        loader.RegisterFileFormat("tif", "Images TIFF", kWicImage);
        loader.RegisterFileFormat("tiff", "Images TIFF", kWicImage);
        loader.RegisterFileFormat("png", "Images PNG", kPngImage);
        loader.RegisterFileFormat("svg", "Dessins SVG", kSvg);
        readers::RegisterImageReaders(formats, loader, {&kBitmap, &kIcon, &kMetafile, &kJpeg});
    }
    // At exit the readers leave first; the registry then takes the platform's classes away.
    ~Chargeur() { readers::UnregisterImageReaders(formats); }
};

const Chargeur &Instance() {
    // A local static is constructed once even when several threads arrive together; the later ones
    // wait until the registry is filled.
    static const Chargeur chargeur;
    return chargeur;
}

} // namespace

const readers::TPictureLoader &ChargeurImages() {
    return Instance().loader;
}

const readers::TFileFormatList &FormatsImages() {
    return Instance().formats;
}

QImage ChargerImage(const QString &fichier, QStringList *avertissements) {
    const std::string fileName = PathBytes(fichier).toStdString();
    std::unique_ptr<TGraphic> graphic;
    // Errors already in the readers' family pass through with their own text; others thrown by the
    // load are rewrapped into it. The bad_alloc handler has to stand before the std::exception
    // one, which would otherwise catch it and show its technical text.
    try {
        graphic = ChargeurImages().LoadFromFile(fileName);
    } catch (const readers::EGraphicError &) {
        throw;
    } catch (const std::bad_alloc &) {
        EchecChargement(fileName, QStringLiteral("mémoire insuffisante"));
    } catch (const std::exception &e) {
        EchecChargement(fileName, QString::fromUtf8(e.what()));
    }
    if (auto *reader = dynamic_cast<readers::TImageReaderGraphic *>(graphic.get())) {
        for (const std::string &avertissement : reader->Warnings()) {
            const QString texte = QString::fromStdString(avertissement);
            EcrireLog(QStringLiteral("Image « %1 » : %2").arg(fichier, texte));
            if (avertissements)
                avertissements->append(texte);
        }
        // A null image comes back for an empty picture, for a pixel format the conversion does not
        // handle, or when the QImage cannot be made. All of these are reported as an empty image.
        QImage image = ImageDepuisBitmap(reader->TakePicture());
        if (image.isNull())
            EchecChargement(fileName, QStringLiteral("image vide"));
        return image;
    }
    // A member is copied on return unless it is moved, and this object is about to be destroyed.
    // If `graphic` is null, both casts give null and the call below reports the failure.
    if (auto *platform = dynamic_cast<ImagePlateforme *>(graphic.get()))
        return std::move(platform->image);
    EchecChargement(fileName, QStringLiteral("classe d'image inconnue"));
}

bool ChargerImage(const QString &fichier, QImage &image, QString *erreur,
                  QStringList *avertissements) {
    try {
        image = ChargerImage(fichier, avertissements);
        return true;
    } catch (const readers::EGraphicError &e) {
        // Whatever picture `image` held before the call is dropped on failure. Warnings added
        // before a reader's picture is refused as empty stay in `avertissements`.
        image = QImage();
        if (erreur)
            *erreur = QString::fromUtf8(e.what());
        return false;
    }
}

// The test includes the opening bracket, so a filter name that merely begins with "Tous" is left
// alone. Only the four letters are replaced: "Tous (*.bmp)" becomes "Toutes les images (*.bmp)".
QString FiltreImages() {
    QString filtres = QString::fromStdString(ChargeurImages().GraphicFilter());
    // The loader names its first filter, every format at once, "Tous": said in full.
    if (filtres.startsWith(QStringLiteral("Tous (")))
        filtres.replace(0, 4, QStringLiteral("Toutes les images"));
    return filtres;
}

} // namespace vistarel::images
