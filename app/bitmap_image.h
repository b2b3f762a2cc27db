// The readers' Bitmap as a QImage, for the windows and the thumbnails.
#pragma once

#include "readers/bitmap.h"

#include <QImage>

// The picture as a QImage. The pixels are handed over, not copied, for the 1-, 8-, 15-, 16-,
// 24- and 32-bit formats (the QImage frees them); 4-bit pictures, which Qt has no format for,
// are expanded to 8 bits. In colour-mapped pictures the transparent colour is transparent. An
// empty bitmap gives a null image.
QImage ImageDepuisBitmap(vistarel::readers::Bitmap &&bitmap);
