// The rows of the EXIF window built from hand-made Exif blocks: coded values, load states,
// maker-note tags described through "MakerNotes.ini", and the text the copy button makes.
#include "tools/exif_window/lignes_exif.h"

#include "metadata/exif_data.h"
#include "metadata/maker_note_registry.h"
#include "tests/metadata/exif_builder.h"
#include "tools/exif_window/maker_notes_ini.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vistarel::tools;
using orvex::test::Bytes;
using orvex::test::ExifBuilder;

namespace {

// Used only as the message of failing checks, so that a failure shows the whole row list in the
// copy format, with a tab between caption and value.
std::string Dump(const LignesExif &lignes) {
    return TexteCopie(lignes).toStdString();
}

// The value of the first row with this caption (indented or not).
std::optional<QString> Valeur(const LignesExif &lignes, const QString &legende) {
    // Both captions are trimmed, so the indent of a field row and stray spaces at the end of a
    // caption do not matter. There are three outcomes: no value when the caption is missing, a
    // null string when the row is a title, and the row's text otherwise. EXPECT_FALSE on the
    // result therefore checks that the row is absent, not that it is empty.
    for (const LigneExif &l : lignes)
        if (l.legende.trimmed() == legende.trimmed())
            return l.aValeur ? l.valeur : QString();
    return std::nullopt;
}

// GoogleTest builds a new fixture for each test, so exif_ starts empty every time and nothing
// loaded by one test reaches the next.
class LignesExifTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvex::InitializeMetadataLibrary();
        // Set before any load, because these tests feed codes outside the known ranges, such as
        // orientation 9, and expect the number to come back in the row text.
        exif_.SetEnsureEnumsInRange(false);
    }
    // A failed assertion leaves only this helper. The calling test goes on, so its later checks
    // can fail as well after a load error.
    void Charger(const Bytes &jpeg) { ASSERT_TRUE(exif_.LoadFromGraphic(jpeg)); }

    orvex::TExifData exif_;
    // A fixed locale keeps the expected texts the same on every machine: decimal commas as in
    // "0,125" and French day and month names.
    const QLocale fr_{QLocale::French, QLocale::France};
};

} // namespace

// Three kinds of answer are covered: a text, an empty string for a known code with nothing to show
// (flash mode 0), and a bracketed text holding the number for an unknown code. The code is not
// always the stored tag value: orientation 0 is "Normal" here, while a directory stores 1 for it.
TEST(TexteCode, TablesGiveTheirTextsNothingOrUnknown) {
    const struct {
        TableCodes table;
        int code;
        const char *attendu;
    } cas[] = {
        {TableCodes::Orientation, 0, "Normal"},
        {TableCodes::Orientation, 7, "Miroir hotizontal et rotation de 90°"},
        {TableCodes::Orientation, 9, "[Valeur inconnue (9)]"},
        {TableCodes::EspaceCouleurs, 0, ""},
        {TableCodes::EspaceCouleurs, 65535, "Non Calibré (maybe Adobe RGB)"},
        {TableCodes::EspaceCouleurs, 3, "[Valeur inconnue (3)]"},
        {TableCodes::ProgrammeExposition, 3, "Priorité Ouverture"},
        {TableCodes::SourceFichier, 3, "Appareil photos numérique"},
        {TableCodes::ModeFlash, 0, ""},
        {TableCodes::ModeFlash, 1, "forcé"},
        {TableCodes::LumiereStroboscope, 2, "Detected"},
        {TableCodes::ControleGain, 0, "Sans"},
        {TableCodes::SourceLumiere, 255, "Autre"},
        {TableCodes::SourceLumiere, 16, "[Valeur inconnue (16)]"},
        {TableCodes::ModeMesure, 2, "Centrale pondérée"},
        {TableCodes::Rendu, 1, "Personalisé"},
        {TableCodes::TypeCaptureScene, 3, "Scène de nuit"},
        {TableCodes::TypeScene, 1, "Directly photographed"},
        {TableCodes::MethodeMesure, 6, "[Valeur inconnue (6)]"},
        {TableCodes::MethodeMesure, 0, "[Valeur inconnue (0)]"},
        {TableCodes::PlageDistanceSujet, 2, "Proche"},
        {TableCodes::BalanceBlancs, 1, "Manuel"},
        {TableCodes::ReferenceAltitude, 1, "au dessous du niveau de la mer"},
        {TableCodes::DifferentielGPS, 1, "Correction appliquée"},
        {TableCodes::DifferentielGPS, 2, "[Valeur inconnue (2)]"},
    };
    // The literals hold accented letters, so they are decoded as UTF-8 before comparing. Qt treats
    // null and empty strings as equal, so either one satisfies an expected "".
    for (const auto &c : cas)
        EXPECT_EQ(TexteCode(c.table, c.code), QString::fromUtf8(c.attendu)) << c.code;
}

