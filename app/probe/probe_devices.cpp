// devices and fetch: phones and cameras through libgphoto2, headless. A folder opened with
// "--port disk:FOLDER" stands for a phone (libgphoto2's "Directory Browse" camera), so the
// real backend and the real fetch are exercised without one.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"
#include "copy/transfert_appareil.h"
#include "platform/portable_devices_gphoto2.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <optional>

using vistarel::platform::GPhoto2Devices;
using vistarel::platform::PortableDeviceInfo;
using vistarel::platform::PortableObject;

namespace {

std::string Utf8(const QString &texte) {
    return texte.toUtf8().toStdString();
}

// Returns 2 for the caller to pass on as its exit code.
int Usage(const std::string &raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe devices [--port disk:DOSSIER]\n"
                 "              vistarel-probe fetch (--device N | --port disk:DOSSIER) --dest "
                 "DOSSIER CHEMIN...\n"
                 "N : le rang de l'appareil dans la liste de devices, à partir de 1 ; CHEMIN : "
                 "tel que l'appareil le montre (\"/DCIM/100/IMG_0001.JPG\").\n",
                 raison.c_str());
    return 2;
}

// "disk:" followed by an existing folder (by its own bytes), made absolute.
std::optional<QString> PortDossier(const std::string &valeur, std::string *raison) {
    // The prefix is checked before anything is cut, so dropping five characters below is valid
    // both in the converted text and in the raw bytes used for the message.
    const QString port = CheminArgument(valeur);
    if (!port.startsWith(QLatin1String("disk:"))) {
        *raison = "--port attend disk:DOSSIER";
        return std::nullopt;
    }
    const vistarel::platform::PathInfo dossier(port.mid(5));
    if (!dossier.isDir()) {
        *raison = "dossier introuvable : " + valeur.substr(5);
        return std::nullopt;
    }
    // Absolute because ProbeFetch finds its device again by comparing this text with the port the
    // backend lists.
    return QStringLiteral("disk:") + dossier.absoluteFilePath();
}

// Both commands list through this filter, so that a rank given to fetch counts the same kinds of
// devices as those devices prints. An error is left in erreur, and whatever was listed is still
// returned.
QList<PortableDeviceInfo> Retenus(GPhoto2Devices &appareils, QString *erreur) {
    QList<PortableDeviceInfo> r;
    for (const auto &a : appareils.listDevices(erreur))
        if (vistarel::platform::IsWantedPortableDevice(a))
            r << a;
    return r;
}

// Built at the first call and kept until the process ends; argc and argv are static because
// QCoreApplication goes on referring to them.
QCoreApplication &Application() {
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

} // namespace

// Prints one JSON object per line for each device kept. The Nth line is rank N for fetch --device
// when no --port is given here, because fetch then opens its list without extra ports.
int ProbeDevices(const std::vector<std::string> &args) {
    QStringList ports;
    for (size_t i = 0; i < args.size(); ++i) {
        // A closing "--" is accepted only as the last argument; anywhere else it falls into the
        // refusal below, as this command takes no operands.
        if (args[i] == "--" && i + 1 == args.size())
            break; // no operand follows the options
        if (args[i] != "--port" || i + 1 >= args.size())
            return Usage("argument inattendu : " + args[i]);
        std::string raison;
        const auto port = PortDossier(args[++i], &raison);
        if (!port)
            return Usage(raison);
        ports << *port;
    }
    Application();
    GPhoto2Devices appareils(ports);
    QString erreur;
    for (const auto &a : Retenus(appareils, &erreur))
        std::printf("{\"name\":%s,\"port\":%s}\n", JsonString(Utf8(a.name)).c_str(),
                    JsonChemin(a.port).c_str());
    // A listing error goes to stderr beside the devices found and leaves the exit code at 0.
    if (!erreur.isEmpty())
        std::fprintf(stderr, "%s\n", Utf8(erreur).c_str());
    return 0;
}

