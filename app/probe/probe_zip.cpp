// zip: the zip job, headless.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"
#include "copy/zip_photos.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

std::string Chemin(const QString &chemin) {
    return JsonString(QFile::encodeName(chemin).toStdString());
}

int Usage(const char *raison) {
    std::fprintf(stderr, "%s\nUtilisation : vistarel-probe zip --out ARCHIVE FICHIER...\n", raison);
    return 2;
}

} // namespace

int ProbeZip(const std::vector<std::string> &args) {
    QString archive;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--out") {
            if (i + 1 >= args.size())
                return Usage("valeur manquante après --out");
            archive = QFile::decodeName(args[++i].c_str());
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("option inconnue : " + a).c_str());
        } else {
            fichiers << QFile::decodeName(a.c_str());
        }
    }
    if (archive.isEmpty())
        return Usage("--out est obligatoire");
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    QCoreApplication application(argc, argv);
    vistarel::copie::TTravailZip travail(fichiers, archive);
    const vistarel::copie::TResultatZip r = travail.Executer();
    std::string ajoutes = "{";
    for (auto it = r.Ajoutes.cbegin(); it != r.Ajoutes.cend(); ++it)
        ajoutes += (it == r.Ajoutes.cbegin() ? "" : ",") + Chemin(it.key()) + ":" +
                   JsonString(it.value().toStdString());
    ajoutes += "}";
    std::string echecs = "[";
    for (qsizetype i = 0; i < r.Echecs.size(); ++i)
        echecs += (i ? "," : "") + Chemin(r.Echecs.at(i));
    echecs += "]";
    std::printf("{\"added\":%s,\"failed\":%s,\"completed\":%s}\n", ajoutes.c_str(), echecs.c_str(),
                r.Termine ? "true" : "false");
    if (!r.Erreur.isEmpty())
        std::fprintf(stderr, "%s\n", r.Erreur.toUtf8().constData());
    return r.Termine && r.Echecs.isEmpty() ? 0 : 1;
}
