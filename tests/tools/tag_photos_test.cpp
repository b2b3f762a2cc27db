// The tagging tool: its numbers from the worked examples, its blend against ImageMagick's
// composite for the three kinds of PNG transparency, and its files.
#include "tools/tagging/tag_photos.h"

#include "tests/tools/outils_photo_fixture.h"

#include <QFileInfo>

using namespace vistarel::tag;
using namespace vistarel::test;

TEST(TagPhotos, OpacityPlacementAndNames) {
    // The opacity that remains is scaled to 255 and its fraction dropped: a transparency of 10 %
    // leaves 229.5, which becomes 229.
    EXPECT_EQ(AlphaMaitre(10), 229);
    EXPECT_EQ(AlphaMaitre(0), 255);
    EXPECT_EQ(AlphaMaitre(100), 0);
    // The percentage applies to the tag's own size, since the photo's dimensions are not passed:
    // half of 400 x 200 is 200 x 100.
    const QSize tag = TailleTag({400, 200}, 50);
    EXPECT_EQ(tag, QSize(200, 100));
    // The margins count from the chosen corner. From the right and bottom edges the tag's own size
    // comes off too: 4000 - 100 - 200 = 3700 and 3000 - 100 - 100 = 2800.
    const QRect r = PlacementTag({4000, 3000}, tag, BasDroite, 100, 100);
    EXPECT_EQ(r, QRect(QPoint(3700, 2800), QSize(200, 100))); // (3700, 2800, 3900, 2900)
    // Unequal margins would reveal swapped axes in the three other corners: bottom left gives 3000
    // - 20 - 100 = 2880 down, top right gives 4000 - 10 - 200 = 3790 across.
    EXPECT_EQ(PlacementTag({4000, 3000}, tag, HautGauche, 10, 20), QRect(10, 20, 200, 100));
    EXPECT_EQ(PlacementTag({4000, 3000}, tag, BasGauche, 10, 20), QRect(10, 2880, 200, 100));
    EXPECT_EQ(PlacementTag({4000, 3000}, tag, HautDroite, 10, 20), QRect(3790, 20, 200, 100));

    TOptions o;
    o.ajouterSuffixe = true;
    o.suffixe = QStringLiteral("_tag");
    o.dansRepertoire = true;
    o.repertoire = QStringLiteral("/dest/");
    // The folder itself is called x.jpg, so the suffix must go before the extension of the file
    // name alone, whose capitals are kept.
    EXPECT_EQ(NomSortie(o, QStringLiteral("/p/x.jpg/IMG.JPG")),
              QStringLiteral("/dest/IMG_tag.JPG"));
    // JPEG bytes are never written under a PNG's name.
    EXPECT_EQ(NomSortie(o, QStringLiteral("/p/logo.png")), QStringLiteral("/dest/logo_tag.jpg"));
    // With neither a folder nor a suffix the output name is the source path itself, which is how
    // replacing the photo is asked for.
    o.dansRepertoire = false;
    o.ajouterSuffixe = false;
    EXPECT_EQ(NomSortie(o, QStringLiteral("/p/IMG.jpg")), QStringLiteral("/p/IMG.jpg"));
}

class Tagging : public OutilsPhotoTest {};

