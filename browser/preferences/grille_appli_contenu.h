// The stored text of the external-applications table, in the form the Windows program
// writes: four digits of column count, four digits of row count, then the cells of each row
// joined by "¶" and each row ended by "·". No Qt widgets here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

using TableauCellules = QList<QStringList>; // rows of cells

// The two separators cannot be kept inside a cell: they are dropped from it.
QString EncoderContenuGrille(const TableauCellules &lignes);

// Nothing for a text that does not follow the form (bad counts, missing rows, more than 16
// columns or 256 rows); short rows are padded with empty cells.
std::optional<TableauCellules> DecoderContenuGrille(const QString &texte);

// Widths as a plain list of decimal numbers separated by commas, and back; an unreadable
// text gives an empty list.
QString EncoderLargeurs(const QList<int> &largeurs);
QList<int> DecoderLargeurs(const QString &texte);

// An older table widened to the four columns: two columns gain the protect column (old
// column 1 moves to column 2, header "Prot"), three columns gain the RAW column ("Raw").
TableauCellules MigrerColonnesGrille(TableauCellules lignes);
