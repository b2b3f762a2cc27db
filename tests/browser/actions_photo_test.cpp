// The thumbnail menu's actions on real files: the lossless turn checked against jpegtran's own
// transforms and exiftool, the GPS position round trip read back by exiftool, the rename with
// its companions and the copy under another name.
#include "app/utilitaires.h"
#include "browser/thumbnails/actions_photo.h"
#include "tests/metadata/byte_builders.h"
#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using vistarel::test::QPath;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;

// The assertion leaves only this helper, not the test that called it: a failed command is recorded
// with its full line, and the test goes on to its next step.
void Executer(const std::vector<std::string> &argv) {
    const auto r = RunCommand(argv);
    std::string ligne;
    for (const auto &a : argv)
        ligne += a + " ";
    ASSERT_EQ(r.exitCode, 0) << ligne << ": " << r.err;
}

// An asymmetric picture (a mark near one corner of each colour), stored 4:4:4 so that each
// 8 x 8 block decodes on its own.
void Motif(const fs::path &fichier, int largeur, int hauteur) {
    // For 96 x 64 the red rectangle goes from 2,2 to 32,16 and the green circle is centred on
    // 72,42 with a radius of 6, so no turn or flip maps the picture onto itself. The "jpg:" prefix
    // fixes the output format whatever the file is called, and a second call on the same path
    // replaces the picture.
    const std::string t = std::to_string(largeur) + "x" + std::to_string(hauteur);
    Executer({"convert", "-size", t, "gradient:navy-gold", "-fill", "red", "-draw",
              "rectangle 2,2 " + std::to_string(largeur / 3) + "," + std::to_string(hauteur / 4),
              "-fill", "green", "-draw",
              "circle " + std::to_string(largeur * 3 / 4) + "," + std::to_string(hauteur * 2 / 3) +
                  " " + std::to_string(largeur * 3 / 4 + 6) + "," + std::to_string(hauteur * 2 / 3),
              "-sampling-factor", "1x1", "-quality", "92", "jpg:" + fichier.string()});
}

// jpegtran's switches that show a photo of that Orientation upright (exiftool's table).
std::vector<std::string> Redresser(int orientation) {
    // Orientation 1 has no entry and gives an empty list, which Jpegtran takes as a plain copy.
    static const std::map<int, std::vector<std::string>> table{
        {2, {"-flip", "horizontal"}}, {3, {"-rotate", "180"}}, {4, {"-flip", "vertical"}},
        {5, {"-transpose"}},          {6, {"-rotate", "90"}},  {7, {"-transverse"}},
        {8, {"-rotate", "270"}}};
    const auto it = table.find(orientation);
    return it == table.end() ? std::vector<std::string>{} : it->second;
}

// jpegtran with a transform (a plain copy of the coefficients for none).
void Jpegtran(const std::vector<std::string> &transform, bool rogner, const fs::path &entree,
              const fs::path &sortie) {
    std::vector<std::string> argv{"jpegtran"};
    argv.insert(argv.end(), transform.begin(), transform.end());
    // With -trim, edge blocks that the transform cannot move are dropped; with -perfect, jpegtran
    // fails instead, which makes Executer report an error. A plain copy needs neither.
    if (!transform.empty())
        argv.push_back(rogner ? "-trim" : "-perfect");
    // Metadata is left out because these outputs are used for their pixels only.
    argv.insert(argv.end(), {"-copy", "none", "-outfile", sortie.string(), entree.string()});
    Executer(argv);
}

// Both sides of a comparison are decoded with the same fixed options, so equal coefficients give
// equal pixels and exact equality can be asked for. The exit code is tested with EXPECT because
// gtest's ASSERT cannot be used in a function that returns a value.
QImage Djpeg(const fs::path &fichier) {
    const auto r = RunCommand({"djpeg", "-nosmooth", "-dct", "int", "-pnm", fichier.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return vistarel::test::ImageFromNetpbm(r.out);
}

// Values come back as numbers, not as formatted text, because of -n. exiftool's JSON is an array
// with one object per file; if nothing can be parsed the result is an empty object, so a later
// look at a tag finds it missing.
QJsonObject Exiftool(const fs::path &fichier, const std::vector<std::string> &etiquettes) {
    std::vector<std::string> argv{"exiftool", "-j", "-n"};
    argv.insert(argv.end(), etiquettes.begin(), etiquettes.end());
    argv.push_back(fichier.string());
    const auto r = RunCommand(argv);
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    return document.array().isEmpty() ? QJsonObject() : document.array().first().toObject();
}

// Returns the raw bytes of one tag. The exit code is not looked at, so a caller must check that it
// received something.
std::string Binaire(const fs::path &fichier, const std::string &etiquette) {
    return RunCommand({"exiftool", "-b", "-" + etiquette, fichier.string()}).out;
}

// Gives each test its own program home and its own picture folder, which lets tests count the
// files left in either one.
class ActionsPhoto : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool paths are globals and their lookup starts from RepertoireAppli, so that one
        // must be set first, with its trailing slash.
        RepertoireAppli = QPath(home.path()) + QLatin1Char('/');
        CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
        CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
    }
    ScopedProgramHome home;
    TempDir dossier;
};

