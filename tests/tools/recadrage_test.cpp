// The crop-to-ratio and resize tool: its arithmetic against the worked examples, its output
// against jpegtran's and ImageMagick's crops and resizes, its metadata against exiftool, and
// the originals left as they were.
#include "tools/crop/recadrage.h"

#include "app/noms_sortie.h"
#include "tests/tools/outils_photo_fixture.h"

#include <QFileInfo>

#include <thread>

using namespace vistarel::recadrage;
using namespace vistarel::test;
using vistarel::sorties::NomLibre;
using vistarel::sorties::RemplacerExtension;

// Checks the crop tool from its arithmetic up to the files it writes. The first tests call the
// geometry, validation and naming functions directly, with no picture involved. The fixture tests
// then make a photo, pass it with a set of options to EnregistreImage, and compare the outcome,
// rectangle and path it returns with the file on disk. Pixels are judged against crops and resizes
// made by jpegtran or ImageMagick, and directory counts show that no extra file is left behind.
TEST(GeometrieRecadrage, CentredCropsInWholeNumbers) {
    struct Cas {
        QSize image;
        TRapport rapport;
        QRect attendu;
    };
    // Sizes and offsets are both rounded down. For 3000x4000 at 16:9 the height is 3000 * 9 / 16 =
    // 1687.5, so 1687, and the top is (4000 - 1687) / 2 = 1156.5, so 1156. A ratio of 0:1 means no
    // crop and gives the whole picture.
    for (const Cas &c : {
             // 4000 / (16/9) in 32-bit float gave 2249.
             Cas{{4000, 3000}, {16, 9}, {0, 375, 4000, 2250}},
             Cas{{3000, 4000}, {16, 9}, {0, 1156, 3000, 1687}},
             Cas{{6000, 2000}, {16, 9}, {1222, 0, 3555, 2000}},
             Cas{{4000, 3000}, {9, 16}, {1156, 0, 1687, 3000}},
             Cas{{4000, 3000}, {1, 1}, {500, 0, 3000, 3000}},
             Cas{{4001, 3001}, {3, 2}, {0, 167, 4001, 2667}},
             Cas{{4000, 3000}, {0, 1}, {0, 0, 4000, 3000}},
         })
        EXPECT_EQ(RecadrageCentre(c.image, c.rapport), c.attendu)
            << c.image.width() << "x" << c.image.height() << " " << c.rapport.largeur << ":"
            << c.rapport.hauteur;
}

// A typed ratio becomes a reduced fraction, with a comma or a point as the decimal mark: 1,85 is
// 185/100, hence 37/20. Exact integers keep later crop sizes free of floating-point error. Zero,
// malformed text and values as extreme as 1000 or 0,001 give no ratio at all.
TEST(GeometrieRecadrage, CustomRatiosAreReadExactlyAndValidated) {
    struct Cas {
        const char *texte;
        std::int64_t l, h; // 0, 0: refused
    };
    for (const Cas &c :
         {Cas{"1,85", 37, 20}, Cas{"1.85", 37, 20}, Cas{"2", 2, 1}, Cas{"0,5", 1, 2},
          Cas{"0", 0, 0}, Cas{"0,000", 0, 0}, Cas{"", 0, 0}, Cas{",", 0, 0}, Cas{"1,2,3", 0, 0},
          Cas{"abc", 0, 0}, Cas{"1000", 0, 0}, Cas{"0,001", 0, 0}}) {
        const auto r = LireRapport(QString::fromUtf8(c.texte));
        if (c.l == 0) {
            EXPECT_FALSE(r.has_value()) << c.texte;
        } else {
            ASSERT_TRUE(r.has_value()) << c.texte;
            EXPECT_EQ(r->largeur, c.l) << c.texte;
            EXPECT_EQ(r->hauteur, c.h) << c.texte;
        }
    }
}

