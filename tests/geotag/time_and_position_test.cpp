// Track time texts against Python's datetime; the time-of-day reading of the track table; the
// checks of a fixed position typed by the user and its cut into degrees, minutes and seconds.
#include "tests/support/test_support.h"
#include "tools/gps/geotag/gps_position.h"
#include "tools/gps/geotag/track_time.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace gps = vistarel::gps;

// Seconds and milliseconds.
TEST(TrackTime, InstantsAgreeWithPythonDatetime) {
    VISTAREL_REQUIRE_TOOL("python3");
    const std::vector<std::string> textes{
        "2024-06-01T08:00:00Z",      "2024-06-01T08:00:00",
        "2024-06-01 08:00:00",       "2013-11-13T01:03:34.245-08:00",
        "2024-06-01T10:00:00+02:00", "2024-06-01T05:30:00+0530",
        "2024-02-29T23:59:59+14",    "1999-12-31T23:59:59.999999Z",
        "2024-06-01T00:00:10-00:30", "  2024-06-01T08:00:00Z\r",
        "2024-06-01T08:00:00.2Z",    "2024-06-01T08:00:00,05+01:00",
        "1969-12-31T23:59:59.5Z"};
    // Python is handed one spelling of the zone: Z becomes +00:00, +0530 gets its colon and +14
    // becomes +14:00. A text without a zone counts as UTC. Both divisions floor, which matters
    // before 1970: 23:59:59.5 on the last day of 1969 is -500 ms and second -1, where truncation
    // would give second 0. In the same way .999999 stays 999 ms and does not round up into the
    // next second.
    std::string script =
        "import datetime as d, sys\n"
        "for t in sys.argv[1:]:\n"
        "  t = t.strip().replace(' ', 'T').replace('Z', '+00:00')\n"
        "  if len(t) > 19 and t[-3] != ':' and t[-5] in '+-': t = t[:-2] + ':' + t[-2:]\n"
        "  if len(t) > 19 and t[-3] in '+-': t += ':00'\n"
        "  x = d.datetime.fromisoformat(t)\n"
        "  if x.tzinfo is None: x = x.replace(tzinfo=d.timezone.utc)\n"
        "  ms = (x - d.datetime(1970, 1, 1, tzinfo=d.timezone.utc)) // "
        "d.timedelta(milliseconds=1)\n"
        "  print(ms // 1000, ms)\n";
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), textes.begin(), textes.end());
    const auto r = vistarel::test::RunCommand(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lignes(r.out);
    for (const std::string &t : textes) {
        // The script prints one line per argument in argument order, so the answers pair up with
        // textes by position. A missing line leaves both values at 0, an instant that none of the
        // texts stands for, so a short answer fails the test.
        long long secondes = 0, millisecondes = 0;
        lignes >> secondes >> millisecondes;
        SCOPED_TRACE(t);
        // The optional is checked with ASSERT because the next line dereferences it.
        ASSERT_TRUE(gps::SecondesDeTrace(t).has_value());
        EXPECT_EQ(*gps::SecondesDeTrace(t), secondes);
        EXPECT_EQ(gps::MillisecondesDeTrace(t), millisecondes);
    }
}

TEST(TrackTime, UnreadableTextsGiveNothing) {
    // Reading is all or nothing: a date alone, month 13, 29 February of a common year, hour 24, a
    // letter other than Z, an offset of one digit or a point without digits gives no value, not a
    // partly read or rolled-over instant.
    for (const char *t : {"", "2024-06-01", "2024-13-01T08:00:00Z", "2023-02-29T08:00:00Z",
                          "2024-06-01T24:00:00Z", "2024-06-01T08:00:00Y", "2024-06-01T08:00:00+2",
                          "2024-06-01T08:00:00.Z", "2024/06/01T08:00:00Z", "le 1er juin"})
        EXPECT_FALSE(gps::SecondesDeTrace(t).has_value()) << t;
}

TEST(TrackTime, TimeOfDayOfTheTableText) {
    // The result is a fraction of a day: 8 h of 24 is 1/3. The .750 is dropped, since counting it
    // would add about 0.0000087, far more than EXPECT_DOUBLE_EQ lets through.
    EXPECT_DOUBLE_EQ(gps::HeureDeTrace("2024-06-01T08:00:00.750Z"), 1.0 / 3);
    // A text without seconds, or with a letter among its digits, reads as 0 and raises no error.
    EXPECT_DOUBLE_EQ(gps::HeureDeTrace("2024-06-01T08:00"), 0);
    EXPECT_DOUBLE_EQ(gps::HeureDeTrace("2024-06-01T08:0x:00Z"), 0);
    EXPECT_EQ(gps::DateDeTrace("2024-06-01T08:00:00Z"), "2024-06-01");
    // Day names count from 1 January 1970, and the value just below zero must already land on the
    // day before, not round up to day 0.
    EXPECT_EQ(gps::NomJour(0), "19700101");
    EXPECT_EQ(gps::NomJour(-1), "19691231");
}

