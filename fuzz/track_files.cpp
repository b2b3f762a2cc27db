// libFuzzer target: a logger's track file (GPX when the first byte is even, KML otherwise)
// read into track rows, each row's time and position read as the matcher reads them. A
// refused file has no rows; every row has a time and both coordinates.
#include "tools/gps/geotag/day_track.h"
#include "tools/gps/geotag/track_conversion.h"
#include "tools/gps/geotag/track_time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view octets(reinterpret_cast<const char *>(data) + 1, size - 1);
    const auto lecture = data[0] % 2 == 0 ? vistarel::gps::LireGpxTexte(octets, "fuzz.gpx")
                                          : vistarel::gps::LireKmlTexte(octets, "fuzz.kml");
    if (!lecture.Erreur.empty() && !lecture.Lignes.empty())
        std::abort();
    for (const auto &ligne : lecture.Lignes) {
        if (ligne.Temps.empty() || ligne.Latitude.empty() || ligne.Longitude.empty())
            std::abort();
        (void)vistarel::gps::SecondesDeTrace(ligne.Temps);
        (void)vistarel::gps::HeureDeTrace(ligne.Temps);
        (void)vistarel::gps::LireCoordonneeTrace(ligne.Latitude, 90);
        (void)vistarel::gps::LireCoordonneeTrace(ligne.Longitude, 180);
    }
    return 0;
}
