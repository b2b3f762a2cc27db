/*
 * Checks the colour conversion of photos to the destination profile, using Little CMS to build
 * test profiles in memory and exiftool and ImageMagick as outside references. A profile is
 * embedded in a base JPEG, read back by the program's decoder and handed with the pixels to
 * `TGestionCouleurs::Appliquer`, whose result is compared with ImageMagick's. The destination
 * depends on a file in the folder named by the global `RepertoireAppli`, so that folder and file
 * must be in place before a `TGestionCouleurs` is built. Other tests cover alpha, pixel layouts,
 * large pictures and profiles that must be refused.
 */
#include "tools/viewer/gestion_couleurs.h"

#include "app/utilitaires.h"
#include "platform/jpeg.h"
#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QByteArray>
#include <QImage>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using vistarel::test::MaxChannelDifference;
using vistarel::test::QPath;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;

namespace {

// Takes ownership of the profile and closes it, so callers can pass a freshly created handle but
// must not use it afterwards. The first save has no buffer and only reports the size needed; the
// second fills the array.
QByteArray Sauver(cmsHPROFILE profil) {
    cmsUInt32Number taille = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profil, nullptr, &taille));
    QByteArray octets(int(taille), '\0');
    EXPECT_TRUE(cmsSaveProfileToMem(profil, octets.data(), &taille));
    cmsCloseProfile(profil);
    return octets;
}

// An Adobe RGB (1998)-like profile: its primaries, D65, gamma 2.2. A large one carries a
// private tag of 150 kB besides, more than one JPEG segment holds.
QByteArray ProfilAdobeRgb(bool grand = false) {
    cmsCIExyY blanc;
    cmsWhitePointFromTemp(&blanc, 6504);
    // Each triple is x, y and luminance Y of one primary, in the order red, green, blue.
    const cmsCIExyYTRIPLE primaires = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 2.19921875 is 563/256, which the 8.8 fixed-point gamma field of an ICC curve holds exactly.
    cmsToneCurve *courbe = cmsBuildGamma(nullptr, 2.19921875);
    cmsToneCurve *courbes[3] = {courbe, courbe, courbe};
    cmsHPROFILE profil = cmsCreateRGBProfile(&blanc, &primaires, courbes);
    // The three channels share one curve, so it is freed once. Freeing it here is allowed because
    // the profile holds its own copy.
    cmsFreeToneCurve(courbe);
    if (grand) {
        std::vector<unsigned char> prive(150000);
        // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern along, so
        // pieces put back in the wrong order would not go unnoticed.
        for (std::size_t i = 0; i < prive.size(); ++i)
            prive[i] = static_cast<unsigned char>(i * 7 + i / 251);
        EXPECT_TRUE(cmsWriteRawTag(profil, cmsTagSignature(0x7A767374), prive.data(),
                                   cmsUInt32Number(prive.size())));
    }
    return Sauver(profil);
}

