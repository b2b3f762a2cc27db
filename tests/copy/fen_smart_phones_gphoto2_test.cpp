// The smartphone window on libgphoto2 itself: a folder of photos shown as a camera by its
// "Directory Browse" driver is listed, previewed and fetched; the fetched files are
// cmp-identical to the sources and carry their dates. Screenshots go to the build folder.
#include "copy/fen_smart_phones.h"

#include "app/utilitaires.h"
#include "copy/vue_apercu_appareil.h"
#include "platform/portable_devices_gphoto2.h"
#include "tests/copy/appareils_test_helpers.h"
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
namespace fs = std::filesystem;
using vistarel::test::appareils::Capturer;
using vistarel::test::appareils::Element;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Goes through the window as a user would: search, listing, two previews, selection, fetch. The
// device is a folder on disk, so both ends can be read and compared directly. The window works
// outside its own thread, hence a wait after each request; without it the next step would look at
// a list or a preview not yet filled.
TEST(FenetreSmartPhonesGphoto2, ListeApercuEtCopieDepuisUnDossierAppareil) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("identify");
    ScopedProgramHome home;
    InitialiserUtilitaires();
    // The queue is a global of the program; an entry that reads the staging folder would make the
    // fetch refuse.
    ListeThreadsCopie.clear();
    ExtensionsPhotos = {"JPG", "JPEG", "PNG", "TIF", "TIFF"};
    ExtensionsVideos = {"MTS", "MOV", "MP4"};
    TempDir dir;
    const fs::path camera = dir / "camera";
    const fs::path photos = camera / "DCIM/100TEST";
    fs::create_directories(photos);
    // "logo:" is a picture built into ImageMagick, so no sample file is needed. The '!' forces
    // 640x480 exactly instead of keeping the proportions.
    ASSERT_EQ(RunCommand({"convert", "logo:", "-resize", "640x480!", "-quality", "85",
                          (photos / "IMG_0001.JPG").string()})
                  .exitCode,
              0);
    ASSERT_EQ(
        RunCommand({"convert", "rose:", "-resize", "300x200!", (photos / "IMG_0002.png").string()})
            .exitCode,
        0);
    // i * 31 alone would repeat every 256 bytes. Adding i >> 9 shifts the pattern by one at each
    // 512-byte step, so neighbouring blocks differ and a lost or doubled one shows in the
    // comparison.
    std::vector<unsigned char> video(700 * 1024);
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = static_cast<unsigned char>(i * 31 + (i >> 9));
    vistarel::test::WriteFileBytes(photos / "MVI_0003.MP4", video);
    // Three different dates, so that a file given the date of another, or the time of the copy, is
    // noticed.
    const std::pair<const char *, time_t> dates[] = {
        {"IMG_0001.JPG", 1500000000}, {"IMG_0002.png", 1500003600}, {"MVI_0003.MP4", 1400000000}};
    for (const auto &[nom, quand] : dates) {
        const utimbuf u{quand, quand};
        ASSERT_EQ(::utime((photos / nom).c_str(), &u), 0);
    }
    // Confirms the real size before the preview is expected at a quarter of it.
    const auto taille =
        RunCommand({"identify", "-format", "%w %h", (photos / "IMG_0001.JPG").string()});
    ASSERT_EQ(taille.out, "640 480");

    const QString port = QStringLiteral("disk:") + Q(camera);
    // The window receives a way to make the device access, not an object. The port is captured by
    // value, so it can be called again whenever the window needs it.
    TFen_smartPhones fenetre(
        [port] { return std::make_unique<vistarel::platform::GPhoto2Devices>(QStringList{port}); });
    fenetre.PauseFermetureMs = 0;
    QStringList messages;
    fenetre.Message = [&](const QString &t) { messages << t; };
    // Created before show(), because showing the window starts the search, and its end must not be
    // missed.
    QSignalSpy recherche(&fenetre, &TFen_smartPhones::RechercheTerminee);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recherche.count() == 1; }, 30000));
    // The search ends first, then the root of the first device is listed; both have to be over
    // before the lists are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre.ListeEnCours(); }, 30000));
    ASSERT_GE(fenetre.Liste_Materiels->count(), 1);
    EXPECT_EQ(fenetre.Liste_Materiels->currentItem()->text(), QStringLiteral("Directory Browse"));
    ASSERT_TRUE(Element(fenetre.Liste_RepFichiers, "DCIM"));

    // One level at a time: "100TEST" is not in the list until "DCIM" has been opened and fully
    // listed.
    for (const char *dossier : {"DCIM", "100TEST"}) {
        fenetre.OuvrirElement(Element(fenetre.Liste_RepFichiers, dossier));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre.ListeEnCours(); }, 30000));
    }
    ASSERT_EQ(fenetre.Liste_RepFichiers->topLevelItemCount(), 3);
    // Column 1 carries the full path on the device, starting at the folder given as port.
    EXPECT_EQ(Element(fenetre.Liste_RepFichiers, "IMG_0001.JPG")->text(1),
              QStringLiteral("/DCIM/100TEST/IMG_0001.JPG"));

    fenetre.Liste_RepFichiers->setCurrentItem(Element(fenetre.Liste_RepFichiers, "IMG_0001.JPG"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre.ApercuEnCours(); }, 30000));
    // A quarter of the photo's size, as identify reads it.
    EXPECT_EQ(fenetre.ImgView1->Image().size(), QSize(640 / 4, 480 / 4));
    EXPECT_EQ(fenetre.Lb_PhotoAffichee->text(), QStringLiteral("IMG_0001.JPG"));
    Capturer(&fenetre, "smartphones_apercu_jpeg.png");
    fenetre.Liste_RepFichiers->setCurrentItem(Element(fenetre.Liste_RepFichiers, "IMG_0002.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre.ApercuEnCours(); }, 30000));
    // The PNG is shown at its full 300x200, unlike the JPEG, which is reduced to a quarter.
    EXPECT_EQ(fenetre.ImgView1->Image().size(), QSize(300, 200));
    Capturer(&fenetre, "smartphones_apercu_png.png");

    fenetre.Bt_ToutSelectionner->click();
    EXPECT_EQ(fenetre.Label4->text(), QStringLiteral("3 éléments sélectionnés"));
    fenetre.Bt_CopierFichiers->click();
    // The window closes by itself when the fetch is over, which is the sign awaited here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre.isVisible(); }, 60000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    const QString tampon = QDir(RepertoireTemponSmartPhones).absolutePath();
    EXPECT_EQ(ListeFichiersSmartPhones,
              (QStringList{tampon + "/IMG_0001.JPG", tampon + "/IMG_0002.png",
                           tampon + "/MVI_0003.MP4"}));
    // Adds up the sizes of the sources, to check the total that the window leaves for the copy
    // that follows.
    std::int64_t total = 0;
    for (const auto &[nom, quand] : dates) {
        const fs::path copie = fs::path(tampon.toStdString()) / nom;
        // cmp compares byte by byte; the modification time is checked apart because cmp does not
        // look at it.
        EXPECT_EQ(RunCommand({"cmp", (photos / nom).string(), copie.string()}).exitCode, 0) << nom;
        struct stat st {};
        ASSERT_EQ(::stat(copie.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, quand) << nom;
        total += std::int64_t(fs::file_size(photos / nom));
    }
    EXPECT_EQ(TailleFichiersSmartPhones, total);
}

} // namespace
