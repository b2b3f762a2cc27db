// Colour management of the viewer: a photo's embedded ICC profile converted to sRGB with
// Little CMS. The destination is the profile file "sRGB Color Space Profile.icm" of the program
// folder when it is there and usable, else Little CMS's own sRGB.
#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

class TGestionCouleurs {
public:
    // Opens the destination profile (program folder as set at start-up).
    TGestionCouleurs();
    ~TGestionCouleurs();
    TGestionCouleurs(const TGestionCouleurs &) = delete;
    TGestionCouleurs &operator=(const TGestionCouleurs &) = delete;

    // Converts the picture in place from the source profile (perceptual intent); alpha is
    // kept as it was. Large pictures are converted on every core. Returns false, the picture
    // untouched, when there is no transform: empty or damaged profile, a profile that is not
    // an RGB one (grey, CMYK), or a null picture. May be called from any thread.
    bool Appliquer(QImage &image, const QByteArray &iccSource);

    // True when the destination is the program folder's profile file, false for the built-in
    // sRGB.
    bool ProfilDestFichier() const;

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
};