// A wide-gamut destination with gamma 1.8, to tell the program folder's file from sRGB.
QByteArray ProfilLargeGamma18() {
    cmsCIExyY blanc;
    cmsWhitePointFromTemp(&blanc, 5003);
    const cmsCIExyYTRIPLE primaires = {
        {0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve *courbe = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *courbes[3] = {courbe, courbe, courbe};
    cmsHPROFILE profil = cmsCreateRGBProfile(&blanc, &primaires, courbes);
    cmsFreeToneCurve(courbe);
    return Sauver(profil);
}

// A valid profile of the wrong kind: it opens normally but describes a single channel. It is tried
// both as a photo's profile and as the destination file.
QByteArray ProfilGris() {
    cmsToneCurve *courbe = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profil = cmsCreateGrayProfile(cmsD50_xyY(), courbe);
    cmsFreeToneCurve(courbe);
    return Sauver(profil);
}

// A profile whose header says CMYK: no RGB photo can be read through it.
QByteArray ProfilCmyk() {
    // Only the header fields are changed. The contents are still those of a Lab profile, so
    // nothing inside could serve for a real CMYK conversion.
    cmsHPROFILE profil = cmsCreateLab4Profile(nullptr);
    cmsSetColorSpace(profil, cmsSigCmykData);
    cmsSetDeviceClass(profil, cmsSigOutputClass);
    return Sauver(profil);
}

void Ecrire(const std::filesystem::path &chemin, const QByteArray &octets) {
    vistarel::test::WriteFileBytes(chemin,
                                   std::vector<unsigned char>(octets.begin(), octets.end()));
}

// This QByteArray constructor copies the bytes, so the result outlives the local vector.
QByteArray Lire(const std::filesystem::path &chemin) {
    const auto octets = vistarel::test::ReadFileBytes(chemin);
    return QByteArray(reinterpret_cast<const char *>(octets.data()), qsizetype(octets.size()));
}

// How many APP2 ICC_PROFILE segments a JPEG holds.
int SegmentsIcc(const QByteArray &jpeg) {
    int n = 0;
    // Skips the two-byte start-of-image marker, which has no length field.
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int marqueur = uchar(jpeg[pos + 1]);
        // After the start-of-scan marker comes compressed data that is not organised in segments,
        // so the walk by lengths has to end here.
        if (marqueur == 0xDA)
            break;
        // The length is big-endian and counts its own two bytes but not the marker, hence the
        // extra 2 when advancing. Bytes 01 02 give 258, and the next segment starts 260 bytes
        // further.
        const qsizetype longueur = qsizetype(uchar(jpeg[pos + 2])) << 8 | uchar(jpeg[pos + 3]);
        // Comparing 12 bytes includes the zero that ends the 11-letter identifier.
        if (marqueur == 0xE2 && std::memcmp(jpeg.constData() + pos + 4, "ICC_PROFILE", 12) == 0)
            ++n;
        pos += 2 + longueur;
    }
    return n;
}

// ImageMagick's 8-bit RGB of a file, with extra arguments before the output.
QImage PixelsMagick(const std::filesystem::path &fichier, std::vector<std::string> options,
                    int largeur, int hauteur) {
    // ImageMagick applies its arguments in order, so the options must come after the input file
    // and before the output to act on the picture read.
    std::vector<std::string> commande{"convert", fichier.string()};
    commande.insert(commande.end(), options.begin(), options.end());
    commande.insert(commande.end(), {"-depth", "8", "rgb:-"});
    const auto r = RunCommand(commande);
    // Raw RGB output has no header, so its length is the only check on the dimensions: 64 x 64
    // must give exactly 12288 bytes. On failure a null image is returned.
    if (r.exitCode != 0 || r.out.size() != std::size_t(largeur) * std::size_t(hauteur) * 3) {
        ADD_FAILURE() << "convert: " << r.exitCode << " " << r.err;
        return {};
    }
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    const auto *p = reinterpret_cast<const unsigned char *>(r.out.data());
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x, p += 3)
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    return image;
}

// Each test gets its own program folder and its own base picture, so a destination profile written
// by one cannot influence another.
class GestionCouleurs : public ::testing::Test {
protected:
    void SetUp() override {
        VISTAREL_REQUIRE_TOOL("convert");
        VISTAREL_REQUIRE_TOOL("exiftool");
        // The destination profile is looked up through this global, which must therefore be set
        // before a test body creates its converter.
        RepertoireAppli = QPath(home_.path()) + QLatin1Char('/');
        // Every colour of the cube, 64 x 64, at the best quality so decoders agree.
        const auto base = dossier_ / "base.jpg";
        // hald:4 has 4 x 4 x 4 = 64 pixels per side, 4096 colours in all, or 16 levels per
        // channel. Sampling at 1x1 keeps the chroma of each pixel; subsampling would mix
        // neighbouring colours that have nothing in common.
        ASSERT_EQ(RunCommand({"convert", "hald:4", "-quality", "100", "-sampling-factor", "1x1",
                              base.string()})
                      .exitCode,
                  0);
        base_ = base;
    }

