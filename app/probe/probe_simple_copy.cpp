// simple-copy: the simple copy job, headless, with the simple copy window's options.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "copy/thread_copie_simple.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using vistarel::copie::TOnFinTraitement;
using vistarel::copie::TThreadCopierPhotos;
using vistarel::copie::TThreadCopieSimple;

namespace {

// Copies the given files to one folder through the simple copy thread and prints what became of
// them as one JSON line. The arguments are checked first, and a mistake there ends with 2 before
// the thread is built. The main thread then runs an event loop until the copy ends, and the report
// received by signal supplies both the JSON and the exit code.
int Usage(const char *raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe simple-copy --dest DIR [--raw] FICHIER...\n",
                 raison);
    return 2;
}

} // namespace

int ProbeSimpleCopy(const std::vector<std::string> &args) {
    QString dest;
    bool raw = false;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { fichiers << CheminArgument(f); }))
            break;
        if (a == "--dest") {
            if (i + 1 >= args.size())
                return Usage("valeur manquante après --dest");
            // The increment steps over the value, so a folder whose name begins with "--" is still
            // taken as the destination. A repeated --dest replaces the earlier one.
            dest = CheminArgument(args[++i]);
        } else if (a == "--raw") {
            raw = true;
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("option inconnue : " + a).c_str());
        } else {
            fichiers << CheminArgument(a);
        }
    }
    if (dest.isEmpty())
        return Usage("--dest est obligatoire");

    const auto application = ApplicationSonde();
    // Declared before the job, and so destroyed after it: the lambda below writes into it by
    // reference.
    TOnFinTraitement rapport;
    TThreadCopieSimple travail(
        QStringLiteral("probe"), dest, raw, fichiers,
        QStringList{"RW2", "CR2", "CR3", "DNG", "NEF", "NRW", "RAF", "ORF", "SRW", "X3F"});
    // The signal is declared by TThreadCopierPhotos, from which the simple copy thread derives.
    // With the application as receiver, the lambda runs in the main thread.
    QObject::connect(&travail, &TThreadCopierPhotos::FinTraitement, application.get(),
                     [&](const TOnFinTraitement &fin) { rapport = fin; });
    // Queued for the main loop, so the quit is kept even when the copy ends before exec() is
    // entered.
    QObject::connect(&travail, &QThread::finished, application.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    travail.start();
    application->exec();
    travail.wait();
    QCoreApplication::processEvents();

    std::string destinations = "{";
    // Writes the map by hand, with a comma before each key but the first: no entry gives {}, two
    // entries give {"a":…,"b":…}, each key being followed by its list of paths.
    for (auto it = rapport.Destinations.cbegin(); it != rapport.Destinations.cend(); ++it)
        destinations += (it == rapport.Destinations.cbegin() ? "" : ",") + JsonChemin(it.key()) +
                        ":" + JsonChemins(it.value());
    destinations += "}";
    std::printf("{\"copied\":%s,\"skipped\":%s,\"failed\":%s,\"reasons\":%s,"
                "\"not_reached\":%s,\"destinations\":%s,\"renamed\":%s,\"completed\":%s}\n",
                JsonChemins(rapport.Copies).c_str(), JsonChemins(rapport.Ignores).c_str(),
                JsonChemins(rapport.Echecs).c_str(), JsonTable(rapport.Raisons, false).c_str(),
                JsonChemins(rapport.NonTraites).c_str(), destinations.c_str(),
                JsonTable(rapport.NomsChanges, true).c_str(), rapport.Termine ? "true" : "false");
    if (!rapport.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", rapport.Erreur.toUtf8().constData());
    // Success needs both a completed run and an empty failure list. Skipped files do not count
    // against it.
    return rapport.Termine && rapport.Echecs.isEmpty() ? 0 : 1;
}
