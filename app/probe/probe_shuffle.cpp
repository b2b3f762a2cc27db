// shuffle: the shuffle job, headless.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "copy/melange_photos.h"

#include <QCoreApplication>
#include <QFile>

#include <charconv>
#include <cstdio>

using vistarel::copie::TOptionsMelange;
using vistarel::copie::TResultatMelange;
using vistarel::copie::TTravailMelange;

namespace {

// Turns a command line into job options, runs the shuffle job on its own thread and prints its
// report as one JSON line. Usage errors leave with 2 before any application object or thread
// exists. After that the main thread waits in an event loop, because the report comes as a signal
// and is copied into a local that the printing code reads once the thread has ended.
int Usage(const char *raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe shuffle --dest DIR --base NOM [--seed N] "
                 "[--csv] FICHIER...\n",
                 raison);
    return 2;
}

} // namespace

int ProbeShuffle(const std::vector<std::string> &args) {
    TOptionsMelange options;
    // Notes that --base was given instead of testing the name, so an empty base name is accepted,
    // while a destination that comes out empty is refused.
    bool base = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { options.Photos << CheminArgument(f); }))
            break;
        if (a == "--dest" || a == "--base" || a == "--seed") {
            if (i + 1 >= args.size())
                return Usage(("valeur manquante après " + a).c_str());
            const std::string &v = args[++i];
            if (a == "--dest") {
                options.Dossier = CheminArgument(v);
            } else if (a == "--base") {
                options.BaseNom = CheminArgument(v);
                base = true;
            } else {
                std::uint64_t graine = 0;
                // The end pointer must reach the end of the value: "12" gives 12, while "12x"
                // stops at the x and is refused. An empty value, a sign or a number beyond 64 bits
                // is refused too.
                const auto [fin, erreur] = std::from_chars(v.data(), v.data() + v.size(), graine);
                if (erreur != std::errc() || fin != v.data() + v.size())
                    return Usage("--seed attend un nombre entier positif");
                options.Graine = graine;
            }
        } else if (a == "--csv") {
            options.CreerFichierCorrespondance = true;
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("option inconnue : " + a).c_str());
        } else {
            options.Photos << CheminArgument(a);
        }
    }
    if (options.Dossier.isEmpty() || !base)
        return Usage("--dest et --base sont obligatoires");
    const auto application = ApplicationSonde();
    TResultatMelange r;
    TTravailMelange travail(options);
    // The application object is the receiver, so a report emitted from the job's thread is copied
    // in the main thread.
    QObject::connect(&travail, &TTravailMelange::Fin, application.get(),
                     [&](const TResultatMelange &fin) { r = fin; });
    // Queued, so that a job ending before exec() starts still stops the loop: the quit waits among
    // the posted events, whereas a direct call made that early would be lost. Both connections
    // must stand before start().
    QObject::connect(&travail, &QThread::finished, application.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    travail.start();
    application->exec();
    travail.wait();
    // Delivers what is still posted to the main thread after the loop has stopped, so that the
    // report is in place before it is printed.
    QCoreApplication::processEvents();

    std::printf("{\"written\":%s,\"renamed\":%s,\"failed\":%s,\"reasons\":%s,"
                "\"not_reached\":%s,\"completed\":%s}\n",
                JsonTable(r.Ecrits, true).c_str(), JsonTable(r.Renommes, true).c_str(),
                JsonChemins(r.Echecs).c_str(), JsonTable(r.Raisons, false).c_str(),
                JsonChemins(r.NonTraites).c_str(), r.Termine ? "true" : "false");
    if (!r.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", r.Erreur.toUtf8().constData());
    // Only Termine decides the exit code; the failed photos are listed in the JSON without taking
    // part in this test.
    return r.Termine ? 0 : 1;
}
