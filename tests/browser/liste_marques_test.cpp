/*
 * Checks the list of marked files: its running total of sizes, its order, and the two kinds of
 * file it is kept in. TListeMarques records a size with each path as it is added and subtracts
 * that same size on removal, so the total never depends on the file's later state.
 * LireListeChemins turns a list file into paths, which RemplacerPar or Fusionner then bring into a
 * list. The text helpers for the count and the size are checked beside them.
 */
#include "browser/marking/liste_marques.h"
#include "platform/file_names.h"

#include <QLocale>

#include "tests/browser/chemins_qt.h"
#include "tests/support/test_support.h"

using namespace vistarel::browser;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Two names that differ only in case are two files here, so the total is 100 + 30 = 130 and the
// test needs a file system that keeps both.
TEST(ListeMarques, SizesKeptWithTheListAndMembershipIsCaseSensitive) {
    TempDir dir;
    WriteFileText(dir / "IMG.JPG", std::string(100, 'a'));
    WriteFileText(dir / "img.jpg", std::string(30, 'b'));
    TListeMarques liste;
    int signaux = 0;
    QObject::connect(&liste, &TListeMarques::modifiee, [&] { ++signaux; });
    EXPECT_TRUE(liste.Ajouter(Q(dir / "IMG.JPG")));
    EXPECT_TRUE(liste.Ajouter(Q(dir / "img.jpg")));
    // A path already in the list is refused and emits no signal.
    EXPECT_FALSE(liste.Ajouter(Q(dir / "IMG.JPG")));
    EXPECT_EQ(liste.Nombre(), 2);
    EXPECT_EQ(liste.TailleFichiersMarques(), 130);
    // The size stays the one recorded at marking, even when the file changes or goes away:
    // unmarking subtracts exactly what marking added.
    std::filesystem::remove(dir / "IMG.JPG");
    EXPECT_TRUE(liste.Retirer(Q(dir / "IMG.JPG")));
    EXPECT_EQ(liste.TailleFichiersMarques(), 30);
    // Basculer returns the new state: false, since the file was marked and no longer is.
    EXPECT_FALSE(liste.Basculer(Q(dir / "img.jpg")));
    EXPECT_EQ(liste.TailleFichiersMarques(), 0);
    // Two additions, one removal and one toggle make four; the refused duplicate adds nothing.
    EXPECT_EQ(signaux, 4);
}

// A mark does not need a readable file: the path enters the list with size 0, and the total holds
// only the 10 bytes of "a.jpg".
TEST(ListeMarques, FileWhoseSizeCannotBeReadCountsZero) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", std::string(10, 'a'));
    TListeMarques liste;
    EXPECT_TRUE(liste.Ajouter(Q(dir / "absent.jpg")));
    EXPECT_TRUE(liste.Ajouter(Q(dir.path()))); // a folder has no file size
    EXPECT_TRUE(liste.Ajouter(Q(dir / "a.jpg")));
    EXPECT_EQ(liste.TailleFichiersMarques(), 10);
    EXPECT_EQ(liste.Nombre(), 3);
}

TEST(ListeMarques, MoveSortAndRemoveLines) {
    TListeMarques liste;
    // The size is passed in here, so these paths need not exist and each counts for 1.
    for (const char *c : {"/p/b.jpg", "/p/A.jpg", "/p/a.jpg", "/p/C.jpg"})
        liste.Ajouter(QString::fromUtf8(c), 1);
    // The second argument is an offset. A move past either end returns false.
    EXPECT_FALSE(liste.Deplacer(0, -1));
    EXPECT_FALSE(liste.Deplacer(3, 1));
    // The order becomes A, b, a, C.
    EXPECT_TRUE(liste.Deplacer(0, 1));
    EXPECT_EQ(liste.Chemins().at(1), "/p/b.jpg");
    liste.Trier();
    // Sorting ignores case first, then puts "A.jpg" before "a.jpg".
    EXPECT_EQ(liste.Chemins(), QStringList({"/p/A.jpg", "/p/a.jpg", "/p/b.jpg", "/p/C.jpg"}));
    EXPECT_TRUE(liste.RetirerLigne(1));
    EXPECT_FALSE(liste.Contient("/p/a.jpg"));
    EXPECT_EQ(liste.TailleFichiersMarques(), 3);
}