// Builds 24 cases: eight orientations with two angles at 96 x 64, and with one angle at 100 x 75.
// All photos are turned first, then one exiftool run reads every file, and only then is each
// result compared with the two-step jpegtran result.
TEST_F(ActionsPhoto, TurnMatchesJpegtranOnTheUprightPictureUnderEveryOrientation) {
    for (const char *outil : {"jhead", "jpegtran", "djpeg", "exiftool", "convert"})
        VISTAREL_REQUIRE_TOOL(outil);
    VISTAREL_REQUIRE_CORPUS(corpus, "metadata/Canon.jpg");
    VISTAREL_REQUIRE_CORPUS(icc, "metadata/ExifTool.jpg");
    const fs::path profil = dossier / "profil.icc";
    vistarel::test::WriteFileText(profil, Binaire(icc, "ICC_Profile"));
    // A tag missing from the corpus photo would give an empty file, and the later profile
    // comparison would then say nothing about a real profile.
    ASSERT_GT(fs::file_size(profil), 100u);
    const fs::path vignette = dossier / "vignette.jpg";
    // Both sides are multiples of 8, so the thumbnail can be turned either way without losing an
    // edge, even when its photo cannot.
    Motif(vignette, 64, 48);

    struct Cas {
        int largeur, hauteur;
        bool rogne; // the size allows no perfect quarter turn
        int orientation, angle;
        fs::path photo, original;
    };
    std::vector<Cas> cas;
    // One exiftool process sets every Orientation.
    std::string arguments;
    // 96 x 64 is exactly 12 x 8 blocks. 100 x 75 leaves 4 columns and 3 rows in partial blocks,
    // which cannot move to the opposite edge.
    for (const auto &[largeur, hauteur, rogne] :
         {std::tuple{96, 64, false}, std::tuple{100, 75, true}}) {
        const std::string taille = std::to_string(largeur) + "x" + std::to_string(hauteur);
        const fs::path base = dossier / ("base" + taille + ".jpg");
        Motif(base, largeur, hauteur);
        // The drawn picture borrows real maker notes, so their survival can be checked after the
        // turn.
        Executer({"exiftool", "-q", "-overwrite_original", "-TagsFromFile", corpus.string(),
                  "-Make", "-Model", "-MakerNotes", base.string()});
        // The "<=" form makes exiftool take the tag's value from the named file, which is how the
        // profile and thumbnail bytes are embedded.
        Executer({"exiftool", "-q", "-n", "-overwrite_original",
                  "-ExifImageWidth=" + std::to_string(largeur),
                  "-ExifImageHeight=" + std::to_string(hauteur), "-ICC_Profile<=" + profil.string(),
                  "-ThumbnailImage<=" + vignette.string(), base.string()});
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const fs::path original =
                dossier / ("o" + taille + "_" + std::to_string(orientation) + ".jpg");
            fs::copy_file(base, original);
            // An argument file holds one argument per line and "-execute" closes one command, so
            // the 16 originals are handled one after the other by the same process.
            arguments +=
                "-q\n-n\n-overwrite_original\n-Orientation=" + std::to_string(orientation) + "\n" +
                original.string() + "\n-execute\n";
            // Both turns on the perfect size; the trimmed size turns right.
            for (int angle : rogne ? std::vector<int>{90} : std::vector<int>{90, 270})
                cas.push_back({largeur, hauteur, rogne, orientation, angle,
                               dossier / ("t" + taille + "_" + std::to_string(orientation) + "_" +
                                          std::to_string(angle) + ".jpg"),
                               original});
        }
    }
    const fs::path fichierArguments = dossier / "arguments.txt";
    vistarel::test::WriteFileText(fichierArguments, arguments);
    // This must run before the loop below, which copies each original to the photo to be turned: a
    // copy made earlier would lack its Orientation.
    Executer({"exiftool", "-@", fichierArguments.string()});

    for (Cas &c : cas) {
        fs::copy_file(c.original, c.photo);
        // The trimmed size is turned once the loss is accepted.
        const auto r = vistarel::browser::TournerPhoto(QPath(c.photo), c.angle, c.rogne);
        ASSERT_TRUE(r.Reussi) << c.photo << ": " << r.Erreur.toStdString();
        // replace_extension changes the path in place, so it works on a copy; c.photo is still
        // needed to find the turned file.
        fs::path sauvegarde = c.photo;
        EXPECT_EQ(ReadFileBytes(sauvegarde.replace_extension(".old")), ReadFileBytes(c.original));
    }

    // Everything exiftool reads, in one run over the originals and the turned photos.
    std::vector<std::string> argv{"exiftool",
                                  "-j",
                                  "-n",
                                  "-b",
                                  "-G0",
                                  "-EXIF:Orientation",
                                  "-EXIF:ExifImageWidth",
                                  "-EXIF:ExifImageHeight",
                                  "-File:ImageWidth",
                                  "-File:ImageHeight",
                                  "-EXIF:Model",
                                  "-MakerNotes:all",
                                  "-ICC_Profile",
                                  "-EXIF:ThumbnailImage"};
    // Each original appears once per angle, so twice for the perfect size. The repeated entries
    // fall on the same key in the map below.
    for (const Cas &c : cas)
        argv.insert(argv.end(), {c.original.string(), c.photo.string()});
    const auto lecture = RunCommand(argv);
    std::map<std::string, QJsonObject> lu;
    // SourceFile repeats the path as it was given on the command line, which is why the paths of a
    // case can serve as lookup keys later.
    for (const QJsonValue v :
         QJsonDocument::fromJson(QByteArray::fromStdString(lecture.out)).array())
        lu[v[QStringLiteral("SourceFile")].toString().toStdString()] = v.toObject();
    // The group option puts the family name in front of each key, so counting that prefix counts
    // the maker note tags.
    const auto makerNotes = [](const QJsonObject &o) {
        int n = 0;
        for (auto it = o.begin(); it != o.end(); ++it)
            n += it.key().startsWith(QStringLiteral("MakerNotes:")) ? 1 : 0;
        return n;
    };
    const auto vignetteDe = [&](const QJsonObject &o, const fs::path &fichier) {
        const QString texte = o[QStringLiteral("EXIF:ThumbnailImage")].toString();
        // In JSON output exiftool marks binary values with "base64:", and those 7 characters must
        // go before decoding.
        const QByteArray octets = QByteArray::fromBase64(texte.mid(7).toLatin1());
        vistarel::test::WriteFileText(fichier, octets.toStdString());
    };

    for (const Cas &c : cas) {
        SCOPED_TRACE(c.photo.filename().string());
        // Looking up an absent path inserts an empty object. The second lookup cannot invalidate
        // the first reference, since std::map keeps its elements in place.
        const QJsonObject &avant = lu[c.original.string()];
        const QJsonObject &apres = lu[c.photo.string()];
        // Equal counts further down would prove little if the original had no maker notes to lose.
        ASSERT_GT(makerNotes(avant), 10);

        // The oracle: upright first, then the quarter turn, each by jpegtran.
        const fs::path droit = dossier / "droit.jpg", attendu = dossier / "attendu.jpg";
        // For Orientation 6 turned by 90, the first step turns the stored pixels by 90 and the
        // second by 90 again, so the photo must match a half turn of what was stored.
        Jpegtran(Redresser(c.orientation), c.rogne, c.original, droit);
        Jpegtran({"-rotate", std::to_string(c.angle)}, c.rogne, droit, attendu);
        const QImage oracle = Djpeg(attendu);
        const QImage obtenu = Djpeg(c.photo);
        ASSERT_FALSE(oracle.isNull());
        ASSERT_FALSE(obtenu.isNull());
        // One transform trims at most what the two of the oracle trim.
        ASSERT_GE(obtenu.width(), oracle.width());
        ASSERT_GE(obtenu.height(), oracle.height());
        // Only the common area is compared because the two-step path can trim more. At 100 x 75
        // with Orientation 3 and angle 90, the half turn leaves 96 x 72 and the quarter turn 72 x
        // 96, while a single 270 degree turn has only the 100 to trim and gives 75 x 96.
        EXPECT_EQ(obtenu.copy(0, 0, oracle.width(), oracle.height()), oracle);
        // The whole turned picture, less one 8-pixel block row or column at most.
        const QSize entier =
            c.orientation < 5 ? QSize(c.hauteur, c.largeur) : QSize(c.largeur, c.hauteur);
        EXPECT_LE(obtenu.width(), entier.width());
        EXPECT_GT(obtenu.width(), entier.width() - 8);
        EXPECT_LE(obtenu.height(), entier.height());
        EXPECT_GT(obtenu.height(), entier.height() - 8);

        // The pixels are now stored upright, so any other value would make a viewer turn the photo
        // a second time.
        EXPECT_EQ(apres[QStringLiteral("EXIF:Orientation")].toInt(), 1);
        // The recorded sizes must follow the decoded picture, trimmed edges included, and not the
        // size before the turn.
        EXPECT_EQ(apres[QStringLiteral("EXIF:ExifImageWidth")].toInt(), obtenu.width());
        EXPECT_EQ(apres[QStringLiteral("EXIF:ExifImageHeight")].toInt(), obtenu.height());
        EXPECT_EQ(apres[QStringLiteral("File:ImageWidth")].toInt(), obtenu.width());
        EXPECT_EQ(apres[QStringLiteral("File:ImageHeight")].toInt(), obtenu.height());
        EXPECT_EQ(apres[QStringLiteral("EXIF:Model")], avant[QStringLiteral("EXIF:Model")]);
        EXPECT_EQ(makerNotes(apres), makerNotes(avant));
        EXPECT_EQ(apres[QStringLiteral("ICC_Profile:ICC_Profile")],
                  avant[QStringLiteral("ICC_Profile:ICC_Profile")]);

        // The thumbnail turned the same way.
        const fs::path va = dossier / "va.jpg", vb = dossier / "vb.jpg";
        // The embedded thumbnail was stored with the same axes as its photo, so it goes through
        // the same two steps. Trimming is allowed here but removes nothing from 64 x 48.
        vignetteDe(avant, va);
        vignetteDe(apres, vb);
        const fs::path vd = dossier / "vd.jpg", vt = dossier / "vt.jpg";
        Jpegtran(Redresser(c.orientation), true, va, vd);
        Jpegtran({"-rotate", std::to_string(c.angle)}, true, vd, vt);
        EXPECT_EQ(Djpeg(vb), Djpeg(vt));
    }
}

