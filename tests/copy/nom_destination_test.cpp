// The destination name builder: tokens, dates and their sources, the counter and the
// duplicate suffix, with injected dates and an injected existence test; and the real date
// sources against exiftool.
#include "app/utilitaires.h"
#include "copy/nom_destination.h"
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QSet>

#include <stdexcept>

using namespace vistarel::copie;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

namespace {

// Fixing the zone to UTC keeps the date arithmetic of the shift tests free of the machine's time
// zone and its clock changes.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Sources with a fixed shooting date, an optional set of files on disk and counters of reads.
struct FausseSources {
    // The default shooting date differs from the default file date below, so a result shows which
    // of the two sources was used.
    TDateExif exif{TDateExif::Date, Utc(2024, 6, 25, 13, 15, 18)};
    bool videoLue = false;
    TInfosVideo video;
    QDateTime fichier = Utc(2020, 1, 2, 3, 4, 5);
    QSet<QString> surDisque;
    int lecturesExif = 0;

    // The lambdas capture this, so the struct must outlive every builder made from its sources and
    // must not move meanwhile. In return, a field changed after this call is still seen by the
    // next read.
    TSourcesNom Sources() {
        TSourcesNom s;
        s.DateExif = [this](const QString &) {
            ++lecturesExif;
            return exif;
        };
        // The facts are handed over even when videoLue is false; the returned flag alone says
        // whether the video could be read.
        s.InfosVideo = [this](const QString &, TInfosVideo &infos) {
            infos = video;
            return videoLue;
        };
        s.DateFichier = [this](const QString &) { return fichier; };
        // The lookup compares whole paths exactly, case included. When two names differing by case
        // clash in a test, the clash therefore comes from the builder's own record of names given,
        // not from this fake disk.
        s.Existe = [this](const QString &chemin) { return surDisque.contains(chemin); };
        return s;
    }
};

// The other options keep their defaults, and the expected names below depend on them: renaming on,
// a counter that starts at 1 and is written with two digits.
TOptionsNom Masque(const QString &masque) {
    TOptionsNom o;
    o.MasqueRenommage = masque;
    return o;
}

} // namespace

struct CasJetons {
    const char *masque;
    int compteur;
    int chiffres;
    const char *attendu;
};

class Jetons : public ::testing::TestWithParam<CasJetons> {};

// Radical receives the counter and the date text directly, so no source is read here. With the
// reference day 20 June and the date 25 June, the day count is 5, written "J005" over three
// digits.
TEST_P(Jetons, RemplaceChaqueJetonUneFois) {
    const CasJetons &c = GetParam();
    TOptionsNom o = Masque(QString::fromUtf8(c.masque));
    o.EdRacine = QStringLiteral("Vac_");
    o.NbChiffres = c.chiffres;
    o.DateRef = QDate(2024, 6, 20);
    o.NbChiffres_J0 = 3;
    FausseSources f;
    TNomDestination nom(o, f.Sources());
    EXPECT_EQ(nom.Radical(c.compteur, QStringLiteral("2024-06-25 13-15-18")),
              QString::fromUtf8(c.attendu));
}

// Tokens match in either case, and just the first occurrence of each is replaced: "<dd> <DD>"
// leaves the second as text. The digit count is a minimum, so 12345 with 2 digits is not cut, and
// the sign stays outside the padding, so -3 gives "-03". The double underscore in "Vac__007" comes
// from the root's own "_" followed by the mask's.
INSTANTIATE_TEST_SUITE_P(
    Masques, Jetons,
    ::testing::Values(CasJetons{"<Nom><Idx>", 7, 2, "Vac_07"},
                      CasJetons{"<NOM>_<idx>_<D>_<T>", 7, 3, "Vac__007_2024-06-25_13-15-18"},
                      CasJetons{"<h>", 1, 2, "13-15-18"},
                      CasJetons{"<d>-<d>", 1, 2, "2024-06-25-<d>"},
                      CasJetons{"<Idx><Idx>", 12345, 2, "12345<Idx>"},
                      CasJetons{"<dd> <DD>", 1, 2, "J005 <DD>"},
                      CasJetons{"a:b <Idx>", -3, 2, "a:b -03"},
                      CasJetons{"Photo <d> <t>", 1, 2, "Photo 2024-06-25 13-15-18"},
                      CasJetons{"Vacances", 4, 2, "Vacances"}));

