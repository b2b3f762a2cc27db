// The video stills: ffmpeg's stills listed in order, the names proposed for saving, the
// thumbnailer's listings, and the processor summary.
#include "platform/thumbnailer.h"
#include "tools/video_stills/extraction_video.h"

#include "tests/tools/outils_photo_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace vistarel::test;
using namespace vistarel::video;

class VideoStills : public ::testing::Test {
protected:
    void SetUp() override {
        VISTAREL_REQUIRE_TOOL("ffmpeg");
        InitialiserUtilitaires();
        video = dossier / "Mer.mp4";
        const auto r =
            RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=duration=7:size=160x120:rate=10", video.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    ScopedProgramHome home;
    TempDir dossier;
    std::filesystem::path video;
};

TEST_F(VideoStills, StillsAreMadeNamedAndListedInOrder) {
    const QString travail = QPath(dossier / "Video2jpeg");
    ASSERT_TRUE(PreparerRepertoire(travail));
    WriteFileText(dossier / "Video2jpeg" / "9999.jpg", "reste d'une autre vidéo");
    ASSERT_TRUE(PreparerRepertoire(travail)); // emptied
    ASSERT_TRUE(ExtraireImages(QPath(video), travail, 2));
    // A second run over existing stills neither hangs nor fails (ffmpeg -y -nostdin).
    ASSERT_TRUE(ExtraireImages(QPath(video), travail, 2));
    const QStringList noms = ListerImages(travail);
    // 7 seconds at one still every 2: the first frame and the stills at 2, 4 and 6 s.
    EXPECT_EQ(noms, (QStringList{QStringLiteral("0000.jpg"), QStringLiteral("0001.jpg"),
                                 QStringLiteral("0002.jpg"), QStringLiteral("0003.jpg")}));
    EXPECT_EQ(Dimensions((dossier / "Video2jpeg" / "0003.jpg")), std::make_pair(160, 120));
}

// The stills follow the first frame every two seconds: at 0, 2, 4 and 6 s of a video whose
// frames show their own number (10 a second) as their grey level, three levels a frame.
TEST_F(VideoStills, StillsComeEveryTwoSecondsFromTheFirstFrame) {
    const auto gris = dossier / "gris.mp4";
    const auto r = RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                               "-i", "color=black:s=64x64:r=10:d=7,format=gray,geq=lum='N*3'",
                               "-pix_fmt", "yuv420p", "-qp", "0", gris.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString travail = QPath(dossier / "Video2jpeg");
    ASSERT_TRUE(PreparerRepertoire(travail));
    ASSERT_TRUE(ExtraireImages(QPath(gris), travail, 2));
    const QStringList noms = ListerImages(travail);
    ASSERT_EQ(noms.size(), 4) << noms.join(' ').toStdString();
    for (int i = 0; i < noms.size(); ++i) {
        const QImage still(travail + QLatin1Char('/') + noms.at(i));
        ASSERT_FALSE(still.isNull());
        double somme = 0;
        for (int y = 0; y < still.height(); ++y)
            for (int x = 0; x < still.width(); ++x)
                somme += qGray(still.pixel(x, y));
        const double image = somme / (still.width() * still.height()) / 3.0;
        EXPECT_NEAR(image, 20.0 * i, 1.5) << noms.at(i).toStdString();
    }
}

TEST_F(VideoStills, SavedStillsNeverReplaceAnEarlierOne) {
    const QString propose = NomPropose(QPath(video), 2);
    EXPECT_EQ(propose, QPath(dossier / "MerExtract3.jpg"));
    const QString travail = QPath(dossier / "Video2jpeg");
    ASSERT_TRUE(PreparerRepertoire(travail));
    ASSERT_TRUE(ExtraireImages(QPath(video), travail, 2));
    const QString still = travail + QStringLiteral("/0002.jpg");
    QString erreur;
    ASSERT_TRUE(EnregistrerImage(still, propose, false, &erreur)) << erreur.toStdString();
    // Saved twice: the second proposal is a new name, and an existing file is kept unless
    // replacing was asked.
    EXPECT_EQ(NomPropose(QPath(video), 2), QPath(dossier / "MerExtract3_01.jpg"));
    EXPECT_FALSE(EnregistrerImage(travail + QStringLiteral("/0001.jpg"), propose, false, &erreur));
    EXPECT_EQ(ReadFileBytes(propose.toStdString()), ReadFileBytes(still.toStdString()));
    // A path whose folder holds ".mp4" keeps it.
    EXPECT_EQ(NomPropose(QStringLiteral("/v/a.mp4/b.mp4"), 0),
              QStringLiteral("/v/a.mp4/bExtract1.jpg"));
}

TEST(Thumbnailer, DeliversTheCurrentListingOnlyAtTheRequestedSize) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir d;
    std::vector<QString> fichiers;
    for (int i = 0; i < 6; ++i) {
        const auto f = d / ("t" + std::to_string(i) + ".jpg");
        ASSERT_EQ(
            RunCommand({"convert", "-size", "640x360", "gradient:red-blue", f.string()}).exitCode,
            0);
        fichiers.push_back(QPath(f));
    }
    vistarel::platform::Thumbnailer vignettes(2);
    QSignalSpy recues(&vignettes, &vistarel::platform::Thumbnailer::ThumbnailArrived);
    const auto ancienne = vignettes.Clear();
    for (int i = 0; i < 6; ++i)
        vignettes.AddFileName(fichiers[size_t(i)], i, QSize(140, 140));
    const auto courante = vignettes.Clear();
    EXPECT_NE(ancienne, courante);
    for (int i = 0; i < 3; ++i)
        vignettes.AddFileName(fichiers[size_t(i)], 100 + i, QSize(140, 140));
    vignettes.WaitForDone();
    QTest::qWait(50);
    QCoreApplication::processEvents();
    // Whatever the old listing still finished is dropped; the new one arrives whole.
    ASSERT_EQ(recues.count(), 3);
    for (const auto &r : recues) {
        EXPECT_EQ(r.at(0).value<std::uint64_t>(), courante);
        EXPECT_GE(r.at(1).toInt(), 100);
        EXPECT_EQ(r.at(2).value<QImage>().width(), 140);
        EXPECT_NEAR(r.at(2).value<QImage>().height(), 79, 1);
    }
}