// Follows the backup rule through repeated turns, an outside change, two photos whose backups want
// the same name, and a file of the user's already in the way. Backups are compared byte by byte,
// and the folder is counted to catch stray files.
TEST_F(ActionsPhoto, TurnsKeepTheOriginalRecoverableAndNeverReplaceAFileTheyDidNotMake) {
    for (const char *outil : {"jpegtran", "convert", "djpeg"})
        VISTAREL_REQUIRE_TOOL(outil);
    const fs::path photo = dossier / "p.jpg";
    Motif(photo, 96, 64);
    const auto premier = ReadFileBytes(photo);
    // Kept as pixels because a photo turned back to its first position need not have the same
    // bytes as before.
    const QImage pixels = Djpeg(photo);
    // Right, then left, then right again: the copy still holds the photo's first bytes.
    for (int angle : {90, 270, 90}) {
        ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(photo), angle).Reussi);
        EXPECT_EQ(ReadFileBytes(dossier / "p.old"), premier);
    }
    // The four turns add up to 720 degrees. At 96 x 64 none of them drops a block, so the pixels
    // must be exactly the first ones.
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(photo), 270).Reussi);
    EXPECT_EQ(Djpeg(photo), pixels);
    // Just the photo and its one backup remain: later turns added none, and no work file stays
    // behind in the folder or in the program home.
    EXPECT_EQ(vistarel::test::EntryCount(dossier.path()), 2u);
    EXPECT_EQ(vistarel::test::EntryCount(home.path()), 0u);

    // Changed by another program since: its bytes of now get a copy of their own.
    Motif(photo, 64, 48);
    const auto modifiee = ReadFileBytes(photo);
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(photo), 90).Reussi);
    EXPECT_EQ(ReadFileBytes(dossier / "p.old"), premier);
    EXPECT_EQ(ReadFileBytes(dossier / "p_01.old"), modifiee);

    // "a.jpeg" beside "a.jpg", whose copy is "a.old"; and the user's own "b.old".
    const fs::path a = dossier / "a.jpg", aJpeg = dossier / "a.jpeg", b = dossier / "b.jpg";
    Motif(a, 96, 64);
    // The swapped dimensions make this file differ from a.jpg, so a backup taken from the wrong
    // photo would be noticed.
    Motif(aJpeg, 64, 96);
    Motif(b, 96, 64);
    vistarel::test::WriteFileText(dossier / "b.old", "à moi");
    const auto octetsA = ReadFileBytes(a), octetsAJpeg = ReadFileBytes(aJpeg),
               octetsB = ReadFileBytes(b);
    // The order decides the names: a.jpg takes a.old first, so a.jpeg has to use a_01.old.
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(a), 90).Reussi);
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(aJpeg), 90).Reussi);
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(b), 90).Reussi);
    EXPECT_EQ(ReadFileBytes(dossier / "a.old"), octetsA);
    EXPECT_EQ(ReadFileBytes(dossier / "a_01.old"), octetsAJpeg);
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "b.old"), "à moi");
    EXPECT_EQ(ReadFileBytes(dossier / "b_01.old"), octetsB);
    // Each photo's next turn keeps its own copy.
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(aJpeg), 270).Reussi);
    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(a), 270).Reussi);
    EXPECT_EQ(ReadFileBytes(dossier / "a.old"), octetsA);
    EXPECT_EQ(ReadFileBytes(dossier / "a_01.old"), octetsAJpeg);
    // Three files come from p.jpg, two from a.jpg, two from a.jpeg, and three from b.jpg with the
    // user's b.old counted.
    EXPECT_EQ(vistarel::test::EntryCount(dossier.path()), 10u);
}

