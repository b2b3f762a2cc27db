/*
 * Turns a loaded track table into a time-sorted list of fixes and finds in it the one nearest to a
 * given instant. DepuisTable reads the rows once, passing both coordinates through
 * LireCoordonneeTrace, then sorts the fixes and drops repeated instants. PlusProche relies on that
 * order for its binary search and changes nothing.
 */
#include "tools/gps/geotag/day_track.h"

#include "tools/gps/geotag/track_time.h"
#include "tools/table/mem_table/mem_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vistarel::gps {

std::optional<double> LireCoordonneeTrace(std::string_view texte, double limite) {
    const char *ignores = " \t\r\n\"";
    const size_t debut = texte.find_first_not_of(ignores);
    if (debut == std::string_view::npos)
        return std::nullopt;
    texte = texte.substr(debut, texte.find_last_not_of(ignores) - debut + 1);
    // std::from_chars takes a leading "-" but no "+", so "+48.85" would be refused without this
    // step.
    if (!texte.empty() && texte.front() == '+')
        texte.remove_prefix(1);
    double v = 0;
    const char *fin = texte.data() + texte.size();
    auto [p, ec] = std::from_chars(texte.data(), fin, v);
    // The whole text must be the number: "48,85" stops at the comma and is refused.
    // std::from_chars also reads "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || p != fin || !std::isfinite(v) || std::fabs(v) > limite)
        return std::nullopt;
    return v;
}

std::optional<TTraceJour> TTraceJour::DepuisTable(TMemTable &table, const std::string &nomFichier,
                                                  std::string *erreur, int *ignorees) {
    // Columns are numbered from 1, so 0 means that the name was not found.
    if (table.GetFieldIndex("lat") == 0 || table.GetFieldIndex("lon") == 0) {
        if (erreur)
            *erreur = fmt::format("La trace « {} » n'a pas de colonne « lat » et « lon » : elle "
                                  "est ignorée.",
                                  nomFichier);
        return std::nullopt;
    }
    const std::string colonneTemps = table.FieldNameRead(1);
    TTraceJour trace;
    trace.points_.reserve(size_t(table.RowCount()));
    int rejetees = 0;
    // An empty table, or one whose rows are all rejected, gives a track without points, not a
    // failure.
    for (bool encore = table.GoFirst(); encore; encore = table.GoNext()) {
        const auto instant = MillisecondesDeTrace(table.GetData(colonneTemps));
        const auto lat = LireCoordonneeTrace(table.GetData("lat"), 90);
        const auto lon = LireCoordonneeTrace(table.GetData("lon"), 180);
        if (!instant || !lat || !lon) {
            ++rejetees;
            continue;
        }
        trace.points_.push_back({*instant, *lat, *lon});
    }
    // Of two fixes at the same instant, the one written last stands.
    std::stable_sort(
        trace.points_.begin(), trace.points_.end(),
        [](const TPointTrace &a, const TPointTrace &b) { return a.InstantMs < b.InstantMs; });
    auto &p = trace.points_;
    std::vector<TPointTrace> uniques;
    uniques.reserve(p.size());
    // With instants 1000 (A), 1000 (B) and 2000, A is skipped because its successor has the same
    // instant; B and the last fix stay.
    for (size_t i = 0; i < p.size(); ++i)
        if (i + 1 == p.size() || p[i + 1].InstantMs != p[i].InstantMs)
            uniques.push_back(p[i]);
    p.swap(uniques);
    if (ignorees)
        *ignorees = rejetees;
    return trace;
}

std::optional<TPointTrace> TTraceJour::PlusProche(std::int64_t instantMs,
                                                  std::int64_t ecartMaxMs) const {
    const auto apres =
        std::lower_bound(points_.begin(), points_.end(), instantMs,
                         [](const TPointTrace &p, std::int64_t t) { return p.InstantMs < t; });
    const TPointTrace *meilleur = nullptr;
    if (apres != points_.end())
        meilleur = &*apres;
    if (apres != points_.begin()) {
        const TPointTrace &avant = *(apres - 1);
        // Strictly nearer: with fixes at 1000 and 5000 and a photo at 3000, both are 2000 away and
        // the one at 5000 stays.
        if (!meilleur || instantMs - avant.InstantMs < meilleur->InstantMs - instantMs)
            meilleur = &avant;
    }
    if (!meilleur || std::llabs(meilleur->InstantMs - instantMs) > ecartMaxMs)
        return std::nullopt;
    return *meilleur;
}

} // namespace vistarel::gps
