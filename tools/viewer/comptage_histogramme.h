// The histogram of a picture as numbers: per-level counts of the red, green and blue
// channels, the curves' heights in the 256 x 150 field, and the CSV text. Pure functions, so
// the frame that shows them stays a thin layer.
#pragma once

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>

using THistoArray = std::array<std::int32_t, 256>;

struct TRGBHistoArray {
    THistoArray Red{};
    THistoArray Green{};
    THistoArray Blue{};
    std::uint32_t MaxR = 0, MaxG = 0, MaxB = 0;
    // The mean count per level (sum of the counts / 256).
    float MoyenneR = 0, MoyenneV = 0, MoyenneB = 0;
};

// Sets the 768 counts and the three maxima to zero; the means stay as they are.
void EffacerHistogramme(TRGBHistoArray &histo);

// Counts every pixel whose alpha is not 0 (straight alpha: a premultiplied picture is
// counted on its straight colours).
TRGBHistoArray CompterHistogramme(const QImage &image);

constexpr int kLargeurHisto = 256;
constexpr int kHauteurHisto = 150;

struct TTraceHistogramme {
    // One peak dwarfs the rest (largest count above five times the largest mean) and the
    // curves are drawn 1.5 times higher, clipped at the top.
    bool alarme = false;
    // Height in pixels of each level's line, channel 0 red, 1 green, 2 blue; 0 draws nothing.
    std::array<std::array<int, kLargeurHisto>, 3> hauteurs{};
};

// The curves for a histogram; with `alarmePermise` false the true scale is used. A histogram
// with no counted pixel draws nothing.
TTraceHistogramme CalculerTrace(const TRGBHistoArray &histo, bool alarmePermise);

// "Position;Rouge;Vert;Bleu", then one line per level, lines ended by CR LF.
QByteArray TexteCsvHistogramme(const TRGBHistoArray &histo);