// A phone's motion photo carries its video after the JPEG's end: the turn keeps those bytes as
// they were, and the picture is jpegtran's own turn of the stored one.
TEST_F(ActionsPhoto, TheBytesAfterTheJpegsEndAreKept) {
    for (const char *outil : {"jpegtran", "convert", "djpeg"})
        VISTAREL_REQUIRE_TOOL(outil);
    const fs::path photo = dossier / "mvimg.jpg", jpeg = dossier / "seul.jpg";
    Motif(jpeg, 96, 64);
    // FF D9 is JPEG's end marker. Planting it inside the tail means that taking the last such pair
    // in the file as the end of the picture would cut the video at the wrong place.
    std::vector<unsigned char> video(50 * 1024);
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = static_cast<unsigned char>((i * 7919) >> 3);
    // An MP4 starts with its "ftyp" box, FF D9 pairs included, as real data has.
    video[100] = 0xFF;
    video[101] = 0xD9;
    auto octets = ReadFileBytes(jpeg);
    octets.insert(octets.end(), video.begin(), video.end());
    vistarel::test::WriteFileBytes(photo, octets);

    ASSERT_TRUE(vistarel::browser::TournerPhoto(QPath(photo), 270).Reussi);
    const auto apres = ReadFileBytes(photo);
    // The comparison below steps back from the end by the length of the video, which would leave
    // the vector if the file were shorter, so the test must stop here in that case.
    ASSERT_GT(apres.size(), video.size());
    EXPECT_TRUE(std::equal(video.begin(), video.end(), apres.end() - std::ptrdiff_t(video.size())));
    const fs::path attendu = dossier / "attendu.jpg";
    // The expected picture is made from the JPEG without its tail. The motif carries no
    // Orientation to correct, so a single transform is enough, and -perfect holds at 96 x 64.
    Jpegtran({"-rotate", "270"}, false, jpeg, attendu);
    EXPECT_EQ(Djpeg(photo), Djpeg(attendu));
    // The backup covers the whole file, video included.
    EXPECT_EQ(ReadFileBytes(dossier / "mvimg.old"), octets);
}

