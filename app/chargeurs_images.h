// The image loaders shared by the thumbnails and the viewer.
//
// Each load returns the scale divisor of its image beside it and touches no global, so
// thumbnails may be loaded on several threads at once; the viewer copies the divisor of the
// photo it shows into DiviseurResolution itself.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <stdexcept>

// Raised by ChargerImageWIC; what() holds the French message shown to the user.
class ErreurChargementImage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a TIFF, PNG or other still image the system's codecs know into `bitmap`
// (Format_ARGB32, straight alpha). Returns true; a file that cannot be decoded raises
// ErreurChargementImage and leaves `bitmap` unchanged.
bool ChargerImageWIC(const QString &fichier, QImage &bitmap);

// Decode a JPEG at one quarter, one eighth or one half of its size with the fastest settings
// into `bitmap` (Format_RGB32). On success `diviseur` (when given) receives 4, 8 or 2; on
// failure the result is false, `bitmap` is unchanged and `diviseur` receives 1. Never raise.
// With `tronque`, a file cut short gives the part that decodes (the rest grey) and true in
// `tronque`; without it, such a file fails.
bool ChargerJpegQuart(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur = nullptr,
                      bool *tronque = nullptr);
bool ChargerJpegHuitieme(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur = nullptr,
                         bool *tronque = nullptr);
bool ChargerJpegDemi(const QString &fichier, QImage &bitmap, std::uint8_t *diviseur = nullptr,
                     bool *tronque = nullptr);
