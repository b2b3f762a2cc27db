// The batch: fixed positions read back by exiftool to 1e-7 degrees with every other tag, the
// maker notes and the pixels unchanged; read-only and damaged photos left byte-identical and
// reported; photos without a date or a fix passed over; the stop; the daily track files
// (stale tables made again, tables written in the work folder when the track's folder refuses
// them, tables without a position column refused, a broken GPX skipped).
#include "tests/geotag/geotag_fixtures.h"
#include "tools/gps/geotag/geotag_batch.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace gps = vistarel::gps;
using namespace vistarel::test::geotag;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

gps::TOptionsInjection Fixe(double lat, double lon) {
    gps::TOptionsInjection o;
    o.Mode = gps::TModeInjection::PositionFixe;
    o.PositionFixe = gps::PositionDMS({lat, lon});
    return o;
}

gps::TOptionsInjection Dossier(const fs::path &traces, const fs::path &travail) {
    gps::TOptionsInjection o;
    o.Mode = gps::TModeInjection::Traces;
    o.DossierTraces = traces;
    o.DossierTravail = travail;
    return o;
}

std::vector<std::string> Noms(const std::vector<gps::TPhotoRefusee> &refus) {
    std::vector<std::string> noms;
    for (const auto &r : refus)
        noms.push_back(r.Photo.filename().string());
    return noms;
}

// Everything exiftool reads from a photo, but for what a rewrite moves and the GPS tags, and
// the hash of the pixels as djpeg decodes them.
const char *const kTags = R"PY(
import json, subprocess, sys, hashlib
MOVED = {"SourceFile", "System:FileName", "System:Directory", "System:FileSize",
         "System:FileModifyDate", "System:FileAccessDate", "System:FileInodeChangeDate",
         "System:FilePermissions", "IFD0:ExifOffset", "IFD0:GPSInfo", "ExifIFD:InteropOffset",
         "IFD1:ThumbnailOffset", "IFD1:StripOffsets", "ExifTool:ExifToolVersion",
         "IFD0:Padding", "ExifIFD:Padding", "ExifIFD:OffsetSchema",
         # every save writes the frame's real size (these corpus files are cut short)
         "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"}
for path in sys.argv[1:]:
    tags = json.loads(subprocess.run(["exiftool", "-j", "-a", "-G1", "-b", path],
                                     capture_output=True).stdout)[0]
    kept = {k: v for k, v in tags.items() if k not in MOVED and "GPS" not in k
            and not k.startswith("XMP-dc:Description") and not k.startswith("XMP-x:")}
    pixels = hashlib.sha256(subprocess.run(["djpeg", "-pnm", path], capture_output=True).stdout)
    print(json.dumps(kept, sort_keys=True) + " " + pixels.hexdigest())
)PY";

TEST(GeotagBatch, FixedPositionIsReadBackAndNothingElseChanges) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("djpeg");
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    TempDir dir;
    std::vector<fs::path> photos;
    for (const char *nom : {"Canon.jpg", "Nikon.jpg", "Sony.jpg", "GPS.jpg", "XMP.jpg",
                            "Panasonic.jpg", "Olympus.jpg"}) {
        photos.push_back(dir / nom);
        fs::copy_file(metadata / nom, photos.back());
        // The corpus is read-only, which the batch respects.
        fs::permissions(photos.back(), fs::perms::owner_write, fs::perm_options::add);
    }
    std::vector<std::string> avant{"python3", "-c", kTags};
    for (const auto &p : photos)
        avant.push_back(p.string());
    const std::string tagsAvant = RunCommand(avant).out;

    // South and west, seconds that round up to the next minute at 1e-4".
    const double lat = -33.8567844, lon = -151.2152967;
    const auto bilan = gps::InjecterGPS(photos, Fixe(lat, lon));
    ASSERT_EQ(bilan.ErreurGenerale, "");
    EXPECT_EQ(Noms(bilan.Echecs), std::vector<std::string>{});
    ASSERT_EQ(bilan.Geolocalisees.size(), photos.size());
    const auto lu = ExiftoolPositions(photos);
    for (const auto &p : photos) {
        SCOPED_TRACE(p.filename().string());
        ASSERT_TRUE(lu.at(p.filename().string()).has_value());
        EXPECT_NEAR(lu.at(p.filename().string())->first, lat, 1e-7);
        EXPECT_NEAR(lu.at(p.filename().string())->second, lon, 1e-7);
    }
    EXPECT_EQ(RunCommand(avant).out, tagsAvant);
    // The GPS tags themselves, as exiftool names them.
    const auto gpsTags = RunCommand({"exiftool", "-n", "-GPS:all", "-s", "-s", "-s",
                                     "-GPSLatitudeRef", "-GPSLongitudeRef", photos[0].string()});
    EXPECT_NE(gpsTags.out.find("S\nW"), std::string::npos) << gpsTags.out;
}

