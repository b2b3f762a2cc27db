// What the printing of the marked photos needs from the browser: which files can be printed
// and how a photo is read for the page (upright, no larger than the page can use).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vistarel::browser {

// The files whose extension (any case) is ".JPG", ".JPEG", ".PNG" or ".BMP", in order.
QStringList FichiersImprimables(const QStringList &fichiers);

// The photo turned upright as its EXIF Orientation says, reduced to fit within `limite`
// (never enlarged); a null image when it cannot be read. Safe on any thread.
QImage ChargerPhotoImpression(const QString &fichier, const QSize &limite);

} // namespace vistarel::browser