TEST(GeometrieRecadrage, NewSizesAndTheFivePercentRule) {
    // Both modes share one structure, whose last three numbers are the longest side, then the
    // maximum width and height. Only those of the chosen mode count: this one reads 1024 and
    // ignores 1920 and 1080.
    TTailleVoulue cote{TModeTaille::PlusGrandCote, 1024, 1920, 1080};
    EXPECT_EQ(NouvelleTaille({3000, 4000}, cote), QSize(768, 1024));
    EXPECT_EQ(NouvelleTaille({4000, 3000}, cote), QSize(1024, 768));
    TTailleVoulue boite{TModeTaille::MaxLargeurHauteur, 1024, 1920, 1080};
    // The tighter limit sets the scale: 1920/4000 = 0.48 and 1080/3000 = 0.36, so 0.36 gives
    // 1440x1080. In the next case the width is the tighter one, 0.48 against 1.08.
    EXPECT_EQ(NouvelleTaille({4000, 3000}, boite), QSize(1440, 1080));
    EXPECT_EQ(NouvelleTaille({4000, 1000}, boite), QSize(1920, 480));
    // A very long panorama keeps at least one pixel.
    EXPECT_EQ(NouvelleTaille({100000, 10}, cote), QSize(1024, 1));

    EXPECT_TRUE(RapportProche({4000, 3000}, {4, 3}));
    // 4000/2300 is about 1.739 against 1.778 for 16:9, some 2% off and so close enough. The next
    // case, 4:3 against 16:9, is 25% off.
    EXPECT_TRUE(RapportProche({4000, 2300}, {16, 9}));
    EXPECT_FALSE(RapportProche({4000, 3000}, {16, 9}));

    // VerifierTaille returns the message to show, so an empty string means the size is accepted.
    // The third case passes with a zero width and height because the longest-side mode does not
    // use them.
    EXPECT_FALSE(VerifierTaille({TModeTaille::PlusGrandCote, 0, 1920, 1080}).isEmpty());
    EXPECT_FALSE(VerifierTaille({TModeTaille::MaxLargeurHauteur, 1024, 99, 1080}).isEmpty());
    EXPECT_TRUE(VerifierTaille({TModeTaille::PlusGrandCote, 1024, 0, 0}).isEmpty());
    TOptions rien;
    // With no crop ratio and the default size setting, the request has nothing to carry out and
    // must be refused with this exact text.
    rien.rapport = {0, 1};
    EXPECT_EQ(VerifierDemande(rien),
              QStringLiteral("Vous n'avez demandé ni recadrage ni redimensionnement,\ril n'y a "
                             "donc rien à faire !!"));
}

TEST(GeometrieRecadrage, LosslessCropsStartOnTheBlockGrid) {
    // The centred 375 is moved to the nearer boundary (368), the size kept.
    EXPECT_EQ(AlignerSurGrille({0, 375, 4000, 2250}, {4000, 3000}, {16, 16}),
              QRect(0, 368, 4000, 2250));
    // 380 lies between 368 and 384 and is nearer to 384; the crop still fits, as 384 + 2250 = 2634
    // is below 3000.
    EXPECT_EQ(AlignerSurGrille({0, 380, 4000, 2250}, {4000, 3000}, {16, 16}),
              QRect(0, 384, 4000, 2250));
    // The upper boundary would push the crop out of the picture.
    EXPECT_EQ(AlignerSurGrille({13, 0, 90, 50}, {104, 50}, {16, 16}), QRect(0, 0, 90, 50));
    // Both axes are aligned independently, here on an 8-pixel grid: 5 is nearer to 8 than to 0,
    // and 8 + 50 stays inside 100.
    EXPECT_EQ(AlignerSurGrille({5, 5, 50, 50}, {100, 100}, {8, 8}), QRect(8, 8, 50, 50));
}