TEST(GeotagBatch, SubjectAndAuthorAreWrittenWhenGiven) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    const auto photos = DatedPhotos(dir.path(), {{"a.jpg", ""}}, BaseJpeg(dir.path()));
    auto options = Fixe(48.8584, 2.2945);
    options.Sujet = "Tour Eiffel à Paris";
    options.Auteur = "Élodie";
    ASSERT_EQ(gps::InjecterGPS(photos, options).Geolocalisees.size(), 1u);
    const auto r = RunCommand({"exiftool", "-s3", "-XPSubject", "-XPAuthor", photos[0].string()});
    EXPECT_EQ(r.out, "Tour Eiffel à Paris\nÉlodie\n");
}

TEST(GeotagBatch, ReadOnlyAndDamagedPhotosAreLeftAloneAndReported) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    const auto photos = DatedPhotos(
        dir.path(), {{"a.jpg", ""}, {"lecture.jpg", ""}, {"b.jpg", ""}, {"abime.jpg", ""}},
        BaseJpeg(dir.path()));
    ::chmod(photos[1].c_str(), 0444);
    // An Exif block whose first directory points past the end of the file.
    std::vector<unsigned char> abime = ReadFileBytes(photos[3]);
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x10, 'E', 'x',  'i',  'f',  0,
                                  0,    'I',  'I',  42,   0,   0xF0, 0xFF, 0xFF, 0x7F};
    abime.insert(abime.begin() + 2, std::begin(exif), std::end(exif));
    vistarel::test::WriteFileBytes(photos[3], abime);
    const auto avantLecture = ReadFileBytes(photos[1]);
    fs::remove(dir / "base.jpg");

    const auto bilan = gps::InjecterGPS(photos, Fixe(10, 20));
    EXPECT_EQ(bilan.Geolocalisees.size(), 2u);
    EXPECT_EQ(Noms(bilan.Echecs), (std::vector<std::string>{"lecture.jpg", "abime.jpg"}));
    for (const auto &e : bilan.Echecs)
        EXPECT_FALSE(e.Raison.empty());
    EXPECT_EQ(ReadFileBytes(photos[1]), avantLecture);
    EXPECT_EQ(ReadFileBytes(photos[3]), abime);
    EXPECT_EQ(fs::status(photos[1]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto lu = ExiftoolPositions({photos[0], photos[2]});
    EXPECT_TRUE(lu.at("a.jpg").has_value());
    EXPECT_TRUE(lu.at("b.jpg").has_value());
    // No work file is left beside the photos.
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 4u);
}

