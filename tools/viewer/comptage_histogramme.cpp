/*
 * Turns a picture into three 256-level count tables, and those into curve heights or CSV text.
 * CompterHistogramme fills the counts, maxima and means together. CalculerTrace relies on the last
 * two matching the counts, so a caller that edits the counts by hand must update them too.
 */
#include "tools/viewer/comptage_histogramme.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

// The old means left behind do not reach the curves: CalculerTrace returns on zero maxima before
// reading them.
void EffacerHistogramme(TRGBHistoArray &histo) {
    histo.Red.fill(0);
    histo.Green.fill(0);
    histo.Blue.fill(0);
    histo.MaxR = histo.MaxG = histo.MaxB = 0;
}

namespace {

std::uint32_t Maximum(const THistoArray &a) {
    return std::uint32_t(*std::max_element(a.begin(), a.end()));
}

float Moyenne(const THistoArray &a) {
    // The 64-bit start value makes the whole sum 64-bit, as 256 counts of 32 bits could overflow
    // an int.
    return float(double(std::accumulate(a.begin(), a.end(), std::int64_t(0))) / 256.0);
}

} // namespace

TRGBHistoArray CompterHistogramme(const QImage &image) {
    TRGBHistoArray histo;
    if (image.isNull())
        return histo;
    // Both accepted formats store QRgb pixels, so one loop reads them; the alpha byte of RGB32 is
    // ignored.
    const QImage argb =
        image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
            ? image
            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *ligne = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        const bool opaque = argb.format() == QImage::Format_RGB32;
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = ligne[x];
            if (!opaque && qAlpha(p) == 0)
                continue;
            ++histo.Red[std::size_t(qRed(p))];
            ++histo.Green[std::size_t(qGreen(p))];
            ++histo.Blue[std::size_t(qBlue(p))];
        }
    }
    histo.MaxR = Maximum(histo.Red);
    histo.MaxG = Maximum(histo.Green);
    histo.MaxB = Maximum(histo.Blue);
    histo.MoyenneR = Moyenne(histo.Red);
    histo.MoyenneV = Moyenne(histo.Green);
    histo.MoyenneB = Moyenne(histo.Blue);
    return histo;
}

TTraceHistogramme CalculerTrace(const TRGBHistoArray &histo, bool alarmePermise) {
    TTraceHistogramme trace;
    const std::uint32_t m = std::max({histo.MaxR, histo.MaxG, histo.MaxB});
    // Nothing counted (a fully transparent picture): no curve, no alarm, and no division.
    if (m == 0)
        return trace;
    const double a = std::max({histo.MoyenneR, histo.MoyenneV, histo.MoyenneB});
    // With 25,600 pixels counted each mean is 100, so a peak of 600 passes 500 and sets the alarm.
    // The scale becomes 150 / 600 x 1.5 = 0.375: a count of 300 gives 112, and the peak's 225 is
    // cut to 149.
    trace.alarme = alarmePermise && double(m) > 5.0 * a;
    double echelle = double(kHauteurHisto) / double(m);
    if (trace.alarme)
        echelle *= 1.5;
    const THistoArray *canaux[3] = {&histo.Red, &histo.Green, &histo.Blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kLargeurHisto; ++i) {
            const double h = std::trunc(double((*canaux[c])[std::size_t(i)]) * echelle);
            trace.hauteurs[std::size_t(c)][std::size_t(i)] =
                int(std::clamp(h, 0.0, double(kHauteurHisto - 1)));
        }
    return trace;
}

QByteArray TexteCsvHistogramme(const TRGBHistoArray &histo) {
    std::string texte = "Position;Rouge;Vert;Bleu\r\n";
    for (std::size_t i = 0; i < 256; ++i)
        texte += fmt::format("{};{};{};{}\r\n", i, histo.Red[i], histo.Green[i], histo.Blue[i]);
    return QByteArray::fromStdString(texte);
}
