// Loading a thumbnail cell: which picture is shown for each kind of file (fixtures made by
// ImageMagick, exiftool and ffmpeg at test time), the sizes and hints that go with it.
#include "browser/thumbnails/chargement_apercu.h"

#include "app/utilitaires.h"
#include "tests/browser/apercu_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace vistarel::test::apercu;

// The suite's files are made once, before its first test, and are then shared: a test adds to that
// folder what else it needs, under names that no other test uses. A file that others read, such as
// clip.mp4, is therefore copied before it is changed.
class ChargementApercu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PreparerFixtures(); }
};

// One load per row, with the picture's source, the announced size and the film flag checked
// together. Two rows for the same file differ in one option, or in whether ffmpeg is there, and so
// show what that one setting changes.
TEST_F(ChargementApercu, DecisionTree) {
    EXIGER_OUTILS();
    using S = TSourceApercu;
    struct Cas {
        const char *fichier; // its extension, whether it has EXIF and a thumbnail
        // When true, a photo without an EXIF thumbnail is not decoded and shows an icon instead:
        // image.png goes from ImageDecodee to IconeSansExif.
        bool afficheQueSiApercu;
        bool utiliserPiv; // the ".piv" beside avec_piv.mp4 may be used
        bool apercuVideo;
        bool ffmpeg;
        S attendu;
        // The announced size, which is not the size of the picture shown. It is 0 x 0 when nothing
        // gave it: sans_exif.jpg announces 1600 x 1200 once decoded, but 0 x 0 when decoding is
        // ruled out, whereas exif_sans_vignette.jpg keeps 1600 x 1200 in both cases thanks to its
        // EXIF.
        int largeur, hauteur;
    };
    const Cas table[] = {
        {"exif_vignette.jpg", false, false, false, false, S::MiniatureExif, 1600, 1200},
        {"exif_vignette.jpg", true, false, false, false, S::MiniatureExif, 1600, 1200},
        {"exif_sans_vignette.jpg", false, false, false, false, S::JpegHuitieme, 1600, 1200},
        {"exif_sans_vignette.jpg", true, false, false, false, S::IconeSansExif, 1600, 1200},
        {"sans_exif.jpg", false, false, false, false, S::JpegQuart, 1600, 1200},
        {"sans_exif.jpg", true, false, false, false, S::IconeSansExif, 0, 0},
        {"image.png", false, false, false, false, S::ImageDecodee, 400, 300},
        {"image.png", true, false, false, false, S::IconeSansExif, 0, 0},
        {"image.tif", false, false, false, false, S::ImageDecodee, 400, 300},
        {"image.psd", false, false, false, false, S::ImageDecodee, 400, 300},
        {"image.tga", false, false, false, false, S::ImageDecodee, 400, 300},
        {"image.pcx", false, false, false, false, S::ImageDecodee, 400, 300},
        {"document.afphoto", false, false, false, false, S::PngFinal, 400, 300},
        {"avec_piv.mp4", false, true, true, true, S::FilmPiv, 0, 0},
        {"avec_piv.mp4", false, true, true, false, S::FilmPiv, 0, 0},
        {"avec_piv.mp4", false, false, true, true, S::FilmPremiereImage, 0, 0},
        {"avec_piv.mp4", false, true, false, true, S::Film, 0, 0},
        {"clip.mp4", false, true, true, true, S::FilmPremiereImage, 0, 0},
        {"clip.mp4", false, true, true, false, S::Film, 0, 0},
        {"casse.mp4", false, true, true, true, S::Film, 0, 0},
        {"notes.txt", false, true, true, true, S::Film, 0, 0},
    };
    for (const Cas &c : table) {
        // Made anew for each row, because the presence of ffmpeg is part of the row, and kept
        // alive until the end of the iteration, where its home is searched for leftovers.
        OutilsProgramme outils(c.ffmpeg);
        TOptionsApercu o = Options();
        o.AfficheQueSiApercu = c.afficheQueSiApercu;
        o.UtiliserPIV = c.utiliserPiv;
        o.ApercuVideo = c.apercuVideo;
        const TApercuCharge r = ChargerApercu(Ext(c.fichier), o);
        // The checks in this loop do not stop it, so several rows can fail in one run; this text
        // tells which row and which options each failure belongs to.
        const std::string contexte =
            std::string(c.fichier) + " seul=" + std::to_string(c.afficheQueSiApercu) +
            " piv=" + std::to_string(c.utiliserPiv) + " video=" + std::to_string(c.apercuVideo) +
            " ffmpeg=" + std::to_string(c.ffmpeg);
        // Compared as integers so that a failure prints readable values of the enumeration.
        EXPECT_EQ(int(r.Source), int(c.attendu)) << contexte;
        EXPECT_EQ(r.Largeur, c.largeur) << contexte;
        EXPECT_EQ(r.Hauteur, c.hauteur) << contexte;
        // A file counts as a film when its extension is not among the photo types, whatever it
        // holds: that is why notes.txt is expected here along with the mp4 files.
        EXPECT_EQ(r.CestUneVideo, QFileInfo(Ext(c.fichier)).suffix() == QLatin1String("mp4") ||
                                      QFileInfo(Ext(c.fichier)).suffix() == QLatin1String("txt"))
            << contexte;
        // Even a refused or broken file must give something to draw, an icon at the least.
        EXPECT_FALSE(r.Image.isNull()) << contexte;
        EXPECT_TRUE(r.ExifData != nullptr);
        // A film has an EXIF object that is empty but not null, and its picture keeps the size of
        // the film icon, since a frame or a ".piv" picture is drawn inside that icon.
        if (r.CestUneVideo) {
            EXPECT_TRUE(r.ExifData->Empty()) << contexte;
            EXPECT_EQ(r.Image.size(), o.IconeFilm.size()) << contexte;
        }
        // Every work file of a load is gone once it is done.
        EXPECT_EQ(vistarel::test::EntryCount(outils.home()), 0u) << contexte;
    }
}