// An empty mask falls back to "P_" and the counter, while simple renaming ignores the mask, tokens
// included, and writes "Photo_" and the counter.
TEST(NomDestination, MasqueVideSimpleEtExemple) {
    FausseSources f;
    EXPECT_EQ(TNomDestination(Masque({}), f.Sources()).Radical(3, {}), QStringLiteral("P_03"));
    TOptionsNom simple = Masque(QStringLiteral("ignoré <d>"));
    simple.RenommageSimple = true;
    EXPECT_EQ(TNomDestination(simple, f.Sources()).Radical(3, {}), QStringLiteral("Photo_03"));
    // No reference day is set, yet the example shows "J05": Exemple works from sample values, and
    // takes the counter from IndiceDepart.
    TOptionsNom exemple = Masque(QStringLiteral("Photo_<d>_<t>_<dd>_<Idx>"));
    exemple.IndiceDepart = 9;
    EXPECT_EQ(TNomDestination(exemple, f.Sources()).Exemple(),
              QStringLiteral("Photo_2024-06-25_13-15-18_J05_09"));
    // The fake shooting date equals the sample date, so the text alone could not tell them apart.
    // This count is what proves that the example reads no file.
    EXPECT_EQ(f.lecturesExif, 0);
}

// Days are counted between calendar dates, whatever the time: 25 June at 23-59-59 against 26 June
// is -1, written "J-01" with the sign before the padding. From 25 June 2023 to 25 June 2024 there
// are 366 days, and the third digit is kept although the width is two.
TEST(NomDestination, DecompteDesJoursSigne) {
    FausseSources f;
    TOptionsNom o = Masque(QStringLiteral("<dd>"));
    o.DateRef = QDate(2024, 6, 26);
    EXPECT_EQ(TNomDestination(o, f.Sources()).Radical(1, QStringLiteral("2024-06-25 23-59-59")),
              QStringLiteral("J-01"));
    o.DateRef = QDate(2023, 6, 25); // across 29 February 2024
    EXPECT_EQ(TNomDestination(o, f.Sources()).Radical(1, QStringLiteral("2024-06-25 00-00-00")),
              QStringLiteral("J366"));
}

// A mask without any token is accepted, since it is a plain name; a "<" left open and an empty
// "<>" are refused.
TEST(NomDestination, ValiditeDuMasque) {
    EXPECT_TRUE(TNomDestination::MasqueValide(QStringLiteral("Photo <d> <t>")));
    EXPECT_TRUE(TNomDestination::MasqueValide(QStringLiteral("Vacances")));
    EXPECT_FALSE(TNomDestination::MasqueValide(QStringLiteral("Photo <d")));
    EXPECT_FALSE(TNomDestination::MasqueValide(QStringLiteral("Photo <>")));
}

// Where the date comes from, and the shift.
struct CasDate {
    // One row sets what each source answers. The two video flags tell which dates exist, while
    // both texts stay filled in, so a builder that ignored a flag would show the other date.
    const char *nom;
    TDateExif::TEtat etat;
    bool videoLue;
    bool creation;
    bool modification;
    bool decalage;
    const char *attendu;
};

class SourcesDeDate : public ::testing::TestWithParam<CasDate> {};

