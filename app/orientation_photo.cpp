#include "app/orientation_photo.h"

#include "metadata/light/image_info.h"
#include "metadata/light/img_data.h"
#include "platform/file_names.h"

#include <QFile>
#include <QTransform>

#include <array>

using vistarel::platform::PathBytes;

namespace {

// Each transform as the matrix that moves a pixel (x, y), y pointing down, about the origin;
// index 0 is Orientation 1.
struct Matrice {
    int a, b, c, d; // x' = a x + b y, y' = c x + d y
};

constexpr std::array<Matrice, 8> kMatrices = {{
    {1, 0, 0, 1},   // 1 as stored
    {-1, 0, 0, 1},  // 2 mirrored left to right
    {-1, 0, 0, -1}, // 3 half turn
    {1, 0, 0, -1},  // 4 mirrored top to bottom
    {0, 1, 1, 0},   // 5 transposed
    {0, -1, 1, 0},  // 6 quarter turn right
    {0, -1, -1, 0}, // 7 transversed
    {0, 1, -1, 0},  // 8 quarter turn left
}};

int CodeDe(const Matrice &m) {
    for (int i = 0; i < 8; ++i) {
        const Matrice &k = kMatrices[i];
        if (k.a == m.a && k.b == m.b && k.c == m.c && k.d == m.d)
            return i + 1;
    }
    return 1; // unreachable: the eight matrices are closed under product
}

} // namespace

OrientationPhoto OrientationPhoto::DepuisExif(int valeur) {
    return OrientationPhoto(valeur >= 1 && valeur <= 8 ? valeur : 1);
}

OrientationPhoto OrientationPhoto::Droite() {
    return OrientationPhoto(6);
}
OrientationPhoto OrientationPhoto::Gauche() {
    return OrientationPhoto(8);
}
OrientationPhoto OrientationPhoto::DemiTour() {
    return OrientationPhoto(3);
}

QSize OrientationPhoto::TailleRedressee(QSize stockee) const {
    return EchangeCotes() ? stockee.transposed() : stockee;
}

OrientationPhoto OrientationPhoto::Puis(OrientationPhoto suivante) const {
    const Matrice &p = kMatrices[code_ - 1];
    const Matrice &s = kMatrices[suivante.code_ - 1];
    // The later transform's matrix on the left.
    const Matrice m{s.a * p.a + s.b * p.c, s.a * p.b + s.b * p.d, s.c * p.a + s.d * p.c,
                    s.c * p.b + s.d * p.d};
    return OrientationPhoto(CodeDe(m));
}

OrientationPhoto OrientationPhoto::Inverse() const {
    const Matrice &m = kMatrices[code_ - 1];
    return OrientationPhoto(CodeDe({m.a, m.c, m.b, m.d})); // orthogonal: the transpose
}

QImage OrientationPhoto::Appliquer(const QImage &image) const {
    const QTransform quartDroite = QTransform().rotate(90);
    switch (code_) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(quartDroite).mirrored(true, false);
    case 6:
        return image.transformed(quartDroite);
    case 7:
        return image.transformed(quartDroite).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

QRect OrientationPhoto::Transformer(const QRect &rect, QSize stockee) const {
    if (rect.isEmpty())
        return {};
    const Matrice &m = kMatrices[code_ - 1];
    const QSize taille = TailleRedressee(stockee);
    const auto point = [&](int x, int y) {
        int nx = m.a * x + m.b * y;
        int ny = m.c * x + m.d * y;
        if (m.a < 0 || m.b < 0)
            nx += taille.width() - 1;
        if (m.c < 0 || m.d < 0)
            ny += taille.height() - 1;
        return QPoint(nx, ny);
    };
    // Both inclusive corners land on opposite corners of the new rectangle.
    const QPoint p1 = point(rect.left(), rect.top());
    const QPoint p2 = point(rect.right(), rect.bottom());
    return QRect(p1, p2).normalized();
}

QStringList OrientationPhoto::ArgumentsJpegtran() const {
    switch (code_) {
    case 2:
        return {QStringLiteral("-flip"), QStringLiteral("horizontal")};
    case 3:
        return {QStringLiteral("-rotate"), QStringLiteral("180")};
    case 4:
        return {QStringLiteral("-flip"), QStringLiteral("vertical")};
    case 5:
        return {QStringLiteral("-transpose")};
    case 6:
        return {QStringLiteral("-rotate"), QStringLiteral("90")};
    case 7:
        return {QStringLiteral("-transverse")};
    case 8:
        return {QStringLiteral("-rotate"), QStringLiteral("270")};
    default:
        return {};
    }
}

OrientationPhoto LireOrientationPhoto(const QString &chemin) {
    lightexif::TimgData donnees(lightexif::kBuildList);
    if (!donnees.ProcessFile(PathBytes(chemin).toStdString()) || !donnees.ExifObj)
        return {};
    return OrientationPhoto::DepuisExif(donnees.ExifObj->GetRawInt("Orientation"));
}