TEST_F(ChargementApercu, ThumbnailPixelsAreTheExifThumbnailsAndFilmPicturesAreInTheBox) {
    EXIGER_OUTILS();
    OutilsProgramme outils(true);
    TOptionsApercu o = Options();
    o.ApercuVideo = true;
    const TApercuCharge photo = ChargerApercu(Ext("exif_vignette.jpg"), o);
    // Checked with ASSERT because the pixel read next, at (80, 60), must exist.
    ASSERT_EQ(photo.Image.size(), QSize(160, 120));
    EXPECT_GT(qRed(photo.Image.pixel(80, 60)), 200); // the red thumbnail, not the gradient
    EXPECT_LT(qBlue(photo.Image.pixel(80, 60)), 60);

    const TApercuCharge video = ChargerApercu(Ext("clip.mp4"), o);
    // The clip's 320 x 240 frame is reduced to 80 x 60, then enlarged to fill the film's box: 80 x
    // 1.7 = 136 and 60 x 1.7 = 102, which keeps the 4:3 shape. The box covers columns 11 to 146
    // and rows 24 to 125.
    const TCadreFilm cadre = CadreDansFilm(80, 60); // the quarter of 320 x 240
    EXPECT_EQ(cadre.Largeur, 136);
    EXPECT_EQ(cadre.Hauteur, 102);
    EXPECT_EQ(cadre.Gauche, 8 + 3);
    EXPECT_EQ(cadre.Haut, 24);
    // Inside the box: the video's frame; outside it: the film.
    const QImage film = o.IconeFilm.convertToFormat(video.Image.format());
    // A frame may share some colours with the film under it, so only more than half of the box's
    // 13872 pixels have to differ.
    int differents = 0;
    for (int y = cadre.Haut; y < cadre.Haut + cadre.Hauteur; ++y)
        for (int x = cadre.Gauche; x < cadre.Gauche + cadre.Largeur; ++x)
            differents += video.Image.pixel(x, y) != film.pixel(x, y);
    EXPECT_GT(differents, cadre.Largeur * cadre.Hauteur / 2);
    // One point just outside each side of the box, (10, 60), (80, 23), (147, 60) and (80, 126), so
    // a box that is one pixel too large on any side is caught.
    for (const QPoint p : {QPoint(cadre.Gauche - 1, 60), QPoint(80, cadre.Haut - 1),
                           QPoint(cadre.Gauche + cadre.Largeur, 60), QPoint(80, 24 + 102)})
        EXPECT_EQ(video.Image.pixel(p), film.pixel(p));
}