// A size that allows no perfect turn: refused until the user accepts the loss, which is told
// in pixels.
TEST_F(ActionsPhoto, AnImperfectTurnSaysWhatTheEdgesLoseAndWaitsForConsent) {
    for (const char *outil : {"jpegtran", "convert", "djpeg"})
        VISTAREL_REQUIRE_TOOL(outil);
    const fs::path photo = dossier / "p.jpg";
    Motif(photo, 100, 75);
    const auto avant = ReadFileBytes(photo);
    // Without the third argument the loss has not been accepted, so this call may only report it.
    auto r = vistarel::browser::TournerPhoto(QPath(photo), 90);
    EXPECT_FALSE(r.Reussi);
    EXPECT_TRUE(r.RognageNecessaire);
    // 4:4:4, 8 x 8 blocks: the turn to the right cannot move the last 3 rows of 75.
    EXPECT_EQ(r.PixelsPerdus, QSize(3, 0));
    EXPECT_TRUE(r.Erreur.contains(QStringLiteral("3 colonne(s)"))) << r.Erreur.toStdString();
    EXPECT_EQ(ReadFileBytes(photo), avant);
    // No backup or work file may appear for a turn that was refused.
    EXPECT_EQ(vistarel::test::EntryCount(dossier.path()), 1u);

    // The same call with consent goes through and still reports the loss, so a caller can tell the
    // user about it afterwards.
    r = vistarel::browser::TournerPhoto(QPath(photo), 90, true);
    ASSERT_TRUE(r.Reussi) << r.Erreur.toStdString();
    EXPECT_EQ(r.PixelsPerdus, QSize(3, 0));
    // 75 less the 3 lost pixels gives the width of 72, and the old width becomes the height.
    EXPECT_EQ(Djpeg(photo).size(), QSize(72, 100));
    EXPECT_EQ(ReadFileBytes(dossier / "p.old"), avant);
}

// Tries three kinds of bad input: a PNG under its own name, the same PNG named .jpg, and a JPEG
// with its second half missing. The last two show that neither the extension nor a good beginning
// is enough.
TEST_F(ActionsPhoto, WhatIsNotAJpegIsRefusedAndLeftAsItWas) {
    for (const char *outil : {"jhead", "jpegtran", "convert"})
        VISTAREL_REQUIRE_TOOL(outil);
    const fs::path png = dossier / "image.png";
    Executer({"convert", "-size", "40x30", "gradient:red-blue", png.string()});
    const fs::path deguise = dossier / "png.jpg";
    fs::copy_file(png, deguise);
    const fs::path coupe = dossier / "coupe.jpg";
    Motif(coupe, 96, 64);
    // The headers stay readable while the picture data stops midway, so the damage only shows when
    // the data is read.
    fs::resize_file(coupe, fs::file_size(coupe) / 2);
    for (const fs::path &f : {png, deguise, coupe}) {
        SCOPED_TRACE(f.string());
        const auto avant = ReadFileBytes(f);
        const auto r = vistarel::browser::TournerPhoto(QPath(f), 90);
        EXPECT_FALSE(r.Reussi);
        EXPECT_FALSE(r.Erreur.isEmpty());
        EXPECT_EQ(ReadFileBytes(f), avant);
    }
    EXPECT_FALSE(vistarel::browser::RotationProposee(QPath(png)));
    // This path is not created by the test, so the answer has to come from the name alone, with
    // the extension in capitals accepted.
    EXPECT_TRUE(vistarel::browser::RotationProposee(QStringLiteral("/a/b.JPEG")));
    // Only the three files: no ".old", no work file.
    EXPECT_EQ(vistarel::test::EntryCount(dossier.path()), 3u);
}

