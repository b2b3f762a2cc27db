// The help topics of the preferences page, one for each sub-page, and the opening of the
// help at a topic.
#pragma once

#include <QString>

class QWidget;

// The topic of the entry of the preferences list (-1: none chosen, the general topic).
QString SujetAidePreferences(int entree);

// Opens the help file "Vistarel.chm" of the program folder at a topic (with the desktop's
// viewer, which may not go to the topic itself); says so in French when it is missing.
void OuvrirAide(QWidget *parent, const QString &sujet);
