// What the copy window needs from the window that opens it (the main window), handed over as
// values and callbacks so that the copy module never depends on the browser.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QThread;

namespace vistarel::platform {
class FormStorage;
}

namespace vistarel::copie {

struct TContexteCopie {
    // Extensions without dot, as typed in the preferences.
    QStringList RawExtensions;
    QStringList ExtensionsPhotos;
    QStringList ExtensionsVideos;
    bool TraiterRAW = false;
    bool CreerPIV = false;
    bool AfficheRepertoireDestination = false;
    // Stored properties of the window; none when null.
    vistarel::platform::FormStorage *Stockage = nullptr;
    // Clears the marked list without asking.
    std::function<void()> EffacerListe;
    // Takes a created job (not started) into the copy queue under its name and arms the
    // launcher; the queue owns it from then on.
    std::function<void(QThread *job, const QString &nom)> MettreEnFile;
    // The folder tree shows a folder.
    std::function<void(const QString &dossier)> OuvrirDossier;
    // The generic question window: the text and up to three button captions; answers the
    // button pressed (1 to 3), 0 when closed without a choice.
    std::function<int(const QString &texte, const QStringList &boutons)> Question;
    // A message to the user.
    std::function<void(const QString &texte)> Message;
    // A yes/no task dialog with its title; true for yes.
    std::function<bool(const QString &titre, const QString &texte)> OuiNon;
    // The opener's clock: runs the action on the context's thread after the delay, unless
    // cancelled by its id (never 0) or the context is gone. A timer of the window when unset.
    std::function<int(qint64 delaiMs, QObject *contexte, std::function<void()> action)> Planifier;
    std::function<void(int id)> Annuler;
};

} // namespace vistarel::copie
