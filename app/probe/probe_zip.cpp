// zip: the zip job, headless.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "copy/zip_photos.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int Usage(const char *raison) {
    std::fprintf(stderr, "%s\nUtilisation : vistarel-probe zip --out ARCHIVE FICHIER...\n", raison);
    return 2;
}

} // namespace

// Returns 0 when the job finished with no failed file, 1 otherwise, and 2 when the command line is
// wrong. Unlike the argument errors, a job that fails still prints its JSON report.
int ProbeZip(const std::vector<std::string> &args) {
    QString archive;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { fichiers << CheminArgument(f); }))
            break;
        if (a == "--out") {
            if (i + 1 >= args.size())
                return Usage("valeur manquante après --out");
            // With several --out options the last one wins, since the value is simply overwritten.
            archive = CheminArgument(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("option inconnue : " + a).c_str());
        } else {
            fichiers << CheminArgument(a);
        }
    }
    // An empty value given to --out ends up here too, just like a missing option.
    if (archive.isEmpty())
        return Usage("--out est obligatoire");
    const auto application = ApplicationSonde();
    // No one was asked: a taken name gets a number, and the report says which.
    vistarel::copie::TTravailZip travail(fichiers, archive, false);
    const vistarel::copie::TResultatZip r = travail.Executer();
    // Holds at most one entry, from the name asked for to the name really used. If a.zip was
    // requested and r.Archive is another path, the report maps a.zip to that path; if they are
    // equal, or r.Archive is empty, the map stays empty.
    QMap<QString, QString> renommee;
    if (!r.Archive.isEmpty() && r.Archive != archive)
        renommee.insert(archive, r.Archive);
    std::printf("{\"archive\":%s,\"added\":%s,\"failed\":%s,\"reasons\":%s,"
                "\"not_reached\":%s,\"renamed\":%s,\"completed\":%s}\n",
                JsonChemin(r.Archive).c_str(), JsonTable(r.Ajoutes, true).c_str(),
                JsonChemins(r.Echecs).c_str(), JsonTable(r.Raisons, false).c_str(),
                JsonChemins(r.NonTraites).c_str(), JsonTable(renommee, true).c_str(),
                r.Termine ? "true" : "false");
    // The error text goes to stderr so that stdout carries nothing but the JSON line.
    if (!r.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", r.Erreur.toUtf8().constData());
    // The && binds before the ?:, so both conditions must hold for 0: a job that ran to its end
    // with one file in Echecs returns 1.
    return r.Termine && r.Echecs.isEmpty() ? 0 : 1;
}