TEST(ListeMarques, SurvivesARestart) {
    vistarel::test::ScopedProgramHome home;
    TempDir photos;
    WriteFileText(photos / "été 1.jpg", std::string(7, 'x'));
    WriteFileText(photos / "b.mov", std::string(5, 'x'));
    const QString fichierListe = CheminFichierMarques(Q(home.path()) + "/");
    EXPECT_EQ(fichierListe, Q(home.path() / "LesFichiersMarques.txt"));
    {
        // This list is gone before the file is read again, so the second one can only know what
        // was written.
        TListeMarques liste;
        liste.Ajouter(Q(photos / "été 1.jpg"));
        liste.Ajouter(Q(photos / "b.mov"));
        ASSERT_TRUE(liste.Enregistrer(fichierListe));
    }
    TListeMarques relue;
    ASSERT_TRUE(relue.Charger(fichierListe));
    EXPECT_EQ(relue.Chemins(), QStringList({Q(photos / "été 1.jpg"), Q(photos / "b.mov")}));
    // 7 + 5 bytes, for the same two files still on disk.
    EXPECT_EQ(relue.TailleFichiersMarques(), 12);
    // A missing list file is an empty list, not a failure.
    TListeMarques vide;
    EXPECT_TRUE(vide.Charger(Q(home.path() / "absent.txt")));
    EXPECT_EQ(vide.Nombre(), 0);
}

TEST(ListeMarques, ReadsWindowsListFilesWithOrWithoutBom) {
    TempDir dir;
    // Windows-1252 "é" is 0xE9; UTF-8 with a byte-order mark; CR LF line ends, blank lines
    // and a repeated path.
    WriteFileText(dir / "ansi.txt",
                  "C:\\Photos\\\xE9t\xE9.jpg\r\n\r\nC:\\Photos\\\xE9t\xE9.jpg\r\n");
    WriteFileText(dir / "bom.txt", "\xEF\xBB\xBF/photos/\xC3\xA9t\xC3\xA9.jpg\r\n");
    // The byte E9 followed by "t" is not valid UTF-8, so the text is taken as Windows-1252. The
    // blank line and the repeated path are dropped.
    EXPECT_EQ(*LireListeChemins(Q(dir / "ansi.txt")),
              QStringList({QString::fromUtf8("C:\\Photos\\été.jpg")}));
    EXPECT_EQ(*LireListeChemins(Q(dir / "bom.txt")),
              QStringList({QString::fromUtf8("/photos/été.jpg")}));
    // Reading a missing file gives no value, whereas Charger treats a missing file as an empty
    // list.
    EXPECT_FALSE(LireListeChemins(Q(dir / "absent.lst")).has_value());
}

