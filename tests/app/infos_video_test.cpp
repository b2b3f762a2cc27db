/*
 * These tests check how a video's type, dates, size, duration and position are read into a
 * TInfosVideo. The fixture makes short videos with ffmpeg, tags them with exiftool and compares
 * what LireInfosVideo reports with exiftool's own JSON answer. Another test clears the path of
 * exiftool to check the fallback, which takes the date from the file name alone. DmsVersDecimal,
 * which turns a position in degrees, minutes and seconds into decimal text, is also tested on its
 * own.
 */
#include "app/infos_video.h"
#include "app/utilitaires.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

using vistarel::test::LocaleFrancaise;
using vistarel::test::Q;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;

namespace {

class InfosVideo : public ::testing::Test {
protected:
    // The members below are constructed before this runs, so the tools are looked up with the
    // temporary program folder already in place.
    void SetUp() override { InitialiserUtilitaires(); }

    // A one-second video made by ffmpeg, with tags written by exiftool.
    std::filesystem::path Video(const std::string &nom, const std::vector<std::string> &tags = {}) {
        const auto chemin = dossier / nom;
        const auto r =
            RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=duration=1:size=64x48", "-c:v", "mpeg4", chemin.string()});
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the test goes on.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Without tags exiftool is not run at all, and the file stays exactly as ffmpeg wrote it.
        if (!tags.empty()) {
            // The overwrite option keeps exiftool from leaving a backup copy beside the video.
            std::vector<std::string> commande{"exiftool", "-q", "-overwrite_original"};
            commande.insert(commande.end(), tags.begin(), tags.end());
            commande.push_back(chemin.string());
            const auto e = RunCommand(commande);
            EXPECT_EQ(e.exitCode, 0) << e.err;
        }
        return chemin;
    }

    // exiftool's own answer, as the oracle.
    static QJsonObject Oracle(const std::filesystem::path &video,
                              const std::vector<std::string> &options) {
        std::vector<std::string> commande{"exiftool", "-j"};
        commande.insert(commande.end(), options.begin(), options.end());
        commande.push_back(video.string());
        const auto r = RunCommand(commande);
        // With -j exiftool prints an array holding one object per file. Output that cannot be
        // parsed gives an empty object, so the comparisons then see empty values.
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array().first().toObject();
    }

    ScopedProgramHome home;
    TempDir dossier;
    // Held for the whole test, so that a number conversion that followed the locale would show up
    // as a decimal comma.
    LocaleFrancaise locale;
};

} // namespace

// The result is "latitude|longitude" with eight decimals and a point, or an empty string when the
// text is not accepted.
TEST(DmsVersDecimal, ConvertsWithAPointWhateverTheLocale) {
    LocaleFrancaise locale;
    struct Cas {
        QString texte, attendu;
    };
    // In the first row, 48 + 51/60 + 29.14/3600 gives 48.85809444. South and west make the number
    // negative, but a zero latitude to the south has no minus sign. Text after the longitude, such
    // as an altitude, is ignored. Refused are plain decimal degrees in either half, a single
    // coordinate, seconds with a decimal comma and a latitude above 90.
    const std::vector<Cas> cas{
        {QStringLiteral("48 deg 51' 29.14\" N, 2 deg 17' 40.20\" E"),
         QStringLiteral("48.85809444|2.29450000")},
        {QStringLiteral("33 deg 51' 24.42\" S, 151 deg 12' 55.07\" W, 35 m Above Sea Level"),
         QStringLiteral("-33.85678333|-151.21529722")},
        {QStringLiteral("0 deg 0' 0.00\" S, 0 deg 0' 1.80\" W"),
         QStringLiteral("0.00000000|-0.00050000")},
        {QStringLiteral("48.858 N, 2.294 E"), QString()},
        {QStringLiteral("48 deg 51' 29.14\" N"), QString()},
        {QStringLiteral("48 deg 51' 29.14\" N, 2.2945 E"), QString()},
        {QStringLiteral("48 deg 51' 29,14\" N, 2 deg 17' 40,20\" E"), QString()},
        {QStringLiteral("95 deg 0' 0\" N, 2 deg 17' 40.20\" E"), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cas)
        EXPECT_EQ(DmsVersDecimal(c.texte), c.attendu) << c.texte.toStdString();
}

TEST_F(InfosVideo, DatesByTagNameAndType) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    VISTAREL_REQUIRE_TOOL("exiftool");
    struct Cas {
        std::string nom;
        std::vector<std::string> tags;
        QString type, date;
    };
    const std::vector<Cas> cas{
        // The local CreationDate wins over the UTC CreateDate; the time zone is dropped.
        {"local.mp4",
         {"-CreateDate=2023:08:14 13:30:12", "-Keys:CreationDate=2023:08:14 15:30:12+02:00"},
         QStringLiteral("MP4"),
         QStringLiteral("2023-08-14 15-30-12")},
        {"utc.mp4",
         {"-CreateDate=2021:01:02 03:04:05"},
         QStringLiteral("MP4"),
         QStringLiteral("2021-01-02 03-04-05")},
        {"film.mov",
         {"-CreateDate=2020:02:03 04:05:06"},
         QStringLiteral("MOV"),
         QStringLiteral("2020-02-03 04-05-06")},
        // ffmpeg writes a zero CreateDate: no date at all.
        {"sans date.mp4", {}, QStringLiteral("MP4"), QString()},
        // exiftool says nothing of a date: the camera-style name gives it.
        {"20230814_153012.mkv", {}, QStringLiteral("MKV"), QStringLiteral("2023-08-14 15-30-12")},
        {"20220101_101010_01.mp4",
         {},
         QStringLiteral("MP4"),
         QStringLiteral("2022-01-01 10-10-10")},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto video = Video(c.nom, c.tags);
        TInfosVideo infos;
        ASSERT_TRUE(LireInfosVideo(Q(video), infos));
        // Without -n exiftool returns its formatted texts, the form in which LireInfosVideo stores
        // the size and duration.
        const QJsonObject oracle = Oracle(video, {"-FileName", "-Directory", "-Duration",
                                                  "-FileType", "-FileSize", "-FileModifyDate"});
        EXPECT_EQ(infos.TypeVideo, c.type);
        EXPECT_EQ(infos.DateCreation, c.date);
        // The flag must agree with the text: no date means an empty string and false, never a
        // placeholder date.
        EXPECT_EQ(infos.DateCreationExiste, !c.date.isEmpty());
        EXPECT_EQ(infos.NomFichier, QString::fromStdString(c.nom));
        EXPECT_EQ(infos.Repertoire, Q(dossier.path()) + QLatin1Char('/'));
        EXPECT_EQ(infos.TypeVideo, oracle.value(QLatin1String("FileType")).toString());
        EXPECT_EQ(infos.TailleFichier, oracle.value(QLatin1String("FileSize")).toString());
        // Going through a variant accepts a JSON string or number, whereas toString on a JSON
        // number would give an empty string.
        EXPECT_EQ(infos.Duree, oracle.value(QLatin1String("Duration")).toVariant().toString());
        // The first 19 characters hold the date and time without the zone. "2023:08:14
        // 15:30:12+02:00" is cut to "2023:08:14 15:30:12" and then becomes "2023-08-14 15-30-12".
        QString modification = oracle.value(QLatin1String("FileModifyDate")).toString().left(19);
        modification.replace(QLatin1Char(':'), QLatin1Char('-'));
        EXPECT_TRUE(infos.DateModificationExiste);
        EXPECT_EQ(infos.DateModification, modification);
        EXPECT_FALSE(infos.InfosGPSExiste);
        EXPECT_TRUE(infos.GPS.isEmpty());
    }
}

