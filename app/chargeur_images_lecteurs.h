// The picture loader of the program: one class registry by extension, filled once at first
// use in a fixed order, first with the platform's picture classes (JPEG through
// libjpeg-turbo, TIFF and PNG through the platform's codecs, BMP and ICO through Qt, SVG
// through Qt Svg, WMF and EMF refused), then through the readers' format registry, whose
// readers, registered last, win for their extensions. Every picture opened by extension goes
// through ChargerImage; nothing on these paths opens a file with a bare QImage(path).
//
// The loader is only read after its construction: loads may run on several threads at once.
#pragma once

#include "readers/registry/file_format_list.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace vistarel::images {

const readers::TPictureLoader &ChargeurImages();
const readers::TFileFormatList &FormatsImages();

// The picture of a file, chosen by its extension. Every failure (unknown extension, missing
// or unreadable file, damaged data) raises an exception of the readers' family
// (readers::EGraphicError) whose text is French. What a reader had to make up (a short last
// fax line completed in white...) is written to the debug log and, when asked, into
// `avertissements`, in French.
QImage ChargerImage(const QString &fichier, QStringList *avertissements = nullptr);

// The same without exceptions: false, a null image and the French text in `erreur`.
bool ChargerImage(const QString &fichier, QImage &image, QString *erreur,
                  QStringList *avertissements = nullptr);

// Every extension of the loader, for the picture dialogs, in Qt's filter syntax.
QString FiltreImages();

} // namespace vistarel::images
