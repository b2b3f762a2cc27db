/*
 * Picks the files that can be printed and loads a photo upright, reduced to a size limit. The
 * selection goes by extension alone, while the loading goes by content, so a selected file may
 * still give a null image.
 */
#include "browser/commands/impression_photos.h"

#include "app/orientation_photo.h"
#include "platform/file_names.h"

#include <QFileInfo>
#include <QImageReader>

namespace vistarel::browser {

// Keeps the order and any duplicates; the case of the extension does not matter.
QStringList FichiersImprimables(const QStringList &fichiers) {
    QStringList imprimables;
    for (const QString &f : fichiers) {
        const QString extension = QFileInfo(f).suffix().toUpper();
        if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG") ||
            extension == QLatin1String("PNG") || extension == QLatin1String("BMP"))
            imprimables << f;
    }
    return imprimables;
}

QImage ChargerPhotoImpression(const QString &fichier, const QSize &limite) {
    const OrientationPhoto orientation = LireOrientationPhoto(fichier);
    vistarel::platform::PathFile photo(fichier);
    photo.open(QIODevice::ReadOnly); // unreadable: the reader reads nothing
    QImageReader lecteur(&photo);
    // The content decides, not the name: a PNG named ".jpg" still prints.
    lecteur.setDecideFormatFromContent(true);
    // The orientation is applied at the end by Appliquer; leaving Qt's own turn on could rotate
    // the photo twice.
    lecteur.setAutoTransform(false);
    const QSize stockee = lecteur.size();
    if (stockee.isValid() && limite.isValid()) {
        // The limit applies to the upright picture.
        const QSize droite = orientation.TailleRedressee(stockee);
        if (droite.width() > limite.width() || droite.height() > limite.height()) {
            const QSize reduite = droite.scaled(limite, Qt::KeepAspectRatio);
            // The reader scales before the turn, so the sides are swapped back: 6000 x 4000 stored
            // on its side, with a limit of 2000 x 2000, becomes 1333 x 2000 upright and is
            // requested as 2000 x 1333.
            lecteur.setScaledSize(
                orientation.EchangeCotes() ? QSize(reduite.height(), reduite.width()) : reduite);
        }
    }
    const QImage image = lecteur.read();
    if (image.isNull())
        return {};
    return orientation.Appliquer(image);
}

} // namespace vistarel::browser
