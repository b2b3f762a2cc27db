// A 32-bit bitmap on the clipboard with its alpha channel: the ordinary image formats, plus
// the block "G32 Bitmap32 Alpha Channel" that image programs which know it read the alpha
// from: a little-endian 32-bit count N = width x height, then the N alpha bytes, rows from
// the top, pixels from the left.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The clipboard format name of the alpha block (a registered format where the platform has
// them, a named target elsewhere).
QString FormatAlphaBitmap32();

// The alpha block of a bitmap; empty for a null bitmap.
QByteArray BlocAlphaBitmap32(const QImage &bitmap);

// Puts the bitmap on the clipboard with its alpha block beside the image formats.
void CopyBitmap32ToClipboard(const QImage &bitmap);