TEST(GeotagBatch, StopLeavesTheRestUntouchedAndCountsIt) {
    VISTAREL_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> noms;
    for (int i = 0; i < 6; ++i)
        noms.push_back({fmt::format("p{}.jpg", i), ""});
    const auto photos = DatedPhotos(dir.path(), noms, BaseJpeg(dir.path()));
    const auto avant = ReadFileBytes(photos[5]);
    std::atomic<bool> arret{false};
    auto options = Fixe(1, 2);
    options.TailleLot = 2;
    const auto bilan = gps::InjecterGPS(photos, options, &arret, [&](size_t fait, size_t) {
        if (fait == 3)
            arret = true;
    });
    EXPECT_EQ(bilan.Geolocalisees.size(), 4u);
    EXPECT_EQ(bilan.NonTraitees, 2u);
    EXPECT_EQ(ReadFileBytes(photos[5]), avant);
}

TEST(GeotagBatch, InvalidFixedPositionWritesNothing) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "pas une photo");
    gps::TOptionsInjection o = Fixe(0, 0);
    o.PositionFixe.Latitude.Degres = 91;
    const auto bilan = gps::InjecterGPS({dir / "a.jpg"}, o);
    EXPECT_NE(bilan.ErreurGenerale, "");
    EXPECT_TRUE(bilan.Echecs.empty() && bilan.Geolocalisees.empty());
}

// A day's tracks: 2024-06-01 at 08:00 UTC, 45.5 N 5.5 E in the GPX.
class DailyTracks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vistarel::test::ToolAvailable("cjpeg") || !vistarel::test::ToolAvailable("exiftool"))
            GTEST_SKIP() << "cjpeg or exiftool missing";
        fs::create_directories(traces);
        WriteGpx(traces / "20240601.gpx", {{{"2024-06-01T08:00:00Z", "45.5", "5.5"}}});
        photos = DatedPhotos(dir.path(),
                             {{"a.jpg", "2024:06:01 08:00:30"},
                              {"sansdate.jpg", ""},
                              {"loin.jpg", "2024:06:01 12:00:00"},
                              {"autrejour.jpg", "2024:07:01 12:00:00"}},
                             BaseJpeg(dir.path()));
    }
    std::optional<std::pair<double, double>> Position(const fs::path &photo) {
        return ExiftoolPositions({photo}).at(photo.filename().string());
    }
    TempDir dir;
    fs::path traces = dir / "traces";
    fs::path travail = dir / "travail";
    std::vector<fs::path> photos;
};

TEST_F(DailyTracks, ConvertsOnceAndCountsWhatItPassesOver) {
    // A track named after the walk and not its day is never read; it is named in the report
    // beside the day's name that was looked for.
    WriteGpx(traces / "Balade du 1er juillet.GPX", {{{"2024-07-01T12:00:00Z", "44", "4"}}});
    const auto bilan = gps::InjecterGPS(photos, Dossier(traces, travail));
    ASSERT_EQ(bilan.Geolocalisees.size(), 1u);
    EXPECT_EQ(Noms(bilan.Ignorees),
              (std::vector<std::string>{"sansdate.jpg", "loin.jpg", "autrejour.jpg"}));
    EXPECT_NE(bilan.Ignorees[0].Raison.find("date"), std::string::npos);
    EXPECT_NE(bilan.Ignorees[1].Raison.find("120 s"), std::string::npos);
    EXPECT_NE(bilan.Ignorees[2].Raison.find("Aucun fichier de trace"), std::string::npos);
    EXPECT_NE(bilan.Ignorees[2].Raison.find("« 20240701.gpx »"), std::string::npos);
    EXPECT_EQ(bilan.NomsAttendus, std::vector<std::string>{"20240701"});
    EXPECT_EQ(bilan.TracesMalNommees, std::vector<std::string>{"Balade du 1er juillet.GPX"});
    ASSERT_TRUE(fs::exists(traces / "20240601.csv"));
    EXPECT_NEAR(Position(photos[0])->first, 45.5, 1e-7);
}

