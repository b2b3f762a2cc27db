// vistarel-probe select --criteria JSON FOLDER: the advanced selection's folder-tree search
// with the shown types of the default preferences; the selected paths, one a line, in walk
// order. Exit 0, or 1 with the reason on stderr.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"

#include "browser/marking/recherche_selection.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

int ProbeSelect(const std::vector<std::string> &arguments) {
    std::vector<std::string> args = arguments;
    if (args.size() == 4 && args[2] == "--") // the folder after the end of the options
        args.erase(args.begin() + 2);
    if (args.size() != 3 || args[0] != "--criteria") {
        std::fprintf(stderr, "Utilisation : vistarel-probe select --criteria JSON DOSSIER\n");
        return 2;
    }
    QString erreur;
    const auto criteres =
        vistarel::browser::CriteresDepuisJson(QByteArray::fromStdString(args[1]), &erreur);
    if (!criteres) {
        std::fprintf(stderr, "%s\n", erreur.toUtf8().constData());
        return 1;
    }
    const QString dossier = CheminArgument(args[2]);
    if (!vistarel::platform::PathInfo(dossier).isDir()) {
        std::fprintf(stderr, "Le répertoire %s n'existe pas.\n", args[2].c_str());
        return 1;
    }
    const QStringList types{"JPG",  "JPEG",    "PSD", "PNG", "TIF",
                            "TIFF", "AFPHOTO", "MTS", "MOV", "MP4"};
    const auto resultat = vistarel::browser::RechercherDansRepertoire(dossier, types, *criteres);
    for (const QString &chemin : resultat.Selection)
        std::printf("%s\n", vistarel::platform::PathBytes(chemin).constData());
    return 0;
}