TEST_F(ChargementApercu, OneEighthDecodeOnlyWhenItIsAtLeast150Wide) {
    EXIGER_OUTILS();
    auto &f = Fixtures::Get();
    struct Cas {
        int largeur;
        TSourceApercu source;
        int largeurAnnoncee;
    };
    // A reduced decode rounds its width up. 1193 / 8 = 149.1 gives 150, which is enough, and 150 x
    // 8 = 1200 is announced. 1192 / 8 = 149 is too narrow, so the quarter is taken, 298 wide, and
    // 298 x 4 = 1192 is announced.
    for (const Cas &c : {Cas{1193, TSourceApercu::JpegHuitieme, 150 * 8},
                         Cas{1192, TSourceApercu::JpegQuart, 298 * 4}}) {
        const std::string nom = "seuil" + std::to_string(c.largeur) + ".jpg";
        f.Jpeg(nom, c.largeur, 800);
        // The EXIF data is needed for this threshold to matter: sans_exif.jpg in DecisionTree is
        // decoded at a quarter although it is 1600 wide. No EXIF width is written, so the
        // announced width comes from the decode.
        f.Exif(nom, {"-Model=TestCam"});
        const TApercuCharge r = ChargerApercu(Ext(nom), Options());
        EXPECT_EQ(int(r.Source), int(c.source)) << c.largeur;
        EXPECT_EQ(r.Largeur, c.largeurAnnoncee) << c.largeur;
    }
}

TEST_F(ChargementApercu, RealSizeLineOnlyBeyondTenPercentOfAKnownWidth) {
    EXIGER_OUTILS();
    auto &f = Fixtures::Get();
    struct Cas {
        int largeur;      // the JPEG's own width (a multiple of 8: its 1/8 decode is exact)
        const char *exif; // PixelXDimension written, empty for none
        bool ligne;
    };
    // The ten percent are taken of the EXIF width. For 2000 the limit is 200 and 1800 is exactly
    // 200 away, so no line; for 2001 it is 200.1 and the gap is 201. Likewise 1320 is 120 away
    // from 1200, the limit, but 121 away from 1199, whose limit is 119.9.
    const Cas table[] = {
        {1800, "2000", false},                        // 10 % below: not beyond
        {1800, "2001", true},  {1320, "1200", false}, // 10 % above: not beyond
        {1320, "1199", true},  {1600, "", false},     // unknown width: never
        {1600, "0", false},
    };
    for (const Cas &c : table) {
        const std::string nom = "taille" + std::to_string(c.largeur) + "_" + c.exif + ".jpg";
        f.Jpeg(nom, c.largeur, 1200);
        std::vector<std::string> etiquettes = {"-Model=TestCam", "-ExifImageHeight=1200"};
        // A missing tag and a tag of 0 are separate rows, because both have to be taken as an
        // unknown width.
        if (*c.exif)
            etiquettes.push_back(std::string("-ExifImageWidth=") + c.exif);
        f.Exif(nom, etiquettes);
        const TApercuCharge r = ChargerApercu(Ext(nom), Options());
        const QString ligne = QStringLiteral("La vraie taille de la photo est : ") +
                              QString::number(c.largeur) + QStringLiteral(" x 1200pixels.");
        EXPECT_EQ(r.Conseil.contains(ligne), c.ligne) << nom << "\n" << r.Conseil.toStdString();
        // The check above looks for the exact size; this one looks for the start of the sentence,
        // so a line with some other size also fails the rows that expect none.
        EXPECT_EQ(r.Conseil.contains(QStringLiteral("La vraie taille")), c.ligne) << nom;
    }
}

