// "MakerNotes.ini": reading (encodings, case), the copy written into the program folder, and
// the shipped file kept in step with the maker-note kinds and tags the library knows.
#include "tools/exif_window/maker_notes_ini.h"

#include "metadata/light/maker_notes.h"
#include "metadata/light/tag_entry.h"
#include "metadata/maker_note_types.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <string>

using vistarel::tools::ChargerMakerNotesIni;
using vistarel::tools::MakerNotesIni;
using vistarel::tools::MakerNotesIniRessource;

namespace {

// ChargerMakerNotesIni is given folder paths that end with a slash, so one is added here.
QString Dossier(const std::filesystem::path &p) {
    return QString::fromStdString(p.string()) + QLatin1Char('/');
}

// Parsed on the first call and then shared by all the tests of this file. It is constant, so no
// test can change what another one reads.
const MakerNotesIni &Livre() {
    static const MakerNotesIni ini = MakerNotesIni::DepuisOctets(MakerNotesIniRessource());
    return ini;
}

// Tags are written as "$" and at least four hexadecimal digits, padded with zeros: 3593 becomes
// ".$0E09". Only the digits are put in capitals; the prefix is left as it is.
QString Section(const QString &prefixe, int tag) {
    return prefixe + QStringLiteral(".$") +
           QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TEST(MakerNotesIni, ReadsEncodingsAndIgnoresCase) {
    // Mixes CRLF and bare LF line ends and puts spaces around a key and its value, which must not
    // be part of what is read back.
    const QString texte = QStringLiteral(
        "; comment=ignored\r\n[TCanonMakerNote.$000C]\r\n TagDescription = N° de série \r\n"
        "Fine=Qualité fine\n[Vide]\nTreatAsTagGroup=$10\n");
    // With this flag the encoder puts a byte order mark in front of the text, which identifies the
    // UTF-16 form.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // The last two forms have no mark, so only their content tells them apart. A lone 0xB0
    // followed by a space is not valid UTF-8, which leaves Windows-1252 for the last one.
    const QByteArray formes[] = {
        QByteArray("\xEF\xBB\xBF") + texte.toUtf8(),
        QByteArray(utf16.encode(texte)),
        texte.toUtf8(),
        // Windows-1252: "°" is 0xB0, "é" 0xE9.
        QByteArray("[TCanonMakerNote.$000C]\r\nTagDescription=N\xB0 de s\xE9rie\r\n"
                   "Fine=Qualit\xE9 fine\r\n[Vide]\r\nTreatAsTagGroup=$10\r\n"),
    };
    for (const QByteArray &octets : formes) {
        const MakerNotesIni ini = MakerNotesIni::DepuisOctets(octets);
        EXPECT_EQ(ini.LireTexte(QStringLiteral("tcanonmakernote.$000c"),
                                QStringLiteral("TAGDESCRIPTION")),
                  QStringLiteral("N° de série"));
        EXPECT_EQ(ini.LireTexte(QStringLiteral("TCanonMakerNote.$000C"), QStringLiteral("fine")),
                  QStringLiteral("Qualité fine"));
        // A "$" prefix means hexadecimal, so "$10" is 16 and not 10.
        EXPECT_EQ(ini.LireEntier(QStringLiteral("VIDE"), QStringLiteral("TreatAsTagGroup"), 0), 16);
        EXPECT_FALSE(
            ini.CleExiste(QStringLiteral("TCanonMakerNote.$000C"), QStringLiteral("; comment")));
        EXPECT_EQ(
            ini.LireTexte(QStringLiteral("Absente"), QStringLiteral("x"), QStringLiteral("d")),
            QStringLiteral("d"));
    }
    // "12x" is not a whole number, so the default 3 is returned rather than the leading 12. A
    // minus sign is accepted, and so is the "0x" prefix: 0x1F is 31.
    const MakerNotesIni ini = MakerNotesIni::DepuisOctets("[S]\nA=12x\nB=-7\nC=0x1F\n");
    EXPECT_EQ(ini.LireEntier(QStringLiteral("S"), QStringLiteral("A"), 3), 3);
    EXPECT_EQ(ini.LireEntier(QStringLiteral("S"), QStringLiteral("B"), 3), -7);
    EXPECT_EQ(ini.LireEntier(QStringLiteral("S"), QStringLiteral("C"), 3), 31);
}

TEST(MakerNotesIni, WrittenToTheProgramFolderOnlyWhenMissing) {
    vistarel::test::TempDir dossier;
    const auto chemin = dossier / "MakerNotes.ini";
    // The folder is still empty, so this call both writes the file and returns its content.
    const MakerNotesIni copie = ChargerMakerNotesIni(Dossier(dossier.path()));
    ASSERT_TRUE(std::filesystem::exists(chemin));
    // Compared byte by byte, so the mark at the start and the line ends must survive the copy, not
    // just the parsed content.
    const auto ecrit = vistarel::test::ReadFileBytes(chemin);
    const QByteArray ressource = MakerNotesIniRessource();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ecrit.data()), qsizetype(ecrit.size())),
              ressource);
    EXPECT_EQ(copie.Sections(), Livre().Sections());

    // The user's own file is read as it is and never replaced.
    vistarel::test::WriteFileText(chemin, "[TCanonMakerNote.$0006]\r\nTagDescription=Mon type\r\n");
    // The file now exists, so it is the only source: a section it lacks stays missing instead of
    // being filled in from the resource.
    const MakerNotesIni propre = ChargerMakerNotesIni(Dossier(dossier.path()));
    EXPECT_EQ(
        propre.LireTexte(QStringLiteral("TCanonMakerNote.$0006"), QStringLiteral("TagDescription")),
        QStringLiteral("Mon type"));
    EXPECT_FALSE(propre.SectionExiste(QStringLiteral("TCanonMakerNote.$0001")));
    // Read again after the load, to show that loading did not rewrite the user's file.
    EXPECT_EQ(vistarel::test::ReadFileText(chemin),
              "[TCanonMakerNote.$0006]\r\nTagDescription=Mon type\r\n");
}

