// The files a folder shows as thumbnails, read directly from the folder (never from the tree's
// model, which fills itself later), and the paths the tree and the searches hand over.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vistarel::browser {

// The full paths of the folder's own files (hidden ones included, no subfolders) whose
// extension is in the lists, in display order: case ignored, ties case-sensitive so that
// IMG.JPG and img.jpg both stay. Nothing when the folder cannot be listed. When asked, the
// files' inode numbers in the same order (as the folder gives them, without a call per file),
// by which a file renamed meanwhile is recognised.
std::optional<QStringList> ListerFichiersAAfficher(const QString &dossier,
                                                   const QStringList &extensions,
                                                   std::vector<quint64> *inodes = nullptr);

// Display order of file names and paths: case ignored, ties in case-sensitive order so the
// order is total and two names that differ only by case both stay.
bool AvantDansLAffichage(const QString &a, const QString &b);

// Whether a path names a place of the file system: any absolute path.
bool EstCheminFichiers(const QString &chemin);

// A path typed or passed on the command line: blanks and control characters trimmed at both
// ends; nothing else changes (no letter is upper-cased).
QString NettoyerChemin(const QString &chemin);

// The folder behind a virtual node of the tree ("Documents", "Images", "Images enregistrées",
// "Pellicule", "Musique", "Vidéos"; with or without a final "/"), with a final "/"; empty for
// another text or when that folder does not exist.
QString DossierSpecial(const QString &texteArbre);

// The index of a path in a folder's list, comparing case-sensitively; -1 when absent.
int IndexFichier(const QStringList &fichiers, const QString &chemin);

} // namespace vistarel::browser
