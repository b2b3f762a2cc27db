// The fetch from a phone into a folder, against the in-memory device: folders passed over,
// empty files, hostile and repeated names, dates, a read that fails part-way, a stop within a
// file, and a name already taken on disk.
#include "copy/transfert_appareil.h"
#include "platform/portable_devices_fake.h"
#include "tests/copy/appareils_test_helpers.h"
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

using vistarel::copie::TRapportTransfert;
using vistarel::copie::TTransfertAppareil;
using vistarel::platform::FakePortableDevices;
using vistarel::platform::PortableObject;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;
using vistarel::test::appareils::Lire;
using vistarel::test::appareils::Octets;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Yields -1 when the file can't be read by stat, so a missing file fails the date comparison
// instead of matching one by chance.
std::int64_t DateModification(const QString &chemin) {
    struct stat st {};
    return ::stat(QFile::encodeName(chemin).constData(), &st) == 0 ? std::int64_t(st.st_mtime) : -1;
}

// Every entry of a folder, hidden ones included.
QStringList Entrees(const fs::path &dossier) {
    QStringList r;
    for (const auto &e : fs::directory_iterator(dossier))
        r << QString::fromStdString(e.path().filename().string());
    // Directory iteration has no defined order, so expected lists are written in sorted order:
    // "IMG_0001-01.JPG" comes before "IMG_0001.JPG" because '-' sorts before '.'.
    r.sort();
    return r;
}

// Each test fills the fake device through Appareil(), runs Transferer() on chosen objects, then
// compares the report with what is really on disk. The state is shared by pointer, so files,
// faults and hooks set on it before the run are seen by the fake that Transferer() builds.
class TransfertAppareil : public ::testing::Test {
protected:
    void SetUp() override {
        etat = std::make_shared<FakePortableDevices::State>();
        // Small blocks make a file take several reads, so a failure or a stop can fall inside it;
        // ArretDansUnFichier divides offsets by this same 1000.
        etat->blockSize = 1000;
        FakePortableDevices::Device d;
        d.info = {QStringLiteral("Téléphone"), QStringLiteral("usb:001,004"), QString(), false};
        // The list keeps a copy of the device, so later changes have to go through Appareil(), not
        // through the local variable.
        etat->devices.append(d);
        fs::create_directories(dir / "tampon");
    }
    FakePortableDevices::Device &Appareil() { return etat->devices.first(); }

    // Opens a new session for each call and runs the whole transfer before returning; the report
    // is returned by value and outlives the session. Objects are handled in the order given, which
    // decides who gets a contested name.
    TRapportTransfert Transferer(const QList<PortableObject> &objets,
                                 std::function<bool()> arret = {}) {
        FakePortableDevices appareils(etat);
        QString erreur;
        auto session = appareils.open(Appareil().info, &erreur);
        EXPECT_TRUE(session) << erreur.toStdString();
        TTransfertAppareil transfert(*session, Q(dir / "tampon"));
        // An empty function tests false, so a test that passes no stop condition runs with none
        // set.
        if (arret)
            transfert.DefinirArret(std::move(arret));
        return transfert.Executer(objets);
    }

    std::shared_ptr<FakePortableDevices::State> etat;
    TempDir dir;
};