TEST_F(ChargementApercu, PhotoHintWithFrenchDigitGrouping) {
    EXIGER_OUTILS();
    vistarel::test::LocaleFrancaise francais;
    auto &f = Fixtures::Get();
    // 1 234 567 bytes: 1 205.6 kilobytes, shown rounded and grouped.
    std::filesystem::copy_file(f / "exif_vignette.jpg", f / "grand.jpg",
                               std::filesystem::copy_options::overwrite_existing);
    // Changing the length leaves the start of the file alone, so the EXIF data and the thumbnail
    // are still found there.
    std::filesystem::resize_file(f / "grand.jpg", 1234567);
    // The content is no RAW picture: the companion is recognised by its name alone.
    vistarel::test::WriteFileText(f / "grand.CR2", "raw");
    TOptionsApercu o = Options();
    const TApercuCharge r = ChargerApercu(Ext("grand.jpg"), o);
    // Asked of Qt rather than written out, because the French separator is a special space that
    // depends on Qt's locale data.
    const QString groupe = QLocale(QLocale::French, QLocale::France).groupSeparator();
    const QString attendu = QStringLiteral("grand.jpg + image RAW associée\n"
                                           "Données Exif et Vignette extraites de la photo :\n"
                                           "Taille (L/H) : 1600 x 1200 pixels\n"
                                           "Appareil : TestCam\n"
                                           "Date : 01/05/2024 14:03:22\n"
                                           "Taille du fichier : 1") +
                            groupe + QStringLiteral("206 koctets");
    EXPECT_EQ(r.Conseil.toStdString(), attendu.toStdString());
    EXPECT_EQ(r.FichierRaw, Ext("grand.CR2"));
    EXPECT_TRUE(r.GPSExiste);
    EXPECT_EQ(r.Latitude.toDouble(), 48.8566);
    EXPECT_EQ(r.Longitude.toDouble(), -2.3522);
    EXPECT_EQ(r.Appareil, QStringLiteral("TestCam"));

    const TApercuCharge sansExif = ChargerApercu(Ext("sans_exif.jpg"), o);
    EXPECT_TRUE(sansExif.Appareil.isEmpty());
    EXPECT_TRUE(sansExif.Date.isEmpty());
    // Only the beginning is compared, as the size of the generated file is not fixed. Without EXIF
    // the dimensions come from the decode, and the camera and date lines stay, with nothing after
    // the colon.
    EXPECT_TRUE(sansExif.Conseil.startsWith(
        QStringLiteral("sans_exif.jpg\nDonnées Exif et Vignette extraites de la photo :\n"
                       "Taille (L/H) : 1600 x 1200 pixels\nAppareil : \nDate : \n")));
}

TEST_F(ChargementApercu, VideoHintsWithAndWithoutExiftool) {
    EXIGER_OUTILS();
    vistarel::test::LocaleFrancaise francais;
    auto &f = Fixtures::Get();
    // The coordinates go into a copy, because other tests load clip.mp4 as it is.
    std::filesystem::copy_file(f / "clip.mp4", f / "gps.mp4",
                               std::filesystem::copy_options::overwrite_existing);
    f.Exif("gps.mp4", {"-UserData:GPSCoordinates=48.8566, -2.3522"});
    {
        // The second argument says whether exiftool is available. Each case has its own block so
        // that the first set of tools is gone before the second is put in place.
        OutilsProgramme outils(false, true);
        const TApercuCharge r = ChargerApercu(Ext("gps.mp4"), Options());
        const QStringList lignes = r.Conseil.split(QLatin1Char('\n'));
        // The lines are read by index below, so a wrong count has to stop the test here.
        ASSERT_EQ(lignes.size(), 4) << r.Conseil.toStdString();
        EXPECT_EQ(lignes[0], QStringLiteral("gps.mp4"));
        EXPECT_EQ(lignes[1], QStringLiteral("Enregistrement Vidéo du 2024-05-01 14-03-22"));
        EXPECT_TRUE(lignes[2].startsWith(QStringLiteral("Taille fichier = ")));
        EXPECT_TRUE(lignes[2].endsWith(QStringLiteral(" Durée=1.00 s")));
        EXPECT_EQ(lignes[3], QStringLiteral("GPS : Lat=48.85660000° Long=-2.35220000°"));
        EXPECT_TRUE(r.GPSExiste);
        EXPECT_EQ(r.Latitude, QStringLiteral("48.85660000"));
        EXPECT_EQ(r.Longitude, QStringLiteral("-2.35220000"));
    }
    {
        OutilsProgramme outils(false, false);
        const TApercuCharge r = ChargerApercu(Ext("gps.mp4"), Options());
        const QStringList lignes = r.Conseil.split(QLatin1Char('\n'));
        // Without exiftool there is no line of coordinates and no duration. The date line remains,
        // but its value is not fixed by the test, so only its beginning is checked.
        ASSERT_EQ(lignes.size(), 3);
        EXPECT_TRUE(lignes[1].startsWith(QStringLiteral("Enregistrement Vidéo du ")));
        EXPECT_EQ(lignes[2], QStringLiteral("Taille du fichier : ") +
                                 Koctets(std::int64_t(std::filesystem::file_size(f / "gps.mp4"))));
        EXPECT_FALSE(r.GPSExiste);
    }
}

