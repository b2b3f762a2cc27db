// vistarel-probe stills: the video stills window's extraction, into a folder of the user's.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "tools/video_stills/extraction_video.h"

using namespace vistarel::video;

// Takes pictures out of one video every so many seconds, two by default, and reports the fate of
// each. A single call to ExtraireImagesVers does the extraction; the rest checks the arguments and
// sorts the result into a batch report, whose Imprimer supplies the exit code.
int ProbeStills(const std::vector<std::string> &args) {
    PreparerOutils();
    int secondes = 2;
    std::vector<QString> positionnels;
    for (size_t i = 0; i < args.size(); ++i) {
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { positionnels.push_back(CheminArgument(f)); }))
            break;
        // An --every with nothing after it fails this test and ends in the unknown option branch
        // below.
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
    const TExtractionVers r = ExtraireImagesVers(video, dossier, secondes);
    // A general error is charged to the video itself and ends the run before any still is looked
    // at.
    if (!r.Erreur.isEmpty()) {
        rapport.Echec(video, r.Erreur);
        return rapport.Imprimer();
    }
    for (const TStillPlacee &still : r.Stills) {
        // Each still falls into one case: a written path, else an error, else neither, which means
        // that it was not reached. A written path that differs from the planned one is also
        // reported as a rename.
        if (!still.Ecrit.isEmpty()) {
            rapport.Ecrit(video, still.Ecrit);
            if (still.Ecrit != still.Prevu)
                rapport.Renomme(still.Prevu, still.Ecrit);
        } else if (!still.Erreur.isEmpty()) {
            rapport.Echec(still.Prevu, still.Erreur);
        } else {
            rapport.NonAtteint(still.Prevu);
        }
    }
    // Added after the stills, so those already written remain in the report beside the video's
    // failure.
    if (!r.Extrait)
        rapport.Echec(video, QStringLiteral("ffmpeg n'a pas pu extraire les photos de la vidéo."));
    return rapport.Imprimer();
}
