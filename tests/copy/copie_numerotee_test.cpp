// The numbered copy: the number lands in the corner the user sees (checked on the pictures
// ImageMagick turns upright by their Orientation), the metadata survives (exiftool reads the
// same EXIF, ICC, XMP and IPTC values in the copy as in the photo), the EXIF thumbnail is
// redrawn, and nothing is ever written over a photo.
#include "app/utilitaires.h"
#include "copy/copie_numerotee.h"
#include "platform/base/work_files.h"
#include "tests/copy/operations_fixtures.h"

#include <QStandardPaths>

#include <lcms2.h>
#include <unistd.h>

using namespace operations;
using vistarel::copie::NomNumerote;
using vistarel::copie::TCoin;
using vistarel::copie::TOptionsNumerotation;
using vistarel::copie::TResultatNumerotation;
using vistarel::copie::TTravailNumerotation;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

namespace {

// Tools end their output with a line break, which would spoil a comparison with a bare value such
// as "6". The empty test comes first because back() on an empty string is undefined.
std::string Ligne(std::string t) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

// The mean grey (0 to 1) of a box of the picture ImageMagick shows upright.
double Moyenne(const fs::path &photo, int x, int y, int w, int h) {
    // -auto-orient has to come before -crop: the box is then cut from the turned picture, so x and
    // y count from the corner the user sees. +repage forgets the crop's offset.
    const auto r = RunCommand({"convert", photo.string(), "-auto-orient", "-crop",
                               std::to_string(w) + "x" + std::to_string(h) + "+" +
                                   std::to_string(x) + "+" + std::to_string(y),
                               "+repage", "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"});
    // An ASSERT cannot be used in a function that returns a value. If convert prints nothing,
    // std::stod throws and the test fails there.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::stod(r.out);
}

fs::path ProfilSrgb(const fs::path &dossier) {
    cmsHPROFILE profil = cmsCreate_sRGBProfile();
    // Little CMS is called twice: with no buffer it gives the size needed, then it fills a buffer
    // of that size. The profile is closed once its bytes are out.
    cmsUInt32Number taille = 0;
    cmsSaveProfileToMem(profil, nullptr, &taille);
    std::vector<unsigned char> octets(taille);
    cmsSaveProfileToMem(profil, octets.data(), &taille);
    cmsCloseProfile(profil);
    const fs::path chemin = dossier / "srgb.icc";
    vistarel::test::WriteFileBytes(chemin, octets);
    return chemin;
}

// A 300 x 200 grey photo with the given Orientation, a shooting date, XMP, IPTC, an ICC
// profile and an EXIF thumbnail.
void PhotoComplete(const fs::path &chemin, int orientation, const fs::path &dossierTravail) {
    PhotoGrise(chemin, 300, 200);
    const fs::path miniature = dossierTravail / "miniature.jpg";
    // Red while the photo is grey, so that a thumbnail carried over unchanged can be told from a
    // redrawn one.
    PhotoGrise(miniature, 160, 107, "red");
    // -n lets Orientation be given as its EXIF number, <= loads a value from a file, and the
    // repeated Keywords make a list of two entries, one of them with accents.
    const auto r = RunCommand(
        {"exiftool", "-q", "-overwrite_original", "-n",
         "-Orientation=" + std::to_string(orientation), "-DateTimeOriginal=2023:07:14 09:08:07",
         "-XMP-dc:Title=Titre du test", "-IPTC:Keywords=mer", "-IPTC:Keywords=été",
         "-ICC_Profile<=" + ProfilSrgb(dossierTravail).string(),
         "-ThumbnailImage<=" + miniature.string(), chemin.string()});
    // This ASSERT leaves only this helper: the calling test goes on and has to check for itself
    // that the metadata is there.
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Builds a new job for each call and returns the result its Fin signal carries, so no job object
// serves for two runs.
TResultatNumerotation Numeroter(const TOptionsNumerotation &options) {
    TTravailNumerotation travail(options);
    return Executer<TTravailNumerotation, TResultatNumerotation>(travail,
                                                                 &TTravailNumerotation::Fin);
}

// CheminJHead is shared with the code under test: it is set before each test of this fixture and
// cleared after it, so that later tests do not inherit it. It is empty where jhead is not found.
class CopieNumerotee : public ::testing::Test {
protected:
    void SetUp() override { CheminJHead = QStandardPaths::findExecutable(QStringLiteral("jhead")); }
    void TearDown() override { CheminJHead.clear(); }
};

} // namespace

TEST(NomNumerote, SuffixeAvantLExtension) {
    // The suffix goes before the extension, whose case is kept, and the number is not padded: 7
    // gives _N7. With the last argument false the number leaves no trace in the name.
    EXPECT_EQ(NomNumerote(QStringLiteral("IMG_0001.JPG"), 7, true),
              QStringLiteral("IMG_0001_N7.JPG"));
    EXPECT_EQ(NomNumerote(QStringLiteral("Image 25.jpg"), 12, true),
              QStringLiteral("Image 25_N12.jpg"));
    EXPECT_EQ(NomNumerote(QStringLiteral("IMG_0001.JPG"), 7, false),
              QStringLiteral("IMG_0001.JPG"));
}

TEST_F(CopieNumerotee, LeNumeroEstDansLeCoinVuEtDroit) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    struct Cas {
        int orientation;
        TCoin coin;
    };
    // Orientations 6 and 8 are quarter turns in opposite directions, so a corner worked out on the
    // stored pixels, or turned the wrong way, lands elsewhere once the picture is upright.
    for (const Cas c :
         {Cas{1, TCoin::HautGauche}, Cas{6, TCoin::HautGauche}, Cas{8, TCoin::HautGauche},
          Cas{6, TCoin::BasDroite}, Cas{8, TCoin::HautDroite}}) {
        SCOPED_TRACE("Orientation " + std::to_string(c.orientation) + ", coin " +
                     std::to_string(int(c.coin)));
        TempDir dir;
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "dest");
        const fs::path source = dir / "src/IMG_0001.JPG";
        PhotoGrise(source, 300, 200);
        ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original", "-n",
                              "-Orientation=" + std::to_string(c.orientation), source.string()})
                      .exitCode,
                  0);
        TOptionsNumerotation o;
        o.Fichiers = {Q(source)};
        o.Dossier = Q(dir / "dest");
        // One file starting at 8 is numbered 8: a single digit, which suits the box measured
        // below, half as wide as it is tall.
        o.IndiceDepart = 8;
        o.Coin = c.coin;
        o.Couleur = Qt::white;
        const TResultatNumerotation r = Numeroter(o);
        ASSERT_EQ(r.Ecrits.size(), 1) << r.Echecs.value(Q(source)).toStdString();
        const fs::path copie = dir / "dest/IMG_0001.JPG";
        ASSERT_TRUE(fs::exists(copie));
        // Upright, the picture is 300 x 200 (Orientation 1) or 200 x 300: the digit is a
        // tenth of the height tall, half that from the edges.
        const bool debout = c.orientation != 1;
        const int w = debout ? 200 : 300, h = debout ? 300 : 200;
        // For Orientation 6 and BasDroite, w = 200 and h = 300 give t = 30 and m = 15: the box, 15
        // wide and 30 tall, starts at x = 200 - 15 - 15 = 170 and y = 300 - 15 - 30 = 255, the
        // opposite one at 15, 15.
        const int t = h / 10, m = t / 2;
        const bool droite = c.coin == TCoin::HautDroite || c.coin == TCoin::BasDroite;
        const bool bas = c.coin == TCoin::BasGauche || c.coin == TCoin::BasDroite;
        const int x = droite ? w - m - t / 2 : m, y = bas ? h - m - t : m;
        const int xOppose = droite ? m : w - m - t / 2, yOppose = bas ? m : h - m - t;
        // Each box is compared with the same box of the source, so the exact grey of the photo
        // need not be known. The white digit must brighten its corner; the opposite corner may
        // move by 0.02 at most, which leaves room for JPEG losses but not for a picture brightened
        // as a whole.
        EXPECT_GT(Moyenne(copie, x, y, t / 2, t) - Moyenne(source, x, y, t / 2, t), 0.05);
        EXPECT_NEAR(Moyenne(copie, xOppose, yOppose, t / 2, t),
                    Moyenne(source, xOppose, yOppose, t / 2, t), 0.02);
        // The Orientation is kept: the copy is shown the way its photo is.
        EXPECT_EQ(Ligne(RunCommand({"exiftool", "-n", "-s3", "-Orientation", copie.string()}).out),
                  std::to_string(c.orientation));
    }
}

