// The favourite folders: an ordered list of folder paths without repeats (case-sensitive).
#pragma once

#include <QStringList>

namespace vistarel::browser {

// Adds a folder unless it is already there; false then, and the window says
// MessageFavoriDejaPresent. The list stays sorted as the favourites page shows it.
bool AjouterFavori(QStringList &favoris, const QString &dossier);

inline const char *const MessageFavoriDejaPresent = "Ce favoris est déjà dans la liste.";

} // namespace vistarel::browser