    // The base picture carrying a profile, embedded by exiftool (which splits a large profile
    // over several APP2 segments).
    std::filesystem::path AvecProfil(const std::string &nom, const QByteArray &profil) {
        const auto icc = dossier_ / (nom + ".icc");
        const auto jpeg = dossier_ / (nom + ".jpg");
        Ecrire(icc, profil);
        // The <= form makes exiftool take the tag's value from a file. With -o it writes a new
        // JPEG and leaves the base untouched, but refuses to replace an existing one, so `nom`
        // must be unique within a test.
        const auto r = RunCommand({"exiftool", "-q", "-icc_profile<=" + icc.string(), "-o",
                                   jpeg.string(), base_.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return jpeg;
    }

    ScopedProgramHome home_;
    TempDir dossier_;
    std::filesystem::path base_;
};

// Two ways of reading the profile must agree with exiftool: during a full decode, and on its own.
// The segment count first confirms that the large profile really is split; otherwise reassembly
// would not be exercised.
TEST_F(GestionCouleurs, ProfileReadInTheDecodeIsExiftoolsOneSplitOrNot) {
    struct Cas {
        const char *nom;
        QByteArray profil;
        bool decoupe;
    } cas[] = {{"petit", ProfilAdobeRgb(), false}, {"grand", ProfilAdobeRgb(true), true}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto jpeg = AvecProfil(c.nom, c.profil);
        if (c.decoupe)
            EXPECT_GT(SegmentsIcc(Lire(jpeg)), 1);
        else
            EXPECT_EQ(SegmentsIcc(Lire(jpeg)), 1);
        const auto exiftool = RunCommand({"exiftool", "-icc_profile", "-b", jpeg.string()});
        ASSERT_EQ(exiftool.exitCode, 0);
        const QByteArray attendu(exiftool.out.data(), qsizetype(exiftool.out.size()));
        // Makes sure the embedding changed no byte, so a later mismatch can only come from the
        // program's own reading.
        ASSERT_EQ(attendu, c.profil);

        vistarel::jpeg::DecodeOptions options;
        // The profile has to be asked for explicitly in the decode options.
        options.readIccProfile = true;
        vistarel::jpeg::Decoded decode;
        ASSERT_TRUE(vistarel::jpeg::DecodeFile(QPath(jpeg), decode, options));
        EXPECT_EQ(decode.iccProfile, attendu);
        QByteArray seul;
        ASSERT_TRUE(vistarel::jpeg::ReadIccProfile(QPath(jpeg), seul));
        EXPECT_EQ(seul, attendu);
    }
}

// The conversion against ImageMagick's (Little CMS too, but in 16 bits) on the same pixels:
// ImageMagick's own decode of the file, converted by us, against its -profile conversion.
TEST_F(GestionCouleurs, ConversionMatchesImageMagickWithinTwoLevels) {
    const QByteArray large = ProfilLargeGamma18();
    const auto srgb = dossier_ / "srgb.icc";
    // ImageMagick needs its destination as a file, so the built-in sRGB profile is written out for
    // it.
    Ecrire(srgb, Sauver(cmsCreate_sRGBProfile()));
    const auto large_icc = dossier_ / "large.icc";
    Ecrire(large_icc, large);

    struct Cas {
        const char *nom;
        QByteArray profilSource;
        bool fichierDest; // "sRGB Color Space Profile.icm" in the program folder
    } cas[] = {{"adobe", ProfilAdobeRgb(), false},
               {"adobe-decoupe", ProfilAdobeRgb(true), false},
               {"adobe-vers-fichier", ProfilAdobeRgb(), true}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto dest = home_.path() / "sRGB Color Space Profile.icm";
        // Clears what an earlier case may have left; removing a file that does not exist is not an
        // error.
        std::filesystem::remove(dest);
        if (c.fichierDest)
            Ecrire(dest, large);
        // Built anew for each case, after the file has been written or removed, so that it finds
        // the destination meant for that case.
        TGestionCouleurs gestion;
        EXPECT_EQ(gestion.ProfilDestFichier(), c.fichierDest);

        const auto jpeg = AvecProfil(c.nom, c.profilSource);
        vistarel::jpeg::DecodeOptions options;
        options.readIccProfile = true;
        vistarel::jpeg::Decoded decode;
        ASSERT_TRUE(vistarel::jpeg::DecodeFile(QPath(jpeg), decode, options));

        // Starting from ImageMagick's pixels keeps differences between JPEG decoders out of the
        // comparison; only the profile comes from the program's decode.
        QImage image = PixelsMagick(jpeg, {}, 64, 64);
        ASSERT_FALSE(image.isNull());
        const QImage avant = image;
        // The JPEG already has an embedded profile, so a single -profile converts from that one to
        // the file named. The intent comes first because it only affects the operations after it.
        const QImage attendu = PixelsMagick(
            jpeg,
            {"-intent", "Perceptual", "-profile", (c.fichierDest ? large_icc : srgb).string()}, 64,
            64);
        ASSERT_FALSE(attendu.isNull());
        // Guards against an empty success: if source and destination looked alike, an unconverted
        // picture would pass the tolerance below.
        ASSERT_GT(MaxChannelDifference(avant, attendu), 10) << "the profile changes nothing";

        ASSERT_TRUE(gestion.Appliquer(image, decode.iccProfile));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_LE(MaxChannelDifference(image, attendu), 2);
    }
}

// The same random colours are converted with varied alpha, as opaque pixels and in a three-byte
// layout. The odd size of 37 x 23 matters for the last: a row is 111 bytes of pixels padded to
// 112.
TEST_F(GestionCouleurs, AlphaIsKeptAndOtherLayoutsComeBackInTheirOwn) {
    TGestionCouleurs gestion;
    const QByteArray profil = ProfilAdobeRgb();
    std::mt19937 hasard(7);
    QImage image(37, 23, QImage::Format_ARGB32);
    // Column 0 and the even rows keep a random alpha, while the odd rows are otherwise forced to
    // 255, so opaque and translucent pixels are both present.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, hasard() | (x == 0 ? 0u : 0xFF000000u * (y & 1)));
    // The same colours, opaque (Qt's own conversion would blend them over black).
    QImage opaque(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque.setPixel(x, y, image.pixel(x, y) | 0xFF000000u);
    const QImage opaqueAvant = opaque;

    const QImage avant = image;
    ASSERT_TRUE(gestion.Appliquer(image, profil));
    ASSERT_TRUE(gestion.Appliquer(opaque, profil));
    EXPECT_GT(MaxChannelDifference(opaque, opaqueAvant), 5);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha must come through exactly, with no tolerance, whatever happens to the colours.
            ASSERT_EQ(qAlpha(image.pixel(x, y)), qAlpha(avant.pixel(x, y)));
            // The fourth byte is read straight from the scan line because pixel() reports RGB32 as
            // opaque whatever that byte holds.
            ASSERT_EQ(opaque.constScanLine(y)[x * 4 + 3], 0xFF) << "opaque stays opaque";
            // Alpha plays no part in the colours.
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, opaque.pixel(x, y) & 0xFFFFFF);
        }

    QImage rgb888 = opaqueAvant.convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(gestion.Appliquer(rgb888, profil));
    EXPECT_EQ(rgb888.format(), QImage::Format_RGB888);
    // The same colours must give the same result in both layouts, so the already converted opaque
    // picture serves as the reference.
    EXPECT_EQ(MaxChannelDifference(rgb888, opaque), 0);
}

// A large photo is converted by several threads, band by band: every tile of a picture
// made of one tile repeated comes out as the tile alone does.
TEST_F(GestionCouleurs, LargePictureSplitOverThreadsEqualsTheSmallOne) {
    // The large picture is 2560 x 2112, about 5.4 million pixels. A band starting at the wrong
    // row, or a row skipped or converted twice, would make some tile differ from the one converted
    // alone.
    TGestionCouleurs gestion;
    const QByteArray profil = ProfilAdobeRgb();
    QImage tuile(64, 64, QImage::Format_RGB32);
    std::mt19937 hasard(3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tuile.setPixel(x, y, hasard() | 0xFF000000u);
    QImage grande(64 * 40, 64 * 33, QImage::Format_RGB32);
    for (int ty = 0; ty < 33; ++ty)
        for (int tx = 0; tx < 40; ++tx)
            for (int y = 0; y < 64; ++y)
                std::memcpy(grande.scanLine(ty * 64 + y) + tx * 64 * 4, tuile.constScanLine(y),
                            64 * 4);
    // The tile is converted only after being copied into the large picture; the other way round,
    // the large one would start from converted colours.
    ASSERT_TRUE(gestion.Appliquer(tuile, profil));
    ASSERT_TRUE(gestion.Appliquer(grande, profil));
    for (int ty = 0; ty < 33; ++ty)
        for (int tx = 0; tx < 40; ++tx)
            ASSERT_EQ(grande.copy(tx * 64, ty * 64, 64, 64), tuile) << tx << "," << ty;
}

// A refusal must be complete: the call returns false and leaves the pixels exactly as they were.
TEST_F(GestionCouleurs, NoTransformLeavesThePictureUntouched) {
    const QByteArray valide = ProfilAdobeRgb();
    std::mt19937 hasard(11);
    QByteArray dechets(3000, '\0');
    for (char &c : dechets)
        c = char(hasard());
    // A damaged profile: a valid header whose tag table points past the end.
    QByteArray tronque = valide.left(200);

    // Cutting at 200 bytes leaves the 128-byte header, the tag count and at most five whole
    // 12-byte entries, too few for the six colorant and curve tags of an RGB profile. The Lab
    // profile is intact but is not an RGB one.
    struct Cas {
        const char *nom;
        QByteArray profil;
    } cas[] = {{"vide", QByteArray()}, {"gris", ProfilGris()},
               {"cmyk", ProfilCmyk()}, {"dechets", dechets},
               {"tronque", tronque},   {"lab", Sauver(cmsCreateLab4Profile(nullptr))}};

    // One converter and one image serve all the cases, so a refusal that left a trace in either
    // would also show in the cases that follow.
    TGestionCouleurs gestion;
    QImage image = PixelsMagick(base_, {}, 64, 64);
    ASSERT_FALSE(image.isNull());
    const QImage avant = image;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_FALSE(gestion.Appliquer(image, c.profil));
        EXPECT_EQ(image, avant);
    }
    // Here the profile is good and the picture is null, so the refusal can only come from the
    // picture.
    QImage nulle;
    EXPECT_FALSE(gestion.Appliquer(nulle, valide));
}

// A damaged destination file must not take every photo's colours away: the built-in sRGB is
// used instead.
TEST_F(GestionCouleurs, UnusableDestinationFileFallsBackToSrgb) {
    const auto dest = home_.path() / "sRGB Color Space Profile.icm";
    // Two kinds of unusable file: bytes that are no profile at all, and a readable profile that is
    // not RGB.
    for (const QByteArray &contenu : {QByteArray("pas un profil"), ProfilGris()}) {
        Ecrire(dest, contenu);
        // Created inside the loop so that the file just written is the one it examines.
        TGestionCouleurs gestion;
        EXPECT_FALSE(gestion.ProfilDestFichier());
        QImage image = PixelsMagick(base_, {}, 64, 64);
        const QImage avant = image;
        EXPECT_TRUE(gestion.Appliquer(image, ProfilAdobeRgb()));
        // A changed picture shows that the conversion still took place, rather than being skipped
        // because of the bad file.
        EXPECT_NE(image, avant);
    }
}

} // namespace
