// unzip: the copy window's zip mode, headless: the photos, RAW files and videos of an archive
// taken out into a destination folder and its backups by the same extraction.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "copy/extraction_zip.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>

namespace {

// Lists an archive, keeps the entries whose extension is a known photo, RAW or video type, and
// extracts them to a destination and up to two backup folders. Bad usage returns 2 before the
// archive is opened. Listing comes first because extraction works from the chosen entries stored
// in the options. The result is printed as one JSON line, and a complete extraction gives exit
// code 0.
int UsageUnzip(const char *raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe unzip --dest DIR [--backup DIR] [--backup2 "
                 "DIR] [--policy 1|3] ARCHIVE\n",
                 raison);
    return 2;
}

// The types the copy window takes out of an archive, those of the default preferences.
bool TypeRetenu(const QString &nom) {
    static const QStringList types{"JPG", "JPEG", "PSD", "PNG", "TIF", "TIFF", "AFPHOTO",
                                   "MTS", "MOV",  "MP4", "RW2", "CR2", "CR3",  "DNG",
                                   "NEF", "NRW",  "RAF", "ORF", "SRW", "X3F"};
    // Only the text after the last dot counts, in either case: "album/IMG.Jpg" is kept, while
    // "notes.txt" or a name without an extension is left out.
    return types.contains(QFileInfo(nom).suffix(), Qt::CaseInsensitive);
}

} // namespace

int ProbeUnzip(const std::vector<std::string> &args) {
    vistarel::copie::TOptionsExtraction options;
    QString sauvegarde, sauvegarde2;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { options.Archive = CheminArgument(f); }))
            break;
        const bool avecValeur =
            a == "--dest" || a == "--backup" || a == "--backup2" || a == "--policy";
        // One test for the four options that take a value, so the ++i in their branches cannot run
        // past the end of the arguments.
        if (avecValeur && i + 1 >= args.size())
            return UsageUnzip(("valeur manquante après " + a).c_str());
        if (a == "--dest") {
            options.Destination = CheminArgument(args[++i]);
        } else if (a == "--backup") {
            sauvegarde = CheminArgument(args[++i]);
        } else if (a == "--backup2") {
            sauvegarde2 = CheminArgument(args[++i]);
        } else if (a == "--policy") {
            const std::string &politique = args[++i];
            if (politique != "1" && politique != "3")
                return UsageUnzip("--policy vaut 1 ou 3");
            // Policy 1 sets the flag and 3 clears it; without --policy the options keep their own
            // default.
            options.IgnorerSiPresent = politique == "1";
        } else if (a.rfind("--", 0) == 0) {
            return UsageUnzip(("option inconnue : " + a).c_str());
        } else {
            // One archive per run: a later name replaces an earlier one.
            options.Archive = CheminArgument(a);
        }
    }
    if (options.Destination.isEmpty() || options.Archive.isEmpty())
        return UsageUnzip("--dest et l'archive sont obligatoires");
    // The list always holds --backup before --backup2, whatever their order on the command line.
    // An unset one is left out, so --backup2 alone becomes the first backup.
    for (const QString &dossier : {sauvegarde, sauvegarde2})
        if (!dossier.isEmpty())
            options.Sauvegardes << dossier;
    const auto application = ApplicationSonde();

    const vistarel::copie::TContenuZip contenu = vistarel::copie::ListerZip(options.Archive);
    // An archive that cannot be listed gets a shorter JSON line, with only the error and
    // "completed", and nothing is extracted.
    if (!contenu.Ok) {
        std::printf("{\"error\":%s,\"completed\":false}\n", JsonTexte(contenu.Erreur).c_str());
        return 1;
    }
    for (const vistarel::copie::TEntreeZip &e : contenu.Entrees)
        if (TypeRetenu(e.Nom))
            options.Entrees << e;
    // Without a mask, each entry keeps its own name.
    const std::atomic<bool> arret{false};
    const vistarel::copie::TResultatExtraction r = vistarel::copie::ExtraireZip(options, arret);
    // The failures are texts, not paths, so the array is built here entry by entry, with a comma
    // before each but the first; no failure gives [].
    std::string echecs = "[";
    for (qsizetype i = 0; i < r.Echecs.size(); ++i)
        echecs += (i ? "," : "") + JsonTexte(r.Echecs.at(i));
    echecs += "]";
    // Where the archive could not be read again, why.
    const std::string erreur =
        r.ErreurArchive.isEmpty() ? "" : ",\"error\":" + JsonTexte(r.ErreurArchive);
    // The "failed" array is followed directly by the optional error fragment, which brings its own
    // leading comma. When it is empty, the line stays valid JSON without an "error" key.
    std::printf("{\"extracted\":%s,\"backups\":%s,\"skipped\":%s,\"repaired\":%s,\"failed\":%s%s,"
                "\"completed\":%s}\n",
                JsonChemins(r.Extraits).c_str(), JsonChemins(r.Sauvegardes).c_str(),
                JsonChemins(r.Ignores).c_str(), JsonChemins(r.Repares).c_str(), echecs.c_str(),
                erreur.c_str(), r.Complet() ? "true" : "false");
    // The same Complet() answer feeds "completed" and the exit code, so the two agree.
    return r.Complet() ? 0 : 1;
}