TEST_F(ChargementApercu, ImplausibleThumbnailIsRefusedBeforeDecoding) {
    EXIGER_OUTILS();
    auto &f = Fixtures::Get();
    // A small JPEG whose frame header claims 30000 x 30000 pixels.
    auto octets = vistarel::test::ReadFileBytes(f / "vignette.jpg");
    // The marker FF C0 or FF C2 opens a JPEG frame header; two bytes of length and one of
    // precision follow, then the height at i + 5 and the width at i + 7, high byte first. 0x7530
    // is 30000. The loop's bound keeps i + 8 inside the file.
    for (size_t i = 0; i + 8 < octets.size(); ++i) {
        if (octets[i] == 0xFF && (octets[i + 1] == 0xC0 || octets[i + 1] == 0xC2)) {
            octets[i + 5] = 0x75, octets[i + 6] = 0x30; // height
            octets[i + 7] = 0x75, octets[i + 8] = 0x30; // width
            break;
        }
    }
    vistarel::test::WriteFileBytes(f / "geante.jpg", octets);
    f.Jpeg("menteuse.jpg", 1600, 1200);
    // With "<=", exiftool takes the tag's value from the content of the named file.
    f.Exif("menteuse.jpg", {"-Model=TestCam", "-ThumbnailImage<=" + (f / "geante.jpg").string()});
    const TApercuCharge r = ChargerApercu(Ext("menteuse.jpg"), Options());
    // The photo itself is decoded instead, at a quarter: 1600 x 1200 gives 400 x 300.
    EXPECT_EQ(int(r.Source), int(TSourceApercu::JpegQuart));
    EXPECT_EQ(r.Image.size(), QSize(400, 300));

    EXPECT_TRUE(MiniaturePlausible(160, 120, 5000));
    // So few bytes cannot honestly hold 900 million pixels; the refusal rests on the claimed size
    // and the byte count, without decoding.
    EXPECT_FALSE(MiniaturePlausible(30000, 30000, octets.size()));
    EXPECT_FALSE(MiniaturePlausible(0, 120, 5000));
}

TEST_F(ChargementApercu, CompanionsWhateverTheCaseOfTheirExtension) {
    EXIGER_OUTILS();
    vistarel::test::TempDir d;
    // The files hold a single letter because the search looks only at names. "b" has two
    // companions, to test which one wins, and "c.CR2.bak" has the right type but not at its end.
    for (const char *nom :
         {"a.jpg", "a.cr2", "b.JPG", "b.Nef", "b.CR2", "c.jpg", "c.CR2.bak", "d.mp4", "d.piv"})
        vistarel::test::WriteFileText(d / nom, "x");
    const QStringList raw = {QStringLiteral("CR2"), QStringLiteral("NEF")};
    EXPECT_EQ(TrouverCompagnon(Q(d / "a.jpg"), raw), Q(d / "a.cr2"));
    EXPECT_EQ(TrouverCompagnon(Q(d / "b.JPG"), raw), Q(d / "b.CR2")); // the list's order
    EXPECT_EQ(TrouverCompagnon(Q(d / "c.jpg"), raw), QString());
    EXPECT_EQ(TrouverCompagnon(Q(d / "d.mp4"), {QStringLiteral("piv")}), Q(d / "d.piv"));

    // Membership in the photo list stays case-sensitive: the list holds upper-case types.
    TOptionsApercu o = Options();
    // The file's extension is looked up in upper case, so a lower-case entry never matches and
    // even a ".jpg" is then treated as a film.
    o.ExtensionsPhotos = {QStringLiteral("jpg")};
    EXPECT_TRUE(ChargerApercu(Ext("sans_exif.jpg"), o).CestUneVideo);
}

TEST_F(ChargementApercu, FailedFirstFrameNeverShowsAnotherVideo) {
    EXIGER_OUTILS();
    OutilsProgramme outils(true);
    TOptionsApercu o = Options();
    o.ApercuVideo = true;
    // A successful load comes first, so that a picture of another video exists which the failing
    // load could wrongly pick up.
    const TApercuCharge bonne = ChargerApercu(Ext("clip.mp4"), o);
    ASSERT_EQ(int(bonne.Source), int(TSourceApercu::FilmPremiereImage));
    // The work file of the model's name, left by an older run, is never taken either.
    vistarel::test::WriteFileBytes(outils.home() / "ApercuVideo1.jpg",
                                   vistarel::test::ReadFileBytes(Fixtures::Get() / "vignette.jpg"));
    const TApercuCharge casse = ChargerApercu(Ext("casse.mp4"), o);
    EXPECT_EQ(int(casse.Source), int(TSourceApercu::Film));
    // The whole picture is compared with the bare film icon, in the same pixel format, so even a
    // partly drawn frame would fail.
    EXPECT_EQ(casse.Image, o.IconeFilm.convertToFormat(casse.Image.format()));
}

} // namespace
