// vistarel-probe rotate [--trim] FILE 90|270: the thumbnail menu's lossless turn, headless.
// Prints one JSON line ("file", "ok", "error": null or the French text, "trim": the columns and
// rows of pixels the edges would lose or lost, else null, and the report's "failed",
// "reasons", "not_reached", "completed"); exit 0 when the photo was turned, 1 otherwise. A
// turn that would lose edge pixels is refused without --trim.
#include "app/probe/probe_arguments.h"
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
    std::vector<std::string> restants;
    bool rognageAccepte = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { restants.push_back(f); }))
            break;
        if (a == "--trim")
            rognageAccepte = true;
        else
            restants.push_back(a);
    }
    if (restants.size() != 2 || (restants[1] != "90" && restants[1] != "270")) {
        std::fprintf(stderr, "Utilisation : vistarel-probe rotate [--trim] FICHIER 90|270\n");
        return 2;
    }
    int argc = 1;
    char nom[] = "vistarel-probe";
    char *argv[] = {nom, nullptr};
    QCoreApplication application(argc, argv);
    // The tools are looked up as the program does: its folder first, then PATH.
    RepertoireAppli = DeterminerRepertoireAppli();
    QDir().mkpath(RepertoireAppli);
    CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
    CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
    const QString fichier = CheminArgument(restants[0]);
    const auto resultat =
        vistarel::browser::TournerPhoto(fichier, std::stoi(restants[1]), rognageAccepte);
    const std::string cle = JsonString(restants[0]);
    const std::string erreur =
        resultat.Reussi
            ? std::string("null")
            : JsonString(vistarel::platform::DisplayPath(resultat.Erreur).toStdString());
    const std::string rognage =
        resultat.PixelsPerdus.isValid()
            ? fmt::format("[{},{}]", resultat.PixelsPerdus.width(), resultat.PixelsPerdus.height())
            : std::string("null");
    std::printf("{\"file\": %s, \"ok\": %s, \"error\": %s, \"trim\": %s, \"failed\": [%s], "
                "\"reasons\": {%s}, \"not_reached\": [], \"completed\": %s}\n",
                cle.c_str(), resultat.Reussi ? "true" : "false", erreur.c_str(), rognage.c_str(),
                resultat.Reussi ? "" : cle.c_str(),
                resultat.Reussi ? "" : (cle + ": " + erreur).c_str(),
                resultat.Reussi ? "true" : "false");
    if (!resultat.Reussi)
        std::fprintf(stderr, "%s\n", resultat.Erreur.toStdString().c_str());
    return resultat.Reussi ? 0 : 1;
}
