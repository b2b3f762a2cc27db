/*
 * Finds, converts and caches the daily tracks of a logger's folder, and finds the fix nearest to
 * an instant. The constructor lists the folder once into a map of lower-case names, so files added
 * later are not seen. Chercher asks Charger for three days; Charger runs Lire on the first request
 * for a day and keeps the outcome, failures included. Lire picks an existing table, a table of the
 * work folder or a fresh conversion, and reports trouble through Avertir. LireTrace stands apart:
 * it reads one given file and shares no state with the class.
 */
#include "tools/gps/geotag/track_folder.h"

#include "tools/gps/geotag/track_conversion.h"
#include "tools/gps/geotag/track_time.h"
#include "tools/table/mem_table/mem_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vistarel::gps {

namespace fs = std::filesystem;

namespace {

std::string Minuscules(std::string s) {
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The error-code overload keeps a missing or unreadable file from throwing; it gives an empty date
// instead.
std::optional<fs::file_time_type> DateModification(const fs::path &p) {
    std::error_code ec;
    const auto t = fs::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    return t;
}

// Whether the table was written after its source (or at the same time).
bool TableAJour(const fs::path &table, const fs::path &source) {
    const auto t = DateModification(table), s = DateModification(source);
    // A missing date on either side counts as stale, so a table that does not exist yet leads to a
    // conversion.
    return t && s && *t >= *s;
}

// A short stable mark of a path, so that the work folder keeps the tables of two cards apart.
std::string Empreinte(const std::string &texte) {
    // FNV-1a over the bytes in 32 bits, where the unsigned product is meant to wrap. The same path
    // gives the same eight hex digits on each run, which std::hash does not promise and the reuse
    // of work tables needs.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : texte) {
        h ^= c;
        h *= 16777619u;
    }
    return fmt::format("{:08x}", h);
}

// Whether a file name is a track file's by its extension.
bool ExtensionTrace(const std::string &nomMinuscules) {
    for (const char *ext : {".gpx", ".kml", ".csv"}) {
        const std::string e(ext);
        // The strict comparison refuses a bare ".gpx": a name that passes has something before its
        // four-character extension, which the constructor cuts off by that length.
        if (nomMinuscules.size() > e.size() &&
            nomMinuscules.compare(nomMinuscules.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// Whether a name without its extension is a day: "YYYYMMDD".
bool EstNomDeJour(const std::string &base) {
    // Length and digits are settled first, so stoi below only meets two digits and cannot throw.
    // "20241301" fails on its month, 13.
    if (base.size() != 8 ||
        !std::all_of(base.begin(), base.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const int mois = std::stoi(base.substr(4, 2)), jour = std::stoi(base.substr(6, 2));
    return mois >= 1 && mois <= 12 && jour >= 1 && jour <= 31;
}

} // namespace

std::optional<TTraceJour> LireTrace(const fs::path &fichier, std::string *erreur,
                                    std::vector<std::string> *avertissements) {
    const std::string ext = Minuscules(fichier.extension().string());
    TMemTable table;
    if (ext == ".kml" || ext == ".gpx") {
        const TLectureTrace lecture = ext == ".kml" ? LireKml(fichier) : LireGpx(fichier);
        // Handed on before the error is tested, so the caller learns what was passed over even
        // when the file is refused.
        if (avertissements)
            avertissements->insert(avertissements->end(), lecture.Avertissements.begin(),
                                   lecture.Avertissements.end());
        if (!lecture.Erreur.empty()) {
            if (erreur)
                *erreur = lecture.Erreur;
            return std::nullopt;
        }
        RemplirTableTrace(table, lecture.Lignes);
    } else {
        table.CSVSeparator = ",";
        if (!table.LoadFromFile(fichier)) {
            if (erreur)
                *erreur = fmt::format("La trace « {} » ne peut pas être lue : {}",
                                      fichier.filename().string(), table.TableErrorComment);
            return std::nullopt;
        }
    }
    int ignorees = 0;
    auto trace = TTraceJour::DepuisTable(table, fichier.filename().string(), erreur, &ignorees);
    if (trace && ignorees > 0 && avertissements)
        avertissements->push_back(fmt::format("{} ligne(s) illisible(s) de la trace « {} » ont "
                                              "été ignorées.",
                                              ignorees, fichier.filename().string()));
    return trace;
}

TDossierTraces::TDossierTraces(fs::path dossier, fs::path dossierTravail)
    : dossier_(std::move(dossier)), dossierTravail_(std::move(dossierTravail)) {
    std::error_code ec;
    // A failed open or step ends the loop without throwing and leaves its reason in ec, tested
    // below. The type check has its own code, so one unreadable entry is skipped without ending
    // the walk.
    for (fs::directory_iterator it(dossier_, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code ecType;
        if (!it->is_regular_file(ecType))
            continue;
        const std::string nom = Minuscules(it->path().filename().string());
        // Of two names differing only by case, one is kept, always the same.
        auto [place, nouveau] = fichiers_.emplace(nom, it->path());
        // Directory order is unspecified, so the smaller path wins rather than the first one met.
        if (!nouveau && it->path() < place->second)
            place->second = it->path();
        if (ExtensionTrace(nom) && !EstNomDeJour(nom.substr(0, nom.size() - 4)))
            malNommees_.push_back(it->path().filename().string());
    }
    std::sort(malNommees_.begin(), malNommees_.end());
    if (ec)
        Avertir(fmt::format("Le dossier des fichiers de position « {} » ne peut pas être lu.",
                            dossier_.string()));
}

std::optional<fs::path> TDossierTraces::Trouver(const std::string &nomFichier) const {
    // The search is exact on lower-case keys: callers must pass a lower-case name, such as
    // "20240601.kml".
    const auto it = fichiers_.find(nomFichier);
    if (it == fichiers_.end())
        return std::nullopt;
    return it->second;
}

void TDossierTraces::Avertir(std::string texte) {
    if (std::find(avertissements_.begin(), avertissements_.end(), texte) == avertissements_.end())
        avertissements_.push_back(std::move(texte));
}

TDossierTraces::Jour TDossierTraces::Lire(const std::string &nomJour) {
    Jour jour;
    const auto csv = Trouver(nomJour + ".csv");
    // The logger's own files, the KML first; the GPX when the KML cannot be read.
    std::vector<fs::path> sources;
    // The order matters twice: it is the order of the attempts, and sources.front(), whose age is
    // compared with the table's, is the KML when both exist.
    for (const char *ext : {".kml", ".gpx"})
        if (auto s = Trouver(nomJour + ext))
            sources.push_back(*s);

    // Fills jour.trace from a loaded table. The file passed with it only serves to name the track
    // in messages, so a fresh conversion is reported under its source's name.
    auto depuisTable = [&](TMemTable &table, const fs::path &fichier) {
        std::string erreur;
        int ignorees = 0;
        jour.trace =
            TTraceJour::DepuisTable(table, fichier.filename().string(), &erreur, &ignorees);
        if (!jour.trace)
            Avertir(erreur);
        else if (ignorees > 0)
            Avertir(fmt::format("{} ligne(s) illisible(s) de la trace « {} » ont été ignorées.",
                                ignorees, fichier.filename().string()));
    };
    auto chargerCsv = [&](const fs::path &fichier) {
        TMemTable table;
        table.CSVSeparator = ",";
        if (!table.LoadFromFile(fichier)) {
            Avertir(fmt::format("La trace « {} » ne peut pas être lue : {}",
                                fichier.filename().string(), table.TableErrorComment));
            return;
        }
        depuisTable(table, fichier);
    };

    // The table beside the track is taken as it is when there is nothing to convert, or when it is
    // at least as recent as the first source.
    if (csv && (sources.empty() || TableAJour(*csv, sources.front()))) {
        chargerCsv(*csv);
        return jour;
    }
    for (const fs::path &source : sources) {
        // The path is made absolute and normalised before hashing, so that "a/../b" and "b" lead
        // to the same work table.
        const std::string nomTravail =
            nomJour + "-" + Empreinte(fs::absolute(source).lexically_normal().string()) + ".csv";
        const fs::path tableTravail = dossierTravail_ / nomTravail;
        // A table saved here by an earlier run spares a new conversion when the track's folder
        // cannot be written. The test for an empty folder matters: the path would otherwise be
        // relative to the current directory.
        if (!dossierTravail_.empty() && TableAJour(tableTravail, source)) {
            chargerCsv(tableTravail);
            return jour;
        }
        const bool kml = Minuscules(source.extension().string()) == ".kml";
        const TLectureTrace lecture = kml ? LireKml(source) : LireGpx(source);
        for (const std::string &a : lecture.Avertissements)
            Avertir(a);
        if (!lecture.Erreur.empty()) {
            Avertir(lecture.Erreur);
            continue;
        }
        if (lecture.Lignes.empty()) {
            Avertir(fmt::format("Le fichier de trace « {} » ne contient aucune position datée.",
                                source.filename().string()));
            continue;
        }
        TMemTable table;
        RemplirTableTrace(table, lecture.Lignes);
        // A stale table is overwritten under its own path, so "20240601.CSV" keeps its spelling
        // and gets no lower-case twin beside it.
        const fs::path aCote = csv ? *csv : dossier_ / (nomJour + ".csv");
        if (table.SaveToCSVFile(aCote)) {
            jour.tableEcrite = aCote;
        } else {
            std::error_code ec;
            fs::create_directories(dossierTravail_, ec);
            if (!dossierTravail_.empty() && table.SaveToCSVFile(tableTravail)) {
                jour.tableEcrite = tableTravail;
                Avertir(fmt::format("La table de « {} » ne peut pas être écrite dans son dossier : "
                                    "elle est écrite dans « {} ».",
                                    source.filename().string(), tableTravail.string()));
            } else {
                Avertir(fmt::format("La table de « {} » n'a pu être écrite nulle part : elle est "
                                    "utilisée sans être gardée.",
                                    source.filename().string()));
            }
        }
        // The rows come from memory, not from the file just saved, so the day has its track even
        // when both writes failed. The first source that yields rows ends the search.
        depuisTable(table, source);
        return jour;
    }
    // A stale table whose sources are all unreadable is still the best there is.
    if (csv)
        chargerCsv(*csv);
    return jour;
}

const TDossierTraces::Jour &TDossierTraces::Charger(std::int64_t jourDepuis1970) {
    // A day without files is stored too, as an empty Jour, so its lookup and warnings are not
    // repeated. The returned reference outlives later loads because std::map does not move its
    // elements.
    auto it = jours_.find(jourDepuis1970);
    if (it == jours_.end())
        it = jours_.emplace(jourDepuis1970, Lire(NomJour(jourDepuis1970 * 86400))).first;
    return it->second;
}

std::optional<TPointTrace> TDossierTraces::Chercher(std::int64_t instantMs,
                                                    std::int64_t ecartMaxMs) {
    constexpr std::int64_t kJourMs = 86400000;
    // Division rounded down, since plain division would put instants before 1970 on the wrong day:
    // -1 ms gives -((1 + 86399999) / 86400000) = -1, the last day of 1969.
    const std::int64_t jour =
        instantMs >= 0 ? instantMs / kJourMs : -((-instantMs + kJourMs - 1) / kJourMs);
    std::optional<TPointTrace> meilleur;
    for (std::int64_t j = jour - 1; j <= jour + 1; ++j) {
        const Jour &charge = Charger(j);
        if (!charge.trace)
            continue;
        const auto p = charge.trace->PlusProche(instantMs, ecartMaxMs);
        if (!p)
            continue;
        const std::int64_t e = std::llabs(p->InstantMs - instantMs);
        const std::int64_t eMeilleur = meilleur ? std::llabs(meilleur->InstantMs - instantMs) : 0;
        // Between two fixes equally far away, the later one wins. A photo at 23:59:50 with fixes
        // at 23:59:20 and, in the next day's file, 00:00:05 takes the second, 15 s away against
        // 30.
        if (!meilleur || e < eMeilleur || (e == eMeilleur && p->InstantMs > meilleur->InstantMs))
            meilleur = p;
    }
    return meilleur;
}

bool TDossierTraces::JourPresent(std::int64_t instant) {
    // The instant is in seconds here, as NomJour expects, while Chercher takes milliseconds.
    const std::string nom = NomJour(instant);
    for (const char *ext : {".csv", ".kml", ".gpx"})
        if (Trouver(nom + ext))
            return true;
    return false;
}

std::optional<fs::path> TDossierTraces::TableEcrite(const std::string &nomJour) const {
    // Only days already loaded by a search are known; asking does not load one. A loaded day for
    // which no table was written also gives nothing.
    for (const auto &[jour, charge] : jours_)
        if (NomJour(jour * 86400) == nomJour)
            return charge.tableEcrite;
    return std::nullopt;
}

} // namespace vistarel::gps
