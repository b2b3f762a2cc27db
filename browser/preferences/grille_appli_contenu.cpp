/*
 * Turns a table of cells into one string and back, and does the same for a list of column widths.
 * Encoding fills each row up to the widest one and strips the separators from the cells, so that
 * decoding can split on them with no escaping. Decoding checks the two counts first, then the rows
 * against them, and gives nothing at the first mismatch. The widening of older tables works on
 * rows that are already decoded and goes one column at a time.
 */
#include "browser/preferences/grille_appli_contenu.h"

namespace {

const QChar kSeparateurCellule(0x00B6); // ¶
const QChar kFinLigne(0x00B7);          // ·
constexpr int kMaxColonnes = 16;
constexpr int kMaxLignes = 256;

QString Nettoyer(QString cellule) {
    cellule.remove(kSeparateurCellule);
    cellule.remove(kFinLigne);
    return cellule;
}

// Reads exactly four digits from `debut`; a text that ends too soon gives nothing. isDigit() also
// accepts the digits of other scripts, whose code minus '0' would be a wrong value, hence the
// second test.
std::optional<int> Nombre4(const QString &texte, int debut) {
    int valeur = 0;
    for (int i = debut; i < debut + 4; ++i) {
        if (i >= texte.size() || !texte[i].isDigit() || texte[i].unicode() > '9')
            return std::nullopt;
        valeur = valeur * 10 + (texte[i].unicode() - '0');
    }
    return valeur;
}

} // namespace

QString EncoderContenuGrille(const TableauCellules &lignes) {
    qsizetype colonnes = 0;
    for (const QStringList &ligne : lignes)
        colonnes = std::max(colonnes, ligne.size());
    // Two rows of three columns start the text with "00030002".
    QString texte = QStringLiteral("%1%2")
                        .arg(colonnes, 4, 10, QLatin1Char('0'))
                        .arg(lignes.size(), 4, 10, QLatin1Char('0'));
    for (const QStringList &ligne : lignes) {
        for (qsizetype c = 0; c < colonnes; ++c) {
            if (c > 0)
                texte += kSeparateurCellule;
            if (c < ligne.size())
                texte += Nettoyer(ligne[c]);
        }
        texte += kFinLigne;
    }
    return texte;
}

std::optional<TableauCellules> DecoderContenuGrille(const QString &texte) {
    const auto colonnes = Nombre4(texte, 0);
    const auto nombreLignes = Nombre4(texte, 4);
    if (!colonnes || !nombreLignes || *colonnes < 1 || *colonnes > kMaxColonnes ||
        *nombreLignes > kMaxLignes)
        return std::nullopt;
    // With zero rows the rest must be empty: splitting an empty text still gives one empty piece,
    // which fits the 0 + 1 expected below.
    QStringList morceaux = texte.mid(8).split(kFinLigne);
    // The text ends with a row end, which leaves one empty piece.
    if (morceaux.size() != *nombreLignes + 1 || !morceaux.last().isEmpty())
        return std::nullopt;
    morceaux.removeLast();
    TableauCellules lignes;
    for (const QString &morceau : morceaux) {
        QStringList cellules = morceau.split(kSeparateurCellule);
        if (cellules.size() > *colonnes)
            return std::nullopt;
        while (cellules.size() < *colonnes)
            cellules << QString();
        lignes << cellules;
    }
    return lignes;
}

QString EncoderLargeurs(const QList<int> &largeurs) {
    QStringList textes;
    for (int l : largeurs)
        textes << QString::number(l);
    return textes.join(QLatin1Char(','));
}

QList<int> DecoderLargeurs(const QString &texte) {
    QList<int> largeurs;
    for (const QString &morceau : texte.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int l = morceau.trimmed().toInt(&ok);
        // One bad number empties the whole list: dropping it alone would move the widths after it
        // to the wrong columns.
        if (!ok || l < 0 || l > 10000)
            return {};
        largeurs << l;
    }
    return largeurs;
}

TableauCellules MigrerColonnesGrille(TableauCellules lignes) {
    if (lignes.isEmpty())
        return lignes;
    const qsizetype colonnes = lignes.first().size();
    if (colonnes == 2) {
        for (qsizetype r = 0; r < lignes.size(); ++r) {
            // The resize comes first: it makes cell 2 exist, even in a row shorter than the
            // header. Cell 1 must then be moved before it is overwritten: "Nom", "Chemin" becomes
            // "Nom", "Prot", "Chemin".
            QStringList &ligne = lignes[r];
            ligne.resize(3);
            ligne[2] = ligne[1];
            ligne[1] = r == 0 ? QStringLiteral("Prot") : QString();
        }
    }
    // The size is read again, not taken from `colonnes`: a table that had two columns now has
    // three and needs this step as well.
    if (lignes.first().size() == 3) {
        for (qsizetype r = 0; r < lignes.size(); ++r)
            lignes[r] << (r == 0 ? QStringLiteral("Raw") : QString());
    }
    return lignes;
}
