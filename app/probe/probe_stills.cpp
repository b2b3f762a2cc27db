// vistarel-probe stills: the video stills window's extraction into a folder.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "tools/video_stills/extraction_video.h"

#include <QDir>

using namespace vistarel::video;

int ProbeStills(const std::vector<std::string> &args) {
    PreparerOutils();
    int secondes = 2;
    std::vector<QString> positionnels;
    for (size_t i = 0; i < args.size(); ++i) {
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { positionnels.push_back(CheminArgument(f)); }))
            break;
        if (args[i] == "--every" && i + 1 < args.size()) {
            const auto v = EntierArgument(args[++i]);
            if (!v || *v < 1)
                return ErreurUsage("--every : un nombre de secondes d'au moins 1.");
            secondes = *v;
        } else if (args[i].rfind("--", 0) == 0) {
            return ErreurUsage("Option inconnue.");
        } else {
            positionnels.push_back(CheminArgument(args[i]));
        }
    }
    if (positionnels.size() != 2)
        return ErreurUsage("stills --every SECONDES VIDEO DOSSIER");
    const QString video = positionnels[0];
    const QString dossier = positionnels[1];
    TRapportLot rapport;
    if (!PreparerRepertoire(dossier)) {
        rapport.Echec(video, QStringLiteral("Impossible de créer le dossier temporaire pour "
                                            "extraire les photos de la vidéo. Abandon de la "
                                            "procédure."));
        return rapport.Imprimer();
    }
    const bool ok = ExtraireImages(video, dossier, secondes);
    const QStringList noms = ListerImages(dossier);
    for (const QString &n : noms)
        rapport.Ecrit(video, QDir(dossier).filePath(n));
    if (!ok)
        rapport.Echec(video, QStringLiteral("ffmpeg n'a pas pu extraire les photos de la vidéo."));
    return rapport.Imprimer();
}
