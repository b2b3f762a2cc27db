// What the photo tools' probe commands share: the report of a batch as one JSON object, and
// the reading of their options.
#pragma once

#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_json.h"

#include "app/utilitaires.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// "written" (objects with "source" and "output"), "skipped" (objects with "source" and
// "reason"), "failed" (sources), "reasons" (failed source -> French reason), "not_reached"
// (sources left after a failure of the whole disk), "renamed" (source -> the name written when
// the planned one was taken), "completed" (every source reached, none failed).
struct TRapportLot {
    std::vector<std::string> written;
    std::vector<std::string> skipped;
    std::vector<std::string> failed;
    std::vector<std::string> reasons;
    std::vector<std::string> notReached;
    std::vector<std::string> renamed;

    void Ecrit(const QString &source, const QString &sortie, const std::string &extra = {}) {
        written.push_back("{\"source\":" + JsonChemin(source) +
                          ",\"output\":" + JsonChemin(sortie) + extra + "}");
    }
    void Renomme(const QString &source, const QString &sortie) {
        renamed.push_back(JsonChemin(source) + ":" + JsonChemin(sortie));
    }
    void Ignore(const QString &source, const QString &raison) {
        skipped.push_back("{\"source\":" + JsonChemin(source) + ",\"reason\":" + JsonTexte(raison) +
                          "}");
    }
    void Echec(const QString &source, const QString &raison) {
        failed.push_back(JsonChemin(source));
        reasons.push_back(JsonChemin(source) + ":" + JsonTexte(raison));
    }
    void NonAtteint(const QString &source) { notReached.push_back(JsonChemin(source)); }
    bool Complet() const { return failed.empty() && notReached.empty(); }
    // Prints the report; the exit code: 0 when completed.
    int Imprimer(const std::string &extra = {}) const {
        const auto liste = [](const std::vector<std::string> &v, const char *ouvre,
                              const char *ferme) {
            std::string s = ouvre;
            for (size_t i = 0; i < v.size(); ++i)
                s += (i ? "," : "") + v[i];
            return s + ferme;
        };
        std::printf("{\"written\":%s,\"skipped\":%s,\"failed\":%s,\"reasons\":%s,"
                    "\"not_reached\":%s,\"renamed\":%s,\"completed\":%s%s}\n",
                    liste(written, "[", "]").c_str(), liste(skipped, "[", "]").c_str(),
                    liste(failed, "[", "]").c_str(), liste(reasons, "{", "}").c_str(),
                    liste(notReached, "[", "]").c_str(), liste(renamed, "{", "}").c_str(),
                    Complet() ? "true" : "false", extra.c_str());
        return Complet() ? 0 : 1;
    }
};

// A whole number of the command line, nothing when it is not one.
inline std::optional<int> EntierArgument(const std::string &texte) {
    try {
        size_t fin = 0;
        const int v = std::stoi(texte, &fin);
        if (fin != texte.size())
            return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// The application object and the program folder and tool paths, once per process.
inline void PreparerOutils() {
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    static QCoreApplication application(argc, argv);
    RepertoireAppli = DeterminerRepertoireAppli();
    CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
    CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
    CheminFFMpeg = TrouverOutil(RepertoireAppli, QStringLiteral("ffmpeg"));
}

// The whole number after the option at args[i] (i moves onto it), within [mini, maxi].
inline bool EntierSuivant(const std::vector<std::string> &args, size_t &i, int &valeur, int mini,
                          int maxi) {
    const auto v = i + 1 < args.size() ? EntierArgument(args[++i]) : std::nullopt;
    if (!v || *v < mini || *v > maxi)
        return false;
    valeur = *v;
    return true;
}

inline int ErreurUsage(const char *message) {
    std::fprintf(stderr, "%s\n", message);
    return 2;
}
