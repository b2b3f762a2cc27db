// The preview of a photo read from a phone or camera: a JPEG decoded at a quarter of its size
// with the fastest settings, a PNG or TIFF through the image codecs. Which files have one is
// told by their name.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vistarel::copie {

enum class TGenreApercu { Aucun, Jpeg, Codecs };

// By the upper-cased extension of the name: ".JPG" and ".JPEG", then ".PNG", ".TIF" and
// ".TIFF"; anything else has no preview.
TGenreApercu GenreApercu(const QString &nom);

// A null image and the reason (French) when the bytes cannot be decoded.
QImage DecoderApercu(const QByteArray &octets, TGenreApercu genre, const QString &nom,
                     QString *erreur);

// The small picture a device keeps for a file (an EXIF thumbnail most often), whole, in
// whatever format it came.
QImage DecoderApercuAppareil(const QByteArray &octets, QString *erreur);

} // namespace vistarel::copie