TEST(Thumbnailer, ProcessorSummaryFromTheTopologyFiles) {
    TempDir racine;
    // Two cores of two threads each, one package, shared L3, one NUMA node.
    const auto ecrire = [&](const std::string &chemin, const std::string &texte) {
        std::filesystem::create_directories((racine / chemin).parent_path());
        WriteFileText(racine / chemin, texte + "\n");
    };
    for (int cpu = 0; cpu < 4; ++cpu) {
        const std::string c = "cpu/cpu" + std::to_string(cpu);
        ecrire(c + "/topology/physical_package_id", "0");
        ecrire(c + "/topology/core_id", std::to_string(cpu / 2));
        const std::string paire = cpu < 2 ? "0-1" : "2-3";
        ecrire(c + "/cache/index0/level", "1");
        ecrire(c + "/cache/index0/type", "Data");
        ecrire(c + "/cache/index0/shared_cpu_list", paire);
        ecrire(c + "/cache/index1/level", "1");
        ecrire(c + "/cache/index1/type", "Instruction");
        ecrire(c + "/cache/index1/shared_cpu_list", paire);
        ecrire(c + "/cache/index2/level", "2");
        ecrire(c + "/cache/index2/type", "Unified");
        ecrire(c + "/cache/index2/shared_cpu_list", paire);
        ecrire(c + "/cache/index3/level", "3");
        ecrire(c + "/cache/index3/type", "Unified");
        ecrire(c + "/cache/index3/shared_cpu_list", "0-3");
    }
    std::filesystem::create_directories(racine / "node" / "node0");
    const auto s = vistarel::platform::ReadLogicalProcessorSummary(QPath(racine.path()));
    EXPECT_EQ(s.LogicalProcessorCount, 4);
    EXPECT_EQ(s.ProcessorCoreCount, 2);
    EXPECT_EQ(s.ProcessorPackageCount, 1);
    EXPECT_EQ(s.ProcessorL1CacheCount, 4);
    EXPECT_EQ(s.ProcessorL2CacheCount, 2);
    EXPECT_EQ(s.ProcessorL3CacheCount, 1);
    EXPECT_EQ(s.NumaNodeCount, 1);
    // Without topology files: the standard library's count, and always one worker at least.
    TempDir vide;
    EXPECT_GE(
        vistarel::platform::ReadLogicalProcessorSummary(QPath(vide.path())).ProcessorCoreCount, 1);
    EXPECT_GE(vistarel::platform::ThumbnailWorkerCount(), 1);
}

TEST_F(VideoStills, AStopEndsTheExtraction) {
    const QString travail = QPath(dossier / "Video2jpeg");
    ASSERT_TRUE(PreparerRepertoire(travail));
    EXPECT_FALSE(ExtraireImages(QPath(video), travail, 2, [] { return true; }));
    EXPECT_FALSE(ListerImages(travail).contains(QStringLiteral("0001.jpg")));
}
