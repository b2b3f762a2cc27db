// vistarel-probe rotate FILE 90|270: the thumbnail menu's lossless turn, headless. Prints one
// JSON line ("file", "ok", "error": null or the French text); exit 0 when the photo was
// turned, 1 otherwise.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"

#include "app/utilitaires.h"
#include "browser/thumbnails/actions_photo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

int ProbeRotate(const std::vector<std::string> &args) {
    if (args.size() != 2 || (args[1] != "90" && args[1] != "270")) {
        std::fprintf(stderr, "Utilisation : vistarel-probe rotate FICHIER 90|270\n");
        return 2;
    }
    int argc = 1;
    char nom[] = "vistarel-probe";
    char *argv[] = {nom, nullptr};
    QCoreApplication application(argc, argv);
    // The tools are looked up as the program does: its folder first, then PATH; its work
    // files go to its folder.
    RepertoireAppli = DeterminerRepertoireAppli();
    QDir().mkpath(RepertoireAppli);
    CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
    CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
    const QString fichier = QFile::decodeName(args[0].c_str());
    const auto resultat = vistarel::browser::TournerPhoto(fichier, std::stoi(args[1]));
    const std::string erreur =
        resultat.Reussi ? std::string("null") : JsonString(resultat.Erreur.toStdString());
    std::printf("{\"file\": %s, \"ok\": %s, \"error\": %s}\n", JsonString(args[0]).c_str(),
                resultat.Reussi ? "true" : "false", erreur.c_str());
    return resultat.Reussi ? 0 : 1;
}