TEST_P(SourcesDeDate, ChoisitLaBonneDate) {
    const CasDate &c = GetParam();
    FausseSources f;
    // The Exif date is filled in for every state, so using it when the state is not Date would
    // show up as 29 February 2024 in the result.
    f.exif = {c.etat, Utc(2024, 2, 29, 13, 15, 18)};
    f.videoLue = c.videoLue;
    f.video.DateCreation = QStringLiteral("2023-08-14 15-30-12");
    f.video.DateCreationExiste = c.creation;
    f.video.DateModification = QStringLiteral("2023-08-15 10-00-00");
    f.video.DateModificationExiste = c.modification;
    TOptionsNom o = Masque(QStringLiteral("<d> <t>"));
    o.DecalDate = c.decalage;
    // The parts have mixed signs so that each one leaves its mark on the result. Years come first,
    // because the length of February depends on them.
    o.DecalAns = 1;
    o.DecalJours = -1;
    o.DecalHeures = 2;
    o.DecalMinutes = -90;
    o.DecalSecondes = 30;
    EXPECT_EQ(TNomDestination(o, f.Sources()).TexteDate(QStringLiteral("/s/x")),
              QString::fromUtf8(c.attendu));
}

// The order is Exif date, then video creation, then video modification, then file date. The shift
// is applied to the file date when neither metadata nor video facts were read: 2020-01-02 03-04-05
// becomes 2021-01-01 03-34-35. When metadata or video facts were read but hold no date, the file
// date is used unshifted, as the last two cases show.
INSTANTIATE_TEST_SUITE_P(
    Dates, SourcesDeDate,
    ::testing::Values(
        CasDate{"exif", TDateExif::Date, false, false, false, false, "2024-02-29 13-15-18"},
        // 29/02/2024 + 1 year = 28/02/2025, - 1 day, + 2 h, - 90 min, + 30 s.
        CasDate{"exifDecale", TDateExif::Date, false, false, false, true, "2025-02-27 13-45-48"},
        CasDate{"videoCreation", TDateExif::PasDeMetadonnees, true, true, true, false,
                "2023-08-14 15-30-12"},
        CasDate{"videoModification", TDateExif::PasDeMetadonnees, true, false, true, false,
                "2023-08-15 10-00-00"},
        CasDate{"videoDecalee", TDateExif::PasDeMetadonnees, true, true, false, true,
                "2024-08-13 16-00-42"},
        CasDate{"fichierSansVideo", TDateExif::PasDeMetadonnees, false, false, false, true,
                "2021-01-01 03-34-35"},
        CasDate{"videoSansDate", TDateExif::PasDeMetadonnees, true, false, false, true,
                "2020-01-02 03-04-05"},
        CasDate{"exifSansDatePrise", TDateExif::SansDatePrise, false, false, false, true,
                "2020-01-02 03-04-05"}),
    [](const auto &info) { return std::string(info.param.nom); });

// A failed read must reach the caller as an exception: falling back to the file date would give
// the copy a plausible but false name.
TEST(NomDestination, UneErreurDeLecturePasseAuTravail) {
    FausseSources f;
    TSourcesNom s = f.Sources();
    s.DateExif = [](const QString &fichier) -> TDateExif {
        throw ErreurLectureDate{fichier, QStringLiteral("bloc Exif abîmé")};
    };
    TNomDestination nom(Masque(QStringLiteral("<d>")), s);
    EXPECT_THROW(
        nom.NomFichier(QStringLiteral("/s/a.jpg"), QStringLiteral(".jpg"), {QStringLiteral("/d/")}),
        ErreurLectureDate);
    // A mask without a date never reads the file.
    TNomDestination sansDate(Masque(QStringLiteral("<Idx>")), s);
    // The same throwing source is used here, so getting a name at all proves that it was not
    // called.
    EXPECT_EQ(
        sansDate
            .NomFichier(QStringLiteral("/s/a.jpg"), QStringLiteral(".jpg"), {QStringLiteral("/d/")})
            .Nom,
        QStringLiteral("01.jpg"));
}

// Names chosen for a job: existing files, the policy, names given twice, companions, backups.
struct CasSuffixe {
    // The expected names are matched to the sources by position. dejaPresents may be shorter than
    // the list, and a missing entry counts as false.
    const char *nom;
    const char *masque;
    int politique;
    std::vector<const char *> surDisque;  // already in the folders
    std::vector<const char *> sources;    // chosen in this order in one job
    std::vector<const char *> compagnons; // companion extensions of every file
    bool sauvegarde;                      // a backup folder /b/ too
    std::vector<const char *> attendus;   // names, in order
    std::vector<bool> dejaPresents;
};

