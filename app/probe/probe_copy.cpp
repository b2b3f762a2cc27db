// copy: the real copy job, headless, with the options of the copy window.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"
#include "app/utilitaires.h"
#include "copy/thread_copier_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <charconv>
#include <cstdio>
#include <optional>

using vistarel::copie::TOnFinTraitement;
using vistarel::copie::TOptionsCopie;
using vistarel::copie::TThreadCopierPhotos;

namespace {

// The whole text must be a number: from_chars stops at the first character it can't use, so "12x"
// leaves fin short of the end and is refused, as are an empty text, a leading space or "+", and a
// value too big for int. "-90" is accepted.
std::optional<int> Entier(const std::string &texte) {
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    if (erreur != std::errc() || fin != texte.data() + texte.size())
        return std::nullopt;
    return valeur;
}

// Returns the exit code 2, so a caller can refuse and leave in one statement.
int Usage(const char *raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe copy --dest DIR [--backup DIR] [--backup2 DIR] "
                 "[--mask MASQUE] [--policy 1|2|3] [--raw] [--autorot] [--shift MINUTES] "
                 "[--start N] FICHIER...\n",
                 raison);
    return 2;
}

} // namespace

// Turns the arguments into TOptionsCopie, runs the copy thread under a local event loop until it
// finishes, then prints its final report as one JSON line on stdout. Errors in the arguments
// return 2 before the thread is created.
int ProbeCopy(const std::vector<std::string> &args) {
    TOptionsCopie options;
    options.Nom = QStringLiteral("probe");
    // Files keep their names unless --mask turns renaming on; the other renaming options only fill
    // in their fields.
    options.Renommage.Renomme = false;
    options.Renommage.DateRef = QDate::currentDate();
    options.RawExtensions =
        QStringList{"RW2", "CR2", "CR3", "DNG", "NEF", "NRW", "RAF", "ORF", "SRW", "X3F"};
    options.VideoExtensions = QStringList{"MTS", "MOV", "MP4"};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) {
                options.FichiersACopier << CheminArgument(f);
            }))
            break;
        // An option that takes a value must be listed here: this flag drives the check for a
        // missing value, the reading of valeur and the extra step at the end of the loop. Left
        // out, its value would be read as a file to copy.
        const bool avecValeur = a == "--dest" || a == "--backup" || a == "--backup2" ||
                                a == "--mask" || a == "--policy" || a == "--shift" ||
                                a == "--start";
        // Makes every args[i + 1] below valid.
        if (avecValeur && i + 1 >= args.size())
            return Usage(("valeur manquante après " + a).c_str());
        const QString valeur = avecValeur ? CheminArgument(args[i + 1]) : QString();
        if (a == "--dest") {
            options.RepDest1 = valeur;
        } else if (a == "--backup") {
            // The folder and its flag are set together, here and for --backup2.
            options.RepDest2 = valeur;
            options.FaireCopieSauvegarde1 = true;
        } else if (a == "--backup2") {
            options.RepDest3 = valeur;
            options.FaireCopieSauvegarde2 = true;
        } else if (a == "--mask") {
            options.Renommage.Renomme = true;
            options.Renommage.MasqueRenommage = valeur;
        } else if (a == "--policy") {
            // Numbers are read from the raw argument, not from valeur, which went through the path
            // conversion.
            const auto politique = Entier(args[i + 1]);
            if (!politique || *politique < 1 || *politique > 3)
                return Usage("--policy vaut 1, 2 ou 3");
            options.Renommage.ActionSiDoublon = *politique;
        } else if (a == "--shift") {
            const auto minutes = Entier(args[i + 1]);
            if (!minutes)
                return Usage("--shift attend un nombre entier de minutes");
            // "--shift 0" leaves the shift off, even after an earlier --shift; "--shift -90" turns
            // it on with minus ninety minutes.
            options.Renommage.DecalDate = *minutes != 0;
            options.Renommage.DecalMinutes = *minutes;
        } else if (a == "--start") {
            const auto depart = Entier(args[i + 1]);
            if (!depart)
                return Usage("--start attend un nombre entier");
            options.Renommage.IndiceDepart = *depart;
        } else if (a == "--raw") {
            options.CopierRAW = true;
        } else if (a == "--autorot") {
            options.Autorotation = true;
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("option inconnue : " + a).c_str());
        } else {
            options.FichiersACopier << CheminArgument(a);
        }
        // Skips the value just used; the branches above read it without moving i.
        if (avecValeur)
            ++i;
    }
    if (options.RepDest1.isEmpty())
        return Usage("--dest est obligatoire");

    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    // Built before travail and so destroyed after it; the connections below use it as their
    // receiver.
    QCoreApplication application(argc, argv);
    // These are globals, filled in before the thread starts so that nothing writes them while it
    // runs.
    RepertoireAppli = DeterminerRepertoireAppli();
    CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
    CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
    CheminExifTool = TrouverOutil(RepertoireAppli, QStringLiteral("exiftool"));
    CheminFFMpeg = TrouverOutil(RepertoireAppli, QStringLiteral("ffmpeg"));

    // Declared before travail because the lambda below writes to it by reference.
    TOnFinTraitement rapport;
    TThreadCopierPhotos travail(options);
    // With application as the context object, a signal emitted from the worker thread is queued
    // and the lambda runs on this thread, so rapport needs no lock.
    QObject::connect(&travail, &TThreadCopierPhotos::FinTraitement, &application,
                     [&](const TOnFinTraitement &fin) { rapport = fin; });
    // Calling quit before exec has started has no effect. Queued, it waits in the event queue, so
    // a job that ends at once still stops the loop.
    QObject::connect(&travail, &QThread::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    travail.start();
    application.exec();
    // The finished signal leaves the thread just before it has really ended; a QThread must not be
    // destroyed while running, so it is joined here.
    travail.wait();
    // Delivers what is still queued for this thread, so that rapport is complete before it is
    // read.
    QCoreApplication::processEvents();

    // The objects are built by hand: premier is true only for the first entry, which takes no
    // comma, and has to be set again before each object. Without entries the result is "{}".
    std::string destinations = "{";
    bool premier = true;
    for (auto it = rapport.Destinations.cbegin(); it != rapport.Destinations.cend(); ++it) {
        destinations += (premier ? "" : ",") + JsonChemin(it.key()) + ":" + JsonChemins(it.value());
        premier = false;
    }
    destinations += "}";
    std::string raisons = "{";
    premier = true;
    for (auto it = rapport.Raisons.cbegin(); it != rapport.Raisons.cend(); ++it) {
        raisons += (premier ? "" : ",") + JsonChemin(it.key()) + ":" + JsonTexte(it.value());
        premier = false;
    }
    raisons += "}";
    std::string renommes = "{";
    premier = true;
    for (auto it = rapport.NomsChanges.cbegin(); it != rapport.NomsChanges.cend(); ++it) {
        renommes += (premier ? "" : ",") + JsonChemin(it.key()) + ":" + JsonChemin(it.value());
        premier = false;
    }
    renommes += "}";
    // What was made again, folder by folder (destination and backups).
    QMap<QString, QStringList> reparesParDossier;
    // Cuts at the last slash: "/a/b/1.jpg" and "/a/b/2.jpg" are both listed under "/a/b". QMap
    // then gives the folders in sorted order.
    for (const QString &repare : rapport.Repares)
        reparesParDossier[repare.left(repare.lastIndexOf(QLatin1Char('/')))] << repare;
    std::string repares = "{";
    premier = true;
    for (auto it = reparesParDossier.cbegin(); it != reparesParDossier.cend(); ++it) {
        repares += (premier ? "" : ",") + JsonChemin(it.key()) + ":" + JsonChemins(it.value());
        premier = false;
    }
    repares += "}";
    // The temporary strings behind each c_str() live until the end of this statement, which is
    // long enough for printf.
    std::printf("{\"copied\":%s,\"skipped\":%s,\"failed\":%s,\"reasons\":%s,"
                "\"not_reached\":%s,\"repaired\":%s,\"renamed\":%s,\"destinations\":%s,"
                "\"completed\":%s}\n",
                JsonChemins(rapport.Copies).c_str(), JsonChemins(rapport.Ignores).c_str(),
                JsonChemins(rapport.Echecs).c_str(), raisons.c_str(),
                JsonChemins(rapport.NonTraites).c_str(), repares.c_str(),
                renommes.c_str(), destinations.c_str(), rapport.Termine ? "true" : "false");
    if (!rapport.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", rapport.Erreur.toUtf8().constData());
    // Skipped files don't count against the exit code; a failed file or a job that did not
    // complete gives 1.
    return rapport.Termine && rapport.Echecs.isEmpty() ? 0 : 1;
}
