// The track mode against exiftool -geotag with the window of two minutes and no interpolation
// (GeoMaxIntSecs=0, GeoMaxExtSecs=120): on dense, sparse and multi-segment tracks, tracks
// whose times carry zone offsets, offsets in minutes and photos around midnight, both tag
// copies of the same photos and exiftool reads both back; each photo must get the same fix or
// none in both.
#include "tests/geotag/geotag_fixtures.h"
#include "tools/gps/geotag/geotag_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace vistarel::test::geotag;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

struct Cas {
    const char *nom;
    std::vector<std::vector<Fix>> segments; // one GPX file
    std::vector<std::string> dates;         // DateTimeOriginal of each photo
    int decalageMinutes;
};

// Each case lives on a day of its own (June 1 + the case's number), so that one track file
// and one exiftool run serve them all.
int gJour = 1;

std::vector<Fix> Serie(int premiere, int pas, int nombre, double lat, double lon) {
    std::vector<Fix> fixes;
    for (int i = 0; i < nombre; ++i) {
        const int s = premiere + i * pas;
        fixes.push_back(
            {fmt::format("2024-06-{:02}T{:02}:{:02}:{:02}Z", gJour, s / 3600, s / 60 % 60, s % 60),
             fmt::format("{:.7f}", lat + i * 0.0001234567),
             fmt::format("{:.7f}", lon - i * 0.0002345678)});
    }
    return fixes;
}

std::string Heure(int s) {
    return fmt::format("2024:06:{:02} {:02}:{:02}:{:02}", gJour, s / 3600, s / 60 % 60, s % 60);
}

std::string Zone(int minutes) {
    return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                       std::abs(minutes) % 60);
}

std::vector<Cas> Cas_() {
    const int h8 = 8 * 3600;
    std::vector<Cas> cas;
    gJour = 1;
    // The fault of one row ahead: fixes 07:58:30, 07:58:35, 08:00:00, a photo at 08:00:00.
    cas.push_back({"dense_un_rang",
                   {{{"2024-06-01T07:58:30Z", "45.1111111", "5.1111111"},
                     {"2024-06-01T07:58:35Z", "45.2222222", "5.2222222"},
                     {"2024-06-01T08:00:00Z", "45.3333333", "-5.3333333"}}},
                   {Heure(h8), Heure(h8 - 80), Heure(h8 - 88), Heure(h8 + 120), Heure(h8 + 121),
                    Heure(h8 - 210), Heure(h8 - 211)},
                   0});
    ++gJour;
    // Every 5 s: exact fixes, the middle of two fixes (the later one wins in both), between.
    cas.push_back({"dense",
                   {Serie(h8, 5, 400, 43.6046254, 1.4442090)},
                   {Heure(h8), Heure(h8 + 7), Heure(h8 + 8), Heure(h8 + 1000), Heure(h8 + 1002),
                    Heure(h8 + 1003), Heure(h8 + 1995), Heure(h8 + 2115), Heure(h8 + 2116),
                    Heure(h8 - 120), Heure(h8 - 121)},
                   0});
    ++gJour;
    // Every 10 minutes: only photos within two minutes of a fix find one.
    cas.push_back({"clairsemee",
                   {Serie(h8, 600, 6, -33.8567844, 151.2152967)},
                   {Heure(h8 + 119), Heure(h8 + 120), Heure(h8 + 121), Heure(h8 + 300),
                    Heure(h8 + 480), Heure(h8 + 479), Heure(h8 + 600 * 5 + 60)},
                   0});
    ++gJour;
    // A logger restarted: two segments and a gap of an hour between them.
    cas.push_back({"segments",
                   {Serie(h8, 10, 30, 48.8584, 2.2945), Serie(h8 + 3600, 10, 30, 48.8606, 2.3376)},
                   {Heure(h8 + 150), Heure(h8 + 3600 + 150), Heure(h8 + 3600 + 295),
                    Heure(h8 + 1800), Heure(h8 + 3600 - 60)},
                   0});
    ++gJour;
    // Offsets in minutes: India, Nepal, Kiribati, Los Angeles.
    for (int decalage : {330, 345, 840, -480}) {
        const int local = h8 + 3600 + decalage * 60; // shot at 09:00 UTC
        cas.push_back({"decalage",
                       {Serie(h8 + 3600 - 300, 30, 21, 27.1751, 78.0421)},
                       {Heure(local), Heure(local + 65), Heure(local - 301), Heure(local + 420),
                        Heure(local + 421)},
                       decalage});
        ++gJour;
    }
    // Track times written with their zone: 10:00+02:00 is 08:00 UTC.
    std::vector<Fix> zones;
    for (int i = 0; i < 20; ++i) {
        const int s = 10 * 3600 + i * 20;
        zones.push_back({fmt::format("2024-06-{:02}T{:02}:{:02}:{:02}+02:00", gJour, s / 3600,
                                     s / 60 % 60, s % 60),
                         fmt::format("{:.6f}", 50.0 + i * 0.001), fmt::format("{:.6f}", 4.0)});
    }
    for (int i = 0; i < 10; ++i) {
        const int s = 3600 + i * 20; // 01:00-08:00 is 09:00 UTC
        zones.push_back({fmt::format("2024-06-{:02}T{:02}:{:02}:{:02}.500-08:00", gJour, s / 3600,
                                     s / 60 % 60, s % 60),
                         fmt::format("{:.6f}", 51.0 + i * 0.001), fmt::format("{:.6f}", -4.0)});
    }
    cas.push_back({"zones",
                   {zones},
                   {Heure(h8 + 10), Heure(h8 + 200), Heure(h8 + 3600 + 40), Heure(h8 + 1800)},
                   0});
    ++gJour;
    // A logger of ten fixes a second: a photo takes the fix of its own instant, not the last
    // of its second. Then a lone fix at 08:32:00.200: 120.2 s from a photo at 08:30:00 is
    // beyond the two minutes, 119.8 s from one at 08:34:00 within them.
    std::vector<Fix> dixiemes;
    for (int k = 0; k < 50; ++k) {
        const int s = h8 + k / 10;
        dixiemes.push_back({fmt::format("2024-06-{:02}T{:02}:{:02}:{:02}.{}Z", gJour, s / 3600,
                                        s / 60 % 60, s % 60, k % 10),
                            fmt::format("{:.7f}", 44.0 + k * 0.0001),
                            fmt::format("{:.7f}", 6.0 + k * 0.0003)});
    }
    dixiemes.push_back({fmt::format("2024-06-{:02}T08:32:00.200Z", gJour), "44.5", "6.5"});
    cas.push_back({"dixiemes",
                   {dixiemes},
                   {Heure(h8), Heure(h8 + 1), Heure(h8 + 3), Heure(h8 + 5), Heure(h8 + 1800),
                    Heure(h8 + 1801), Heure(h8 + 2040), Heure(h8 + 2041)},
                   0});
    return cas;
}

