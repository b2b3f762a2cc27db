// One day's track as the matcher uses it: the fixes of a track table, read once into UTC
// seconds and sorted, and the fix nearest in time to a photo. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TMemTable;

namespace vistarel::gps {

struct TPointTrace {
    std::int64_t InstantMs = 0; // UTC milliseconds since 1970
    double Latitude = 0;
    double Longitude = 0;
};

class TTraceJour {
public:
    // The fixes of a loaded track table: the time in its first column, the position in its
    // "lat" and "lon" columns (any case). Rows whose time or position cannot be read are
    // passed over (*ignorees counts them). Nothing, with the reason in *erreur, when the
    // table has no "lat" or no "lon" column.
    static std::optional<TTraceJour> DepuisTable(TMemTable &table, const std::string &nomFichier,
                                                 std::string *erreur, int *ignorees = nullptr);

    // The fix nearest to the instant (UTC milliseconds) within ecartMaxMs either side, compared
    // to the millisecond; of two fixes as near, the later one. Nothing when no fix is that
    // near.
    std::optional<TPointTrace> PlusProche(std::int64_t instantMs, std::int64_t ecartMaxMs) const;

    const std::vector<TPointTrace> &Points() const { return points_; }

private:
    std::vector<TPointTrace> points_;
};

// A coordinate of a track table: a decimal number with "." (an exponent allowed), blanks and
// double quotes around it ignored; nothing for anything else or outside +-limite.
std::optional<double> LireCoordonneeTrace(std::string_view texte, double limite);

} // namespace vistarel::gps
