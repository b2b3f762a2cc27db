#include "browser/preferences/aide_preferences.h"

#include "app/commandes.h"
#include "app/journal.h"
#include "app/messages.h"
#include "app/utilitaires.h"

#include <QFileInfo>

QString SujetAidePreferences(int entree) {
    // Each sub-page of the list, in its order, has its own topic.
    static const char *const kSujets[] = {
        "::/Vistarel.html#3.1.Page « Affichage » :|outline",
        "::/Vistarel.html#3.2.Page « Répertoires » :|outline",
        "::/Vistarel.html#3.4.Page « Fichiers affichés » :|outline",
        "::/Vistarel.html#3.6.Page « Application externe » :|outline",
        "::/Vistarel.html#3.7.Page « Fichiers Log » :|outline",
    };
    if (entree >= 0 && entree < int(std::size(kSujets)))
        return QString::fromUtf8(kSujets[entree]);
    return QStringLiteral("::/Vistarel.html#1.Ce qu'il vous permet de faire :|outline");
}

void OuvrirAide(QWidget *parent, const QString &sujet) {
    const QString fichier = RepertoireAppli + QStringLiteral("Vistarel.chm");
    EcrireLog(QStringLiteral("Aide : ") + fichier + sujet);
    if (!QFileInfo::exists(fichier)) {
        AfficherMessage(parent, QStringLiteral("L'aide n'est pas installée : le fichier « %1 » "
                                               "est introuvable.")
                                    .arg(fichier));
        return;
    }
    QString erreur;
    if (!ExecuterProgramme(parent, QString(), fichier, QString(), false, &erreur))
        AfficherMessage(parent, erreur);
}