TEST_F(CopieNumerotee, GardeExifIccXmpIptcEtRefaitLaVignette) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("jhead");
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dest");
    const fs::path source = dir / "src/IMG_0002.JPG";
    PhotoComplete(source, 1, dir.path());
    TOptionsNumerotation o;
    o.Fichiers = {Q(source)};
    o.Dossier = Q(dir / "dest");
    o.AjouterSuffixe = true;
    o.IndiceDepart = 3;
    const TResultatNumerotation r = Numeroter(o);
    ASSERT_EQ(r.Ecrits.size(), 1) << r.Echecs.value(Q(source)).toStdString();
    EXPECT_TRUE(r.Remarques.isEmpty()) << r.Remarques.join(QLatin1Char('\n')).toStdString();
    const fs::path copie = dir / "dest/IMG_0002_N3.JPG";
    ASSERT_TRUE(fs::exists(copie));
    const std::vector<std::string> etiquettes{"-a",
                                              "-G1",
                                              "-s",
                                              "-DateTimeOriginal",
                                              "-Orientation",
                                              "-XMP-dc:Title",
                                              "-IPTC:Keywords",
                                              "-ICC_Profile:ProfileDescription",
                                              "-ICC_Profile:ColorSpaceData"};
    auto lire = [&](const fs::path &f) {
        std::vector<std::string> a{"exiftool"};
        a.insert(a.end(), etiquettes.begin(), etiquettes.end());
        a.push_back(f.string());
        return RunCommand(a).out;
    };
    // Two empty outputs would be equal too: the title and the profile must be found in the source
    // first, or the comparison would prove nothing.
    const std::string attendu = lire(source);
    ASSERT_NE(attendu.find("Titre du test"), std::string::npos) << attendu;
    ASSERT_NE(attendu.find("ProfileDescription"), std::string::npos) << attendu;
    EXPECT_EQ(lire(copie), attendu);
    // The thumbnail is the numbered picture's, 160 pixels wide, no longer the red one.
    const auto vignette = RunCommand({"exiftool", "-b", "-ThumbnailImage", copie.string()}).out;
    ASSERT_FALSE(vignette.empty());
    vistarel::test::WriteFileText(dir / "vignette.jpg", vignette);
    EXPECT_EQ(Ligne(RunCommand({"identify", "-format", "%w", (dir / "vignette.jpg").string()}).out),
              "160");
    EXPECT_LT(Moyenne(dir / "vignette.jpg", 80, 50, 40, 40), 0.7); // grey, not red
    EXPECT_NEAR(Moyenne(dir / "vignette.jpg", 80, 50, 40, 40), 0.5, 0.1);
}