// Runs the command-line program and reads its JSON report and exit code: success, a turn refused
// for its edges, the same turn accepted with --trim, and a text file named .jpg.
TEST_F(ActionsPhoto, ProbeTurnsAndSaysWhy) {
    for (const char *outil : {"jhead", "jpegtran", "convert"})
        VISTAREL_REQUIRE_TOOL(outil);
    std::error_code ec;
    // The program is looked for beside the running test binary, whose path Linux gives through
    // /proc/self/exe, so the current directory does not matter.
    const std::string sonde =
        (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
    const fs::path photo = dossier / "p.jpg";
    Motif(photo, 96, 64);
    const auto bon = RunCommand({sonde, "rotate", photo.string(), "270"});
    EXPECT_EQ(bon.exitCode, 0) << bon.err;
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(bon.out)).object();
    EXPECT_EQ(json[QStringLiteral("file")].toString(), QPath(photo));
    EXPECT_TRUE(json[QStringLiteral("ok")].toBool());
    // isNull is true for an explicit JSON null but not for an absent key, so the report must
    // contain "error" even on success.
    EXPECT_TRUE(json[QStringLiteral("error")].isNull());
    EXPECT_EQ(Djpeg(photo).size(), QSize(64, 96));

    // A turn that would lose edge pixels: refused without --trim, with what is lost.
    const fs::path imparfaite = dossier / "i.jpg";
    Motif(imparfaite, 100, 75);
    const auto refusee = RunCommand({sonde, "rotate", imparfaite.string(), "90"});
    EXPECT_EQ(refusee.exitCode, 1);
    auto rapport = QJsonDocument::fromJson(QByteArray::fromStdString(refusee.out)).object();
    // The two numbers are the lost width and height in the turned picture: 3 columns and no row.
    EXPECT_EQ(rapport[QStringLiteral("trim")].toArray(), (QJsonArray{3, 0})) << refusee.out;
    EXPECT_FALSE(rapport[QStringLiteral("completed")].toBool());
    EXPECT_EQ(rapport[QStringLiteral("failed")].toArray(), QJsonArray{QPath(imparfaite)});
    // Reasons are keyed by the path of the file, the same string that the "failed" list holds.
    EXPECT_TRUE(rapport[QStringLiteral("reasons")][QPath(imparfaite)].toString().contains(
        QStringLiteral("colonne")));
    const auto acceptee = RunCommand({sonde, "rotate", "--trim", imparfaite.string(), "90"});
    EXPECT_EQ(acceptee.exitCode, 0) << acceptee.err;
    rapport = QJsonDocument::fromJson(QByteArray::fromStdString(acceptee.out)).object();
    EXPECT_TRUE(rapport[QStringLiteral("completed")].toBool());
    // The earlier refusal left the photo at 100 x 75, so this turn starts from the full picture
    // and loses its 3 pixels only once.
    EXPECT_EQ(Djpeg(imparfaite).size(), QSize(72, 100));

    const fs::path texte = dossier / "t.jpg";
    vistarel::test::WriteFileText(texte, "pas une photo");
    const auto mauvais = RunCommand({sonde, "rotate", texte.string(), "90"});
    EXPECT_EQ(mauvais.exitCode, 1);
    const auto refus = QJsonDocument::fromJson(QByteArray::fromStdString(mauvais.out)).object();
    EXPECT_FALSE(refus[QStringLiteral("ok")].toBool());
    EXPECT_TRUE(refus[QStringLiteral("error")].toString().contains(QStringLiteral("JPEG")));
}

} // namespace