TEST_F(Tagging, BlendMatchesImageMagickForEveryKindOfTransparency) {
    const auto photo = Photo("photo.jpg", 320, 240, {}, "gradient:yellow-navy");
    struct Signature {
        const char *nom;
        // The last entry is a prefix to be joined to the output path, such as "PNG32:", and is
        // empty when the format is already settled by the earlier options.
        std::vector<std::string> fabrication; // ImageMagick arguments before the file name
    };
    // Centre (40,20) and a point on the rim at (40,2) give a radius of 18, so the disc fits in the
    // 80 x 40 layer and leaves clear pixels around it.
    const std::string dessin = "circle 40,20 40,2";
    const std::vector<Signature> signatures{
        {"rgba.png",
         {"-size", "80x40", "xc:none", "-fill", "rgba(255,0,0,0.6)", "-draw", dessin, "PNG32:"}},
        {"palette.png",
         {"-size", "80x40", "xc:none", "-fill", "blue", "-draw", dessin, "-colors", "8", "PNG8:"}},
        {"gris.png",
         {"-size",
          "80x40",
          "gradient:white-black",
          "(",
          "-size",
          "80x40",
          "xc:black",
          "-fill",
          "white",
          "-draw",
          dessin,
          ")",
          "-alpha",
          "off",
          "-compose",
          "copy_opacity",
          "-composite",
          "-colorspace",
          "gray",
          "-define",
          "png:color-type=4",
          ""}},
    };
    for (const Signature &s : signatures) {
        const auto png = dossier / s.nom;
        std::vector<std::string> args{"convert"};
        // The format prefix is held back here and glued to the path on the next line, because
        // ImageMagick expects both in a single argument.
        args.insert(args.end(), s.fabrication.begin(), s.fabrication.end() - 1);
        args.push_back(s.fabrication.back() + png.string());
        ASSERT_EQ(RunCommand(args).exitCode, 0) << s.nom;
        TOptions o;
        o.avecImage = true;
        ASSERT_TRUE(ChargerTag(QPath(png), o.tag, nullptr)) << s.nom;
        o.position = BasDroite;
        o.dx = 30;
        o.dy = 20;
        o.transparence = 0;
        // The backdrop is the photo as ImageMagick decodes it, so a difference between two JPEG
        // decoders cannot be mistaken for a difference in blending.
        const QImage fond = MagickResult({photo.string()}, 320, 240);
        const QImage obtenu = Composer(fond, o);
        // The same placement: 320 - (30 + 80), 240 - (20 + 40).
        const QImage attendu = MagickResult({photo.string(), png.string(), "-geometry", "+210+180",
                                             "-compose", "over", "-composite"},
                                            320, 240);
        // Both pictures must share a pixel format to be compared; a gap of up to 2 levels out of
        // 255 allows for rounding in the two blends.
        EXPECT_LE(MaxChannelDifference(obtenu.convertToFormat(QImage::Format_ARGB32), attendu), 2)
            << s.nom;
        // With a transparency of 40 %, the layer's own alpha is multiplied by 0.6.
        o.transparence = 40;
        // The factor comes from the tool's own whole-number alpha, 153 / 255 = 0.6, so both sides
        // fade by the same amount. The parentheses confine the change to the signature, and the
        // channel choice to its alpha.
        const QImage attenue = MagickResult(
            {photo.string(), "(", png.string(), "-alpha", "on", "-channel", "A", "-evaluate",
             "multiply", std::to_string(AlphaMaitre(40) / 255.0), "+channel", ")", "-geometry",
             "+210+180", "-compose", "over", "-composite"},
            320, 240);
        EXPECT_LE(
            MaxChannelDifference(Composer(fond, o).convertToFormat(QImage::Format_ARGB32), attenue),
            2)
            << s.nom;
    }
}

TEST_F(Tagging, RunWritesTrueCountsAndReplacesOnlyWhenAsked) {
    // Orientation 6 means the stored 320 x 240 pixels need a quarter turn to be seen upright,
    // hence the 240 x 320 expected of the copies below.
    const auto photo = Photo("p.jpg", 320, 240, {"-Orientation#=6", "-Make=Vistarel"});
    const auto original = ReadFileBytes(photo);
    TOptions o;
    o.ajouterSuffixe = true;
    o.suffixe = QStringLiteral("_t");
    o.conserverExif = true;
    o.dansRepertoire = true;
    const auto sortie = dossier / "tags";
    std::filesystem::create_directories(sortie);
    o.repertoire = QPath(sortie);
    // Without the overlay: a re-encoded, upright copy.
    TResultat r = TaggerPhoto(o, QPath(photo));
    ASSERT_EQ(r.issue, TResultat::Ecrit) << r.message.toStdString();
    EXPECT_EQ(Dimensions(r.sortie.toStdString()), std::make_pair(240, 320));
    auto tags = Exifs(r.sortie.toStdString(), {"Orientation", "Make"});
    // The pixels have been turned, so the tag must go back to 1 or a viewer would turn them a
    // second time; the other EXIF data, such as Make, is carried over.
    EXPECT_EQ(tags["Orientation"], "1");
    EXPECT_EQ(tags["Make"], "Vistarel");
    EXPECT_EQ(ReadFileBytes(photo), original);

    // A folder that cannot be written: a failure, said so.
    std::filesystem::permissions(sortie, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    // Root ignores permission bits and could write there anyway, so the check is skipped for that
    // user.
    if (::geteuid() != 0) {
        r = TaggerPhoto(o, QPath(photo));
        EXPECT_EQ(r.issue, TResultat::Echec);
        EXPECT_FALSE(r.message.isEmpty());
    }
    // Write access is given back because the folder's contents could not be deleted without it.
    std::filesystem::permissions(sortie, std::filesystem::perms::owner_all);

    // An unreadable photo is a failure with its reason, its file untouched, even in replace
    // mode.
    const auto abimee = dossier / "abimee.jpg";
    WriteFileText(abimee, "pas une image");
    // From here the output name is the source path, so a failed run would have the photo itself to
    // lose.
    o.dansRepertoire = false;
    o.ajouterSuffixe = false;
    r = TaggerPhoto(o, QPath(abimee));
    EXPECT_EQ(r.issue, TResultat::Echec);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(ReadFileText(abimee), "pas une image");
    // Replacing the source, asked for: the photo becomes the tagged picture.
    r = TaggerPhoto(o, QPath(photo));
    ASSERT_EQ(r.issue, TResultat::Ecrit);
    EXPECT_EQ(r.sortie, QPath(photo));
    // The first run left the source at 320 x 240, so the swapped dimensions show that this file
    // has now been rewritten.
    EXPECT_EQ(Dimensions(photo), std::make_pair(240, 320));
}