class Suffixes : public ::testing::TestWithParam<CasSuffixe> {};

TEST_P(Suffixes, AucunNomDonneDeuxFoisNiEcraseParSurprise) {
    const CasSuffixe &c = GetParam();
    FausseSources f;
    for (const char *chemin : c.surDisque)
        f.surDisque.insert(QString::fromUtf8(chemin));
    TOptionsNom o = Masque(QString::fromUtf8(c.masque));
    // A mask of "-" is this table's own sign for a job that keeps the source names.
    o.Renomme = std::string(c.masque) != "-";
    o.ActionSiDoublon = c.politique;
    // One builder serves all the sources of a case, because it must remember the names it has
    // already given: none of those files reaches the fake disk between two calls.
    TNomDestination nom(o, f.Sources());
    // The folder itself contains "-01", so a suffix placed by searching the path for that text
    // would land in the folder name.
    QStringList dossiers{QStringLiteral("/d-01/")};
    if (c.sauvegarde)
        dossiers << QStringLiteral("/b/");
    QStringList compagnons;
    for (const char *e : c.compagnons)
        compagnons << QString::fromUtf8(e);
    // The loop indexes attendus with the position in sources, so unequal lengths must stop the
    // test first.
    ASSERT_EQ(c.sources.size(), c.attendus.size());
    for (size_t i = 0; i < c.sources.size(); ++i) {
        const QString source = QString::fromUtf8(c.sources[i]);
        // When renaming, the caller supplies the extension; otherwise the source's own is passed
        // with its case kept, "JPG" staying "JPG".
        const QString extension =
            o.Renomme ? QStringLiteral(".jpg") : QLatin1Char('.') + source.section('.', -1);
        const TNomChoisi choix = nom.NomFichier(source, extension, dossiers, compagnons);
        EXPECT_EQ(choix.Nom, QString::fromUtf8(c.attendus[i])) << "file " << i;
        // DejaPresent reports a name kept although the disk already holds it, which happens under
        // policies 1 and 2. A name that got a suffix is reported as not present.
        EXPECT_EQ(choix.DejaPresent, i < c.dejaPresents.size() && c.dejaPresents[i])
            << "file " << i;
    }
}

