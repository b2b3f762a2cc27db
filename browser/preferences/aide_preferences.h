// The help topics of the preferences page, one for each sub-page (the guide's sections).
#pragma once

#include <QString>

class QWidget;

// The topic of the entry of the preferences list (-1: none chosen, the general topic).
QString SujetAidePreferences(int entree);
