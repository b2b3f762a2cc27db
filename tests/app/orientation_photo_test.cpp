// The eight orientations: the Qt picture operations agree with the pixel mapping, compose as
// turns and mirrors do, and match ImageMagick's -auto-orient and jpegtran's transforms.
#include "app/orientation_photo.h"

#include "tests/support/pixel_oracle.h"

#include <gtest/gtest.h>

using namespace vistarel::test;

namespace {

// A 3×2 picture whose six pixels all differ.
QImage Motif() {
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(40 * x + 10, 100 * y + 20, 7 * (x + 3 * y)));
    return image;
}

// A picture that is not the same under any of the eight transforms, in blocks of 16 pixels
// so that JPEG compression keeps it recognisable.
QImage MotifBlocs(int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
            image.setPixel(x, y,
                           qRgb((x / 16) * 60 % 256, (y / 16) * 80 % 256,
                                (x / 16 == 0 && y / 16 == 0) ? 255 : 0));
    return image;
}

} // namespace

TEST(OrientationPhoto, QtOperationsFollowThePixelMapping) {
    const QImage source = Motif();
    for (int code = 1; code <= 8; ++code) {
        const auto o = OrientationPhoto::DepuisExif(code);
        const QImage tourne = o.Appliquer(source);
        ASSERT_EQ(tourne.size(), o.TailleRedressee(source.size())) << code;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRect cible = o.Transformer(QRect(x, y, 1, 1), source.size());
                EXPECT_EQ(tourne.pixel(cible.topLeft()), source.pixel(x, y))
                    << "code " << code << " pixel " << x << "," << y;
            }
    }
    // Orientation 6 is a quarter turn to the right: the stored top-left lands top-right.
    const QImage droite = OrientationPhoto::Droite().Appliquer(source);
    EXPECT_EQ(droite.pixel(1, 0), source.pixel(0, 0));
    EXPECT_EQ(droite.pixel(0, 2), source.pixel(2, 1));
}

TEST(OrientationPhoto, CompositionAndInverse) {
    const QImage source = Motif();
    for (int a = 1; a <= 8; ++a) {
        const auto oa = OrientationPhoto::DepuisExif(a);
        EXPECT_TRUE(oa.Puis(oa.Inverse()).EstNeutre()) << a;
        EXPECT_EQ(oa.Inverse().Appliquer(oa.Appliquer(source)), source) << a;
        for (int b = 1; b <= 8; ++b) {
            const auto ob = OrientationPhoto::DepuisExif(b);
            EXPECT_EQ(oa.Puis(ob).Appliquer(source), ob.Appliquer(oa.Appliquer(source)))
                << a << " then " << b;
        }
    }
    EXPECT_EQ(OrientationPhoto::Droite().Puis(OrientationPhoto::Droite()),
              OrientationPhoto::DemiTour());
    EXPECT_EQ(OrientationPhoto::DepuisExif(6).Puis(OrientationPhoto::Gauche()).Exif(), 1);
    for (int horsPlage : {0, -1, 9, 65535})
        EXPECT_TRUE(OrientationPhoto::DepuisExif(horsPlage).EstNeutre()) << horsPlage;
}

// The tag read back from a file, the upright picture against ImageMagick's -auto-orient, and
// jpegtran's switches giving the same pixels.
TEST(OrientationPhoto, MatchesImageMagickAndJpegtranOnFiles) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("jpegtran");
    TempDir dir;
    const auto base = dir / "base.jpg";
    ASSERT_TRUE(MotifBlocs(64, 48).save(QPath(base), "JPEG", 95));
    for (int code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const auto photo = dir / ("o" + std::to_string(code) + ".jpg");
        ASSERT_EQ(RunCommand({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(code), "-o",
                              photo.string(), base.string()})
                      .exitCode,
                  0);
        const auto orientation = LireOrientationPhoto(QPath(photo));
        EXPECT_EQ(orientation.Exif(), code);

        const QImage stockee(QPath(base));
        const QImage redressee = orientation.Appliquer(stockee);
        const auto magick = dir / "magick.png";
        ASSERT_EQ(RunCommand({"convert", photo.string(), "-auto-orient", magick.string()}).exitCode,
                  0);
        EXPECT_LE(MaxChannelDifference(redressee, QImage(QPath(magick))), 2);

        auto args = orientation.ArgumentsJpegtran();
        std::vector<std::string> commande{"jpegtran", "-perfect", "-copy", "none"};
        for (const QString &a : args)
            commande.push_back(a.toStdString());
        const auto tourne = dir / "tourne.jpg";
        commande.insert(commande.end(), {"-outfile", tourne.string(), base.string()});
        ASSERT_EQ(RunCommand(commande).exitCode, 0);
        EXPECT_LE(MaxChannelDifference(redressee, QImage(QPath(tourne))), 3);
    }
    EXPECT_TRUE(LireOrientationPhoto(QPath(dir / "absent.jpg")).EstNeutre());
}
