// What the photo tools' tests share: a program folder and the tools' paths, photos made by
// ImageMagick with EXIF tags set by exiftool, and the comparison of pixels with the oracles.
#pragma once

#include "app/utilitaires.h"
#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vistarel::test {

// MeanChannelDifference comes from the pixel oracles.

// The picture ImageMagick makes from its arguments (the last one being "rgba:-" is added),
// at the given size.
inline QImage MagickResult(std::vector<std::string> args, int largeur, int hauteur) {
    args.insert(args.begin(), "convert");
    args.push_back("-depth");
    args.push_back("8");
    args.push_back("rgba:-");
    const auto r = RunCommand(args);
    if (r.exitCode != 0 || r.out.size() != size_t(largeur) * size_t(hauteur) * 4)
        return {};
    QImage image(largeur, hauteur, QImage::Format_ARGB32);
    const auto *p = reinterpret_cast<const unsigned char *>(r.out.data());
    for (int y = 0; y < hauteur; ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < largeur; ++x, p += 4)
            ligne[x] = qRgba(p[0], p[1], p[2], p[3]);
    }
    return image;
}

// One exiftool tag, -n numbers, trimmed.
inline std::string Exif(const std::filesystem::path &fichier, const std::string &tag) {
    auto r = RunCommand({"exiftool", "-s3", "-n", "-" + tag, fichier.string()});
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r.out;
}

// Several tags at once (one exiftool start): tag name -> -n value.
inline std::map<std::string, std::string> Exifs(const std::filesystem::path &fichier,
                                                const std::vector<std::string> &tags) {
    std::vector<std::string> commande{"exiftool", "-s", "-n"};
    for (const auto &t : tags)
        commande.push_back("-" + t);
    commande.push_back(fichier.string());
    const auto r = RunCommand(commande);
    std::map<std::string, std::string> valeurs;
    std::istringstream lignes(r.out);
    for (std::string ligne; std::getline(lignes, ligne);) {
        const auto deuxPoints = ligne.find(" : ");
        if (deuxPoints == std::string::npos)
            continue;
        std::string nom = ligne.substr(0, deuxPoints);
        while (!nom.empty() && nom.back() == ' ')
            nom.pop_back();
        std::string valeur = ligne.substr(deuxPoints + 3);
        while (!valeur.empty() && (valeur.back() == '\r' || valeur.back() == ' '))
            valeur.pop_back();
        valeurs[nom] = valeur;
    }
    return valeurs;
}

// The width and height ImageMagick reads.
inline std::pair<int, int> Dimensions(const std::filesystem::path &fichier) {
    const auto r = RunCommand({"identify", "-format", "%w %h", fichier.string() + "[0]"});
    int l = 0, h = 0;
    if (std::sscanf(r.out.c_str(), "%d %d", &l, &h) != 2)
        return {0, 0};
    return {l, h};
}

class OutilsPhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        VISTAREL_REQUIRE_TOOL("convert");
        VISTAREL_REQUIRE_TOOL("exiftool");
        VISTAREL_REQUIRE_TOOL("jpegtran");
        VISTAREL_REQUIRE_TOOL("jhead");
        InitialiserUtilitaires();
    }

    // A photo-like JPEG (plasma, 4:2:0 at quality 92), with EXIF tags when given.
    std::filesystem::path Photo(const std::string &nom, int largeur, int hauteur,
                                const std::vector<std::string> &tags = {},
                                const std::string &motif = "plasma:fractal") {
        const auto chemin = dossier / nom;
        const auto r = RunCommand({"convert", "-seed", "7", "-size",
                                   std::to_string(largeur) + "x" + std::to_string(hauteur), motif,
                                   "-sampling-factor", "2x2", "-quality", "92", chemin.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (!tags.empty()) {
            std::vector<std::string> commande{"exiftool", "-q", "-overwrite_original"};
            commande.insert(commande.end(), tags.begin(), tags.end());
            commande.push_back(chemin.string());
            const auto e = RunCommand(commande);
            EXPECT_EQ(e.exitCode, 0) << e.err;
        }
        return chemin;
    }

    ScopedProgramHome home;
    TempDir dossier;
};

} // namespace vistarel::test
