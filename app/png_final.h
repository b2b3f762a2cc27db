// The PNG picture an editor document (".afphoto", ".af") carries at its end as a preview.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

// Finds the last PNG signature (137 80 78 71 13 10 26 10) of the file at an offset from
// size - 8 down to 8 (offsets 0 to 7 are not examined, so a plain PNG file gives nothing; a
// file shorter than 16 bytes is not searched) and appends the bytes from there to the end of
// the file to `destination`. False when there is no signature, or when the file cannot be
// read or the destination written. The file is scanned from its end in blocks of
// `tailleBloc` bytes, so documents of several gigabytes are never read whole.
bool ExtrairePngFinal(QIODevice &destination, const QString &fichier,
                      std::int64_t tailleBloc = std::int64_t(1) << 20);
bool ExtrairePngFinal(QByteArray &destination, const QString &fichier,
                      std::int64_t tailleBloc = std::int64_t(1) << 20);