TEST(NomsSortie, OnlyTheFileNamesExtensionIsReplaced) {
    // The dot in the folder name x.jpg must not be taken for the start of the extension, with or
    // without one on the file itself.
    EXPECT_EQ(RemplacerExtension(QStringLiteral("/a/x.jpg/photo.jpg"), QStringLiteral("_16x9.jpg")),
              QStringLiteral("/a/x.jpg/photo_16x9.jpg"));
    EXPECT_EQ(RemplacerExtension(QStringLiteral("/a/x.jpg/photo"), QStringLiteral(".jpg")),
              QStringLiteral("/a/x.jpg/photo.jpg"));
    // A leading dot marks a hidden file, not an extension, so the new extension is appended to the
    // whole name.
    EXPECT_EQ(RemplacerExtension(QStringLiteral("/a/.cache"), QStringLiteral(".jpg")),
              QStringLiteral("/a/.cache.jpg"));
    TOptions o;
    o.repertoire = QStringLiteral("/dest/");
    o.suffixe = QStringLiteral("_16x9");
    // The suffix goes before the extension, whose original case is kept when the file is already a
    // JPEG.
    EXPECT_EQ(NomPrevu(o, QStringLiteral("/p/x.jpg/IMG.JPG")),
              QStringLiteral("/dest/IMG_16x9.JPG"));
    // Re-encoded pictures are JPEG files, named so.
    EXPECT_EQ(NomPrevu(o, QStringLiteral("/p/scan.tif")), QStringLiteral("/dest/scan_16x9.jpg"));
    // With the third argument true, the PNG keeps its own extension instead of becoming .jpg.
    EXPECT_EQ(NomPrevu(o, QStringLiteral("/p/scan.png"), true),
              QStringLiteral("/dest/scan_16x9.png"));
}

TEST(NomsSortie, TakenNamesGetTheNextNumber) {
    TempDir d;
    const QString base = QPath(d / "photo_16x9.jpg");
    // A name that nothing holds is returned unchanged; numbering starts only once it is taken.
    EXPECT_EQ(NomLibre(base), base);
    for (const char *n : {"photo_16x9.jpg", "photo_16x9_01.jpg", "photo_16x9_02.jpg"})
        WriteFileText(d / n, "x");
    EXPECT_EQ(NomLibre(base), QPath(d / "photo_16x9_03.jpg"));
}

class Recadrage : public OutilsPhotoTest {
protected:
    // Options for a crop with no explicit resize, written to the fixture's output folder under the
    // suffix _r. It also creates that folder, so tests that count the entries of the temporary
    // directory must include it. Calling it again is harmless, since create_directories accepts an
    // existing folder.
    TOptions Options(TRapport rapport) {
        TOptions o;
        o.rapport = rapport;
        o.repertoire = QPath(sortie);
        o.suffixe = QStringLiteral("_r");
        std::filesystem::create_directories(sortie);
        return o;
    }
    // Initialised from the base class's dossier, which is already constructed when this
    // initialiser runs.
    std::filesystem::path sortie = dossier / "sortie";
};

