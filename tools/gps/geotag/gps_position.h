// GPS positions as the photos receive them: whole degrees, whole minutes and seconds kept to
// the ten-thousandth (the precision the window's seconds and the track conversion keep),
// with the hemisphere letter; and the checks of a fixed position typed by the user, each
// refusal in French. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistarel::gps {

// Signed decimal degrees: south and west negative.
struct TPosition {
    double Latitude = 0;
    double Longitude = 0;
};

// One coordinate as written into the Exif GPS tags.
struct TCoordonneeDMS {
    std::uint32_t Degres = 0;
    std::uint32_t Minutes = 0;
    std::uint32_t DixMilliemesDeSeconde = 0; // 0 .. 599999
    char Reference = 'N';                    // 'N', 'S', 'E' or 'W'

    double Secondes() const { return DixMilliemesDeSeconde / 10000.0; }
    // Signed decimal degrees of the coordinate.
    double Decimal() const;
};

// The absolute value cut into degrees, minutes and seconds rounded to 1e-4 s, the carry
// taken into the minutes and degrees (59.99996" gives one more minute, never 60").
TCoordonneeDMS CoordonneeDMS(double degresSignes, bool latitude);

struct TPositionDMS {
    TCoordonneeDMS Latitude;
    TCoordonneeDMS Longitude;
    TPosition Decimale() const { return {Latitude.Decimal(), Longitude.Decimal()}; }
};
TPositionDMS PositionDMS(const TPosition &position);

// A number typed in an edit: digits with at most one "," or "." as decimal separator, blanks
// around it ignored; no sign, no exponent. Nothing otherwise.
std::optional<double> LireNombreSaisi(std::string_view texte);

// The six edits of the degrees-minutes-seconds page and the hemisphere choices. Whole degrees
// (0..90, 0..180), whole minutes (0..59), seconds 0 up to 60 excluded, the whole position
// inside the globe. Nothing, with the reason in *erreur, for anything else.
std::optional<TPositionDMS> LirePositionDMS(std::string_view latDegres, std::string_view latMinutes,
                                            std::string_view latSecondes, bool nord,
                                            std::string_view lonDegres, std::string_view lonMinutes,
                                            std::string_view lonSecondes, bool est,
                                            std::string *erreur);

// The two edits of the decimal page: positive decimal degrees, the hemispheres chosen apart.
std::optional<TPosition> LirePositionDecimale(std::string_view latitude, bool nord,
                                              std::string_view longitude, bool est,
                                              std::string *erreur);

// Whether a signed position is a place on Earth (finite, |lat| <= 90, |lon| <= 180).
bool PositionValide(const TPosition &position);

} // namespace vistarel::gps