TEST_F(CopieNumerotee, JamaisSurUnePhotoNiSurUnFichierExistant) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const fs::path source = dir / "IMG_0003.JPG";
    PhotoGrise(source, 120, 80);
    const auto avant = vistarel::test::ReadFileBytes(source);
    TOptionsNumerotation o;
    o.Fichiers = {Q(source)};
    o.Dossier = Q(dir.path());
    // Into the photo's own folder without a suffix: refused before anything is written.
    EXPECT_FALSE(TTravailNumerotation::Refus(o).isEmpty());
    // And refused file by file too, should the check be bypassed.
    TResultatNumerotation r = Numeroter(o);
    EXPECT_TRUE(r.Ecrits.isEmpty());
    EXPECT_EQ(r.Echecs.size(), 1);
    EXPECT_EQ(vistarel::test::ReadFileBytes(source), avant);
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 1u);
    // With the suffix the copy goes beside it; a second run finds the name taken and takes a
    // free one, telling so.
    o.AjouterSuffixe = true;
    EXPECT_TRUE(TTravailNumerotation::Refus(o).isEmpty());
    r = Numeroter(o);
    ASSERT_EQ(r.Ecrits.value(Q(source)), Q(dir / "IMG_0003_N1.JPG"));
    const auto premiere = vistarel::test::ReadFileBytes(dir / "IMG_0003_N1.JPG");
    // Same options, but IMG_0003_N1.JPG now exists: -1 is added before the extension while the
    // number stays 1, and the one remark tells of the new name.
    r = Numeroter(o);
    EXPECT_EQ(r.Ecrits.value(Q(source)), Q(dir / "IMG_0003_N1-1.JPG"));
    EXPECT_EQ(r.Remarques.size(), 1);
    EXPECT_EQ(vistarel::test::ReadFileBytes(dir / "IMG_0003_N1.JPG"), premiere);
    EXPECT_EQ(vistarel::test::ReadFileBytes(source), avant);
}

