// The libgphoto2 backend end to end, on a folder that libgphoto2's "Directory Browse" driver
// shows as a camera: what it lists against what the disk says, the bytes it reads against cmp,
// its progress and stop within a file, and the preview against exiftool's thumbnail.
#include "platform/portable_devices_gphoto2.h"

#include "tests/support/test_support.h"

#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>

using vistarel::platform::GPhoto2Devices;
using vistarel::platform::ObjectData;
using vistarel::platform::PortableDeviceInfo;
using vistarel::platform::PortableDeviceSession;
using vistarel::platform::PortableObject;
using vistarel::platform::TransferResult;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Sets the access and modification times alike, in whole seconds, so that the device's date can be
// compared exactly with st_mtime. The ASSERT leaves only this helper when it fails, not its
// caller.
void Dater(const fs::path &fichier, time_t quand) {
    const utimbuf dates{quand, quand};
    ASSERT_EQ(::utime(fichier.c_str(), &dates), 0);
}

// Builds a small camera folder on disk, opens it through the "disk:" port and hands each test a
// ready session. The expected values come from the same files, read by stat, cmp or exiftool.
class Gphoto2DossierAppareil : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vistarel::test::ToolAvailable("convert") ||
            !vistarel::test::ToolAvailable("exiftool")) {
            // A missing tool fails the run in CI, where a skip could go unnoticed; elsewhere the
            // tests are skipped. Both macros return from SetUp(), and the test body is then not
            // run.
            if (vistarel::test::RunningInCI())
                FAIL() << "convert and exiftool are needed";
            GTEST_SKIP() << "convert or exiftool missing";
        }
        const fs::path photos = dir / "camera/DCIM/100TEST";
        fs::create_directories(photos);
        ASSERT_EQ(RunCommand({"convert", "-size", "320x240", "gradient:red-blue",
                              (photos / "IMG_0001.JPG").string()})
                      .exitCode,
                  0);
        // Kept beside camera/, not in it, so that the device doesn't list it: the root must show
        // three entries.
        ASSERT_EQ(
            RunCommand({"convert", "-size", "80x60", "xc:green", (dir / "vignette.jpg").string()})
                .exitCode,
            0);
        // "<=" makes exiftool take the tag's value from the file. Without -overwrite_original it
        // would keep a backup next to the photo, and the folder would list three files instead of
        // two.
        ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original",
                              "-ThumbnailImage<=" + (dir / "vignette.jpg").string(),
                              (photos / "IMG_0001.JPG").string()})
                      .exitCode,
                  0);
        ASSERT_EQ(RunCommand({"convert", "-size", "33x17", "xc:orange",
                              (photos / "IMG_0002.png").string()})
                      .exitCode,
                  0);
        // A video of several of the driver's blocks, so that progress and stop fall within it.
        std::vector<unsigned char> video(3 * 1024 * 1024 + 77);
        // A fixed pattern whose bytes vary with their position, so that a block lost, repeated or
        // misplaced shows up in cmp: byte 0 is 0, byte 1 is (2654435761 >> 13) & 255 = 187.
        for (size_t i = 0; i < video.size(); ++i)
            video[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
        vistarel::test::WriteFileBytes(dir / "camera/video.mp4", video);
        vistarel::test::WriteFileBytes(dir / "camera/vide.jpg", {});
        // Dated once all the writing is done, since a later write would set the modification time
        // again. The four dates differ, so a file listed with another's date is caught.
        Dater(photos / "IMG_0001.JPG", 1500000000);
        Dater(photos / "IMG_0002.png", 1500000100);
        Dater(dir / "camera/video.mp4", 1400000000);
        Dater(dir / "camera/vide.jpg", 1300000000);

        appareils = std::make_unique<GPhoto2Devices>(
            QStringList{QStringLiteral("disk:") + Q(dir / "camera")});
        QString erreur;
        // The list may hold other devices; only an entry marked as requested is kept. If there is
        // none, appareil stays as it was built and the assertion below stops here.
        for (const auto &a : appareils->listDevices(&erreur))
            if (a.requested)
                appareil = a;
        ASSERT_TRUE(appareil.requested);
        session = appareils->open(appareil, &erreur);
        ASSERT_TRUE(session) << erreur.toStdString();
    }

    // Collects a folder's children in the order they are given. The callback returns true to go on
    // to the next one; an error is recorded as a test failure, and the children received before it
    // are still returned.
    QList<PortableObject> Enfants(const QString &dossier) {
        QList<PortableObject> r;
        QString erreur;
        EXPECT_TRUE(session->enumerateChildren(
            dossier,
            [&](const PortableObject &o) {
                r << o;
                return true;
            },
            {}, &erreur))
            << erreur.toStdString();
        return r;
    }

    // The object's data into a file; the result of the read.
    TransferResult LireVers(const PortableObject &o, const fs::path &sortie,
                            const vistarel::platform::TransferProgress &progression = {},
                            const vistarel::platform::CancelCheck &arret = {}) {
        // O_TRUNC matters because tests reuse one output name: vide.jpg is read right after
        // video.mp4, and without it the 3,145,805 bytes of the video would remain under an empty
        // read.
        const int fd = ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        const TransferResult r = session->read(o, ObjectData::Normal, fd, progression, arret);
        // The descriptor stays the caller's.
        EXPECT_EQ(::close(fd), 0);
        return r;
    }

    // Members are destroyed in reverse order: the session goes before the GPhoto2Devices that
    // opened it, and the folder they work on goes last.
    TempDir dir;
    std::unique_ptr<GPhoto2Devices> appareils;
    PortableDeviceInfo appareil;
    std::unique_ptr<PortableDeviceSession> session;
};