// Policy 3 adds a suffix to a name that is taken on disk; 1 and 2 keep it. Under all three, a name
// already given in the job gets a suffix, so two sources cannot land on one file. The suffix has
// two digits in the cases whose mask holds "<t>" and four in the others. A companion or a backup
// folder that is occupied moves the whole name. In "indiceSeulDejaPresent" the counter still
// advances after "01-0001", so the next file is "02".
INSTANTIATE_TEST_SUITE_P(
    Politiques, Suffixes,
    ::testing::Values(
        CasSuffixe{"jourQuatreChiffres",
                   "Photo <d>",
                   3,
                   {"/d-01/Photo 2024-06-25.jpg"},
                   {"/s/a.jpg"},
                   {},
                   false,
                   {"Photo 2024-06-25-0001.jpg"},
                   {}},
        CasSuffixe{"heureDeuxChiffres",
                   "Photo <d> <t>",
                   3,
                   {"/d-01/Photo 2024-06-25 13-15-18.jpg"},
                   {"/s/a.jpg", "/s/b.jpg"},
                   {},
                   false,
                   {"Photo 2024-06-25 13-15-18-01.jpg", "Photo 2024-06-25 13-15-18-02.jpg"},
                   {}},
        // The suffix goes before the extension, never into the "-01" of a date or a folder.
        CasSuffixe{"suffixeParPosition",
                   "<t>",
                   3,
                   {"/d-01/13-15-18.jpg", "/d-01/13-15-18-01.jpg"},
                   {"/s/a.jpg"},
                   {},
                   false,
                   {"13-15-18-02.jpg"},
                   {}},
        CasSuffixe{"sansJeton",
                   "Vacances",
                   3,
                   {},
                   {"/s/a.jpg", "/s/b.jpg", "/s/c.jpg"},
                   {},
                   false,
                   {"Vacances.jpg", "Vacances-0001.jpg", "Vacances-0002.jpg"},
                   {}},
        CasSuffixe{"indiceSeulDejaPresent",
                   "<Idx>",
                   3,
                   {"/d-01/01.jpg"},
                   {"/s/a.jpg", "/s/b.jpg"},
                   {},
                   false,
                   {"01-0001.jpg", "02.jpg"},
                   {}},
        CasSuffixe{"pasDeCopieGardeLeNom",
                   "Photo <d>",
                   1,
                   {"/d-01/Photo 2024-06-25.jpg"},
                   {"/s/a.jpg", "/s/b.jpg"},
                   {},
                   false,
                   {"Photo 2024-06-25.jpg", "Photo 2024-06-25-0001.jpg"},
                   {true, false}},
        CasSuffixe{"remplacerGardeLeNom",
                   "Photo <d>",
                   2,
                   {"/d-01/Photo 2024-06-25.jpg"},
                   {"/s/a.jpg", "/s/b.jpg"},
                   {},
                   false,
                   {"Photo 2024-06-25.jpg", "Photo 2024-06-25-0001.jpg"},
                   {true, false}},
        CasSuffixe{"remplacerSansJetonDansLeTravail",
                   "Vacances",
                   2,
                   {},
                   {"/s/a.jpg", "/s/b.jpg"},
                   {},
                   false,
                   {"Vacances.jpg", "Vacances-0001.jpg"},
                   {}},
        CasSuffixe{"compagnonOccupe",
                   "Photo <d>",
                   3,
                   {"/d-01/Photo 2024-06-25.CR2"},
                   {"/s/a.jpg"},
                   {".CR2"},
                   false,
                   {"Photo 2024-06-25-0001.jpg"},
                   {}},
        CasSuffixe{"sauvegardeOccupee",
                   "Photo <d>",
                   3,
                   {"/b/Photo 2024-06-25.jpg"},
                   {"/s/a.jpg"},
                   {},
                   true,
                   {"Photo 2024-06-25-0001.jpg"},
                   {}},
        CasSuffixe{"sansRenommage",
                   "-",
                   3,
                   {"/d-01/a.JPG"},
                   {"/s/a.JPG", "/t/A.jpg", "/u/b.jpg"},
                   {},
                   false,
                   {"a-0001.JPG", "A.jpg", "b.jpg"},
                   {}},
        // Names differing only by case are one file on a memory card's file system.
        CasSuffixe{"casseIgnoreeDansLeTravail",
                   "-",
                   3,
                   {},
                   {"/s/IMG.JPG", "/t/img.jpg"},
                   {},
                   false,
                   {"IMG.JPG", "img-0001.jpg"},
                   {}}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(NomDestination, CompteurEtCompagnon) {
    FausseSources f;
    TOptionsNom o = Masque(QStringLiteral("Photo <d>"));
    o.IndiceDepart = 5;
    TNomDestination nom(o, f.Sources());
    nom.NomFichier(QStringLiteral("/s/a.jpg"), QStringLiteral(".jpg"), {QStringLiteral("/d/")});
    // The counter advances for every file renamed, with or without "<Idx>".
    EXPECT_EQ(nom.IndiceCourant(), 6);
    // The companion takes the final name with its suffix and changes just the extension, so the
    // pair stays together after a duplicate was renumbered.
    EXPECT_EQ(TNomDestination::NomCompagnon(QStringLiteral("Photo 2024-06-25-0001.jpg"),
                                            QStringLiteral(".RW2")),
              QStringLiteral("Photo 2024-06-25-0001.RW2"));
}

struct CasRefus {
    const char *racine;
    const char *masque;
};

class NomsRefuses : public ::testing::TestWithParam<CasRefus> {};

// Each case builds a name that is empty, is "." or "..", or contains a "/", and so could not be a
// file inside the folder. The root counts as much as the mask: "../" with "<Nom>x" gives "../x".
TEST_P(NomsRefuses, LeNomResteDansLeDossier) {
    FausseSources f;
    TOptionsNom o = Masque(QString::fromUtf8(GetParam().masque));
    o.EdRacine = QString::fromUtf8(GetParam().racine);
    TNomDestination nom(o, f.Sources());
    // The extension is left empty on purpose: with ".jpg" added, ".." or an empty stem would
    // become an ordinary name and the case would test nothing.
    const TNomChoisi choix =
        nom.NomFichier(QStringLiteral("/s/a"), QString(), {QStringLiteral("/d/")});
    EXPECT_FALSE(choix.Valide());
    EXPECT_FALSE(choix.Erreur.isEmpty());
    // The same refusal can be had from the example alone, before any file is handled.
    EXPECT_FALSE(TNomDestination::ErreurNom(nom.Exemple()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Refus, NomsRefuses,
                         ::testing::Values(CasRefus{"../", "<Nom>x"}, CasRefus{"", "a/<d>"},
                                           CasRefus{"", ".."}, CasRefus{"", "."},
                                           CasRefus{"/etc/", "<Nom>"}, CasRefus{"", "<Nom>"}));

// The real sources: DateTimeOriginal written by exiftool, the file date set by touch.
TEST(NomDestinationSystème, DatesLuesCommeExiftoolLesLit) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto avecDate = dir / "avec.jpg";
    const auto sansDatePrise = dir / "sans.jpg";
    ASSERT_EQ(RunCommand({"convert", "-size", "16x8", "xc:blue", avecDate.string()}).exitCode, 0);
    ASSERT_EQ(RunCommand({"cp", avecDate.string(), sansDatePrise.string()}).exitCode, 0);
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original",
                          "-DateTimeOriginal=2019:12:31 23:58:59", avecDate.string()})
                  .exitCode,
              0);
    // Writing another tag gives this file a metadata block that has no shooting date, which is a
    // different state from having no metadata.
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original", "-Make=Vistarel",
                          sansDatePrise.string()})
                  .exitCode,
              0);
    // The date is set after exiftool has run, because rewriting the file would replace it.
    ASSERT_EQ(RunCommand({"touch", "-d", "2021-03-04 05:06:07", sansDatePrise.string()}).exitCode,
              0);
    std::string attendu = RunCommand({"exiftool", "-d", "%Y-%m-%d %H-%M-%S", "-DateTimeOriginal",
                                      "-s3", avecDate.string()})
                              .out;
    // The tool ends its output with a line break, which the builder's text does not have.
    while (!attendu.empty() && (attendu.back() == '\n' || attendu.back() == '\r'))
        attendu.pop_back();

    TOptionsNom o = Masque(QStringLiteral("IMG <d> <t>"));
    // Without a second argument the builder uses the real sources instead of injected ones.
    TNomDestination nom(o);
    EXPECT_EQ(nom.TexteDate(QString::fromStdString(avecDate.string())),
              QString::fromStdString(attendu));
    // Metadata without a shooting date: the file's date, not shifted.
    o.DecalDate = true;
    o.DecalHeures = 5;
    TNomDestination decale(o);
    EXPECT_EQ(decale.TexteDate(QString::fromStdString(sansDatePrise.string())),
              QStringLiteral("2021-03-04 05-06-07"));
    // The same builder does shift a shooting date: 2019-12-31 23-58-59 plus 5 hours crosses into
    // the new year. The file without one kept its date above, so the difference comes from the
    // file, not the options.
    EXPECT_EQ(decale.TexteDate(QString::fromStdString(avecDate.string())),
              QStringLiteral("2020-01-01 04-58-59"));
}

