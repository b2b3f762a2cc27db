// The facts of one file for the advanced selection's folder walks, read with the light EXIF
// reader: camera, size and shooting date from the EXIF block; without one, only the file's
// own date. One object is reused from file to file (and belongs to one thread).
#pragma once

#include "browser/marking/criteres_selection.h"

#include <QString>

#include <memory>

namespace lightexif {
class TimgData;
}
namespace orvex {
class TCustomExifData;
}

// The shooting date (DateTimeOriginal) of loaded metadata; invalid when missing.
QDateTime DatePriseDeVue(const orvex::TCustomExifData &exif);
// The same as EXIF text "yyyy:MM:dd HH:mm:ss"; empty when missing.
QString TexteDatePriseDeVue(const orvex::TCustomExifData &exif);

class TFichierPhoto {
public:
    TFichierPhoto();
    ~TFichierPhoto();
    TFichierPhoto(const TFichierPhoto &) = delete;
    TFichierPhoto &operator=(const TFichierPhoto &) = delete;

    QString Fichier() const { return FFichier; }
    // Reads the facts of a file (any failure leaves them empty).
    void setFichier(const QString &chemin);
    int Hauteur() const { return FHauteur; }
    int Largeur() const { return FLargeur; }
    QString Appareil() const { return FAppareil; }
    bool AsExif() const { return FAsExif; }
    // "yyyy:MM:dd HH:mm:ss": DateTimeOriginal, else DateTime; without EXIF the file's date.
    QString Date() const { return FDate; }

    vistarel::browser::TFaitsPhoto Faits() const;

private:
    int FHauteur = 0;
    int FLargeur = 0;
    QString FAppareil;
    QString FDate;
    QString FFichier;
    std::unique_ptr<lightexif::TimgData> ImgDatas;
    bool FAsExif = false;
};
