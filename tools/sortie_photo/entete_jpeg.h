// The facts of a JPEG's frame header that the lossless tools need, read without decoding.
#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace vistarel::outils {

struct TEnteteJpeg {
    QSize taille; // as stored
    QSize bloc;   // the iMCU: 8 x 8 times the largest sampling factors (16 x 16 for 4:2:0)
};

// Nothing when the file is not a JPEG libjpeg can read.
std::optional<TEnteteJpeg> LireEnteteJpeg(const QString &chemin);

} // namespace vistarel::outils
