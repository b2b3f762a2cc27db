// The folder of a GPS logger's daily files ("YYYYMMDD.csv", ".kml", ".gpx", names in any
// case, the day being the track's UTC date): each day's track is found, converted to its table when
// needed, read once and kept. A table older than its KML or GPX file is made again; a table that
// cannot be written beside the track (a read-only card) is written in the work folder instead. No
// Qt here.
#pragma once

#include "tools/gps/geotag/day_track.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vistarel::gps {

// One track file of any kind (".kml", ".gpx", anything else read as a CSV table with ","),
// read whole. Nothing, with the reason in *erreur, when it cannot be used; what was passed
// over goes to *avertissements.
std::optional<TTraceJour> LireTrace(const std::filesystem::path &fichier, std::string *erreur,
                                    std::vector<std::string> *avertissements = nullptr);

class TDossierTraces {
public:
    // dossierTravail: where tables are written when the track's folder refuses them.
    TDossierTraces(std::filesystem::path dossier, std::filesystem::path dossierTravail);

    // The fix nearest to a UTC instant (milliseconds), within ecartMaxMs, among the tracks of
    // that day and of the days before and after it (a logger may name its files after the
    // local date, and a photo near midnight may find its fix across it).
    std::optional<TPointTrace> Chercher(std::int64_t instantMs, std::int64_t ecartMaxMs);

    // Whether a track file of that instant's UTC day exists (its neighbours' do not count:
    // the user is told the name of the day's own file when it is missing).
    bool JourPresent(std::int64_t instant);

    // What was refused or done unusually (files refused, tables written elsewhere), in
    // French, each once.
    const std::vector<std::string> &Avertissements() const { return avertissements_; }

    // The table file a day's KML or GPX was converted into, when one was written.
    std::optional<std::filesystem::path> TableEcrite(const std::string &nomJour) const;

    // The folder's track files (".gpx", ".kml", ".csv", any case) whose name is not a day
    // ("Randonnée été.gpx"): never read, since a day's track is found by its name. Sorted.
    const std::vector<std::string> &TracesMalNommees() const { return malNommees_; }

private:
    struct Jour {
        std::optional<TTraceJour> trace;
        std::optional<std::filesystem::path> tableEcrite;
    };
    const Jour &Charger(std::int64_t jourDepuis1970);
    Jour Lire(const std::string &nomJour);
    std::optional<std::filesystem::path> Trouver(const std::string &nomFichier) const;
    void Avertir(std::string texte);

    std::filesystem::path dossier_;
    std::filesystem::path dossierTravail_;
    std::map<std::string, std::filesystem::path> fichiers_; // lower-case name -> path
    std::map<std::int64_t, Jour> jours_;
    std::vector<std::string> avertissements_;
    std::vector<std::string> malNommees_;
};

} // namespace vistarel::gps
