// Photos the thumbnail and viewer tests are made of, with Qt's JPEG writer and exiftool:
// - stored as cameras store them, with each of the eight EXIF Orientation values: one
//   asymmetric pattern (four colours, a bar along the top and a square in one corner, so every
//   turn and mirror gives another picture), with or without an EXIF thumbnail of the stored
//   picture;
// - damaged as users meet them: an empty file, a copy cut short early and half way, a text
//   file given a photo's name.
#pragma once

#include "tests/support/test_support.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <string>
#include <vector>

namespace vistarel::test {

inline QImage MotifAsymetrique(int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    QPainter p(&image);
    const int l2 = largeur / 2, h2 = hauteur / 2;
    p.fillRect(0, 0, l2, h2, QColor(220, 40, 40));
    p.fillRect(l2, 0, largeur - l2, h2, QColor(40, 200, 60));
    p.fillRect(0, h2, l2, hauteur - h2, QColor(40, 60, 220));
    p.fillRect(l2, h2, largeur - l2, hauteur - h2, QColor(230, 220, 40));
    p.fillRect(0, 0, largeur, hauteur / 10, Qt::white);
    p.fillRect(largeur - largeur / 6, hauteur - hauteur / 4, largeur / 6, hauteur / 4, Qt::black);
    return image;
}

// "orientation_<n>.jpg" (or "miniature_<n>.jpg") for n = 1..8 in the folder, 480 x 320 stored.
inline std::vector<std::filesystem::path> PhotosOrientees(const std::filesystem::path &dossier,
                                                          bool avecMiniature) {
    const QImage motif = MotifAsymetrique(480, 320);
    const std::filesystem::path vignette = dossier / "vignette_stockee.jpg";
    if (avecMiniature)
        motif.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(QString::fromStdString(vignette.string()), "JPG", 90);
    std::vector<std::filesystem::path> photos;
    for (int n = 1; n <= 8; ++n) {
        const auto photo = dossier / ((avecMiniature ? "miniature_" : "orientation_") +
                                      std::to_string(n) + ".jpg");
        motif.save(QString::fromStdString(photo.string()), "JPG", 95);
        std::vector<std::string> argv = {"exiftool",
                                         "-q",
                                         "-overwrite_original",
                                         "-n",
                                         "-Orientation=" + std::to_string(n),
                                         "-Model=Orientation",
                                         "-ExifImageWidth=480",
                                         "-ExifImageHeight=320"};
        if (avecMiniature)
            argv.push_back("-ThumbnailImage<=" + vignette.string());
        argv.push_back(photo.string());
        if (RunCommand(argv).exitCode == 0)
            photos.push_back(photo);
    }
    return photos;
}

struct FichiersEndommages {
    explicit FichiersEndommages(const std::filesystem::path &d) {
        intacte = d / "intacte.jpg";
        MotifAsymetrique(1600, 1200).save(QString::fromStdString(intacte.string()), "JPG", 92);
        RunCommand({"exiftool", "-q", "-overwrite_original", "-Model=Abime", intacte.string()});
        const auto octets = ReadFileBytes(intacte);
        vide = d / "vide.jpg";
        WriteFileBytes(vide, {});
        tronque5k = d / "tronque_5k.jpg";
        WriteFileBytes(tronque5k, {octets.begin(), octets.begin() + 5120});
        moitie = d / "moitie.jpg";
        WriteFileBytes(moitie,
                       {octets.begin(), octets.begin() + std::ptrdiff_t(octets.size() / 2)});
        texte = d / "texte.jpg";
        WriteFileText(texte, "Ceci n'est pas une photo.\n");
        // With an EXIF thumbnail, which is whole while the photo is not.
        const auto vignette = d / "vignette.jpg";
        MotifAsymetrique(160, 120).save(QString::fromStdString(vignette.string()), "JPG", 90);
        const auto avecVignette = d / "avec_vignette.jpg";
        WriteFileBytes(avecVignette, octets);
        RunCommand({"exiftool", "-q", "-overwrite_original", "-ExifImageWidth=1600",
                    "-ExifImageHeight=1200", "-ThumbnailImage<=" + vignette.string(),
                    avecVignette.string()});
        const auto octetsVignette = ReadFileBytes(avecVignette);
        moitieAvecVignette = d / "moitie_avec_vignette.jpg";
        WriteFileBytes(moitieAvecVignette,
                       {octetsVignette.begin(),
                        octetsVignette.begin() + std::ptrdiff_t(octetsVignette.size() / 2)});
    }
    std::filesystem::path intacte, vide, tronque5k, moitie, texte, moitieAvecVignette;
};

} // namespace vistarel::test