TEST_F(TransfertAppareil, FichiersDossiersNomsHostilesEtDates) {
    auto &a = Appareil();
    const PortableObject dcim = a.addFolder(QStringLiteral("/"), QStringLiteral("DCIM")).properties;
    const PortableObject photo = a.addFile(QStringLiteral("/DCIM"), QStringLiteral("IMG_0001.JPG"),
                                           Octets(4500, 'a'), 1500000000)
                                     .properties;
    const PortableObject vide =
        a.addFile(QStringLiteral("/DCIM"), QStringLiteral("vide.jpg"), {}, 1400000000).properties;
    // Expected on disk as "___.._x.jpg": the two leading dots and both slashes each become an
    // underscore, while the inner dots stay, as they no longer form a path step.
    const PortableObject remonte =
        a.addFile(QStringLiteral("/DCIM"), QStringLiteral("../../x.jpg"), Octets(10, 'b'))
            .properties;
    const PortableObject racine =
        a.addFile(QStringLiteral("/DCIM"), QStringLiteral("/"), Octets(20, 'c')).properties;
    // The length 7 is given explicitly because the conversion would otherwise end at the null
    // character and leave only "a".
    const PortableObject nul =
        a.addFile(QStringLiteral("/DCIM"), QString::fromUtf16(u"a\u0000b.mp4", 7), Octets(30, 'd'))
            .properties;
    a.addFolder(QStringLiteral("/"), QStringLiteral("Autre"));
    // Same name as the photo from the other folder. Both land in one flat local folder, so the
    // later one in the list gets "-01" before its extension.
    const PortableObject double1 =
        a.addFile(QStringLiteral("/Autre"), QStringLiteral("IMG_0001.JPG"), Octets(3000, 'e'),
                  1600000000)
            .properties;

    const TRapportTransfert r = Transferer({dcim, photo, vide, remonte, racine, nul, double1});
    EXPECT_TRUE(r.Termine);
    EXPECT_FALSE(r.Arrete);
    EXPECT_TRUE(r.Echecs.isEmpty());
    EXPECT_TRUE(r.Erreur.isEmpty()) << r.Erreur.toStdString();
    // Asserted rather than expected, because the loop below indexes the list up to its sixth
    // entry.
    ASSERT_EQ(r.Recuperes.size(), 6); // the folder is passed over
    EXPECT_EQ(r.Octets, 4500 + 0 + 10 + 20 + 30 + 3000);

    const QString tampon = Q(dir / "tampon");
    EXPECT_EQ(Entrees(dir / "tampon"), (QStringList{"IMG_0001-01.JPG", "IMG_0001.JPG", "_",
                                                    "___.._x.jpg", "a_b.mp4", "vide.jpg"}));
    // Nothing was written beside the folder.
    EXPECT_EQ(Entrees(dir.path()), QStringList{"tampon"});
    // In request order, without the folder: each received entry pairs the device's object id with
    // the local path it was written to.
    const QList<std::pair<PortableObject, QString>> attendus = {
        {photo, "IMG_0001.JPG"}, {vide, "vide.jpg"}, {remonte, "___.._x.jpg"},
        {racine, "_"},           {nul, "a_b.mp4"},   {double1, "IMG_0001-01.JPG"}};
    for (qsizetype i = 0; i < attendus.size(); ++i) {
        const auto &[objet, nom] = attendus.at(i);
        EXPECT_EQ(r.Recuperes.at(i).first, objet.id);
        EXPECT_EQ(r.Recuperes.at(i).second, tampon + "/" + nom);
        EXPECT_EQ(Lire(tampon + "/" + nom), a.find(objet.id)->data) << nom.toStdString();
    }
    // Dated from the device, not from the transfer.
    EXPECT_EQ(DateModification(tampon + "/IMG_0001.JPG"), 1500000000);
    // An empty file has no block to read, yet it must still be created and dated.
    EXPECT_EQ(DateModification(tampon + "/vide.jpg"), 1400000000);
    EXPECT_EQ(DateModification(tampon + "/IMG_0001-01.JPG"), 1600000000);
}

// A failed file doesn't end the run: the next one is still fetched, and Termine stays true with
// two failures in the report.
TEST_F(TransfertAppareil, LectureEnEchecAuMilieuNeLaissePasDeFichierPartiel) {
    auto &a = Appareil();
    const PortableObject premier =
        a.addFile(QStringLiteral("/"), QStringLiteral("a.jpg"), Octets(2500, 'a')).properties;
    auto &casse = a.addFile(QStringLiteral("/"), QStringLiteral("b.mov"), Octets(9000, 'b'));
    // The fault falls inside the 9000 bytes, after some data has already been delivered, so there
    // is partial content to clean up.
    casse.failAfter = 4000;
    const PortableObject b = casse.properties;
    const PortableObject dernier =
        a.addFile(QStringLiteral("/"), QStringLiteral("c.jpg"), Octets(1200, 'c')).properties;
    // A device that announces more than it delivers.
    auto &court = a.addFile(QStringLiteral("/"), QStringLiteral("d.jpg"), Octets(100, 'd'));
    // Changed before the properties are copied into d, so the transfer is told 150 bytes while the
    // device holds 100. The read itself doesn't fail; only comparing the sizes can reveal the
    // shortfall.
    court.properties.size = 150;
    const PortableObject d = court.properties;

    const TRapportTransfert r = Transferer({premier, b, dernier, d});
    EXPECT_TRUE(r.Termine);
    ASSERT_EQ(r.Echecs.size(), 2);
    // Chemin holds the object's id on the device here, not a local path.
    EXPECT_EQ(r.Echecs.at(0).Chemin, b.id);
    EXPECT_EQ(r.Echecs.at(0).Raison, QStringLiteral("Erreur de communication avec l'appareil."));
    EXPECT_EQ(r.Echecs.at(1).Chemin, d.id);
    EXPECT_TRUE(r.Echecs.at(1).Raison.contains(QStringLiteral("incomplet")));
    EXPECT_EQ(r.FichiersLocaux(), (QStringList{Q(dir / "tampon/a.jpg"), Q(dir / "tampon/c.jpg")}));
    // Bytes read from the two failed files are left out: 3700, with nothing for the part of b.mov
    // that did arrive.
    EXPECT_EQ(r.Octets, 2500 + 1200);
    // No partial file, no temporary file left.
    EXPECT_EQ(Entrees(dir / "tampon"), (QStringList{"a.jpg", "c.jpg"}));
}

