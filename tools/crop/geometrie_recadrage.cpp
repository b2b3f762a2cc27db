/*
 * Works out crop frames and output sizes from whole numbers, without touching pixels or files.
 * Ratios are compared and applied by cross-multiplication in 64 bits, so no rounding enters before
 * the final division. Results that could fall to zero are raised to one pixel.
 */
#include "tools/crop/geometrie_recadrage.h"

#include <algorithm>
#include <numeric>

namespace vistarel::recadrage {

// Collects the digits as one integer and counts the decimals in the denominator: "1,85" becomes
// 185 / 100, then 37 / 20 once divided by the gcd of 5.
std::optional<TRapport> LireRapport(const QString &texte) {
    QString t = texte.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t.count(QLatin1Char('.')) > 1 || t == QLatin1String("."))
        return std::nullopt;
    std::int64_t numerateur = 0;
    std::int64_t denominateur = 1;
    bool apresPoint = false;
    for (const QChar c : t) {
        if (c == QLatin1Char('.')) {
            apresPoint = true;
            continue;
        }
        // isDigit also accepts the digits of other scripts, whose codes lie above '9' and would
        // spoil the subtraction below.
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        // Beyond six decimals or nine digits the ratio is no longer a photo's.
        if (numerateur > 1'000'000'000 || (apresPoint && denominateur >= 1'000'000))
            return std::nullopt;
        numerateur = numerateur * 10 + (c.unicode() - '0');
        if (apresPoint)
            denominateur *= 10;
    }
    if (numerateur == 0 || numerateur * 100 < denominateur || numerateur > denominateur * 100)
        return std::nullopt;
    const std::int64_t d = std::gcd(numerateur, denominateur);
    return TRapport{numerateur / d, denominateur / d};
}

// At 16 x 9, a 4000 x 3000 picture gives h = 2250 and a top margin of 375. A 4000 x 2000 one is
// too low for 2250, so it keeps its height and is cut to 3555 wide, starting at x = 222.
QRect RecadrageCentre(QSize image, TRapport r) {
    const std::int64_t W = image.width();
    const std::int64_t H = image.height();
    if (r.Nul() || W <= 0 || H <= 0)
        return QRect(QPoint(0, 0), image);
    const std::int64_t h = W * r.hauteur / r.largeur;
    if (h < H)
        return QRect(0, int((H - h) / 2), int(W), int(std::max<std::int64_t>(1, h)));
    const std::int64_t w = std::max<std::int64_t>(1, std::min(W, H * r.largeur / r.hauteur));
    return QRect(int((W - w) / 2), 0, int(w), int(H));
}

bool RapportProche(QSize image, TRapport r) {
    if (r.Nul() || image.isEmpty())
        return true;
    const std::int64_t W = image.width();
    const std::int64_t H = image.height();
    // ratio × 0.95 ≤ W / H ≤ ratio × 1.05
    return 95 * r.largeur * H <= 100 * r.hauteur * W && 100 * r.hauteur * W <= 105 * r.largeur * H;
}

// The picture is also enlarged when it is smaller than the request. With a longest side of 1024,
// 4000 x 3000 becomes 1024 x 768.
QSize NouvelleTaille(QSize image, const TTailleVoulue &v) {
    const std::int64_t W = image.width();
    const std::int64_t H = image.height();
    if (W <= 0 || H <= 0 || v.mode == TModeTaille::Aucun)
        return image;
    const auto auMoins1 = [](std::int64_t x) { return int(std::max<std::int64_t>(1, x)); };
    if (v.mode == TModeTaille::PlusGrandCote) {
        if (W >= H)
            return QSize(v.tailleMax, auMoins1(v.tailleMax * H / W));
        return QSize(auMoins1(W * v.tailleMax / H), v.tailleMax);
    }
    // Width is tried first: 4000 x 3000 within 1920 x 1080 would be 1440 high, so the height
    // decides and gives 1440 x 1080.
    const std::int64_t h = H * v.maxL / W;
    if (h > v.maxH)
        return QSize(auMoins1(W * v.maxH / H), v.maxH);
    return QSize(v.maxL, auMoins1(h));
}

QString VerifierTaille(const TTailleVoulue &v) {
    const auto dehors = [](int x) { return x < kTailleMin || x > kTailleMaxi; };
    const QString bornes = QStringLiteral(" doit être comprise entre %1 et %2 pixels.")
                               .arg(kTailleMin)
                               .arg(kTailleMaxi);
    if (v.mode == TModeTaille::PlusGrandCote && dehors(v.tailleMax))
        return QStringLiteral("La taille du plus grand des côtés") + bornes;
    if (v.mode == TModeTaille::MaxLargeurHauteur && dehors(v.maxL))
        return QStringLiteral("La largeur maximale") + bornes;
    if (v.mode == TModeTaille::MaxLargeurHauteur && dehors(v.maxH))
        return QStringLiteral("La hauteur maximale") + bornes;
    return {};
}

namespace {

// With a step of 16, a start of 30 moves to 32 if the crop still fits, else to 16. A tie goes to
// the lower boundary.
int Aligner(int debut, int longueur, int total, int pas) {
    if (pas <= 1)
        return debut;
    const int bas = debut / pas * pas;
    const int haut = bas + pas;
    // The nearer boundary, as long as the crop still fits; the lower one always does.
    if (haut - debut < debut - bas && haut + longueur <= total)
        return haut;
    return bas;
}

} // namespace

QRect AlignerSurGrille(QRect crop, QSize image, QSize bloc) {
    // Clipping first is what guarantees that the lower boundary fits.
    crop = crop.intersected(QRect(QPoint(0, 0), image));
    return QRect(Aligner(crop.x(), crop.width(), image.width(), bloc.width()),
                 Aligner(crop.y(), crop.height(), image.height(), bloc.height()), crop.width(),
                 crop.height());
}

} // namespace vistarel::recadrage
