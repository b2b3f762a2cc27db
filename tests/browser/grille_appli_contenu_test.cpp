/*
 * Checks the text form in which the applications table and its column widths are stored. A table
 * travels as one string, eight digits followed by its cells, and the tests run it through
 * EncoderContenuGrille and DecoderContenuGrille in both directions. Migration is checked on
 * already decoded tables, and widths on their own comma-separated text.
 */
#include "browser/preferences/grille_appli_contenu.h"

#include <gtest/gtest.h>

namespace {

// A ¶ stands between cells and a · ends the row.
const QString kEntete4 = QString::fromUtf8("Nom de l'appli...¶Prot.¶Chemin d'accès¶Raw·");

TEST(GrilleAppliContenu, WindowsFormReadsAndWritesBack) {
    // The default table as the Windows program stores it: header row only.
    const QString defaut = QStringLiteral("00040001") + kEntete4;
    const auto lignes = DecoderContenuGrille(defaut);
    ASSERT_TRUE(lignes);
    ASSERT_EQ(lignes->size(), 1);
    EXPECT_EQ(lignes->first(), QStringList({"Nom de l'appli...", "Prot.",
                                            QString::fromUtf8("Chemin d'accès"), "Raw"}));
    EXPECT_EQ(EncoderContenuGrille(*lignes), defaut);

    // The last cell is empty, yet its ¶ is still written before the ·, so the row reads back with
    // four cells.
    const TableauCellules deux = {lignes->first(), {"GIMP", "X", "/usr/bin/gimp", ""}};
    EXPECT_EQ(EncoderContenuGrille(deux),
              QStringLiteral("00040002") + kEntete4 + QString::fromUtf8("GIMP¶X¶/usr/bin/gimp¶·"));
    EXPECT_EQ(DecoderContenuGrille(EncoderContenuGrille(deux)), deux);
}

TEST(GrilleAppliContenu, MalformedTextsAreRefused) {
    // Among these are a missing row, a letter in the counts, one cell too many and a last row
    // without its ·.
    for (const char *texte : {"", "0004", "00040002Nom¶a¶b¶c·", "0000000", "00x40001a·",
                              "00170001a·", "00020001a¶b¶c·", "00020001a¶b"})
        EXPECT_FALSE(DecoderContenuGrille(QString::fromUtf8(texte))) << texte;
}

TEST(GrilleAppliContenu, SeparatorsInsideACellAreDropped) {
    const TableauCellules lignes = {{"A", "B"}, {QString::fromUtf8("x¶y·z"), "w"}};
    const auto relu = DecoderContenuGrille(EncoderContenuGrille(lignes));
    ASSERT_TRUE(relu);
    EXPECT_EQ((*relu)[1], QStringList({"xyz", "w"}));
}

TEST(GrilleAppliContenu, OlderTablesGainColumns) {
    // With two columns, one goes in at index 1 and one at the end. Only the header row gets titles
    // there; data rows get empty cells.
    const TableauCellules deuxColonnes = {{"Nom", "Chemin"}, {"Paint", "C:\\paint.exe"}};
    EXPECT_EQ(
        MigrerColonnesGrille(deuxColonnes),
        TableauCellules({{"Nom", "Prot", "Chemin", "Raw"}, {"Paint", "", "C:\\paint.exe", ""}}));
    const TableauCellules troisColonnes = {{"Nom", "Prot.", "Chemin"}, {"Paint", "X", "p"}};
    EXPECT_EQ(MigrerColonnesGrille(troisColonnes),
              TableauCellules({{"Nom", "Prot.", "Chemin", "Raw"}, {"Paint", "X", "p", ""}}));
    const TableauCellules quatre = {{"a", "b", "c", "d"}};
    EXPECT_EQ(MigrerColonnesGrille(quatre), quatre);
}

TEST(GrilleAppliContenu, ColumnWidths) {
    EXPECT_EQ(EncoderLargeurs({150, 32, 430, 32}), QStringLiteral("150,32,430,32"));
    EXPECT_EQ(DecoderLargeurs(QStringLiteral("150,32,430,32")), QList<int>({150, 32, 430, 32}));
    // One bad number discards the whole list, not just that entry.
    EXPECT_TRUE(DecoderLargeurs(QStringLiteral("150,x")).isEmpty());
    EXPECT_TRUE(DecoderLargeurs(QStringLiteral("-5")).isEmpty());
}

} // namespace
