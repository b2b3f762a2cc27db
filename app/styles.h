// The visual styles offered to the user: the system's own look and "Onyx Blue", the dark
// look the program opens with.
#pragma once

#include <QString>
#include <QStringList>

// The system style first, as the style list of the preferences shows them.
QStringList StylesDisponibles();

// The name of the style applied last; empty before any.
QString StyleApplique();

// Applies a style by name; an unknown name is reported in a message box and the current
// look is kept. Returns whether the style was applied.
bool AppliquerStyle(const QString &nom);