TEST_F(Gphoto2DossierAppareil, ListeCommeLeDisque) {
    EXPECT_EQ(appareil.name, QStringLiteral("Directory Browse"));
    EXPECT_EQ(appareil.port, QStringLiteral("disk:") + Q(dir / "camera"));
    EXPECT_EQ(session->rootId(), QStringLiteral("/"));

    // Keyed by name, so the test doesn't depend on the order in which the driver lists the
    // entries.
    QHash<QString, PortableObject> racine;
    for (const auto &o : Enfants(session->rootId()))
        racine.insert(o.originalFileName, o);
    ASSERT_EQ(racine.size(), 3);
    EXPECT_TRUE(racine.value("DCIM").folder);
    EXPECT_EQ(racine.value("DCIM").id, QStringLiteral("/DCIM"));
    for (const char *nom : {"video.mp4", "vide.jpg"}) {
        const PortableObject o = racine.value(nom);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "camera" / nom).c_str(), &st), 0);
        EXPECT_FALSE(o.folder);
        EXPECT_EQ(o.id, QStringLiteral("/") + nom);
        EXPECT_EQ(o.parentId, QStringLiteral("/"));
        EXPECT_EQ(o.size, std::int64_t(st.st_size)) << nom;
        EXPECT_EQ(o.modified, std::int64_t(st.st_mtime)) << nom;
    }
    const auto photos = Enfants(QStringLiteral("/DCIM/100TEST"));
    ASSERT_EQ(photos.size(), 2);
    for (const auto &o : photos) {
        struct stat st {};
        ASSERT_EQ(
            ::stat((dir / "camera/DCIM/100TEST" / o.originalFileName.toStdString()).c_str(), &st),
            0);
        EXPECT_EQ(o.id, QStringLiteral("/DCIM/100TEST/") + o.originalFileName);
        EXPECT_EQ(o.size, std::int64_t(st.st_size));
        EXPECT_EQ(o.modified, std::int64_t(st.st_mtime));
    }

    QString erreur;
    // A folder that doesn't exist must be told as an error with a message, not pass for an empty
    // one.
    EXPECT_FALSE(session->enumerateChildren(
        QStringLiteral("/absent"), [](const PortableObject &) { return true; }, {}, &erreur));
    EXPECT_FALSE(erreur.isEmpty());
}

TEST_F(Gphoto2DossierAppareil, LitChaqueFichierALOctetPres) {
    // A file of several blocks, an empty one, a JPEG with an embedded thumbnail and a PNG in a
    // subfolder.
    for (const char *chemin :
         {"/video.mp4", "/vide.jpg", "/DCIM/100TEST/IMG_0001.JPG", "/DCIM/100TEST/IMG_0002.png"}) {
        QString erreur;
        const auto o = session->properties(QString::fromLatin1(chemin), &erreur);
        ASSERT_TRUE(o) << erreur.toStdString();
        const fs::path sortie = dir / "lu";
        std::vector<std::int64_t> etapes;
        const TransferResult r = LireVers(
            *o, sortie, [&](std::int64_t faits, std::int64_t) { etapes.push_back(faits); });
        ASSERT_TRUE(r.ok()) << chemin << ": " << r.error.toStdString();
        EXPECT_EQ(r.bytes, o->size);
        // The paths are joined as strings on purpose: chemin starts with "/", and the "/" operator
        // of fs::path would drop the left side before an absolute path.
        EXPECT_EQ(RunCommand({"cmp", (dir / "camera").string() + chemin, sortie.string()}).exitCode,
                  0)
            << chemin;
        // Equal neighbours pass, and so does an empty list: the empty file need not report any
        // progress.
        EXPECT_TRUE(std::is_sorted(etapes.begin(), etapes.end()));
        if (std::string(chemin) == "/video.mp4") {
            // Told within the file, up to its last byte.
            EXPECT_GT(etapes.size(), 10u);
            EXPECT_EQ(etapes.back(), r.bytes);
        }
    }
}