TEST_F(Recadrage, LosslessCropsOfTheUprightPictureMatchImageMagick) {
    struct Cas {
        // The size as stored in the file, before the orientation is applied. With orientation 6 or
        // 8 the sides swap: 640x480 is seen as 480x640, and its 16:9 crop is 480x270.
        int l, h, orientation;
        TRapport rapport;
        QSize attendue; // the upright crop's size
    };
    int n = 0;
    for (const Cas &c : {
             Cas{640, 480, 1, {16, 9}, {640, 360}}, Cas{640, 480, 6, {16, 9}, {480, 270}},
             Cas{640, 480, 3, {1, 1}, {480, 480}}, Cas{640, 480, 8, {3, 2}, {480, 320}},
             Cas{648, 488, 1, {16, 9}, {648, 364}}, // edges off the block grid
         }) {
        const std::string nom = "p" + std::to_string(n++) + ".jpg";
        const auto photo = Photo(nom, c.l, c.h,
                                 {"-Orientation#=" + std::to_string(c.orientation),
                                  "-Make=Vistarel", "-ExifImageWidth=" + std::to_string(c.l),
                                  "-ExifImageHeight=" + std::to_string(c.h)});
        const auto avant = ReadFileBytes(photo);
        const TResultat r = EnregistreImage(Options(c.rapport), QPath(photo));
        ASSERT_EQ(r.issue, TIssue::Ecrit) << nom << " " << r.message.toStdString();
        EXPECT_TRUE(r.sansPerte) << nom;
        EXPECT_EQ(r.recadrage.size(), c.attendue) << nom;
        // A lossless crop moves whole compressed blocks, so its corner has to sit on a block
        // boundary, even when the picture's far edges do not.
        EXPECT_EQ(r.recadrage.x() % 16, 0) << nom;
        EXPECT_EQ(r.recadrage.y() % 16, 0) << nom;
        const std::filesystem::path ecrit = r.sortie.toStdString();
        EXPECT_EQ(Dimensions(ecrit), std::make_pair(c.attendue.width(), c.attendue.height()));
        // The reference crop uses the rectangle that the tool reported, so a wrong report fails
        // here as surely as wrong pixels. +repage drops the canvas offset that ImageMagick would
        // otherwise keep after a crop.
        const QImage attendu = MagickResult(
            {photo.string(), "-auto-orient", "-crop",
             std::to_string(r.recadrage.width()) + "x" + std::to_string(r.recadrage.height()) +
                 "+" + std::to_string(r.recadrage.x()) + "+" + std::to_string(r.recadrage.y()),
             "+repage"},
            c.attendue.width(), c.attendue.height());
        const QImage obtenu = MagickRgba(ecrit, c.attendue.width(), c.attendue.height());
        // Chroma is upsampled after the turn here, before it in ImageMagick.
        EXPECT_LE(MaxChannelDifference(obtenu, attendu), 10) << nom;
        // Metadata: the new truth, the rest kept.
        auto tags = Exifs(ecrit, {"Orientation", "ExifImageWidth", "ExifImageHeight", "Make"});
        // The pixels were written upright, so keeping the old value would make viewers turn the
        // picture a second time.
        EXPECT_EQ(tags["Orientation"], "1") << nom;
        EXPECT_EQ(tags["ExifImageWidth"], std::to_string(c.attendue.width())) << nom;
        EXPECT_EQ(tags["ExifImageHeight"], std::to_string(c.attendue.height())) << nom;
        EXPECT_EQ(tags["Make"], "Vistarel") << nom;
        EXPECT_EQ(ReadFileBytes(photo), avant) << nom;
    }
}

TEST_F(Recadrage, LosslessCropMatchesJpegtranAtTheSameOffset) {
    const auto photo = Photo("j.jpg", 800, 600);
    const TResultat r = EnregistreImage(Options({16, 9}), QPath(photo));
    ASSERT_EQ(r.issue, TIssue::Ecrit) << r.message.toStdString();
    // The nearest multiples of 16 around 75 are 64 and 80, and 80 is closer.
    EXPECT_EQ(r.recadrage, QRect(0, 80, 800, 450)); // centred at 75, moved to the grid
    const auto reference = dossier / "reference.jpg";
    // jpegtran moves an unaligned corner back to the previous boundary, so it is given the aligned
    // offset; asked for 75, it would crop a different area.
    const auto j = RunCommand(
        {"jpegtran", "-crop", "800x450+0+80", "-outfile", reference.string(), photo.string()});
    ASSERT_EQ(j.exitCode, 0) << j.err;
    // Both files should hold the same untouched coefficients, so the same decoder must give
    // identical pixels; any re-encoding would show here.
    EXPECT_EQ(
        MaxChannelDifference(DjpegPixels(r.sortie.toStdString(), 1), DjpegPixels(reference, 1)), 0);
}