// The positions cover both signs of latitude and longitude, values with and without an altitude,
// and a coordinate of zero degrees whose sign must survive.
TEST_F(InfosVideo, GpsAgreesWithExiftoolNumbers) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    VISTAREL_REQUIRE_TOOL("exiftool");
    const std::vector<std::string> positions{"48.858094, 2.294499, 35", "-33.856784, -151.215297",
                                             "-22.951916, 43.210487, 12", "0.5, -0.25"};
    int n = 0;
    for (const auto &position : positions) {
        SCOPED_TRACE(position);
        const auto video =
            Video("gps" + std::to_string(n++) + ".mp4", {"-Keys:GPSCoordinates=" + position});
        TInfosVideo infos;
        ASSERT_TRUE(LireInfosVideo(Q(video), infos));
        ASSERT_TRUE(infos.InfosGPSExiste);
        const QStringList nombres = infos.GPS.split(QLatin1Char('|'));
        ASSERT_EQ(nombres.size(), 2);
        // exiftool -n gives the decimal numbers; its DMS text has seconds to 0.01".
        const QStringList oracle = Oracle(video, {"-n", "-GPSCoordinates"})
                                       .value(QLatin1String("GPSCoordinates"))
                                       .toString()
                                       .split(QLatin1Char(' '));
        // An altitude adds a third number to exiftool's answer, so at least two are required and
        // only the first two are compared.
        ASSERT_GE(oracle.size(), 2);
        for (int i = 0; i < 2; ++i) {
            bool ok = false;
            EXPECT_NEAR(nombres[i].toDouble(&ok), oracle[i].toDouble(), 3e-6);
            EXPECT_TRUE(ok);
            EXPECT_EQ(nombres[i].section(QLatin1Char('.'), 1).size(), 8);
        }
    }
}

TEST_F(InfosVideo, FileNameWhenExiftoolIsMissing) {
    // With an empty path exiftool cannot be used, which leaves the file name as the only source of
    // a date.
    CheminExifTool.clear();
    struct Cas {
        std::string nom;
        bool lu;
        QString date;
    };
    // A name must begin with eight digits, an underscore and six digits. A suffix such as _HDR and
    // an upper-case extension are accepted, while a hyphen as separator or the year 1999 is not.
    const std::vector<Cas> cas{
        {"20230814_153012.mp4", true, QStringLiteral("2023-08-14 15-30-12")},
        {"20230814_153012_HDR.MOV", true, QStringLiteral("2023-08-14 15-30-12")},
        {"clip.mp4", false, QString()},
        {"19990814_153012.mp4", false, QString()},
        {"20230814-153012.mp4", false, QString()},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto video = dossier / c.nom;
        // The content is plain text, so a date that is found can only come from the name.
        vistarel::test::WriteFileText(video, "pas une vidéo");
        TInfosVideo infos;
        EXPECT_EQ(LireInfosVideo(Q(video), infos), c.lu);
        EXPECT_EQ(infos.DateCreation, c.date);
        EXPECT_EQ(infos.DateCreationExiste, c.lu);
        // The name and folder are checked only after a successful read; for a refused file nothing
        // is required of them.
        if (c.lu) {
            EXPECT_EQ(infos.NomFichier, QString::fromStdString(c.nom));
            EXPECT_EQ(infos.Repertoire, Q(dossier.path()) + QLatin1Char('/'));
        }
    }
}