// The first argument is a set of bit flags and the second adds the image offset problem, which has
// no flag here. "Oui" needs both to be clear.
TEST(EtatChargement, ListsEachProblemAfterNon) {
    EXPECT_EQ(EtatChargement(0), QStringLiteral("Oui"));
    EXPECT_EQ(EtatChargement(orvex::leBadOffset), QStringLiteral("Non : mauvais IFD offset"));
    // Two flags joined by "or" give two texts after a single "Non :", separated by a comma.
    EXPECT_EQ(EtatChargement(orvex::leBadTagCount | orvex::leBadTagHeader),
              QStringLiteral("Non : mauvais tag count, un ou plus de mauvais headers de tag"));
    EXPECT_EQ(EtatChargement(0, true), QStringLiteral("Non : mauvais image offset"));
    // A flag without a text of its own still counts as a failure. The result is then the bare "Non
    // :", with no space after it.
    EXPECT_EQ(EtatChargement(orvex::leTooManyDirectories), QStringLiteral("Non :"));
}

TEST(TexteCopie, TabSeparatedLinesEndedByCrLf) {
    // The aValeur flag decides whether a tab is written, not the content of the value. The title
    // gets no tab, while "Vide" keeps its tab before the line end although its value is empty.
    const LignesExif lignes = {
        {QStringLiteral("Général"), {}, false},
        {QStringLiteral("   Ordre des Bits"), QStringLiteral("Big endian"), true},
        {QStringLiteral("   Vide"), QString(), true}};
    EXPECT_EQ(TexteCopie(lignes),
              QStringLiteral("Général\r\n   Ordre des Bits\tBig endian\r\n   Vide\t\r\n"));
}

