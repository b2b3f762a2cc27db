/*
 * Checks that copy models stored in a semicolon-separated file come back unchanged, both through
 * the program's own table class and through Python's csv module. Exemple builds a filled model,
 * and MemoriserModele puts it as one row in a TMon_Csv opened on a temporary file. The first test
 * reopens that file with a second table, so what it compares has been through the disk; the second
 * hands the path to Python.
 */
#include "copy/modeles_copie.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace vistarel::copie;
using vistarel::test::TempDir;

namespace {

TModeleCopie Exemple(const QString &nom) {
    TModeleCopie m;
    m.Nom = nom;
    m.Renommer = true;
    m.PageRenommage = 1;
    // The semicolon is also the field separator and the quotes are the csv quoting character, so
    // this value survives only if it is escaped on writing.
    m.Racine = QStringLiteral("Vacances; \"été\"");
    m.IndiceDepart = 17;
    m.NbChiffres = 4;
    m.Masque = QStringLiteral("Photo_<d>_<t>_<dd>");
    m.DateRef = QStringLiteral("25/06/2024");
    m.NbChiffresJ0 = 3;
    m.Autorotation = true;
    m.Destination = QStringLiteral("/media/carte/DCIM");
    m.Sauvegarde1 = true;
    m.DossierSauvegarde1 = QStringLiteral("/srv/sauvegarde");
    m.Sauvegarde2 = false;
    m.DossierSauvegarde2 = QString();
    m.ActionSiDoublon = 1;
    return m;
}

TEST(ModelesCopie, AllerRetourParLeFichierEtTriParNom) {
    TempDir dossier;
    const auto fichier = dossier / "Modeles.db";
    {
        TMon_Csv t;
        ASSERT_EQ(t.Open(fichier), 0);
        MemoriserModele(t, Exemple(QStringLiteral("Zoo")));
        TModeleCopie a = Exemple(QStringLiteral("Anniversaire"));
        a.ActionSiDoublon = 2;
        a.Renommer = false;
        MemoriserModele(t, a);
        // The same name again replaces its row.
        a.IndiceDepart = 99;
        // The result is the row: "Anniversaire" sorts before "Zoo" although it was added later, so
        // it sits at 0.
        EXPECT_EQ(MemoriserModele(t, a), 0);
    }
    TMon_Csv relue;
    ASSERT_EQ(relue.Open(fichier), 2);
    EXPECT_EQ(NomsModeles(relue),
              (QStringList{QStringLiteral("Anniversaire"), QStringLiteral("Zoo")}));
    TModeleCopie attenduA = Exemple(QStringLiteral("Anniversaire"));
    attenduA.ActionSiDoublon = 2;
    attenduA.Renommer = false;
    attenduA.IndiceDepart = 99;
    EXPECT_EQ(LireModele(relue, 0), attenduA);
    EXPECT_EQ(LireModele(relue, 1), Exemple(QStringLiteral("Zoo")));
    EXPECT_EQ(LigneModele(relue, QStringLiteral("Zoo")), 1);
    EXPECT_EQ(LigneModele(relue, QStringLiteral("Absent")), -1);
}

TEST(ModelesCopie, LeFichierSeLitAvecLeModuleCsvDePython) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dossier;
    const auto fichier = dossier / "Modeles.db";
    TMon_Csv t;
    t.Open(fichier);
    MemoriserModele(t, Exemple(QStringLiteral("Été")));
    // The table is still open here, so the row must be on disk once MemoriserModele returns. One
    // row in all also means no header line.
    const auto r = vistarel::test::RunCommand(
        {"python3", "-c",
         "import csv,sys\n"
         "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline=''),delimiter=';'))\n"
         "print(len(rows), len(rows[0]), '|'.join(rows[0]))",
         fichier.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 16 Été|1|1|Vacances; \"été\"|17|4|Photo_<d>_<t>_<dd>|25/06/2024|3|1|"
                     "/media/carte/DCIM|1|/srv/sauvegarde|0||1\n");
}

} // namespace