TEST_F(CopieNumerotee, SeulsLesJpgSontNumerotesMaisLesPositionsComptent) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    fs::create_directories(dir / "dest");
    PhotoGrise(dir / "a.JPG", 60, 40);
    PhotoGrise(dir / "b.jpeg", 60, 40);
    PhotoGrise(dir / "c.jpg", 60, 40);
    TOptionsNumerotation o;
    // Positions count from 1 over the whole list: b.jpeg uses up number 2 though it is skipped, so
    // c.jpg gets 3. The missing file ends in Ignores as well.
    o.Fichiers = {Q(dir / "a.JPG"), Q(dir / "b.jpeg"), Q(dir / "c.jpg"), Q(dir / "absent.JPG")};
    o.Dossier = Q(dir / "dest");
    o.AjouterSuffixe = true;
    // A numbered copy killed here left its work file: this one removes it.
    const vistarel::files::WorkFile reste = vistarel::files::CreateWorkFile(dir / "dest/a_N1.JPG");
    ::close(reste.fd);
    // The work file's descriptor is closed but its name is left in dest: one entry before the run,
    // and just the two copies after it.
    const TResultatNumerotation r = Numeroter(o);
    EXPECT_EQ(r.Ecrits.value(Q(dir / "a.JPG")), Q(dir / "dest/a_N1.JPG"));
    EXPECT_EQ(r.Ecrits.value(Q(dir / "c.jpg")), Q(dir / "dest/c_N3.jpg"));
    EXPECT_EQ(r.Ignores, (QStringList{Q(dir / "b.jpeg"), Q(dir / "absent.JPG")}));
    EXPECT_EQ(vistarel::test::EntryCount(dir / "dest"), 2u); // no work file left
}

TEST_F(CopieNumerotee, UnArretAvantLeDebutNeCopieRien) {
    TempDir dir;
    TOptionsNumerotation o;
    o.Fichiers = {Q(dir / "a.JPG")};
    o.Dossier = Q(dir.path());
    TTravailNumerotation travail(o);
    // The stop comes before the run and must still hold when the job starts. The photo does not
    // exist: found in NonTraites rather than in Ignores, it shows that the job ended before
    // judging it.
    travail.Arreter();
    const auto r =
        Executer<TTravailNumerotation, TResultatNumerotation>(travail, &TTravailNumerotation::Fin);
    EXPECT_TRUE(r.Arrete);
    EXPECT_EQ(r.NonTraites, o.Fichiers);
}