void Comparer(const std::vector<fs::path> &nous, const std::vector<fs::path> &exiftool,
              const std::string &contexte) {
    const auto a = ExiftoolPositions(nous), b = ExiftoolPositions(exiftool);
    for (size_t i = 0; i < nous.size(); ++i) {
        const auto &pa = a.at(nous[i].filename().string());
        const auto &pb = b.at(exiftool[i].filename().string());
        SCOPED_TRACE(contexte + " " + nous[i].filename().string());
        ASSERT_EQ(pa.has_value(), pb.has_value());
        if (pa) {
            EXPECT_NEAR(pa->first, pb->first, 1e-7);
            EXPECT_NEAR(pa->second, pb->second, 1e-7);
        }
    }
}

TEST(GeotagOracle, NearestFixAgreesWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    const fs::path base = BaseJpeg(dir.path());
    const std::vector<Cas> tous = Cas_();
    std::vector<std::vector<Fix>> segments;
    // Ours are tagged per offset; exiftool reads each photo's offset from OffsetTimeOriginal.
    std::map<int, std::vector<std::pair<std::string, std::string>>> nousParDecalage;
    std::vector<std::pair<std::string, std::string>> eux;
    std::string decalages;
    for (size_t k = 0; k < tous.size(); ++k) {
        const Cas &c = tous[k];
        segments.insert(segments.end(), c.segments.begin(), c.segments.end());
        for (size_t i = 0; i < c.dates.size(); ++i) {
            const std::string nom = fmt::format("{}_{}_{}.jpg", c.nom, k, i);
            nousParDecalage[c.decalageMinutes].push_back({"nous_" + nom, c.dates[i]});
            eux.push_back({"exif_" + nom, c.dates[i]});
            decalages += "-overwrite_original\n-OffsetTimeOriginal=" + Zone(c.decalageMinutes) +
                         "\n" + (dir / ("exif_" + nom)).string() + "\n-execute\n";
        }
    }
    const fs::path trace = dir / "trace.gpx";
    WriteGpx(trace, segments);
    std::vector<fs::path> nous, photosEux = DatedPhotos(dir.path(), eux, base);
    vistarel::test::WriteFileText(dir / "zones.args", decalages);
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-@", (dir / "zones.args").string()}).exitCode, 0);

    for (const auto &[decalage, photos] : nousParDecalage) {
        const auto lot = DatedPhotos(dir.path(), photos, base);
        vistarel::gps::TOptionsInjection options;
        options.Mode = vistarel::gps::TModeInjection::Traces;
        options.FichierTrace = trace;
        options.DecalageMinutes = decalage;
        const auto bilan = vistarel::gps::InjecterGPS(lot, options);
        ASSERT_TRUE(bilan.ErreurGenerale.empty()) << bilan.ErreurGenerale;
        EXPECT_TRUE(bilan.Echecs.empty());
        EXPECT_EQ(bilan.Geolocalisees.size() + bilan.Ignorees.size(), lot.size());
        // Every batch has photos near a fix and photos too far from any.
        EXPECT_FALSE(bilan.Geolocalisees.empty());
        EXPECT_FALSE(bilan.Ignorees.empty());
        nous.insert(nous.end(), lot.begin(), lot.end());
    }
    // exiftool's order is its own: compare photo by photo through the names.
    std::sort(nous.begin(), nous.end());
    std::sort(photosEux.begin(), photosEux.end());
    std::vector<std::string> argv{"exiftool",
                                  "-q",
                                  "-q",
                                  "-overwrite_original",
                                  "-geotag",
                                  trace.string(),
                                  "-api",
                                  "GeoMaxIntSecs=0",
                                  "-api",
                                  "GeoMaxExtSecs=120",
                                  "-Geotime<${DateTimeOriginal}${OffsetTimeOriginal}"};
    for (const auto &p : photosEux)
        argv.push_back(p.string());
    RunCommand(argv);
    Comparer(nous, photosEux, "trace");
}