TEST(NomDestinationSystème, FichierSansMetadonneesPrendSaDate) {
    vistarel::test::ScopedProgramHome home;
    // The path is a global shared with the other tests, so it is kept here and put back at the
    // end.
    const QString exiftool = CheminExifTool;
    CheminExifTool.clear(); // no video facts: the file's own date
    TempDir dir;
    const auto fichier = dir / "note.png";
    // The content is plain text under an image extension: it must count as a file without
    // metadata, not as a read error.
    vistarel::test::WriteFileText(fichier, "pas une image");
    ASSERT_EQ(RunCommand({"touch", "-d", "2018-07-08 09:10:11", fichier.string()}).exitCode, 0);
    TOptionsNom o = Masque(QStringLiteral("<d> <t>"));
    o.DecalDate = true;
    o.DecalMinutes = 10;
    // Here the shift does apply to the file date, 09-10-11 plus 10 minutes, unlike the file above
    // whose metadata lacks a shooting date.
    EXPECT_EQ(TNomDestination(o).TexteDate(QString::fromStdString(fichier.string())),
              QStringLiteral("2018-07-08 09-20-11"));
    CheminExifTool = exiftool;
}

TEST(NomDestination, SeulesLesVideosDemandentLeursDates) {
    FausseSources f;
    f.exif = {TDateExif::PasDeMetadonnees, {}};
    f.videoLue = true;
    f.video.DateCreation = QStringLiteral("2023-08-14 15-30-12");
    f.video.DateCreationExiste = true;
    TOptionsNom o = Masque(QStringLiteral("<d> <t>"));
    // The list mixes cases and so do the file names, since extensions are compared without regard
    // to case. The fake would answer for "scan.png" too, so its file date shows that the video
    // source was passed over.
    o.ExtensionsVideo = QStringList{"MP4", "mov"};
    TNomDestination nom(o, f.Sources());
    EXPECT_EQ(nom.TexteDate(QStringLiteral("/s/clip.mp4")), QStringLiteral("2023-08-14 15-30-12"));
    EXPECT_EQ(nom.TexteDate(QStringLiteral("/s/CLIP.MOV")), QStringLiteral("2023-08-14 15-30-12"));
    EXPECT_EQ(nom.TexteDate(QStringLiteral("/s/scan.png")), QStringLiteral("2020-01-02 03-04-05"));
}

