// shuffle: the shuffle job, headless.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"
#include "copy/melange_photos.h"

#include <QCoreApplication>
#include <QFile>

#include <charconv>
#include <cstdio>

using vistarel::copie::TOptionsMelange;
using vistarel::copie::TResultatMelange;
using vistarel::copie::TTravailMelange;

namespace {

std::string Chemin(const QString &chemin) {
    return JsonString(QFile::encodeName(chemin).toStdString());
}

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
    bool base = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--dest" || a == "--base" || a == "--seed") {
            if (i + 1 >= args.size())
                return Usage(("valeur manquante après " + a).c_str());
            const std::string &v = args[++i];
            if (a == "--dest") {
                options.Dossier = QFile::decodeName(v.c_str());
            } else if (a == "--base") {
                options.BaseNom = QString::fromUtf8(v.c_str());
                base = true;
            } else {
                std::uint64_t graine = 0;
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
            options.Photos << QFile::decodeName(a.c_str());
        }
    }
    if (options.Dossier.isEmpty() || !base)
        return Usage("--dest et --base sont obligatoires");
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    QCoreApplication application(argc, argv);
    TResultatMelange r;
    TTravailMelange travail(options);
    QObject::connect(&travail, &TTravailMelange::Fin, &application,
                     [&](const TResultatMelange &fin) { r = fin; });
    QObject::connect(&travail, &QThread::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    travail.start();
    application.exec();
    travail.wait();
    QCoreApplication::processEvents();

    std::string ecrits = "{";
    for (auto it = r.Ecrits.cbegin(); it != r.Ecrits.cend(); ++it)
        ecrits += (it == r.Ecrits.cbegin() ? "" : ",") + Chemin(it.key()) + ":" +
                  JsonString(it.value().toStdString());
    ecrits += "}";
    std::string echecs = "[";
    for (qsizetype i = 0; i < r.Echecs.size(); ++i)
        echecs += (i ? "," : "") + Chemin(r.Echecs.at(i));
    echecs += "]";
    std::printf("{\"written\":%s,\"failed\":%s,\"completed\":%s}\n", ecrits.c_str(), echecs.c_str(),
                r.Termine ? "true" : "false");
    if (!r.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", r.Erreur.toUtf8().constData());
    return r.Termine ? 0 : 1;
}
