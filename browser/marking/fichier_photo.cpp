/*
 * Gathers camera, size and date for one file at a time, and turns the shooting date of already
 * loaded metadata into a QDateTime or text. setFichier clears the previous file's facts before
 * reading, and Faits then packs the result for the criteria.
 */
#include "browser/marking/fichier_photo.h"

#include "app/fichiers.h"
#include "metadata/date_time.h"
#include "metadata/exif_data.h"
#include "metadata/light/img_data.h"
#include "platform/file_names.h"

#include <QFile>

using vistarel::platform::PathBytes;

namespace {

// Going through c_str() cuts the text at the first zero byte, so a padded field "ABC \0\0" becomes
// "ABC" once trimmed.
QString TexteExif(const std::string &octets) {
    QString texte = QString::fromUtf8(octets.c_str());
    return texte.trimmed();
}

} // namespace

TFichierPhoto::TFichierPhoto()
    : ImgDatas(std::make_unique<lightexif::TimgData>(lightexif::kBuildAll)) {}

// Defined here because unique_ptr needs the complete TimgData to delete it, and the header only
// declares that class.
TFichierPhoto::~TFichierPhoto() = default;

void TFichierPhoto::setFichier(const QString &chemin) {
    FFichier = chemin;
    FHauteur = FLargeur = 0;
    FAppareil.clear();
    FDate.clear();
    FAsExif = false;
    try {
        ImgDatas->reset();
        ImgDatas->ProcessFile(PathBytes(chemin).toStdString());
        if (ImgDatas->HasEXIF() && ImgDatas->ExifObj) {
            FAsExif = true;
            FHauteur = ImgDatas->ExifObj->Height;
            FLargeur = ImgDatas->ExifObj->Width;
            FAppareil = TexteExif(ImgDatas->ExifObj->CameraModel);
            FDate = TexteExif(ImgDatas->ExifObj->DateTime);
        } else {
            // Without EXIF the size stays 0 x 0 and the camera empty; only the date is filled.
            TFichierInfos infos;
            LireInfosFichier(chemin, infos);
            FDate = infos.CreateDateFormatExif;
        }
    } catch (const std::exception &) {
        // An exception may come after some facts were set, so all are cleared again; the path is
        // kept.
        FHauteur = FLargeur = 0;
        FAppareil.clear();
        FDate.clear();
        FAsExif = false;
    }
}

// The braces fill the fields by position: width goes before height.
vistarel::browser::TFaitsPhoto TFichierPhoto::Faits() const {
    return {FFichier, FAppareil, FLargeur, FHauteur, vistarel::browser::DateDepuisTexteExif(FDate)};
}

QDateTime DatePriseDeVue(const orvex::TCustomExifData &exif) {
    const orvex::TDateTimeTagValue valeur = exif.DateTimeOriginal();
    if (valeur.MissingOrInvalid())
        return {};
    const auto champs = orvex::TryDecodeDateTime(valeur.AsDateTime());
    if (!champs)
        return {};
    const QDateTime date(QDate(champs->year, champs->month, champs->day),
                         QTime(champs->hour, champs->minute, champs->second));
    return date.isValid() ? date : QDateTime();
}

QString TexteDatePriseDeVue(const orvex::TCustomExifData &exif) {
    const QDateTime date = DatePriseDeVue(exif);
    return date.isValid() ? date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")) : QString();
}
