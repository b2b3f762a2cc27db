// Time texts of GPS tracks and shooting dates, as seconds or milliseconds since 1 January
// 1970 UTC. Track times are ISO 8601 ("2024-06-01T08:00:00Z", "2013-11-13T01:03:34.245-08:00"):
// the zone written in the text is honoured, a text without one is UTC. Loggers that write
// several fixes a second tell them apart by the fractions, so the matcher keeps them to the
// millisecond. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistarel::gps {

// The first 10 characters of a time text (its date as written).
std::string DateDeTrace(std::string_view texte);
// The time of day written in characters 12 to 19 as a fraction of a day; 0 when the hours,
// minutes or seconds are not whole numbers or the text is shorter.
double HeureDeTrace(std::string_view texte);

// The instant of a track time text: "YYYY-MM-DD", "T" or a blank, "hh:mm:ss", optional
// fractions, then nothing, "Z", or a zone "+hh:mm", "+hhmm" or "+hh" (or "-"). Blanks around
// the text are ignored. Nothing for any other text or an impossible date or time.
// Milliseconds: fractions beyond the millisecond are dropped.
std::optional<std::int64_t> MillisecondesDeTrace(std::string_view texte);
// The same instant in whole seconds (the second that holds it).
std::optional<std::int64_t> SecondesDeTrace(std::string_view texte);

// Seconds since 1970 of a civil date and time (no checks: the caller gives valid fields).
std::int64_t SecondesCiviles(int annee, int mois, int jour, int heure, int minute, int seconde);
// The civil date of an instant as eight digits "YYYYMMDD" (the name of a day's track files).
std::string NomJour(std::int64_t secondes);
// The same date as "YYYY-MM-DD".
std::string DateIso(std::int64_t secondes);

// A shooting date of the metadata library (days since 30 December 1899, as local time) as
// seconds since 1970 read as if it were UTC; nothing for a missing or absurd value.
std::optional<std::int64_t> SecondesDeDateExif(double joursDepuis1899);

} // namespace vistarel::gps