TEST(ListeMarques, LstRoundTripAndMerge) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", std::string(1000, 'a'));
    WriteFileText(dir / "b.jpg", std::string(24, 'b'));
    WriteFileText(dir / "c.jpg", std::string(3, 'c'));
    TListeMarques liste;
    liste.Ajouter(Q(dir / "a.jpg"));
    liste.Ajouter(Q(dir / "b.jpg"));
    const QString lst = Q(dir / "choix.lst");
    ASSERT_TRUE(liste.EnregistrerLst(lst));
    // The first line is the total size, 1000 + 24, then one path per line, each ended by CR LF.
    EXPECT_EQ(vistarel::test::ReadFileText(dir / "choix.lst"),
              "1024\r\n" + (dir / "a.jpg").string() + "\r\n" + (dir / "b.jpg").string() + "\r\n");

    // Loading into an empty list drops the size line.
    TListeMarques chargee;
    chargee.RemplacerPar(*LireListeChemins(lst));
    EXPECT_EQ(chargee.Chemins(), liste.Chemins());
    EXPECT_EQ(chargee.TailleFichiersMarques(), 1024);

    // Merging the same paths adds none; a list with a new path and a repeated one adds one.
    EXPECT_EQ(chargee.Fusionner(*LireListeChemins(lst)), 0);
    // The size line, the blank line, the known "a.jpg" and the second "c.jpg" must all be passed
    // over, which leaves one new file of 3 bytes: 1024 + 3 = 1027.
    WriteFileText(dir / "autre.lst", "3\r\n" + (dir / "c.jpg").string() + "\r\n\r\n" +
                                         (dir / "a.jpg").string() + "\r\n" +
                                         (dir / "c.jpg").string() + "\r\n");
    EXPECT_EQ(chargee.Fusionner(*LireListeChemins(Q(dir / "autre.lst"))), 1);
    EXPECT_EQ(chargee.Nombre(), 3);
    EXPECT_EQ(chargee.TailleFichiersMarques(), 1027);

    // A network path standing first is a path, not a size line.
    WriteFileText(dir / "reseau.lst", "\\\\serveur\\photos\\x.jpg\r\n/p/y.jpg\r\n");
    EXPECT_EQ(LireListeChemins(Q(dir / "reseau.lst"))->size(), 2);
}

TEST(ListeMarques, Texts) {
    // French uses the singular for zero as well as for one.
    EXPECT_EQ(TexteNombreMarques(0), QString::fromUtf8("0 photo/vidéo marquée."));
    EXPECT_EQ(TexteNombreMarques(1), QString::fromUtf8("1 photo/vidéo marquée."));
    EXPECT_EQ(TexteNombreMarques(2), QString::fromUtf8("2 photos/vidéos marquées."));
    // The digit grouping comes from the default locale, so it is fixed here to get a comma: 3 *
    // 1024 * 1024 bytes are 3072 units of 1024.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(TexteTailleSelection(3 * 1024 * 1024),
              QString::fromUtf8("Taille sélection :  3,072 Koctets"));
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(QString::fromUtf8(FiltreFichiersListes),
              QString::fromUtf8("Fichiers de listes (*.lst);;Tous fichiers (*)"));
}

// A name that is not UTF-8 goes into a ".lst" file with its own bytes, behind a byte-order
// mark, and comes back the same; the other lines stay UTF-8.
TEST(ListeMarques, LstKeepsTheBytesOfANameThatIsNotUtf8) {
    TempDir dir;
    WriteFileText(dir / "photo \xe9t\xe9.jpg", std::string(10, 'a'));
    WriteFileText(dir / "\xc3\xa9t\xc3\xa9.jpg", std::string(5, 'b'));
    // PathFromNative gives a QString from which the original bytes can be recovered; decoding the
    // name as UTF-8 would lose them.
    const QString latin1 = vistarel::platform::PathFromNative(dir / "photo \xe9t\xe9.jpg");
    const QString utf8 = Q(dir / "\xc3\xa9t\xc3\xa9.jpg");
    TListeMarques liste;
    liste.Ajouter(latin1);
    liste.Ajouter(utf8);
    // 10 + 5: the file with the odd name was found on disk and measured.
    EXPECT_EQ(liste.TailleFichiersMarques(), 15);
    ASSERT_TRUE(liste.EnregistrerLst(Q(dir / "choix.lst")));
    // The byte-order mark is what keeps this file from being read as Windows-1252, which would
    // garble the UTF-8 line. Its literal is kept apart from "15" because a hex escape would take
    // in the digits that follow.
    EXPECT_EQ(vistarel::test::ReadFileText(dir / "choix.lst"),
              "\xEF\xBB\xBF"
              "15\r\n" +
                  (dir / "photo \xe9t\xe9.jpg").string() + "\r\n" +
                  (dir / "\xc3\xa9t\xc3\xa9.jpg").string() + "\r\n");
    EXPECT_EQ(*LireListeChemins(Q(dir / "choix.lst")), QStringList({latin1, utf8}));
}