TEST_F(TransfertAppareil, ArretDansUnFichier) {
    auto &a = Appareil();
    const PortableObject premier =
        a.addFile(QStringLiteral("/"), QStringLiteral("a.jpg"), Octets(2500, 'a')).properties;
    const PortableObject long1 =
        a.addFile(QStringLiteral("/"), QStringLiteral("long.mp4"), Octets(20000, 'b')).properties;
    const PortableObject dernier =
        a.addFile(QStringLiteral("/"), QStringLiteral("c.jpg"), Octets(1200, 'c')).properties;
    std::atomic<bool> arret{false};
    std::int64_t blocsLus = 0;
    // Runs before each block is read. It captures locals by reference, so it is valid only while
    // this test's body runs.
    etat->beforeBlock = [&](const QString &id, std::int64_t offset) {
        if (id == long1.id) {
            // Keeps the last block index seen. The stop is raised at offset 5000, giving 5; a
            // transfer that checked only between files would go on to offset 19000 and leave 19.
            blocsLus = offset / 1000;
            if (offset >= 5000)
                arret = true;
        }
    };
    // The explicit bool is needed because a lambda can't return a copy of an atomic.
    const TRapportTransfert r = Transferer({premier, long1, dernier}, [&] { return bool(arret); });
    EXPECT_TRUE(r.Arrete);
    EXPECT_FALSE(r.Termine);
    // Stopped within the file, not at its end.
    EXPECT_EQ(blocsLus, 5);
    EXPECT_EQ(r.FichiersLocaux(), QStringList{Q(dir / "tampon/a.jpg")});
    // The interrupted file counts as not handled, along with those never started, and not as a
    // failure.
    EXPECT_EQ(r.NonTraites, (QStringList{long1.id, dernier.id}));
    EXPECT_TRUE(r.Echecs.isEmpty());
    EXPECT_EQ(Entrees(dir / "tampon"), QStringList{"a.jpg"});
}

TEST_F(TransfertAppareil, NomDejaPrisSurLeDisqueJamaisRemplace) {
    WriteFileText(dir / "tampon/a.jpg", "déjà là");
    const PortableObject o =
        Appareil()
            .addFile(QStringLiteral("/"), QStringLiteral("a.jpg"), Octets(700, 'z'))
            .properties;
    const TRapportTransfert r = Transferer({o});
    ASSERT_EQ(r.Recuperes.size(), 1);
    // A file already on disk is avoided with the same "-01" suffix as a repeated name within one
    // transfer.
    EXPECT_EQ(r.Recuperes.first().second, Q(dir / "tampon/a-01.jpg"));
    EXPECT_EQ(ReadFileText(dir / "tampon/a.jpg"), "déjà là");
    EXPECT_EQ(Lire(Q(dir / "tampon/a-01.jpg")), Octets(700, 'z'));
}

TEST_F(TransfertAppareil, DossierLocalIntrouvableDitPourquoi) {
    const PortableObject o =
        Appareil()
            .addFile(QStringLiteral("/"), QStringLiteral("a.jpg"), Octets(70, 'z'))
            .properties;
    // SetUp() made this folder; removing it before the run checks that the transfer reports a
    // failure for the file instead of recreating the folder.
    fs::remove_all(dir / "tampon");
    const TRapportTransfert r = Transferer({o});
    EXPECT_TRUE(r.Recuperes.isEmpty());
    ASSERT_EQ(r.Echecs.size(), 1);
    EXPECT_TRUE(r.Echecs.first().Raison.startsWith(QStringLiteral("Impossible d'écrire dans le "
                                                                  "dossier")))
        << r.Echecs.first().Raison.toStdString();
}

} // namespace