// Finds the device by rank or by port, opens a session, looks up each path on it, then hands the
// files found to the transfer. Failures of the lookup and of the transfer end up in one list, from
// which the JSON line and the exit code are made. Arguments are refused with 2, a device that
// can't be found or opened gives 1.
int ProbeFetch(const std::vector<std::string> &args) {
    std::optional<int> rang;
    std::optional<QString> port;
    QString destination;
    QStringList chemins;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { chemins << CheminArgument(f); }))
            break;
        const bool avecValeur = a == "--device" || a == "--port" || a == "--dest";
        if (avecValeur && i + 1 >= args.size())
            return Usage("valeur manquante après " + a);
        if (a == "--device") {
            int n = 0;
            const std::string &v = args[++i];
            const auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The whole text must be a number of at least 1: "2x" and "0" are both refused. The
            // upper bound has to wait for the device list.
            if (ec != std::errc() || fin != v.data() + v.size() || n < 1)
                return Usage("--device attend un rang à partir de 1");
            rang = n;
        } else if (a == "--port") {
            std::string raison;
            port = PortDossier(args[++i], &raison);
            if (!port)
                return Usage(raison);
        } else if (a == "--dest") {
            destination = CheminArgument(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            return Usage("option inconnue : " + a);
        } else {
            chemins << CheminArgument(a);
        }
    }
    // Equal when both are given or neither is, so exactly one gets through.
    if (rang.has_value() == port.has_value())
        return Usage("--device ou --port, l'un des deux");
    if (destination.isEmpty() || !vistarel::platform::PathInfo(destination).isDir())
        return Usage("--dest doit nommer un dossier existant");

    Application();
    // With --device the list is empty, and the rank counts only what the backend finds by itself.
    GPhoto2Devices appareils(port ? QStringList{*port} : QStringList{});
    QString erreur;
    const QList<PortableDeviceInfo> liste = Retenus(appareils, &erreur);
    std::optional<PortableDeviceInfo> appareil;
    // The port must match and the entry must be marked as requested, so another device in the list
    // isn't taken for the folder.
    for (const auto &a : liste)
        if (port && a.requested && a.port == *port)
            appareil = a;
    // Ranks start at 1 and the list at 0: rank 2 takes liste.at(1). A rank of 3 among two devices
    // leaves appareil empty and ends in the error below.
    if (rang && *rang <= liste.size())
        appareil = liste.at(*rang - 1);
    if (!appareil) {
        std::fprintf(stderr, "Appareil introuvable. %s\n", Utf8(erreur).c_str());
        return 1;
    }
    auto session = appareils.open(*appareil, &erreur);
    if (!session) {
        std::fprintf(stderr, "%s\n", Utf8(erreur).c_str());
        return 1;
    }

    QList<PortableObject> objets;
    QList<std::pair<QString, QString>> echecs;
    // Only files reach the transfer. A path that can't be looked up, or that is a folder, is noted
    // with its reason and the others go on.
    for (const QString &chemin : chemins) {
        QString raison;
        const auto objet = session->properties(chemin, &raison);
        if (!objet)
            echecs.append({chemin, raison});
        else if (objet->folder)
            echecs.append({chemin, QStringLiteral("C'est un dossier.")});
        else
            objets << *objet;
    }
    vistarel::copie::TTransfertAppareil transfert(
        *session, vistarel::platform::PathInfo(destination).absoluteFilePath());
    const vistarel::copie::TRapportTransfert rapport = transfert.Executer(objets);
    // Closed only after Executer, since transfert works through *session; nothing below may use
    // transfert again. The rest reads only rapport.
    session.reset();
    // Added after the lookup failures, so echecs lists those first.
    for (const auto &e : rapport.Echecs)
        echecs.append({e.Chemin, e.Raison});

    std::string recuperes = "{";
    for (qsizetype i = 0; i < rapport.Recuperes.size(); ++i)
        recuperes += (i ? "," : "") + JsonChemin(rapport.Recuperes.at(i).first) + ":" +
                     JsonChemin(rapport.Recuperes.at(i).second);
    recuperes += "}";
    std::string echoues = "[";
    std::string raisons = "{";
    // "failed" and "reasons" are filled from the same entries, so each failed path has its reason;
    // the same pair also goes to stderr for a reader.
    for (qsizetype i = 0; i < echecs.size(); ++i) {
        echoues += (i ? "," : "") + JsonChemin(echecs.at(i).first);
        raisons +=
            (i ? "," : "") + JsonChemin(echecs.at(i).first) + ":" + JsonTexte(echecs.at(i).second);
        std::fprintf(stderr, "%s : %s\n", Utf8(echecs.at(i).first).c_str(),
                     Utf8(echecs.at(i).second).c_str());
    }
    echoues += "]";
    raisons += "}";
    std::string nonAtteints = "[";
    for (qsizetype i = 0; i < rapport.NonTraites.size(); ++i)
        nonAtteints += (i ? "," : "") + JsonChemin(rapport.NonTraites.at(i));
    nonAtteints += "]";
    if (!rapport.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", Utf8(rapport.Erreur).c_str());
    // A fetch in which every file failed did not complete.
    const bool termine = rapport.Termine && (echecs.isEmpty() || !rapport.Recuperes.isEmpty());
    // Octets is cast because %lld needs exactly a long long.
    std::printf("{\"fetched\":%s,\"failed\":%s,\"reasons\":%s,\"not_reached\":%s,"
                "\"bytes\":%lld,\"completed\":%s}\n",
                recuperes.c_str(), echoues.c_str(), raisons.c_str(), nonAtteints.c_str(),
                static_cast<long long>(rapport.Octets), termine ? "true" : "false");
    // Stricter than "completed": when the transfer ran to its end with one file failed out of
    // three, the line says completed true and the exit code is still 1.
    return termine && echecs.isEmpty() && rapport.Erreur.isEmpty() ? 0 : 1;
}