TEST(NomDestination, NomAttenduParLeControleNeReserveRien) {
    FausseSources f;
    // The expected name already exists on disk, yet it must come back without a suffix: a check
    // wants the name a copy should have, not a free one.
    f.surDisque.insert(QStringLiteral("/d/Photo 2024-06-25 13-15-18 P07.jpg"));
    TOptionsNom o = Masque(QStringLiteral("Photo <d> <t> P<Idx>"));
    o.IndiceDepart = 7;
    TNomDestination nom(o, f.Sources());
    const QString attendu = QStringLiteral("Photo 2024-06-25 13-15-18 P07.jpg");
    EXPECT_EQ(nom.NomAttendu(QStringLiteral("/s/a.JPG"), QStringLiteral(".jpg")), attendu);
    // A second source gets the same name and the counter stays at 7, so calling NomAttendu does
    // not disturb a job that uses the same builder.
    EXPECT_EQ(nom.NomAttendu(QStringLiteral("/s/b.JPG"), QStringLiteral(".jpg")), attendu);
    EXPECT_EQ(nom.IndiceCourant(), 7);
    TOptionsNom sans = o;
    sans.Renomme = false;
    // Without renaming, the expected name is the source's own, whatever the mask says.
    EXPECT_EQ(TNomDestination(sans, f.Sources())
                  .NomAttendu(QStringLiteral("/s/IMG_1.JPG"), QStringLiteral(".JPG")),
              QStringLiteral("IMG_1.JPG"));
}

