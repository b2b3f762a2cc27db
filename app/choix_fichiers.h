// The program's file choosers. A photo named ".JPG", ".jpg" or ".Jpeg" is a photo to the pages,
// and must be one to the choosers too: Qt's name filters tell case apart on Linux, so every
// filter the program gives a chooser goes through FiltresSansCasse. And a chooser shows the
// columns of its detailed view whole ("Dernière modification", "339,5 Kio"), its files listed
// on a screen of 1366 x 768.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

// Filters written as usual, "Images JPEG (*.jpg *.jpeg);;Tous fichiers (*.*)", made into what
// the chooser needs: each extension matches in any case, and "all files" takes files without
// an extension too. The user reads the filters as they were written (with the chooser's
// option below).
QStringList FiltresSansCasse(const QString &filtres);
// The option a chooser needs for such filters: the patterns that match any case stay hidden.
inline constexpr QFileDialog::Option kOptionFiltresSansCasse = QFileDialog::HideNameFilterDetails;

// A chooser made ready for such filters (the option above, then the filters).
void DefinirFiltres(QFileDialog &dialogue, const QString &filtres);

// The chooser's answers, as QFileDialog's static functions give them, with filters that match
// any case.
QStringList ChoisirFichiers(QWidget *parent, const QString &titre, const QString &dossier,
                            const QString &filtres);
QString ChoisirFichier(QWidget *parent, const QString &titre, const QString &dossier,
                       const QString &filtres);
QString ChoisirNomEnregistrement(QWidget *parent, const QString &titre, const QString &nom,
                                 const QString &filtres);

// Once for the whole program, at start: every file chooser, as it shows, is given room for
// its columns and sizes them to their headers and values as its folder is read.
void ColonnesEntieresDansChoixFichiers(QApplication *application);
