// The debug log: kept in memory for the whole run, written at exit when the preference
// "Enregistrer un fichier Log (pour aider à la recherche des bugs)" is on. Appends come from
// the main thread and the copy threads; one lock keeps every line whole.
#pragma once

#include <QString>
#include <QStringList>

// Appends a tab followed by the text.
void EcrireLog(const QString &texte);

// Appends a line as it is (the start line, numbered command lines).
void AjouterLigneLog(const QString &ligne);

// Takes the next command number (the first of a run is 1) and logs "%.4d " + the command
// line under the same lock, so numbers and lines stay in order between threads.
int JournaliserCommande(const QString &ligneCommande);

// The current command number, for the failure line "Erreur d'exécution de la commande N".
int CompteurCommandes();

QStringList LignesLog();

// Starts a fresh log: the line "Démarrage " + executable path + " " + the start stamp.
void DemarrerJournal(const QString &cheminExecutable, const QString &horodatageDemarrage);

// Writes the lines to the file in UTF-8 with CR LF ends, replacing any file of that name.
// Returns false when the file cannot be written.
bool EcrireFichierLog(const QString &nomFichier);