TEST_F(Recadrage, TheThumbnailIsRebuiltFromTheCrop) {
    const auto vieille = dossier / "vieille.jpg";
    ASSERT_EQ(RunCommand({"convert", "-size", "160x120", "xc:red", vieille.string()}).exitCode, 0);
    // The planted thumbnail is plain red and 4:3, so a stale one would differ in both shape and
    // colour. Orientation 6 also checks that the new one is made from the upright picture.
    const auto photo =
        Photo("t.jpg", 640, 480, {"-Orientation#=6", "-ThumbnailImage<=" + vieille.string()});
    const TResultat r = EnregistreImage(Options({16, 9}), QPath(photo));
    ASSERT_EQ(r.issue, TIssue::Ecrit) << r.message.toStdString();
    const std::filesystem::path ecrit = r.sortie.toStdString();
    const auto vignette = dossier / "vignette.jpg";
    const auto b = RunCommand({"exiftool", "-b", "-ThumbnailImage", ecrit.string()});
    ASSERT_FALSE(b.out.empty());
    WriteFileBytes(vignette, std::vector<unsigned char>(b.out.begin(), b.out.end()));
    const auto [l, h] = Dimensions(vignette);
    // The crop is 480 x 270: its thumbnail is landscape 16:9, not the old red 4:3.
    EXPECT_EQ(l, 160);
    // 160 * 270 / 480 = 90.
    EXPECT_EQ(h, 90);
    const QImage v = MagickRgba(vignette, l, h);
    const QImage attendu = MagickResult({ecrit.string(), "-resize", "160x90!"}, 160, 90);
    // A mean is compared because the thumbnail has its own scaling and JPEG losses, which shift
    // single pixels.
    EXPECT_LT(MeanChannelDifference(v, attendu), 6.0);
}

TEST_F(Recadrage, ResizeMatchesImageMagick) {
    const auto photo = Photo("grande.jpg", 1600, 1200, {"-Orientation#=8", "-Make=Vistarel"},
                             "gradient:yellow-navy");
    TOptions o = Options({16, 9});
    o.taille = {TModeTaille::PlusGrandCote, 300, 1920, 1080};
    const TResultat r = EnregistreImage(o, QPath(photo));
    ASSERT_EQ(r.issue, TIssue::Ecrit) << r.message.toStdString();
    EXPECT_FALSE(r.sansPerte);
    // Upright 1200 x 1600, 16:9 crop 1200 x 675 at +0+462, longest side 300.
    EXPECT_EQ(r.recadrage, QRect(0, 462, 1200, 675));
    const std::filesystem::path ecrit = r.sortie.toStdString();
    // 675 * 300 / 1200 = 168.75, rounded down to 168.
    ASSERT_EQ(Dimensions(ecrit), std::make_pair(300, 168));
    // The result must be close to both filters, so the test does not hang on one resampling
    // kernel. The exclamation mark in the geometry forces 300x168 without ImageMagick's own
    // rounding.
    for (const char *filtre : {"Mitchell", "Lanczos"}) {
        const QImage attendu =
            MagickResult({photo.string(), "-auto-orient", "-crop", "1200x675+0+462", "+repage",
                          "-filter", filtre, "-resize", "300x168!"},
                         300, 168);
        EXPECT_LT(MeanChannelDifference(MagickRgba(ecrit, 300, 168), attendu), 2.0) << filtre;
    }
    auto tags = Exifs(ecrit, {"Orientation", "Make"});
    EXPECT_EQ(tags["Orientation"], "1");
    EXPECT_EQ(tags["Make"], "Vistarel");
}