TEST(FixedPosition, DegreesMinutesSecondsAreChecked) {
    // The longitude stays at a valid 2° 0' 0" for each row, so a refusal comes from the latitude.
    // Fields are checked one by one and then as a total: 90, 0 and 0,5 are each in range but add
    // up to about 90.00014°. A minus sign is refused because the hemisphere has its own argument.
    // 4294967297 is 2^32 + 1 and would pass as 1° if it were cut to 32 bits.
    const struct {
        const char *d, *m, *s;
        bool valide;
        const char *raison;
    } latitudes[] = {
        {"45", "30", "0", true, ""},
        {"90", "0", "0", true, ""},
        {"90", "0", "0,5", false, "dépasser 90"},
        {"91", "0", "0", false, "degrés de latitude"},
        {"-45", "0", "0", false, "degrés de latitude"},
        {"", "0", "0", false, "degrés de latitude"},
        {"45", "60", "0", false, "minutes de latitude"},
        {"45", "30", "60", false, "secondes de latitude"},
        {"45", "30", "12,5,1", false, "secondes de latitude"},
        {"45", "30", "abc", false, "secondes de latitude"},
        {"45", "30", "-1", false, "secondes de latitude"},
        {"4294967297", "0", "0", false, "degrés de latitude"},
    };
    for (const auto &c : latitudes) {
        std::string erreur;
        const auto p = gps::LirePositionDMS(c.d, c.m, c.s, true, "2", "0", "0", true, &erreur);
        EXPECT_EQ(p.has_value(), c.valide) << c.d << " " << c.m << " " << c.s;
        EXPECT_NE(erreur.find(c.raison), std::string::npos) << erreur;
    }
    std::string erreur;
    // 180 degrees and 1 minute are each in range; it is their sum, about 180.0167°, that passes
    // the limit, so the message must be the one about the total.
    EXPECT_FALSE(gps::LirePositionDMS("0", "0", "0", true, "180", "1", "0", true, &erreur));
    EXPECT_NE(erreur.find("dépasser 180"), std::string::npos);
}

TEST(FixedPosition, SecondsRoundToTheTenThousandthWithCarry) {
    // 59.99996" rounds to 60.0000": one more minute, and 59 minutes carry into the degree.
    const auto p =
        gps::LirePositionDMS("45", "59", "59.99996", false, "2", "3", "4,56789", false, nullptr);
    ASSERT_TRUE(p);
    // Rounding happens before the split is final, so a result never shows 60 seconds or 60
    // minutes: 59.99996 s is 599999.6 ten-thousandths, rounded to 600000, which is a whole minute.
    EXPECT_EQ(p->Latitude.Degres, 46u);
    EXPECT_EQ(p->Latitude.Minutes, 0u);
    EXPECT_EQ(p->Latitude.DixMilliemesDeSeconde, 0u);
    EXPECT_EQ(p->Latitude.Reference, 'S');
    // 4,56789 s is 45678.9 ten-thousandths, rounded to 45679. The comma is read as a decimal
    // point.
    EXPECT_EQ(p->Longitude.DixMilliemesDeSeconde, 45679u);
    EXPECT_EQ(p->Longitude.Reference, 'W');
    // 45.5 gives 45, 30 and 0, as the decimal page fills the edits.
    const auto d = gps::CoordonneeDMS(45.5, true);
    EXPECT_EQ(d.Degres, 45u);
    EXPECT_EQ(d.Minutes, 30u);
    EXPECT_EQ(d.DixMilliemesDeSeconde, 0u);
}

TEST(FixedPosition, DecimalDegreesAreChecked) {
    std::string erreur;
    // Comma and point both serve as decimal separator and blanks around the number are ignored.
    // The hemisphere flag supplies the sign, so false for the longitude turns 2.3522 into -2.3522.
    auto p = gps::LirePositionDecimale("48,8566", true, " 2.3522 ", false, &erreur);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->Latitude, 48.8566);
    EXPECT_DOUBLE_EQ(p->Longitude, -2.3522);
    // One coordinate of each pair is valid, so the other one alone causes the refusal.
    for (const auto &[lat, lon] : std::vector<std::pair<const char *, const char *>>{
             {"90.0001", "0"}, {"-1", "0"}, {"", "0"}, {"1e3", "0"}, {"0", "180.5"}, {"0", "x"}}) {
        EXPECT_FALSE(gps::LirePositionDecimale(lat, true, lon, true, &erreur)) << lat << " " << lon;
        EXPECT_FALSE(erreur.empty());
    }
    // The limit of 180 itself is allowed, a number may start with its separator, and the error
    // pointer may be null when the position is valid.
    EXPECT_TRUE(gps::LirePositionDecimale(".5", true, "180", true, nullptr));
}

} // namespace