TEST_F(LignesExifTest, UnexpectedCodesStayVisible) {
    // The argument selects big-endian order, which the "Ordre des Bits" row must then report.
    ExifBuilder b(true);
    b.ifd0 = {b.Short(274, {9})};
    // Tag 37383 is the metering mode and 41495 the sensing method. 42 is far outside the first
    // list, while 6 is a gap inside the second one, so a plain upper limit would not catch it.
    b.exif = {b.Short(37383, {42}), b.Short(41495, {6})};
    Charger(b.Jpeg());
    const LignesExif lignes = LignesStandard(exif_, false, fr_);
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Ordre des Bits")), QStringLiteral("Big endian"))
        << Dump(lignes);
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Orientation")),
              QStringLiteral("[Valeur inconnue (9)]"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Mode de Mesure ")),
              QStringLiteral("[Valeur inconnue (42)]"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Méthode de mesure")),
              QStringLiteral("[Valeur inconnue (6)]"));
    // No GPS, interoperability or thumbnail directory: not listed.
    EXPECT_FALSE(Valeur(lignes, QStringLiteral("GPS sub-IFD")));
    EXPECT_FALSE(Valeur(lignes, QStringLiteral("Thumbnail IFD")));
}

TEST_F(LignesExifTest, SectionsInOrderWithTitlesAndIndentedFields) {
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Marque"), b.Rational(282, {{72, 1}}),
              b.Rational(283, {{72, 1}}), b.Short(296, {1})};
    b.exif = {b.Rational(33434, {{1, 8}}),
              {37379, 10, 1, b.Longs({uint32_t(-15), 10})},
              b.Short(40961, {1})};
    // Raw GPS entries use type 1, single bytes. The version bytes 2, 3, 0, 0 are shown as "2.3.0",
    // without the last one. Reference 1 in tag 5 puts the altitude 1234/10 = 123,4 below sea
    // level, and "K" in tag 12 gives the unit of the speed in tag 13.
    b.gps = {{0, 1, 4, {2, 3, 0, 0}},
             {5, 1, 1, {1, 0, 0, 0}},
             b.Rational(6, {{1234, 10}}),
             ExifBuilder::Ascii(12, "K"),
             b.Rational(13, {{50, 1}})};
    b.ifd1 = {b.Short(274, {1})};
    // Only the JPEG start and end markers, with no image between them. The thumbnail directory
    // itself can be read, so its orientation is still listed although its state is "Non".
    b.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    Charger(b.Jpeg());
    const LignesExif lignes = LignesStandard(exif_, false, fr_);
    QStringList titres;
    for (const LigneExif &l : lignes) {
        // Rows without a value are the section titles. All the others must start with three
        // spaces, which Valeur cannot check because it trims captions.
        if (!l.aValeur)
            titres << l.legende;
        else
            EXPECT_TRUE(l.legende.startsWith(QStringLiteral("   "))) << l.legende.toStdString();
    }
    // Titles are compared exactly, including the space that leads " IFD Principal", and in order.
    EXPECT_EQ(titres, (QStringList{QStringLiteral("Général"), QStringLiteral(" IFD Principal"),
                                   QStringLiteral("Exif sub-IFD"), QStringLiteral("GPS sub-IFD"),
                                   QStringLiteral("Thumbnail IFD")}))
        << Dump(lignes);
    // Tag 296 holds 1, meaning no unit, so nothing follows the space after the second number.
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Résolution")), QStringLiteral("72 x 72 "));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Temps d'exposition")),
              QStringLiteral("0,125 secondes"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Luminosité")), QStringLiteral("-1,5"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Espace de couleurs")), QStringLiteral("sRGB"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("GPS altitude")),
              QStringLiteral("123,4 mètres au dessous du niveau de la mer"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("GPS speed")), QStringLiteral("50 km/h"));
    EXPECT_EQ(Valeur(lignes, QStringLiteral("GPS version")), QStringLiteral("2.3.0"));
    // A thumbnail that is not a picture.
    EXPECT_EQ(Valeur(lignes, QStringLiteral("Thumbnail orientation")), QStringLiteral("Normal"));
    // The load state has no caption unique to the thumbnail, so it is found by position: it is the
    // row right after the section title. The end check must come first, since the next line steps
    // past the iterator.
    const auto etat = std::find_if(lignes.begin(), lignes.end(), [](const LigneExif &l) {
        return l.legende == QStringLiteral("Thumbnail IFD");
    });
    ASSERT_NE(etat, lignes.end());
    EXPECT_EQ((etat + 1)->valeur, QStringLiteral("Non : mauvais image offset"));
    // Missing values give no row.
    EXPECT_FALSE(Valeur(lignes, QStringLiteral("F number")));
    EXPECT_FALSE(Valeur(lignes, QStringLiteral("Compensation d'exposition")));
    EXPECT_FALSE(Valeur(lignes, QStringLiteral("Programme d'exposition")));
}