// Around midnight UTC the day's file is named after the UTC date and the fix may lie in the
// file of the day before or after; exiftool is given both files.
TEST(GeotagOracle, MidnightLooksInTheNeighbouringDay) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    const fs::path traces = dir / "traces";
    fs::create_directories(traces);
    std::vector<Fix> veille, jour;
    for (int s = 86400 - 300; s < 86400; s += 30)
        veille.push_back({fmt::format("2024-06-01T23:{:02}:{:02}Z", s / 60 % 60, s % 60),
                          fmt::format("{:.6f}", 60.0 + s * 1e-5), "10.5"});
    for (int s = 0; s < 300; s += 30)
        jour.push_back({fmt::format("2024-06-02T00:{:02}:{:02}Z", s / 60, s % 60),
                        fmt::format("{:.6f}", 61.0 + s * 1e-5), "10.5"});
    WriteGpx(traces / "20240601.gpx", {veille});
    WriteGpx(traces / "20240602.GPX", {jour});
    // With one hour of offset: 01:00:10 local is 00:00:10 UTC, 00:59:50 local 23:59:50 UTC
    // the day before.
    const std::vector<std::string> dates{"2024:06:02 00:59:50", "2024:06:02 01:00:10",
                                         "2024:06:02 01:00:14", "2024:06:02 00:59:46",
                                         "2024:06:02 01:07:00", "2024:06:02 00:53:00"};
    const fs::path base = BaseJpeg(dir.path());
    std::vector<std::pair<std::string, std::string>> a, b;
    for (size_t i = 0; i < dates.size(); ++i) {
        a.push_back({fmt::format("nous{}.jpg", i), dates[i]});
        b.push_back({fmt::format("exif{}.jpg", i), dates[i]});
    }
    const auto nous = DatedPhotos(dir.path(), a, base);
    const auto eux = DatedPhotos(dir.path(), b, base);
    vistarel::gps::TOptionsInjection options;
    options.Mode = vistarel::gps::TModeInjection::Traces;
    options.DossierTraces = traces;
    options.DossierTravail = dir / "travail";
    options.DecalageMinutes = 60;
    const auto bilan = vistarel::gps::InjecterGPS(nous, options);
    ASSERT_TRUE(bilan.ErreurGenerale.empty());
    // 23:53:00 finds 23:55:00 (two minutes); 00:07:00 is past 00:04:30 by more.
    EXPECT_EQ(bilan.Geolocalisees.size(), 5u);

    std::vector<std::string> argv{"exiftool",
                                  "-q",
                                  "-q",
                                  "-overwrite_original",
                                  "-geotag",
                                  (traces / "20240601.gpx").string(),
                                  "-geotag",
                                  (traces / "20240602.GPX").string(),
                                  "-api",
                                  "GeoMaxIntSecs=0",
                                  "-api",
                                  "GeoMaxExtSecs=120",
                                  "-Geotime<${DateTimeOriginal}+01:00"};
    for (const auto &p : eux)
        argv.push_back(p.string());
    RunCommand(argv);
    Comparer(nous, eux, "minuit");
}

} // namespace