// A numbered name fits the 255 bytes a name may take: the stem is cut, never inside a
// character (two-byte "é", four-byte emoji), and a name that fits keeps its stem whole.
TEST(NomDestination, UnNomNumeroteTientEn255Octets) {
    const QString e = QStringLiteral("é");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // a camera, 4 bytes
    // The first suffix takes 9 bytes, leaving 246 for the stem. With "a" and two-byte letters, 122
    // of them make 245 bytes and one more would make 247, so the name ends at 254 rather than
    // splitting a letter. With the 8-byte suffix 247 remain: 61 emoji take 244, a 62nd would need
    // 248.
    const struct {
        QString radical, suite, attendu;
    } cas[] = {
        {QString(251, QLatin1Char('a')), QStringLiteral("-0001.JPG"),
         QString(246, QLatin1Char('a')) + QStringLiteral("-0001.JPG")},
        {QLatin1Char('a') + e.repeated(125), QStringLiteral("-0001.JPG"),
         QLatin1Char('a') + e.repeated(122) + QStringLiteral("-0001.JPG")},
        {emoji.repeated(62) + QStringLiteral("abc"), QStringLiteral("_N12.JPG"),
         emoji.repeated(61) + QStringLiteral("_N12.JPG")},
        {QStringLiteral("IMG_0001"), QStringLiteral("-01.jpg"), QStringLiteral("IMG_0001-01.jpg")},
    };
    for (const auto &c : cas) {
        const QString nom = NomDansLaLimite(c.radical, c.suite);
        EXPECT_EQ(nom, c.attendu);
        // The limit is on encoded bytes, while QString::size counts UTF-16 units, so the name is
        // encoded before it is measured.
        EXPECT_LE(QFile::encodeName(nom).size(), 255);
    }
}

TEST(NomDestination, UnCaractereQuUnDisqueRefuseEstRemplaceDansTousLesDossiers) {
    // The backup's drive (exFAT) refuses "?" and ":", the destination's takes them: the copies
    // keep one name, "_" in place of each, and the companion follows.
    FausseSources f;
    TSourcesNom s = f.Sources();
    // Stands in for a drive that changes names: it returns the path as the drive would hold it.
    // Paths outside "/carte/" come back as they are, and "/" is not among the replaced characters,
    // so the folders survive.
    s.NomSurLeDisque = [](const QString &chemin) {
        if (!chemin.startsWith(QLatin1String("/carte/")))
            return chemin;
        QString pris = chemin;
        for (QChar &c : pris)
            if (QStringLiteral("\"*:<>?\\|").contains(c))
                c = QLatin1Char('_');
        return pris;
    };
    TOptionsNom o;
    o.Renomme = false;
    o.ActionSiDoublon = DoublonIndice;
    TNomDestination nom(o, s);
    const QStringList dossiers{QStringLiteral("/disque/"), QStringLiteral("/carte/")};
    // The restricting drive is second in the list, so its answer must also change the name used in
    // the first folder.
    TNomChoisi choix = nom.NomFichier(QStringLiteral("/s/vue: nuit?.jpg"), QStringLiteral(".jpg"),
                                      dossiers, {QStringLiteral(".NEF")});
    EXPECT_EQ(choix.Nom, QStringLiteral("vue_ nuit_.jpg"));
    EXPECT_TRUE(choix.CaracteresRemplaces);
    // A replaced character is reported by its own flag and does not count as Deplace.
    EXPECT_FALSE(choix.Deplace);
    // Another photo whose name becomes the same takes the next name, as any taken name.
    choix = nom.NomFichier(QStringLiteral("/t/vue_ nuit_.jpg"), QStringLiteral(".jpg"), dossiers);
    EXPECT_EQ(choix.Nom, QStringLiteral("vue_ nuit_-0001.jpg"));
    // This source already had "_" in its name, so nothing was replaced; it was renumbered because
    // the first photo took that name.
    EXPECT_FALSE(choix.CaracteresRemplaces);
    // A mask that would write a refused character is treated the same.
    TOptionsNom m = Masque(QStringLiteral("<d>?<t>"));
    TNomDestination masque(m, s);
    choix = masque.NomFichier(QStringLiteral("/s/a.jpg"), QStringLiteral(".jpg"),
                              {QStringLiteral("/carte/")});
    EXPECT_EQ(choix.Nom, QStringLiteral("2024-06-25_13-15-18.jpg"));
    EXPECT_TRUE(choix.CaracteresRemplaces);
    // Where every drive takes the name, nothing changes.
    choix = nom.NomFichier(QStringLiteral("/s/b?.jpg"), QStringLiteral(".jpg"),
                           {QStringLiteral("/disque/")});
    EXPECT_EQ(choix.Nom, QStringLiteral("b?.jpg"));
    EXPECT_FALSE(choix.CaracteresRemplaces);
}