TEST_F(Recadrage, CopyOnlyWithinFivePercentAndNeverOntoItself) {
    const auto photo = Photo("q.jpg", 400, 300);
    // 400x300 is already 4:3 and no resize is asked, so the file is copied byte for byte rather
    // than encoded again.
    TOptions o = Options({4, 3});
    TResultat r = EnregistreImage(o, QPath(photo));
    ASSERT_EQ(r.issue, TIssue::Copie);
    EXPECT_EQ(ReadFileBytes(r.sortie.toStdString()), ReadFileBytes(photo));
    // These three options together make the destination the source itself. With nothing to change,
    // the tool must leave the photo alone and report it as ignored.
    o.conserverRepertoire = true;
    o.garderNom = true;
    o.ecraser = true;
    r = EnregistreImage(o, QPath(photo));
    EXPECT_EQ(r.issue, TIssue::Ignore);
    EXPECT_EQ(EntryCount(dossier.path()), 2u); // the photo and the output folder
}

TEST_F(Recadrage, OriginalsAreNeverDamaged) {
    // Keep the name, in the original's folder, replacing: the old combination deleted the
    // source before decoding it.
    TOptions o = Options({16, 9});
    // Writing to the source's own folder, under its own name, with replacement allowed, points the
    // output at the original: a failure must be known before the original is touched.
    o.conserverRepertoire = true;
    o.garderNom = true;
    o.ecraser = true;
    const auto abimee = dossier / "abimee.jpg";
    WriteFileText(abimee, std::string("\xFF\xD8\xFF\xE0 not a picture", 20));
    const auto avant = ReadFileBytes(abimee);
    const TResultat r = EnregistreImage(o, QPath(abimee));
    EXPECT_NE(r.issue, TIssue::Ecrit);
    EXPECT_EQ(ReadFileBytes(abimee), avant);

    // Without replacing, the original stays and the crop gets a number.
    const auto photo = Photo("garde.jpg", 640, 480);
    const auto original = ReadFileBytes(photo);
    o.ecraser = false;
    // The name garde.jpg is held by the source itself, so the output takes the first free number.
    TResultat g = EnregistreImage(o, QPath(photo));
    ASSERT_EQ(g.issue, TIssue::Ecrit) << g.message.toStdString();
    EXPECT_EQ(QFileInfo(g.sortie).fileName(), QStringLiteral("garde_01.jpg"));
    EXPECT_EQ(ReadFileBytes(photo), original);

    // Replacing: the photo becomes its crop, whole, and no work file is left beside it.
    o.ecraser = true;
    // The source is still 640x480 here, since the previous run wrote elsewhere, so this crop gives
    // 640x360.
    g = EnregistreImage(o, QPath(photo));
    ASSERT_EQ(g.issue, TIssue::Ecrit) << g.message.toStdString();
    EXPECT_EQ(g.sortie, QPath(photo));
    EXPECT_EQ(Dimensions(photo), std::make_pair(640, 360));
    EXPECT_EQ(EntryCount(dossier.path()), 4u); // abimee, garde, garde_01 and the output folder
}

TEST_F(Recadrage, PhotosOfOneNameProcessedTogetherGetTwoFiles) {
    std::filesystem::create_directories(dossier / "a");
    std::filesystem::create_directories(dossier / "b");
    const auto a = Photo("a/x.jpg", 640, 480);
    const auto b = Photo("b/x.jpg", 640, 480, {}, "gradient:red-blue");
    const TOptions o = Options({16, 9});
    // Each result is written by one thread only and read after the join; the options are shared
    // but constant.
    TResultat ra, rb;
    // Both calls want x_r.jpg in the same folder, possibly at the same moment. Finding a free name
    // and claiming it must act as one step, or both could pick the same name and one crop would
    // replace the other.
    std::thread fil([&] { ra = EnregistreImage(o, QPath(a)); });
    rb = EnregistreImage(o, QPath(b));
    fil.join();
    ASSERT_EQ(ra.issue, TIssue::Ecrit) << ra.message.toStdString();
    ASSERT_EQ(rb.issue, TIssue::Ecrit) << rb.message.toStdString();
    EXPECT_NE(ra.sortie, rb.sortie);
    // Two entries mean that both crops survived and that no work file remains.
    EXPECT_EQ(EntryCount(sortie), 2u);
}