TEST_F(Gphoto2DossierAppareil, ArretDansUnFichier) {
    QString erreur;
    const auto video = session->properties(QStringLiteral("/video.mp4"), &erreur);
    ASSERT_TRUE(video);
    bool arret = false;
    // The progress callback raises the flag once 524,288 bytes are done, and the cancel check
    // reads it, so the stop is asked for only after data has passed.
    const TransferResult r = LireVers(
        *video, dir / "lu", [&](std::int64_t faits, std::int64_t) { arret = faits >= 512 * 1024; },
        [&] { return arret; });
    EXPECT_EQ(r.status, TransferResult::Status::Cancelled) << r.error.toStdString();
    // Cancelled with the full size would mean the stop was heeded only after the last byte.
    EXPECT_LT(r.bytes, *video->size);
}

TEST_F(Gphoto2DossierAppareil, ApercuDeLAppareilEtFichierEnMemoire) {
    QString erreur;
    const auto photo = session->properties(QStringLiteral("/DCIM/100TEST/IMG_0001.JPG"), &erreur);
    ASSERT_TRUE(photo) << erreur.toStdString();
    QByteArray octets;
    TransferResult r = session->readToMemory(*photo, ObjectData::Preview, &octets, 1 << 20, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const auto vignette = RunCommand(
        {"exiftool", "-b", "-ThumbnailImage", (dir / "camera/DCIM/100TEST/IMG_0001.JPG").string()});
    // The preview must be the embedded 80x60 thumbnail byte for byte, not a reduced copy of the
    // photo.
    EXPECT_EQ(octets.toStdString(), vignette.out);

    // octets still holds the preview: the read must replace it, since appending would break the
    // comparison with the file.
    r = session->readToMemory(*photo, ObjectData::Normal, &octets, 1 << 20, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    QFile source(Q(dir / "camera/DCIM/100TEST/IMG_0001.JPG"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(octets, source.readAll());
    // Larger than allowed: refused before it is read.
    r = session->readToMemory(*photo, ObjectData::Normal, &octets, 100, {});
    EXPECT_FALSE(r.ok());
    // The buffer held the whole photo before this call, so a refusal must also clear it, leaving
    // no old data to be taken for the result.
    EXPECT_TRUE(octets.isEmpty());

    const auto vide = session->properties(QStringLiteral("/vide.jpg"), &erreur);
    ASSERT_TRUE(vide);
    // An empty file has no thumbnail: this must be a failure with a message, not a success with
    // zero bytes.
    r = session->readToMemory(*vide, ObjectData::Preview, &octets, 1 << 20, {});
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());
}

TEST_F(Gphoto2DossierAppareil, ProprietesParChemin) {
    QString erreur;
    const auto dossier = session->properties(QStringLiteral("/DCIM/100TEST"), &erreur);
    ASSERT_TRUE(dossier) << erreur.toStdString();
    EXPECT_TRUE(dossier->folder);
    // The parent is the path without its last part: "/DCIM/100TEST" gives "/DCIM".
    EXPECT_EQ(dossier->parentId, QStringLiteral("/DCIM"));
    const auto racine = session->properties(QStringLiteral("/"), &erreur);
    ASSERT_TRUE(racine);
    EXPECT_TRUE(racine->folder);
    EXPECT_FALSE(session->properties(QStringLiteral("/DCIM/absent.jpg"), &erreur));
    EXPECT_TRUE(erreur.contains(QStringLiteral("/DCIM/absent.jpg")));
    // Ids are absolute paths on the device; one without the leading "/" is refused.
    EXPECT_FALSE(session->properties(QStringLiteral("relatif.jpg"), &erreur));
}

// Uses no fixture, so it runs without convert or exiftool.
TEST(Gphoto2Appareils, PiloteInconnuDitPourquoi) {
    GPhoto2Devices appareils;
    QString erreur;
    const PortableDeviceInfo inconnu{QStringLiteral("Appareil imaginaire"),
                                     QStringLiteral("usb:999,999"),
                                     QStringLiteral("Appareil imaginaire 3000"), false};
    EXPECT_FALSE(appareils.open(inconnu, &erreur));
    // Only the start of the message is compared; what follows it may change freely.
    EXPECT_TRUE(erreur.startsWith(QStringLiteral("Aucun pilote ne connaît cet appareil.")))
        << erreur.toStdString();
}

} // namespace