TEST(MakerNotesIni, ReadOnlyFolderFallsBackOnTheResources) {
    // A folder that does not exist below /proc, where the file can be neither read nor created.
    // The caller must still get the full set of sections from the resource.
    const MakerNotesIni ini = ChargerMakerNotesIni(QStringLiteral("/proc/vistarel-absent/"));
    EXPECT_EQ(ini.Sections(), Livre().Sections());
}

TEST(MakerNotesIni, ShippedFileIsUtf8WithCrLf) {
    const QByteArray octets = MakerNotesIniRessource();
    ASSERT_TRUE(octets.startsWith("\xEF\xBB\xBF"));
    // Each CRLF contains one LF, so equal counts mean that no line ends with a bare LF.
    EXPECT_EQ(octets.count("\r\n"), octets.count('\n'));
}

// Every maker-note kind has its section; a kind that shares another's tags names it.
TEST(MakerNotesIni, EveryKindHasItsSection) {
    auto kinds = orvex::StandardMakerNoteTypes();
    for (const orvex::TExifMakerNoteClass *kind : kinds)
        EXPECT_TRUE(Livre().SectionExiste(QString::fromLatin1(kind->Name))) << kind->Name;
    EXPECT_TRUE(Livre().SectionExiste(QString::fromLatin1(orvex::THeaderlessMakerNote.Name)));
    // A UseTagsFrom value that names no section would leave that kind's tags without descriptions,
    // so every target must exist.
    for (const QString &section : Livre().Sections()) {
        const QString autre = Livre().LireTexte(section, QStringLiteral("UseTagsFrom"));
        if (!autre.isEmpty()) {
            EXPECT_TRUE(Livre().SectionExiste(autre)) << section.toStdString();
        }
    }
}

// The tags the library decodes for each maker, and the structures it expands into several
// settings, are described under the kind that reads that maker's notes.
TEST(MakerNotesIni, EveryTagTheLibraryDecodesIsDescribed) {
    // Pairs each of the library's tag tables with the kind whose sections must describe it. One
    // table may serve two kinds, as Nikon2Table does, and is then checked against both.
    const struct {
        const char *table;
        const orvex::TExifMakerNoteClass *kind;
    } correspondances[] = {
        {"CanonTable", &orvex::TCanonMakerNote},
        {"Nikon1Table", &orvex::TNikonType1MakerNote},
        {"Nikon2Table", &orvex::TNikonType2MakerNote},
        {"Nikon2Table", &orvex::TNikonType3MakerNote},
        {"Casio1Table", &orvex::TCasioMakerNote},
        {"Casio2Table", &orvex::TCasio2MakerNote},
        {"MinoltaTable", &orvex::TKonicaMinoltaMakerNote},
    };
    for (const auto &c : correspondances) {
        const QString classe = QString::fromLatin1(c.kind->Name);
        // Follows UseTagsFrom one step, and falls back on the kind's own name when the key is
        // missing.
        const QString prefixe = Livre().LireTexte(classe, QStringLiteral("UseTagsFrom"), classe);
        const auto table = lightexif::MakerTable(c.table);
        // An empty table would make the loop below pass without checking anything, so it stops the
        // test.
        ASSERT_FALSE(table.empty()) << c.table;
        for (const lightexif::TTagEntry &row : table) {
            // Rows named "skip", in any case, need no description.
            if (QString::fromStdString(row.Name).compare(QStringLiteral("skip"),
                                                         Qt::CaseInsensitive) == 0)
                continue;
            const QString section = Section(prefixe, row.Tag);
            EXPECT_FALSE(Livre().LireTexte(section, QStringLiteral("TagDescription")).isEmpty())
                << c.table << " " << row.Name << " -> " << section.toStdString();
            if (row.CallBack) {
                lightexif::FormatContext context;
                // The callback is run on 21 sample numbers just to see whether it sets multiLine.
                // If it does, the tag holds several settings and its section needs a nonzero
                // TreatAsTagGroup. The context is new for each row, so the flag cannot carry over
                // from an earlier one.
                row.CallBack("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", context);
                if (context.multiLine) {
                    EXPECT_NE(Livre().LireEntier(section, QStringLiteral("TreatAsTagGroup"), 0), 0)
                        << section.toStdString();
                }
            }
        }
    }
    // The named entries of the Nikon notes with their own header (TNikonType3MakerNoteProperties).
    for (int tag : {3,   4,   5,   6,   7,   8,   9,   10,  15,  25,  29,  128, 129,
                    130, 134, 143, 144, 148, 149, 156, 160, 171, 172, 173, 3593})
        EXPECT_FALSE(Livre()
                         .LireTexte(Section(QStringLiteral("TNikonType3MakerNote"), tag),
                                    QStringLiteral("TagDescription"))
                         .isEmpty())
            << tag;
}