namespace {

double Degres(const QJsonObject &o, const char *cle) {
    // A missing tag or one that is not a number becomes NaN, which fails every EXPECT_NEAR. A
    // default of 0 would let two missing tags pass as equal.
    return o[QLatin1String(cle)].toDouble(std::nan(""));
}

class PositionsGPS : public ActionsPhoto {};

// A position is read from one photo, pasted into another and removed again, with exiftool as the
// outside reader at each stage. The second photo has its own Artist and XMP position beforehand,
// to show what is kept and what must go.
TEST_F(PositionsGPS, CopyPasteAndRemoveReadBackByExiftool) {
    for (const char *outil : {"exiftool", "convert"})
        VISTAREL_REQUIRE_TOOL(outil);
    struct Cas {
        double latitude, longitude;
    };
    // One place is north and east, the other south and west, so both letters of each reference are
    // exercised.
    for (const Cas &c : {Cas{48.8583701, 2.2944813}, Cas{-33.8567844, -151.2152967}}) {
        SCOPED_TRACE(std::to_string(c.latitude));
        const fs::path source = dossier / "source.jpg", cible = dossier / "cible.jpg";
        Motif(source, 32, 24);
        Motif(cible, 32, 24);
        // Exif stores the coordinates without a sign and puts the hemisphere in a separate letter,
        // hence the absolute value and the chosen reference.
        Executer({"exiftool", "-q", "-overwrite_original",
                  "-GPSLatitude=" + std::to_string(std::fabs(c.latitude)),
                  std::string("-GPSLatitudeRef=") + (c.latitude < 0 ? "S" : "N"),
                  "-GPSLongitude=" + std::to_string(std::fabs(c.longitude)),
                  std::string("-GPSLongitudeRef=") + (c.longitude < 0 ? "W" : "E"),
                  source.string()});
        // The target was changed by another program after it was shown: that stays.
        Executer({"exiftool", "-q", "-overwrite_original", "-Artist=Quelqu'un",
                  "-XMP-exif:GPSLatitude=10.5", "-XMP-exif:GPSLongitude=20.5", cible.string()});

        const auto position = vistarel::browser::LirePositionGPS(QPath(source));
        ASSERT_TRUE(position.has_value());
        const auto colle = vistarel::browser::CollerPositionGPS(QPath(cible), *position);
        ASSERT_TRUE(colle.Reussi) << colle.Erreur.toStdString();
        const QJsonObject apres = Exiftool(cible, {"-GPS:all", "-Artist"});
        const QJsonObject attendu = Exiftool(source, {"-GPS:all"});
        EXPECT_NEAR(Degres(apres, "GPSLatitude"), Degres(attendu, "GPSLatitude"), 1e-7);
        EXPECT_NEAR(Degres(apres, "GPSLongitude"), Degres(attendu, "GPSLongitude"), 1e-7);
        // The tolerance is wider than between the two files because std::to_string keeps six
        // decimals: 48.8583701 is handed to exiftool as 48.858370.
        EXPECT_NEAR(Degres(apres, "GPSLatitude"), std::fabs(c.latitude), 1e-6);
        EXPECT_EQ(apres[QStringLiteral("GPSLatitudeRef")],
                  attendu[QStringLiteral("GPSLatitudeRef")]);
        EXPECT_EQ(apres[QStringLiteral("GPSLongitudeRef")],
                  attendu[QStringLiteral("GPSLongitudeRef")]);
        EXPECT_EQ(apres[QStringLiteral("Artist")].toString(), QStringLiteral("Quelqu'un"));

        const auto supprime = vistarel::browser::SupprimerPositionGPS(QPath(cible));
        ASSERT_TRUE(supprime.Reussi) << supprime.Erreur.toStdString();
        // The XMP group is requested too because the target also had a position there, which would
        // remain if only the Exif GPS tags were deleted.
        const QJsonObject vide = Exiftool(cible, {"-GPS:all", "-XMP-exif:all", "-Artist"});
        // Leftover names are collected, not just counted, so a failure shows which tags survived.
        QStringList restes;
        for (auto it = vide.begin(); it != vide.end(); ++it)
            if (it.key().contains(QStringLiteral("GPS")))
                restes << it.key();
        EXPECT_TRUE(restes.isEmpty()) << restes.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(vide[QStringLiteral("Artist")].toString(), QStringLiteral("Quelqu'un"));
        // The program's own reader must agree with exiftool that no position is left.
        EXPECT_FALSE(vistarel::browser::LirePositionGPS(QPath(cible)).has_value());
        // Both names are used again by the next place, which must start from newly drawn photos.
        fs::remove(source);
        fs::remove(cible);
    }
}

TEST_F(PositionsGPS, APngIsRefusedAndLeftAsItWas) {
    VISTAREL_REQUIRE_TOOL("convert");
    const fs::path png = dossier / "image.png";
    Executer({"convert", "-size", "20x20", "xc:red", png.string()});
    const auto avant = ReadFileBytes(png);
    // Every field is filled in, so the refusal has to come from the file and not from an
    // incomplete position.
    TPositionGPS p;
    p.LatitudeDegres = {45, 1};
    p.LatitudeMinutes = {30, 1};
    p.LatitudeSecondes = {0, 1};
    p.LatitudeReference = 1;
    p.LongitudeDegres = {5, 1};
    p.LongitudeMinutes = {0, 1};
    p.LongitudeSecondes = {0, 1};
    p.LongitudeReference = 2;
    const auto r = vistarel::browser::CollerPositionGPS(QPath(png), p);
    EXPECT_FALSE(r.Reussi);
    EXPECT_TRUE(r.Erreur.contains(QStringLiteral("image.png")));
    EXPECT_EQ(ReadFileBytes(png), avant);
    // Removal is refused as well, even though the PNG has no position to lose, and the bytes are
    // compared again after it.
    EXPECT_FALSE(vistarel::browser::SupprimerPositionGPS(QPath(png)).Reussi);
    EXPECT_EQ(ReadFileBytes(png), avant);
}

// A photo whose Exif directory holds an entry pointing past the block: the edit would lose
// it, so it is refused in French and the photo stays as it was.
TEST_F(PositionsGPS, ARefusedSaveSaysWhyInFrench) {
    using namespace orvex::test;
    ByteWriter w = TiffHeader(false);
    // The value is the offset of the second directory: 8 bytes of header, 2 for the entry count,
    // 12 for this single entry and 4 for the link to the next directory make 26. Another entry
    // here would shift it by 12.
    AppendDirectory(w, {{34665, 4, 1, 8 + 2 + 12 + 4}}, 0);
    // A value longer than 4 bytes is stored elsewhere and its entry holds an offset. The middle
    // entry claims 100 bytes at 0x00FFFF00, far beyond this small block; its two neighbours fit in
    // place and are readable.
    AppendDirectory(w, {{36864, 7, 4, 0x31333230}, {37510, 7, 100, 0x00FFFF00}, {40962, 3, 1, 640}},
                    0);
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    // Offsets inside the block count from the TIFF header, not from the six-byte prefix, so the 26
    // above stays right once the prefix is in front.
    app1.insert(app1.end(), w.bytes.begin(), w.bytes.end());
    const fs::path photo = dossier / "abimee.jpg";
    vistarel::test::WriteFileBytes(photo, MakeJpeg({{0xE1, app1}}));
    const auto avant = ReadFileBytes(photo);
    TPositionGPS p;
    p.LatitudeDegres = p.LongitudeDegres = {45, 1};
    p.LatitudeMinutes = p.LatitudeSecondes = p.LongitudeMinutes = p.LongitudeSecondes = {0, 1};
    p.LatitudeReference = p.LongitudeReference = 1;
    const auto r = vistarel::browser::CollerPositionGPS(QPath(photo), p);
    EXPECT_FALSE(r.Reussi);
    EXPECT_TRUE(r.Erreur.contains(QStringLiteral("abîmées"))) << r.Erreur.toStdString();
    EXPECT_EQ(ReadFileBytes(photo), avant);
}

class Renommage : public ActionsPhoto {
protected:
    // Short distinct texts take the place of pictures, so reading a file back tells which one
    // ended up under a name.
    fs::path Fichier(const std::string &nom, const std::string &contenu) {
        vistarel::test::WriteFileText(dossier / nom, contenu);
        return dossier / nom;
    }
};

// Goes through a refused name, a rename with its RAW, a video with its picture, a companion that
// cannot follow, and names that are not valid. Later steps use files left by earlier ones, so
// their order matters.
TEST_F(Renommage, CompanionsFollowAndATakenNameIsRefused) {
    ExtensionsPhotos = QStringList{QStringLiteral("JPG"), QStringLiteral("PNG")};
    const fs::path photo = Fichier("IMG_1.jpg", "photo");
    const fs::path raw = Fichier("IMG_1.CR2", "raw");
    Fichier("pris.jpg", "autre");

    // A taken name: nothing moves.
    auto r = vistarel::browser::RenommerPhoto(QPath(photo), QStringLiteral("pris"), QPath(raw));
    EXPECT_FALSE(r.Reussi);
    EXPECT_TRUE(r.Erreur.contains(QStringLiteral("pris.jpg")));
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "pris.jpg"), "autre");
    EXPECT_TRUE(fs::exists(photo));

    // A space and accented letters must survive in both names, and each file keeps its extension
    // as written, .jpg and .CR2.
    r = vistarel::browser::RenommerPhoto(QPath(photo), QStringLiteral("Vacances été"), QPath(raw));
    ASSERT_TRUE(r.Reussi) << r.Erreur.toStdString();
    EXPECT_EQ(r.NouvellePhoto, QPath(dossier / "Vacances été.jpg"));
    EXPECT_EQ(r.NouveauRaw, QPath(dossier / "Vacances été.CR2"));
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "Vacances été.jpg"), "photo");
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "Vacances été.CR2"), "raw");
    EXPECT_FALSE(fs::exists(photo));
    EXPECT_FALSE(fs::exists(raw));

    // The RAW stays when not asked; a video's ".piv" picture always follows.
    const fs::path video = Fichier("clip.MP4", "video");
    Fichier("clip.piv", "image");
    r = vistarel::browser::RenommerPhoto(QPath(video), QStringLiteral("film"), QString());
    ASSERT_TRUE(r.Reussi);
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "film.MP4"), "video");
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "film.piv"), "image");
    EXPECT_EQ(r.NouveauPiv, QPath(dossier / "film.piv"));

    // A companion whose new name is taken is left, and the user is told.
    const fs::path p2 = Fichier("a.jpg", "a");
    const fs::path raw2 = Fichier("a.NEF", "nef");
    Fichier("b.NEF", "autre nef");
    // b.jpg is free and only b.NEF is taken, so the photo's rename succeeds while the RAW keeps
    // its old name and a warning is given.
    r = vistarel::browser::RenommerPhoto(QPath(p2), QStringLiteral("b"), QPath(raw2));
    EXPECT_TRUE(r.Reussi);
    EXPECT_FALSE(r.Avertissement.isEmpty());
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "b.NEF"), "autre nef");
    EXPECT_EQ(vistarel::test::ReadFileText(raw2), "nef");

    // b.jpg exists since the rename just above, so each refusal is due to the name: empty, the
    // parent folder, or containing a path separator.
    for (const QString &mauvais : {QString(), QStringLiteral(".."), QStringLiteral("x/y")})
        EXPECT_FALSE(
            vistarel::browser::RenommerPhoto(QPath(dossier / "b.jpg"), mauvais, QString()).Reussi);
}

// A taken destination is refused with the exact message and keeps its content. A free one receives
// a copy, and the source stays where it was.
TEST_F(Renommage, SaveAsNeverReplacesAFile) {
    const fs::path photo = Fichier("p.jpg", "photo");
    const fs::path existant = Fichier("existe.jpg", "ancien");
    const auto refus = vistarel::browser::EnregistrerCopieSous(QPath(photo), QPath(existant));
    EXPECT_FALSE(refus.Reussi);
    EXPECT_EQ(refus.Erreur, QStringLiteral("La photo n'a pas pu être copiée (raison possible : "
                                           "fichier existant déjà)."));
    EXPECT_EQ(vistarel::test::ReadFileText(existant), "ancien");
    ASSERT_TRUE(
        vistarel::browser::EnregistrerCopieSous(QPath(photo), QPath(dossier / "copie.jpg")).Reussi);
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "copie.jpg"), "photo");
    EXPECT_EQ(vistarel::test::ReadFileText(photo), "photo");
}

} // namespace