namespace {

// A Canon maker note (little-endian directory, offsets from the Exif header): a two-element
// settings structure, a short text, a number, 200 undefined bytes and an entry whose data
// lies outside the block.
Bytes CanonJpeg() {
    // The note holds an offset that depends on where the builder places it, so the block is built
    // twice. The offset has a fixed width, so changing its value moves nothing and the position
    // found in the first pass is still right in the second.
    const auto construire = [](uint32_t offsetDonnees) {
        ExifBuilder b;
        orvex::test::ByteWriter n(false);
        // Five directory entries follow, each of twelve bytes: tag, type, count, then four bytes
        // that hold the value itself if it fits, or else an offset. This count must match the
        // number of entries written.
        n.u16(5);
        n.u16(0x0001).u16(3).u32(2).u16(4).u16(1);
        n.u16(0x0006).u16(2).u32(3).raw({'a', 'b', 0, 0});
        n.u16(0x000C).u16(4).u32(1).u32(1234);
        // 200 bytes do not fit in the four value bytes, so this entry is the one that needs the
        // computed offset.
        n.u16(0x0099).u16(7).u32(200).u32(offsetDonnees);
        n.u16(0x00AB).u16(4).u32(1000).u32(0xFFFFFF00u);
        // A next-directory offset of zero ends the chain. The data bytes come directly after it.
        n.u32(0);
        for (int i = 0; i < 200; ++i)
            n.u8(uint8_t(i));
        b.ifd0 = {ExifBuilder::Ascii(271, "Canon")};
        b.exif = {ExifBuilder::Undefined(37500, n.bytes)};
        return b;
    };
    // Place the 200 bytes, then point the entry at them.
    const Bytes bloc = construire(0).Build();
    // The data counts up from 0, so its first twelve bytes serve as a mark to search for. Nothing
    // earlier in the block may contain this run, or the offset would point there.
    const Bytes marque = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const auto at = std::search(bloc.begin(), bloc.end(), marque.begin(), marque.end());
    return construire(uint32_t(at - bloc.begin())).Jpeg();
}

// UseTagsFrom sends the Canon lookups to sections starting with "Essai". "[Essai.$0001(1)]"
// describes element 1 of the group, and keys such as "1" or "ab" translate a value into a text.
const char *const kIniEssai = "[TCanonMakerNote]\nUseTagsFrom=Essai\n"
                              "[Essai.$0001]\nTagDescription=Réglages\nTreatAsTagGroup=1\n"
                              "[Essai.$0001(1)]\nTagDescription=Mode macro\n1=Macro\n"
                              "[Essai.$0006]\nTagDescription=Type d'image\nab=Valeur AB\n";

} // namespace

TEST_F(LignesExifTest, MakerNoteDescribedThroughTheIni) {
    Charger(CanonJpeg());
    ASSERT_TRUE(exif_.HasMakerNote());
    const LignesExif lignes =
        LignesProprietaire(exif_, MakerNotesIni::DepuisOctets(QByteArray(kIniEssai)));
    // Undefined data is cut after 50 bytes, so the expected text runs from 00 to 31 in
    // hexadecimal, in capitals and without separators.
    QString hex;
    for (int i = 0; i < 50; ++i)
        hex += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    // Element 0 has no section of its own, so it takes the group's caption with its index and
    // keeps the raw 4. Element 1 has a caption and a text for 1. The value of the fourth row is
    // copied from the result, so only its caption and place are checked.
    const LignesExif attendu = {
        {QStringLiteral("Général"), {}, false},
        {QStringLiteral("   Type"), QStringLiteral("Canon"), true},
        {QStringLiteral("   Ordre des Bits"), QStringLiteral("Small endian"), true},
        {QStringLiteral("   Changé normalement"), lignes.value(3).valeur, true},
        {QStringLiteral("Tags"), {}, false},
        {QStringLiteral("   Réglages (0)"), QStringLiteral("4"), true},
        {QStringLiteral("   Mode macro"), QStringLiteral("Macro"), true},
        {QStringLiteral("   Type d'image"), QStringLiteral("Valeur AB"), true},
        {QStringLiteral("   Unconnu ($000C)"), QStringLiteral("1234"), true},
        {QStringLiteral("   Unconnu ($0099)"), QLatin1Char('{') + hex + QStringLiteral("...}"),
         true},
        {QStringLiteral("   Unconnu ($00AB)"), QStringLiteral("[Badly formed tag header]"), true},
    };
    EXPECT_EQ(lignes, attendu) << Dump(lignes);

    // Without descriptions: default captions, elements as "Unknown".
    const LignesExif bruts = LignesProprietaire(exif_, MakerNotesIni());
    // Without TreatAsTagGroup the two elements stay in one row, joined by a comma.
    EXPECT_EQ(Valeur(bruts, QStringLiteral("Unconnu ($0001)")), QStringLiteral("4,1"))
        << Dump(bruts);
    const LignesExif groupe = LignesProprietaire(
        exif_, MakerNotesIni::DepuisOctets("[TCanonMakerNote.$0001]\nTreatAsTagGroup=1\n"));
    EXPECT_EQ(Valeur(groupe, QStringLiteral("Unknown ($0001, 1)")), QStringLiteral("1"))
        << Dump(groupe);
}

