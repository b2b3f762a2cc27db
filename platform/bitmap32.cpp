/*
 * Resamples in two one-dimensional passes that meet in a float buffer of four channels per pixel.
 * CalculerContributions first turns the zone and the target size into normalised weights for each
 * target column and row. Etendue then gives the span of source rows or columns the first pass has
 * to supply, and the second pass indexes the buffer relative to the start of that span. Repartir
 * splits each pass over threads and joins them before returning, so the second pass reads a
 * complete buffer. Pixel finally rounds the sums back to premultiplied 32-bit pixels.
 */
#include "platform/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace vistarel::bitmap32 {

namespace {

double Sinc(double x) {
    // The quotient is 0/0 here; its limit is 1, and a NaN would spoil the whole sum of the target
    // pixel.
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Half-width of the kernel in source pixels before any widening. It must cover the range where
// Poids is not zero, or taps would be lost.
double Support(Noyau noyau) {
    switch (noyau) {
    case Noyau::Lanczos3:
        return 3.0;
    case Noyau::Boite:
        return 0.5;
    case Noyau::Mitchell:
    case Noyau::BSpline:
        break;
    }
    return 2.0;
}

// Mitchell and Netravali's family of cubics, for |x| < 2.
double Cubique(double b, double c, double x) {
    x = std::abs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) /
               6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6.0;
    return 0.0;
}

double Poids(Noyau noyau, double x) {
    switch (noyau) {
    case Noyau::Boite:
        return std::abs(x) <= 0.5 ? 1.0 : 0.0;
    case Noyau::Mitchell:
        return Cubique(1.0 / 3.0, 1.0 / 3.0, x);
    case Noyau::BSpline:
        return Cubique(1.0, 0.0, x);
    case Noyau::Lanczos3:
        break;
    }
    return std::abs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
}

// The taps of one target pixel along one axis: the first source index and its weights.
struct Contributions {
    // debut, nombre and decalage have one entry per target pixel; poids holds the weights of all
    // target pixels end to end, so pixel i owns nombre[i] floats from decalage[i].
    std::vector<int> debut;
    std::vector<int> nombre;
    std::vector<int> decalage; // into poids
    std::vector<float> poids;
};

// Target pixel i (of `cible`) covers source coordinates origine + [i, i+1) * pas.
Contributions CalculerContributions(Noyau noyau, int tailleSource, double origine, double pas,
                                    int cible) {
    Contributions c;
    c.debut.resize(cible);
    c.nombre.resize(cible);
    c.decalage.resize(cible);
    // When enlarging, the kernel keeps its own width; when shrinking, it stretches over the pixels
    // it merges. Box from 4 pixels to 2: pas is 2, support is 1, target 0 is centred on 1.0 and
    // reads sources 0 and 1 with weight 0.5 each.
    const double etirement = std::max(pas, 1.0);
    const double support = Support(noyau) * etirement;
    for (int i = 0; i < cible; ++i) {
        const double centre = origine + (i + 0.5) * pas;
        // A source centre exactly on the lower limit is left out and one on the upper limit is
        // kept. Box from 3 pixels to 2: source 1, centred on 1.5, counts for target 0 alone.
        int debut = int(std::max(0.0, std::floor(centre - support + 0.5)));
        int fin = int(std::min<double>(tailleSource, std::floor(centre + support + 0.5)));
        if (fin <= debut) {
            // A zone past the edge still takes the nearest source pixel.
            debut = std::clamp(int(std::floor(centre)), 0, tailleSource - 1);
            fin = debut + 1;
        }
        c.debut[i] = debut;
        c.decalage[i] = int(c.poids.size());
        double somme = 0.0;
        const size_t base = c.poids.size();
        for (int j = debut; j < fin; ++j) {
            const double w = Poids(noyau, (j - centre + 0.5) / etirement);
            c.poids.push_back(float(w));
            somme += w;
        }
        // The single pixel taken past an edge also comes here when its distance gives it no
        // weight, and then receives the full weight of 1.
        if (somme == 0.0) {
            // Only a box narrower than one pixel can miss every centre: nearest pixel.
            std::fill(c.poids.begin() + long(base), c.poids.end(), 0.0f);
            const int plusProche = std::clamp(int(std::floor(centre)), debut, fin - 1) - debut;
            c.poids[base + size_t(plusProche)] = 1.0f;
        } else {
            // Dividing by the sum keeps a flat colour unchanged, including near an edge where part
            // of the kernel falls outside the source and is cut off.
            for (size_t k = base; k < c.poids.size(); ++k)
                c.poids[k] = float(c.poids[k] / somme);
        }
        c.nombre[i] = fin - debut;
    }
    return c;
}

// Runs travail(debut, fin) over [0, n) in slices, one per core.
void Repartir(int n, const std::function<void(int, int)> &travail) {
    // hardware_concurrency may answer 0 when the count is unknown.
    const int coeurs = int(std::max(1u, std::thread::hardware_concurrency()));
    // Fewer than 32 rows stay on the calling thread; 100 rows give at most 6 slices.
    const int tranches = std::clamp(n / 16, 1, coeurs);
    if (tranches == 1) {
        travail(0, n);
        return;
    }
    std::vector<std::thread> fils;
    fils.reserve(size_t(tranches - 1));
    // Each slice ends where the next begins, so no row is skipped or done twice: 100 rows in 3
    // slices split at 33 and 66. The product is taken in 64 bits so that it cannot overflow an
    // int.
    for (int t = 1; t < tranches; ++t)
        fils.emplace_back(travail, int(std::int64_t(n) * t / tranches),
                          int(std::int64_t(n) * (t + 1) / tranches));
    travail(0, int(std::int64_t(n) / tranches));
    // The threads use the caller's buffers by reference, so they must all have ended before this
    // returns.
    for (std::thread &f : fils)
        f.join();
}

// Adding 0.5 before the cut rounds to nearest (127.5 gives 128). The clamp comes before the
// conversion because a negative float has no defined unsigned value.
inline std::uint32_t Canal(float v) {
    return std::uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// The span [premier, fin) of source indices some target pixel reads.
std::pair<int, int> Etendue(const Contributions &c) {
    // Needs at least one target pixel, which the empty size check in ReechantillonnerZone ensures.
    int premier = c.debut.front();
    int fin = 0;
    for (size_t i = 0; i < c.debut.size(); ++i) {
        premier = std::min(premier, c.debut[i]);
        fin = std::max(fin, c.debut[i] + c.nombre[i]);
    }
    return {premier, fin};
}

// The first pass keeps its sums within the 8-bit range, as a 16-bit quantum would: the
// ringing of one pass is not carried into the other.
inline float Borner(float v) {
    return std::clamp(v, 0.0f, 255.0f);
}

// Takes the channels in the order Accumuler adds them: alpha, red, green, blue. Negative lobes can
// push a colour sum above the alpha sum, hence the bound below.
inline QRgb Pixel(const float *s) {
    const std::uint32_t a = Canal(s[0]);
    // Premultiplied: no colour may exceed alpha.
    const std::uint32_t r = std::min(a, Canal(s[1]));
    const std::uint32_t g = std::min(a, Canal(s[2]));
    const std::uint32_t b = std::min(a, Canal(s[3]));
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline void Accumuler(float *s, float w, QRgb v) {
    s[0] += w * float(qAlpha(v));
    s[1] += w * float(qRed(v));
    s[2] += w * float(qGreen(v));
    s[3] += w * float(qBlue(v));
}

} // namespace

QImage ReechantillonnerZone(const QImage &entree, const QRectF &zone, const QSize &taille,
                            Noyau noyau) {
    // Past this point both target dimensions are at least 1, so the divisions that give the step
    // are sound and the contribution tables are not empty.
    if (entree.isNull() || taille.isEmpty() || zone.width() <= 0 || zone.height() <= 0)
        return {};
    // The passes read each pixel as one QRgb word and weight its colours directly, which needs
    // this exact format.
    const QImage source = entree.format() == QImage::Format_ARGB32_Premultiplied
                              ? entree
                              : entree.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int ls = source.width();
    const int hs = source.height();
    const int lc = taille.width();
    const int hc = taille.height();
    const Contributions cx = CalculerContributions(noyau, ls, zone.x(), zone.width() / lc, lc);
    const Contributions cy = CalculerContributions(noyau, hs, zone.y(), zone.height() / hc, hc);
    QImage resultat(lc, hc, QImage::Format_ARGB32_Premultiplied);
    if (resultat.isNull())
        return {};

    // The cheaper order first, as ImageMagick chooses it (the passes commute but for the
    // bound on the intermediate sums).
    const bool horizontalDAbord = double(lc) * double(hs + hc) > double(hc) * double(ls + lc);
    if (horizontalDAbord) {
        // Row 0 of the buffer is source row premiere. With the box and a zone of rows 10 to 13
        // drawn into 2 rows, nb is 4 and target row 1, which starts at source row 12, reads from
        // buffer row 2.
        const auto [premiere, derniere] = Etendue(cy);
        const int nb = derniere - premiere;
        std::vector<float> inter(size_t(nb) * size_t(lc) * 4);
        Repartir(nb, [&](int debut, int fin) {
            for (int r = debut; r < fin; ++r) {
                const auto *ligne =
                    reinterpret_cast<const QRgb *>(source.constScanLine(premiere + r));
                float *sortie = inter.data() + size_t(r) * size_t(lc) * 4;
                for (int x = 0; x < lc; ++x) {
                    const float *w = cx.poids.data() + cx.decalage[x];
                    const QRgb *p = ligne + cx.debut[x];
                    float s[4] = {0, 0, 0, 0};
                    for (int k = 0; k < cx.nombre[x]; ++k)
                        Accumuler(s, w[k], p[k]);
                    for (int i = 0; i < 4; ++i)
                        sortie[4 * x + i] = Borner(s[i]);
                }
            }
        });
        Repartir(hc, [&](int debut, int fin) {
            // One accumulator per slice: shared between threads, it would mix their rows.
            std::vector<float> somme(size_t(lc) * 4);
            for (int y = debut; y < fin; ++y) {
                std::fill(somme.begin(), somme.end(), 0.0f);
                const float *w = cy.poids.data() + cy.decalage[y];
                for (int k = 0; k < cy.nombre[y]; ++k) {
                    const float *ligne =
                        inter.data() + size_t(cy.debut[y] - premiere + k) * size_t(lc) * 4;
                    const float wk = w[k];
                    for (size_t i = 0; i < somme.size(); ++i)
                        somme[i] += wk * ligne[i];
                }
                // scanLine copies a shared image before writing; resultat has no other owner, so
                // all threads write into the same pixels.
                auto *sortie = reinterpret_cast<QRgb *>(resultat.scanLine(y));
                for (int x = 0; x < lc; ++x)
                    sortie[x] = Pixel(&somme[size_t(4 * x)]);
            }
        });
    } else {
        const auto [premiere, derniere] = Etendue(cx);
        const int nb = derniere - premiere;
        // Rows of the target height, each holding the needed source columns.
        std::vector<float> inter(size_t(hc) * size_t(nb) * 4);
        Repartir(hc, [&](int debut, int fin) {
            for (int y = debut; y < fin; ++y) {
                float *sortie = inter.data() + size_t(y) * size_t(nb) * 4;
                std::fill(sortie, sortie + size_t(nb) * 4, 0.0f);
                const float *w = cy.poids.data() + cy.decalage[y];
                for (int k = 0; k < cy.nombre[y]; ++k) {
                    const auto *ligne =
                        reinterpret_cast<const QRgb *>(source.constScanLine(cy.debut[y] + k)) +
                        premiere;
                    const float wk = w[k];
                    for (int x = 0; x < nb; ++x)
                        Accumuler(sortie + 4 * x, wk, ligne[x]);
                }
                // Bounded only after the last source row is added, since a partial sum may leave
                // the range and come back into it.
                for (size_t i = 0; i < size_t(nb) * 4; ++i)
                    sortie[i] = Borner(sortie[i]);
            }
        });
        Repartir(hc, [&](int debut, int fin) {
            for (int y = debut; y < fin; ++y) {
                const float *ligne = inter.data() + size_t(y) * size_t(nb) * 4;
                auto *sortie = reinterpret_cast<QRgb *>(resultat.scanLine(y));
                for (int x = 0; x < lc; ++x) {
                    const float *w = cx.poids.data() + cx.decalage[x];
                    // The buffer begins at source column premiere, so the tap's column is shifted
                    // by it before being scaled to four floats per pixel.
                    const float *p = ligne + size_t(cx.debut[x] - premiere) * 4;
                    float s[4] = {0, 0, 0, 0};
                    for (int k = 0; k < cx.nombre[x]; ++k)
                        for (int i = 0; i < 4; ++i)
                            s[i] += w[k] * p[4 * k + i];
                    sortie[x] = Pixel(s);
                }
            }
        });
    }
    return resultat;
}

QImage Reechantillonner(const QImage &source, const QSize &taille, Noyau noyau) {
    if (source.isNull())
        return {};
    return ReechantillonnerZone(source, QRectF(0, 0, source.width(), source.height()), taille,
                                noyau);
}

} // namespace vistarel::bitmap32
