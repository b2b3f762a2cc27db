// Messages to the user. Each is also traced (platform/debug_trace), which is how the
// process tests see what a window said.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

void AfficherMessage(QWidget *parent, const QString &texte);
void AfficherAvertissement(QWidget *parent, const QString &texte);

// The account of a finished job, shown without waiting: the window stays usable behind it and
// nothing is held until it is read. The box frees itself when closed (named "BilanTravail").
QMessageBox *AfficherBilan(QWidget *parent, const QString &titre, const QString &texte,
                           const QString &details = {}, bool avertissement = false);

// A count with its noun and adjective agreeing, as French wants it: "0 photo taggée",
// "1 photo taggée", "3 photos taggées".
QString Compte(qsizetype n, const QString &singulier, const QString &pluriel);