TEST_F(LignesExifTest, NoMakerNoteOrUnknownFormat) {
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Autre")};
    b.exif = {b.Short(37383, {2})};
    Charger(b.Jpeg());
    EXPECT_EQ(LignesProprietaire(exif_, MakerNotesIni()),
              (LignesExif{{QStringLiteral("Pas de MakerNote"), {}, false}}));
    // A headerless note that yields no tag.
    b.exif = {ExifBuilder::Undefined(37500, Bytes(16, 0xEE))};
    Charger(b.Jpeg());
    // Shows that the note is present, so "Format inconnu" comes from a note without tags and not
    // from a missing one, which gives "Pas de MakerNote".
    ASSERT_TRUE(exif_.HasMakerNote());
    EXPECT_EQ(LignesProprietaire(exif_, MakerNotesIni()),
              (LignesExif{{QStringLiteral("Format inconnu"), {}, false}}));
}

TEST_F(LignesExifTest, GpsFieldsWithTheirUnitsAndReferences) {
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Marque")};
    // Several entries combine into one row. The time 13, 4, 5 in tag 7 joins the date in tag 29,
    // "M" in tag 14 qualifies the track in tag 15, and "N" in tag 25 gives knots for the distance
    // in tag 26. The bearing in tag 24 has no reference entry, tag 23, and is still shown against
    // true north.
    b.gps = {{0, 1, 4, {2, 2, 0, 0}},
             b.Rational(7, {{13, 1}, {4, 1}, {5, 1}}),
             ExifBuilder::Ascii(8, "05"),
             ExifBuilder::Ascii(9, "A"),
             ExifBuilder::Ascii(10, "3"),
             b.Rational(11, {{25, 10}}),
             ExifBuilder::Ascii(14, "M"),
             b.Rational(15, {{90, 1}}),
             ExifBuilder::Ascii(18, "WGS-84"),
             b.Rational(24, {{1805, 10}}),
             ExifBuilder::Ascii(25, "N"),
             b.Rational(26, {{5, 1}}),
             ExifBuilder::Ascii(29, "2019:03:31"),
             b.Short(30, {1})};
    Charger(b.Jpeg());
    const LignesExif l = LignesStandard(exif_, false, fr_);
    const struct {
        const char *legende;
        const char *valeur;
    } attendus[] = {
        {"GPS version", "2.2.0"},
        {"GPS date/time (UTC)", "dimanche 31 mars 2019 à 13:04:05"},
        {"GPS Nb satellites", "05"},
        {"GPS status", "Measurement active/in progress"},
        {"GPS measure mode", "3D"},
        {"GPS DOP", "2,5 "},
        {"GPS track", "90 nord magnétique"},
        {"GPS map datum", "WGS-84"},
        {"GPS Cap de destination", "180,5 nord géographique"},
        {"GPS destination distance", "5 knots"},
        {"GPS differential", "Correction appliquée"},
    };
    // A missing row becomes "<absent>", so the failure message tells it apart from a row with an
    // empty value.
    for (const auto &a : attendus)
        EXPECT_EQ(Valeur(l, QString::fromUtf8(a.legende)).value_or(QStringLiteral("<absent>")),
                  QString::fromUtf8(a.valeur))
            << a.legende << "\n"
            << Dump(l);
    EXPECT_FALSE(Valeur(l, QStringLiteral("GPS speed")));
    EXPECT_FALSE(Valeur(l, QStringLiteral("GPS latitude")));
}
