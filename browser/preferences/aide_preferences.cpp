/*
 * Maps a row of the preferences list to a help topic, falling back on the general one.
 */
#include "browser/preferences/aide_preferences.h"

QString SujetAidePreferences(int entree) {
    // Each sub-page of the list, in its order, has its own topic.
    static const char *const kSujets[] = {
        "::/Vistarel.html#3.1.Page « Affichage » :|outline",
        "::/Vistarel.html#3.2.Page « Répertoires » :|outline",
        "::/Vistarel.html#3.4.Page « Fichiers affichés » :|outline",
        "::/Vistarel.html#3.6.Page « Application externe » :|outline",
        "::/Vistarel.html#3.7.Page « Fichiers Log » :|outline",
    };
    // The index is a position, not a section number: 2 gives section 3.4. Both -1 and 5 fall
    // through to the general topic.
    if (entree >= 0 && entree < int(std::size(kSujets)))
        return QString::fromUtf8(kSujets[entree]);
    return QStringLiteral("::/Vistarel.html#1.Ce qu'il vous permet de faire :|outline");
}
