// Start-up steps that do not need the windows: the settings file's migration, the version
// text and the splash timing.
#pragma once

#include <QString>

#include <cstdint>

// Copies "Vistarel.ini" to "VistarelV6.ini" in the program folder when only the old file
// exists. Returns true when "VistarelV6.ini" was missing (whether or not a copy was made).
bool MigrerFichierIni(const QString &repertoireAppli);

// Numbers, sizes and dates shown to the user are French whatever the system's locale (a
// machine set to C.UTF-8 or English would show "12 Dec 2026" and "3,653"). Files and command
// lines never go through the locale.
void AppliquerLocaleFrancaise();

// Qt's own French texts (standard buttons, file and print dialogs), from the translations
// installed with Qt, and the few words those lack (the file dialogs' "Folder", "Drive", the
// print dialog's two-sided printing and its printer properties).
// Loaded once per process; returns whether Qt's base texts were found.
bool ChargerTraductionsQt();

// Before the application object exists: the dates Qt shows through the system's locale (the
// file dialogs' columns) are French too, unless the user forced every category (LC_ALL).
void PreparerDatesSysteme();

// The version of the running program as three numbers joined by points.
QString VersionExecutable();

// The splash stays up until this long after start.
constexpr std::uint32_t kDureeSplashMs = 5000;

// What is left of the splash's time, from the start tick and the current tick (modulo 2^32).
std::uint32_t DelaiRestantSplash(std::uint32_t tickDemarrage, std::uint32_t maintenant);
