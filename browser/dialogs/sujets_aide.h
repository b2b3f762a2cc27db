// The guide's topics the windows open, one per window or command that has help, written as
// the compiled help's addresses ("::/Vistarel.html#<section>|outline"): the text after "#" is
// the anchor of the guide's section. The preferences' own topics are in
// browser/preferences/aide_preferences.h.
#pragma once

#include <QStringList>

namespace vistarel::aide {

// The guide's beginning, opened by the main menu's "Aide de l'application".
QString SujetGeneral();
// The viewer's "Aide...".
QString SujetVisionneuse();
// The crop-to-ratio and resize tool ("Aide", "Aide Talmiro").
QString SujetRecadrage();
// The manual crop window ("Aide").
QString SujetRecadrageManuel();
// The GPS injection window ("Aide..."), and within it how track files are named.
QString SujetInjectionGPS();
QString SujetFichiersTraces();

// Every topic of the windows and commands, those above and the sections of the guide that
// tell the other windows (copies, deletion, phones, tagging, patchwork, stills, contact
// sheets, printing): each must have its section in the guide.
QStringList TousLesSujets();

} // namespace vistarel::aide