TEST_F(DailyTracks, StaleTableIsMadeAgainAndFreshOneKept) {
    // A table older than its GPX names another place: it is made again from the GPX.
    WriteFileText(traces / "20240601.csv", "time,lon,lat\r\n2024-06-01T08:00:00Z,1,1\r\n");
    fs::last_write_time(traces / "20240601.csv",
                        fs::last_write_time(traces / "20240601.gpx") - std::chrono::hours(1));
    gps::InjecterGPS({photos[0]}, Dossier(traces, travail));
    EXPECT_NEAR(Position(photos[0])->first, 45.5, 1e-7);

    // A table newer than the GPX is the user's word.
    WriteFileText(traces / "20240601.csv", "time,lon,lat\r\n2024-06-01T08:00:00Z,2,3\r\n");
    fs::last_write_time(traces / "20240601.csv",
                        fs::last_write_time(traces / "20240601.gpx") + std::chrono::hours(1));
    gps::InjecterGPS({photos[0]}, Dossier(traces, travail));
    EXPECT_NEAR(Position(photos[0])->first, 3, 1e-7);
}

TEST_F(DailyTracks, TableGoesToTheWorkFolderWhenTheTrackFolderRefusesIt) {
    // The table's name is taken by a folder (permissions alone do not stop root).
    fs::create_directories(traces / "20240601.csv");
    ::chmod(traces.c_str(), 0555);
    const auto bilan = gps::InjecterGPS({photos[0]}, Dossier(traces, travail));
    ::chmod(traces.c_str(), 0755);
    ASSERT_EQ(bilan.Geolocalisees.size(), 1u);
    ASSERT_EQ(vistarel::test::EntryCount(travail), 1u);
    const fs::path table = fs::directory_iterator(travail)->path();
    EXPECT_EQ(table.filename().string().substr(0, 9), "20240601-");
    EXPECT_EQ(table.extension(), ".csv");
    EXPECT_FALSE(bilan.Avertissements.empty());
    // The next run reads it rather than converting again.
    fs::remove(traces / "20240601.gpx");
    WriteGpx(traces / "20240601.gpx", {{{"2024-06-01T08:00:00Z", "45.5", "5.5"}}});
    fs::last_write_time(traces / "20240601.gpx",
                        fs::last_write_time(table) - std::chrono::hours(1));
    WriteFileText(table, "time,lon,lat\r\n2024-06-01T08:00:00Z,7,8\r\n");
    gps::InjecterGPS({photos[0]}, Dossier(traces, travail));
    EXPECT_NEAR(Position(photos[0])->first, 8, 1e-7);
}

TEST_F(DailyTracks, TableWithoutPositionColumnsIsRefusedNotReadAsZero) {
    fs::remove(traces / "20240601.gpx");
    WriteFileText(traces / "20240601.csv",
                  "time,longitude,latitude\r\n2024-06-01T08:00:00Z,2,3\r\n");
    const auto bilan = gps::InjecterGPS({photos[0]}, Dossier(traces, travail));
    EXPECT_TRUE(bilan.Geolocalisees.empty());
    EXPECT_EQ(bilan.Ignorees.size(), 1u);
    ASSERT_FALSE(bilan.Avertissements.empty());
    EXPECT_NE(bilan.Avertissements[0].find("« lat »"), std::string::npos);
    EXPECT_FALSE(Position(photos[0]).has_value());
}

TEST_F(DailyTracks, BrokenKmlFallsBackToGpxAndBrokenDayGoesOn) {
    // The KML is preferred, but a broken one gives way to the day's GPX.
    WriteFileText(traces / "20240601.kml", "<kml><gx:Track><when>");
    // Another day's only file is broken: its photo is passed over, the run goes on.
    WriteFileText(traces / "20240701.gpx", "<gpx><trk>");
    const auto bilan = gps::InjecterGPS(photos, Dossier(traces, travail));
    EXPECT_EQ(bilan.Geolocalisees.size(), 1u);
    EXPECT_EQ(bilan.Ignorees.size(), 3u);
    size_t xml = 0;
    for (const auto &a : bilan.Avertissements)
        xml += a.find("n'est pas un fichier XML valide") != std::string::npos;
    EXPECT_EQ(xml, 2u);
}

} // namespace
