// The marked list: the full paths of the marked photos and videos in marking order, with the
// size of each file kept beside it so the total is updated as marks come and go. No widgets:
// the list box, the labels and the buttons of the main window follow its changed() signal.
// Paths compare case-sensitively (IMG.JPG and img.jpg are two files).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vistarel::browser {

class TListeMarques : public QObject {
    Q_OBJECT
public:
    explicit TListeMarques(QObject *parent = nullptr);

    const QStringList &Chemins() const { return chemins_; }
    int Nombre() const { return int(chemins_.size()); }
    bool Contient(const QString &chemin) const { return tailles_.contains(chemin); }
    int IndexDe(const QString &chemin) const;
    // Total size in bytes of the marked files; a file whose size could not be read counts 0.
    qint64 TailleFichiersMarques() const { return total_; }

    // Appends a path not yet marked; its size is read from the disk, or given by a caller
    // that already knows it (a thumbnail frame). False when already marked or empty.
    bool Ajouter(const QString &chemin);
    bool Ajouter(const QString &chemin, qint64 taille);
    // Appends every path not yet marked, in order; the number appended.
    int AjouterTous(const QStringList &chemins);
    bool Retirer(const QString &chemin);
    // A marked file known under a new name (renamed here or outside): same place, same size.
    // False when the old name is not marked or the new one already is.
    bool Renommer(const QString &ancien, const QString &nouveau);
    bool RetirerLigne(int index);
    // Exchanges a line with its neighbour (sens -1 up, 1 down); false at either end.
    bool Deplacer(int index, int sens);
    void Vider();
    // Case-insensitive order, ties in case-sensitive order so the result is stable.
    void Trier();
    // Toggles one file; returns whether it is marked afterwards.
    bool Basculer(const QString &chemin);
    // Reads every file's size again (after files changed outside the program).
    void RelireTailles();

    // "LesFichiersMarques.txt": one path a line, UTF-8. Loading reads UTF-8 with or without
    // byte-order mark, else Windows-1252; blank lines and repeated paths are skipped. A
    // missing file gives an empty list and true. Saving goes through an atomic replacement.
    bool Charger(const QString &fichier);
    bool Enregistrer(const QString &fichier, QString *erreur = nullptr) const;

    // ".lst" files: the total size in decimal on the first line, then one path a line.
    bool EnregistrerLst(const QString &fichier, QString *erreur = nullptr) const;
    void RemplacerPar(const QStringList &chemins);
    // The number of paths appended (those already marked are skipped).
    int Fusionner(const QStringList &chemins);

signals:
    // Any change of the paths, their order or the total.
    void modifiee();

private:
    bool ajouterSansSignal(const QString &chemin, qint64 taille);

    QStringList chemins_;
    QHash<QString, qint64> tailles_;
    qint64 total_ = 0;
};

// The paths of a ".lst" file (or of the marked-list file): text decoded as above, lines
// trimmed of their line ends, blank lines and repeated paths skipped, and a first line that
// begins with a digit (the size line) dropped. Nothing when the file cannot be read.
std::optional<QStringList> LireListeChemins(const QString &fichier);

// "LesFichiersMarques.txt" in the program folder (given with its final "/").
inline QString CheminFichierMarques(const QString &repertoireAppli) {
    return repertoireAppli + QStringLiteral("LesFichiersMarques.txt");
}

// The size of a file, 0 when it cannot be read.
qint64 TailleFichierOuZero(const QString &chemin);

// File types of the ".lst" dialogs, in Qt's filter syntax.
inline const char *const FiltreFichiersListes = "Fichiers de listes (*.lst);;Tous fichiers (*)";

// "Taille sélection :  1 234 Koctets" in the user's locale (thousands separators, no decimals).
QString TexteTailleSelection(qint64 octets);
// "1 photo/vidéo marquée." / "3 photos/vidéos marquées."
QString TexteNombreMarques(int n);

} // namespace vistarel::browser
