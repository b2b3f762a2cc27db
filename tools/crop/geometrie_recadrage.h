// The arithmetic of the crop tools, in whole numbers: a ratio is a fraction, so a 16 x 9
// crop of a 4000-pixel-wide photo is 2250 high, never 2249.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace vistarel::recadrage {

// A width-to-height ratio as a fraction; zero means "no crop".
struct TRapport {
    std::int64_t largeur = 0;
    std::int64_t hauteur = 1;
    bool Nul() const { return largeur <= 0 || hauteur <= 0; }
    double Valeur() const { return Nul() ? 0.0 : double(largeur) / double(hauteur); }
};

// A custom ratio as the user types it ("1,85", "1.85", "2"), read exactly as a decimal
// fraction; nothing for an empty, malformed, zero or absurd value (outside 1/100 to 100).
std::optional<TRapport> LireRapport(const QString &texte);

// The centred crop of a W x H picture at the ratio: the full width when the height allows
// it, else the full height.
QRect RecadrageCentre(QSize image, TRapport rapport);

// True when W / H lies within 5 % of the ratio (the picture is then only copied).
bool RapportProche(QSize image, TRapport rapport);

enum class TModeTaille { Aucun, PlusGrandCote, MaxLargeurHauteur };
struct TTailleVoulue {
    TModeTaille mode = TModeTaille::Aucun;
    int tailleMax = 1024;
    int maxL = 1920;
    int maxH = 1080;
};
// The new size of a W x H picture; every side at least 1 pixel.
QSize NouvelleTaille(QSize image, const TTailleVoulue &voulue);

// Bounds of the size fields, and the check of a request: empty when valid, else the French
// reason.
constexpr int kTailleMin = 100;
constexpr int kTailleMaxi = 65000;
QString VerifierTaille(const TTailleVoulue &voulue);

// A lossless crop starts on the JPEG's block grid (iMCU of `bloc` pixels): the crop moved to
// the nearest aligned position that keeps it inside the picture, its size unchanged.
QRect AlignerSurGrille(QRect crop, QSize image, QSize bloc);

} // namespace vistarel::recadrage
