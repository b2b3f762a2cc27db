// The three ways of starting an outside program: the logged runner of the console tools, the
// runner that captures a tool's output, and the launcher of outside editors. None of them goes
// through a shell; none of them raises.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Output of a console tool.
struct TReponse {
    QString Retour;     // standard output, lines joined with CR LF
    bool Erreur = true; // the tool could not be started, or crashed
};

// The command line as the log shows it: the program and each argument, quoted with double
// quotes when it holds a blank or a double quote.
QString LigneCommandeLisible(const QString &programme, const QStringList &arguments);

// Logs the command with the next command number ("%.4d " + command line), runs it with no
// input and its output discarded, and waits for its end when asked (every caller asks).
// Returns false, after logging "Erreur d'exécution de la commande " + the command's number,
// when the program cannot start, crashes or exits with a non-zero code. Without a wait the
// program is started detached and only its start is reported.
bool LancerCommande(const QString &programme, const QStringList &arguments, bool attendre = true);

// Runs a console tool and captures its standard output (decoded as UTF-8 when valid, else as
// Windows-1252). Nothing is logged.
TReponse ExecuterConsole(const QString &programme, const QStringList &arguments,
                         bool attendre = true);

// Opens a file in an outside program, detached: the program with the file as its argument, in
// the given working folder or else the file's folder; with no program, the desktop's program
// for that file. Never waits: the editor lives on its own. The launch is logged with a command
// number. On failure logs "Erreur d'exécution de la commande " + that number, returns false
// and sets the French text for the user in *messageErreur (when given).
bool ExecuterProgramme(QWidget *fenetre, const QString &programme, const QString &fichier,
                       const QString &repertoireTravail, bool attendre,
                       QString *messageErreur = nullptr);
