/*
 * Checks the reduced-scale JPEG loaders and the TIFF and PNG loader against pictures decoded by
 * outside tools. One table sends the three JPEG loaders through the same success and failure
 * tests, and a small marked image shows whether a failed call touched its output. The two families
 * report errors differently: the JPEG loaders return false, ChargerImageWIC throws
 * ErreurChargementImage. The threaded test first loads its references on one thread, then compares
 * what the concurrent loads give with them.
 */
#include "app/chargeurs_images.h"
#include "app/utilitaires.h"

#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <thread>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

using Chargeur = bool (*)(const QString &, QImage &, std::uint8_t *, bool *);

// A loader with its expected divisor. Default arguments are lost through a function pointer, so
// calls made from this table pass all four, null pointers included.
struct Reduction {
    const char *nom;
    Chargeur chargeur;
    int diviseur;
};

const Reduction kReductions[] = {
    {"ChargerJpegDemi", ChargerJpegDemi, 2},
    {"ChargerJpegQuart", ChargerJpegQuart, 4},
    {"ChargerJpegHuitieme", ChargerJpegHuitieme, 8},
};

// An image no load here would produce, by its size and its colour; comparing with a fresh one
// tells whether a loader wrote to the bitmap.
QImage Marque() {
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    return image;
}

} // namespace

// Each loader decodes at its own scale exactly as djpeg does, returns its divisor and leaves
// the viewer's global alone.
TEST(ChargeursJpeg, ReduisentCommeDjpegEtRendentLeurDiviseur) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    const fs::path photo = dir / "photo.jpg";
    // Neither side is a multiple of 8, so rounding is tested too: the JPEG library rounds up,
    // giving 167 x 106 at a half, 84 x 53 at a quarter and 42 x 27 at an eighth.
    ASSERT_TRUE(MakeWithMagick({"-size", "333x211", "plasma:fractal", "-quality", "90"}, photo));
    // 1 is none of the divisors in the table, so a loader that stored its own here would be caught
    // below.
    DiviseurResolution = 1;
    for (const Reduction &r : kReductions) {
        SCOPED_TRACE(r.nom);
        QImage bitmap = Marque();
        std::uint8_t diviseur = 0;
        ASSERT_TRUE(r.chargeur(QPath(photo), bitmap, &diviseur, nullptr));
        EXPECT_EQ(diviseur, r.diviseur);
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB32);
        EXPECT_EQ(MaxChannelDifference(bitmap, DjpegPixels(photo, r.diviseur)), 0);
        EXPECT_EQ(DiviseurResolution, 1);
        QImage sansDiviseur;
        // The divisor is optional: a null pointer must change nothing in the picture.
        ASSERT_TRUE(r.chargeur(QPath(photo), sansDiviseur, nullptr, nullptr));
        EXPECT_EQ(sansDiviseur, bitmap);
    }
}

// A failed load says false, gives the divisor 1 and leaves the bitmap as it was.
TEST(ChargeursJpeg, EchecSansEffetSurLeBitmap) {
    TempDir dir;
    WriteFileText(dir / "texte.jpg", "ceci n'est pas une photo");
    std::vector<unsigned char> tronque = {0xFF, 0xD8, 0xFF, 0xDB, 0x00};
    WriteFileBytes(dir / "tronque.jpg", tronque);
    for (const Reduction &r : kReductions) {
        for (const char *nom : {"texte.jpg", "tronque.jpg", "absent.jpg"}) {
            SCOPED_TRACE(std::string(r.nom) + " " + nom);
            QImage bitmap = Marque();
            // 9 is a value no loader returns, so finding 1 afterwards proves that the failure path
            // wrote it.
            std::uint8_t diviseur = 9;
            EXPECT_FALSE(r.chargeur(QPath(dir / nom), bitmap, &diviseur, nullptr));
            EXPECT_EQ(diviseur, 1);
            EXPECT_EQ(bitmap, Marque());
        }
    }
}

// Thumbnails load on several threads at once and each gets its own, right, picture.
TEST(ChargeursJpeg, ChargementsSimultanes) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    std::vector<fs::path> photos;
    std::vector<QImage> attendues;
    for (int i = 0; i < 4; ++i) {
        photos.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        // Widths of 200, 237, 274 and 311 give quarter widths of 50, 60, 69 and 78, so a picture
        // handed to the wrong thread differs by its size alone.
        ASSERT_TRUE(MakeWithMagick(
            {"-size", std::to_string(200 + 37 * i) + "x150", "plasma:fractal"}, photos.back()));
        QImage image;
        ASSERT_TRUE(ChargerJpegQuart(QPath(photos.back()), image));
        attendues.push_back(image);
    }
    constexpr int kThreads = 8;
    // One error counter for each thread, written by that thread alone and read after the joins, so
    // no lock is needed.
    std::vector<int> fautes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 20; ++n) {
                // Threads start on different photos and move on by one at each turn. With 8
                // threads for 4 photos, threads 1 and 5 follow the same sequence, so the same file
                // can be read twice at once.
                const size_t i = size_t(t + n) % photos.size();
                QImage image;
                std::uint8_t diviseur = 0;
                if (!ChargerJpegQuart(QPath(photos[i]), image, &diviseur) || diviseur != 4 ||
                    image != attendues[i])
                    ++fautes[size_t(t)];
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(std::count(fautes.begin(), fautes.end(), 0), kThreads);
}

TEST(ChargerImageWIC, ChargeTiffEtPng) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const char *nom : {"image.tif", "image.png"}) {
        SCOPED_TRACE(nom);
        const fs::path fichier = dir / nom;
        ASSERT_TRUE(MakeWithMagick({"-size", "41x23", "plasma:fractal", "-depth", "8"}, fichier));
        QImage bitmap;
        ASSERT_TRUE(ChargerImageWIC(QPath(fichier), bitmap));
        // Four channels are expected even though these pictures are opaque.
        EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
        EXPECT_EQ(MaxChannelDifference(bitmap, MagickRgba(fichier, 41, 23)), 0);
    }
}

// A decoding error reaches the caller, in French, and the bitmap is left as it was.
TEST(ChargerImageWIC, ErreurRemonteeAuAppelant) {
    TempDir dir;
    WriteFileText(dir / "faux.tif", "pas une image");
    QImage bitmap = Marque();
    try {
        ChargerImageWIC(QPath(dir / "faux.tif"), bitmap);
        // Reached only when the call returns normally, which would otherwise let the test pass
        // without any check.
        ADD_FAILURE() << "no exception";
    } catch (const ErreurChargementImage &e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith("Impossible de décoder l'image"))
            << e.what();
        EXPECT_TRUE(QString::fromStdString(e.what()).contains("faux.tif"));
    }
    EXPECT_EQ(bitmap, Marque());
    // A missing file gives the same exception type as an undecodable one, so callers need a single
    // handler.
    EXPECT_THROW(ChargerImageWIC(QPath(dir / "absent.png"), bitmap), ErreurChargementImage);
}
