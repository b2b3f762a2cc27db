/*
 * Extracts small zip archives and compares what lands on disk, by name and by content, with what
 * the result object reports. The fixture tests build an archive with Python, normally list it with
 * ListerZip, hand the entries to ExtraireZip through TOptionsExtraction, then read the folders
 * back. They cover hostile or colliding names, skipping and repairing copies already there, a full
 * disk, damaged archives, and stopping early. The last test also runs the same work through the
 * TExtractionZip thread.
 */
#include "copy/extraction_zip.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

using namespace vistarel::copie;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Builds an archive with Python's zipfile. Entries: (stored name, content). A name holding
// "\x82" is stored as that raw byte with no UTF-8 flag: "é" in code page 437.
void FaireZip(const fs::path &zip, const std::vector<std::pair<std::string, std::string>> &entrees,
              long tronquerA = -1) {
    // Names and contents are pasted between single quotes in the script, so they must hold no
    // quote, backslash or line break.
    std::string script = "import zipfile,sys\n"
                         "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    for (const auto &[nom, contenu] : entrees) {
        std::string n = nom;
        // The patch further down looks for "cafX.jpg" alone, so "caf\x82.jpg" is the one name with
        // that byte that gets it back.
        const auto p = n.find("\x82");
        if (p != std::string::npos)
            n.replace(p, 1, "X"); // placeholder, patched to the raw byte below
        // Zip times move in steps of two seconds; the even 18 is therefore read back unchanged.
        script += "zi=zipfile.ZipInfo(" + std::string("'") + n + "',(2024,6,25,13,15,18))\n";
        script += "zi.compress_type=zipfile.ZIP_DEFLATED\n";
        script += "z.writestr(zi,'" + contenu + "')\n";
    }
    // X is plain ASCII, so Python sets no UTF-8 flag. Swapping one byte for one byte changes the
    // name in both the local header and the central directory without moving any offset, and the
    // CRC covers only the content.
    script += "z.close()\n"
              "b=open(sys.argv[1],'rb').read()\n"
              "b=b.replace(b'cafX.jpg',b'caf\\x82.jpg')\n";
    // The cut comes after the patch; a negative length keeps the whole archive.
    if (tronquerA >= 0)
        script += "b=b[:" + std::to_string(tronquerA) + "]\n";
    script += "open(sys.argv[1],'wb').write(b)\n";
    const auto r = RunCommand({"python3", "-c", script, zip.string()});
    // ASSERT_EQ needs a function returning void. A failure here leaves this helper but not the
    // calling test, which goes on to its own checks.
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Returns paths relative to the folder, sorted because directory iteration has no fixed order.
// Only regular files are listed, so an empty folder left behind does not show.
std::vector<std::string> FichiersSous(const fs::path &dossier) {
    std::vector<std::string> r;
    for (const auto &e : fs::recursive_directory_iterator(dossier))
        if (e.is_regular_file())
            r.push_back(fs::relative(e.path(), dossier).string());
    std::sort(r.begin(), r.end());
    return r;
}

class ExtractionZip : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running.
        if (!vistarel::test::ToolAvailable("python3"))
            GTEST_SKIP() << "python3 absent";
        fs::create_directories(dest);
        fs::create_directories(sauve);
    }
    // Leaves the suffix width at its default, which gives the four digits seen in "abs-0001.jpg".
    // Tests change the returned copy for their own case.
    TOptionsExtraction Options(const TContenuZip &contenu) {
        TOptionsExtraction o;
        o.Archive = Q(zip);
        o.Destination = Q(dest);
        o.Sauvegardes = {Q(sauve)};
        o.Entrees = contenu.Entrees;
        return o;
    }

    // Must stay declared before the paths below, whose initialisers use it: members are
    // initialised in declaration order.
    TempDir racine;
    fs::path zip = racine / "photos.zip";
    // Two levels down, so that a name climbing out with ".." lands in a folder the test can still
    // list.
    fs::path dest = racine / "a" / "b" / "dest";
    fs::path sauve = racine / "a" / "b" / "sauve";
    // The stop flag for runs that must go to the end; the test that stops early has its own.
    std::atomic<bool> pasArret{false};
};

// Both kinds of slash separate parts. When the last part is empty, "." or "..", the result is an
// empty string, not the part before it.
TEST(NomEntree, GardeLaDernierePartieEtRefuseLesNomsVides) {
    EXPECT_EQ(NomEntreeSur(QStringLiteral("../x.jpg")), QStringLiteral("x.jpg"));
    EXPECT_EQ(NomEntreeSur(QStringLiteral("/abs.jpg")), QStringLiteral("abs.jpg"));
    EXPECT_EQ(NomEntreeSur(QStringLiteral("..\\..\\win.jpg")), QStringLiteral("win.jpg"));
    EXPECT_EQ(NomEntreeSur(QStringLiteral("DCIM/100/IMG_1.JPG")), QStringLiteral("IMG_1.JPG"));
    EXPECT_EQ(NomEntreeSur(QStringLiteral("a/..")), QString());
    EXPECT_EQ(NomEntreeSur(QStringLiteral("a/.")), QString());
    EXPECT_EQ(NomEntreeSur(QStringLiteral("dossier/")), QString());
    // The escape ends before y, which is no hex digit, so the input is x, byte 1, y; the control
    // character is dropped.
    EXPECT_EQ(NomEntreeSur(QString::fromUtf8("x\x01y.jpg")), QStringLiteral("xy.jpg"));
    // The number is padded to the given width and goes before the extension, or at the end when
    // there is none.
    EXPECT_EQ(NomNumerote(QStringLiteral("x.jpg"), 3, 4), QStringLiteral("x-0003.jpg"));
    EXPECT_EQ(NomNumerote(QStringLiteral("x"), 12, 2), QStringLiteral("x-12"));
}

TEST_F(ExtractionZip, RienNeSortDeLaDestinationEtRienNEstRemplace) {
    // Cut to their last part, these become x.jpg, abs.jpg, x.jpg, café.jpg and evasion.jpg: the
    // two x.jpg collide with each other, and abs.jpg with a file already in the destination.
    FaireZip(zip, {{"../x.jpg", "un"},
                   {"/abs.jpg", "deux"},
                   {"d/x.jpg", "trois"},
                   {"caf\x82.jpg", "quatre"},
                   {"../../../evasion.jpg", "cinq"}});
    // Files already there: never replaced.
    WriteFileText(dest / "abs.jpg", "ancien");
    WriteFileText(sauve / "x.jpg", "ancienne sauvegarde");
    const TContenuZip contenu = ListerZip(Q(zip));
    ASSERT_TRUE(contenu.Ok) << contenu.Erreur.toStdString();
    ASSERT_EQ(contenu.Entrees.size(), 5);
    EXPECT_EQ(contenu.Entrees[3].Nom, QString::fromUtf8("café.jpg"));

    QList<std::pair<int, int>> progres;
    const TResultatExtraction r = ExtraireZip(
        Options(contenu), pasArret, [&](int f, int t) { progres << std::make_pair(f, t); });
    EXPECT_TRUE(r.Complet()) << r.Echecs.join(QLatin1Char('\n')).toStdString();
    // One report per entry, counting files done out of the total.
    EXPECT_EQ(progres.size(), 5);
    EXPECT_EQ(progres.back(), std::make_pair(5, 5));
    EXPECT_EQ(r.Extraits.size(), 5);

    // Nothing outside the two folders, nothing left half-written.
    std::vector<std::string> attendu = {"a/b/dest/abs-0001.jpg",
                                        "a/b/dest/abs.jpg",
                                        "a/b/dest/caf\xc3\xa9.jpg",
                                        "a/b/dest/evasion.jpg",
                                        "a/b/dest/x-0001.jpg",
                                        "a/b/dest/x.jpg",
                                        "a/b/sauve/abs-0001.jpg",
                                        "a/b/sauve/caf\xc3\xa9.jpg",
                                        "a/b/sauve/evasion.jpg",
                                        "a/b/sauve/x-0001-0001.jpg",
                                        "a/b/sauve/x-0001.jpg",
                                        "a/b/sauve/x.jpg",
                                        "photos.zip"};
    // The listing starts at the top folder on purpose: from a/b/dest, "../../../evasion.jpg" would
    // land right beside photos.zip. The expected names are in byte order, where "-" sorts before
    // ".", hence abs-0001.jpg ahead of abs.jpg.
    EXPECT_EQ(FichiersSous(racine.path()), attendu);
    EXPECT_EQ(ReadFileText(dest / "abs.jpg"), "ancien");
    EXPECT_EQ(ReadFileText(dest / "abs-0001.jpg"), "deux");
    EXPECT_EQ(ReadFileText(dest / "x.jpg"), "un");
    EXPECT_EQ(ReadFileText(dest / "x-0001.jpg"), "trois");
    EXPECT_EQ(ReadFileText(sauve / "x.jpg"), "ancienne sauvegarde");
    // A backup takes the destination's name, numbered in turn when that is taken there.
    EXPECT_EQ(ReadFileText(sauve / "x-0001.jpg"), "un");
    // "trois" is x-0001.jpg in the destination, since "un" took x.jpg. In the backup "un" already
    // holds x-0001.jpg, because x.jpg was occupied there, so "trois" gets a second suffix.
    EXPECT_EQ(ReadFileText(sauve / "x-0001-0001.jpg"), "trois");
    EXPECT_EQ(ReadFileText(dest / "caf\xc3\xa9.jpg"), "quatre");
    // The entry's date is kept, so a file without EXIF is named from it.
    EXPECT_EQ(QFileInfo(Q(dest / "x.jpg")).lastModified().toString(Qt::ISODate),
              QStringLiteral("2024-06-25T13:15:18"));
}

TEST_F(ExtractionZip, LeNomChoisiEstUnSeulComposantDansLaDestination) {
    FaireZip(zip, {{"IMG_1.JPG", "a"}, {"IMG_2.JPG", "b"}, {"IMG_3.JPG", "c"}});
    const TContenuZip contenu = ListerZip(Q(zip));
    TOptionsExtraction o = Options(contenu);
    o.Sauvegardes.clear();
    o.ChiffresSuffixe = 2;
    // Called once the entry's bytes are in a temporary file, before the final name is settled.
    o.Nommer = [](const QString &fichier, const TEntreeZip &, int rang) {
        // The complete temporary file can be read to name it.
        QFile f(fichier);
        f.open(QIODevice::ReadOnly);
        const QString contenu = QString::fromLatin1(f.readAll());
        // rang counts from zero, so 1 is IMG_2.JPG. The refused name is not trimmed to
        // "evasion.jpg"; the entry's own name is used, and the run still counts as complete.
        if (rang == 1)
            return QStringLiteral("../evasion.jpg"); // refused: falls back to the entry's name
        return QStringLiteral("Photo %1.jpg").arg(contenu);
    };
    const TResultatExtraction r = ExtraireZip(o, pasArret);
    EXPECT_TRUE(r.Complet());
    EXPECT_EQ(FichiersSous(dest),
              (std::vector<std::string>{"IMG_2.JPG", "Photo a.jpg", "Photo c.jpg"}));
}

// "On ne fait pas la copie" in zip mode: an entry stays in the archive only when its bytes are
// in the destination and the backup folder; another file of its name, larger or smaller, is
// kept and the entry takes the next numbered name; a copy missing or cut short in either
// folder is made again.
TEST_F(ExtractionZip, SansCopieSiPresentSeulesLesCopiesCompletesPartoutRestentDansLArchive) {
    FaireZip(zip, {{"a.jpg", "nouvelle photo"}, {"b.jpg", "b"}});
    const std::optional<std::string> rien;
    // Each case sets what a.jpg holds in both folders beforehand, with no value meaning no file.
    // Size alone cannot decide: "ancien" and "nouvelle" are both shorter than "nouvelle photo",
    // but only "nouvelle" is its beginning. It is therefore treated as a cut copy and rewritten in
    // place, while "ancien" is kept and the entry becomes a-0001.jpg.
    const struct {
        const char *cas;
        std::optional<std::string> dansDest, dansSauve;
        bool ignoree;
        const char *nom;                   // where the entry's bytes are afterwards
        std::vector<std::string> reparees; // relative to the test's folder
    } cas[] = {
        {"une autre photo plus petite", "ancien", "ancien", false, "a-0001.jpg", {}},
        {"une autre photo plus grande",
         "une ancienne photo plus grande",
         rien,
         false,
         "a-0001.jpg",
         {}},
        {"sa copie partout", "nouvelle photo", "nouvelle photo", true, "a.jpg", {}},
        {"sa sauvegarde absente", "nouvelle photo", rien, false, "a.jpg", {"a/b/sauve/a.jpg"}},
        {"sa copie coupée", "nouvelle", "nouvelle photo", false, "a.jpg", {"a/b/dest/a.jpg"}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.cas);
        // Both folders start empty in each round, or files from the previous case would change the
        // numbering.
        fs::remove_all(dest);
        fs::remove_all(sauve);
        fs::create_directories(dest);
        fs::create_directories(sauve);
        if (c.dansDest)
            WriteFileText(dest / "a.jpg", *c.dansDest);
        if (c.dansSauve)
            WriteFileText(sauve / "a.jpg", *c.dansSauve);
        TOptionsExtraction o = Options(ListerZip(Q(zip)));
        // b.jpg is in neither folder at the start, so it is extracted in every case and does not
        // appear among the skipped names.
        o.IgnorerSiPresent = true;
        const TResultatExtraction r = ExtraireZip(o, pasArret);
        EXPECT_TRUE(r.Complet()) << r.Echecs.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.Ignores, c.ignoree ? QStringList{QStringLiteral("a.jpg")} : QStringList());
        // Repaired copies are reported by full path, since either folder may need one; skipped
        // entries are reported by name.
        QStringList reparees;
        for (const std::string &f : c.reparees)
            reparees << Q(racine / f);
        EXPECT_EQ(r.Repares, reparees);
        for (const fs::path &dossier : {dest, sauve}) {
            // The backup follows the destination's name: in the second case its folder was empty,
            // yet the photo is a-0001.jpg there too.
            EXPECT_EQ(ReadFileText(dossier / c.nom), "nouvelle photo");
            EXPECT_EQ(ReadFileText(dossier / "b.jpg"), "b");
        }
        // Both numbered cases give dansDest a value, which the dereference below relies on.
        if (std::string(c.nom) != "a.jpg") {
            // The other photo stays where it was, untouched.
            EXPECT_EQ(ReadFileText(dest / "a.jpg"), *c.dansDest);
        }
    }
}

TEST_F(ExtractionZip, DisquePleinArreteSansLaisserDeFichierPartiel) {
    // A small tmpfs as the destination disk, when this process may mount one.
    const fs::path petit = racine / "petit";
    fs::create_directories(petit);
    // Mounting needs root, and may be refused even to root, as in a container; the test is then
    // skipped.
    if (::geteuid() != 0 || ::mount("tmpfs", petit.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Unmounts on every way out, including a failed ASSERT, and before the fixture's temporary
    // folder is destroyed. MNT_DETACH lets this work even if a file there is still open.
    struct Demonter {
        fs::path p;
        ~Demonter() { ::umount2(p.c_str(), MNT_DETACH); }
    } demonter{petit};
    WriteFileText(petit / "ancien.jpg", "ancien");
    // The disk holds 512k, or 524288 bytes: a.jpg with 100000 fits, b.jpg with 700000 cannot.
    const auto r0 = RunCommand({"python3", "-c",
                                "import zipfile,sys,os\n"
                                "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                "z.writestr('a.jpg',os.urandom(100000))\n"
                                "z.writestr('b.jpg',os.urandom(700000))\n"
                                "z.writestr('c.jpg',os.urandom(1000))\n"
                                "z.close()\n",
                                zip.string()});
    ASSERT_EQ(r0.exitCode, 0) << r0.err;
    TOptionsExtraction o = Options(ListerZip(Q(zip)));
    o.Destination = Q(petit);
    o.Sauvegardes.clear();
    const TResultatExtraction r = ExtraireZip(o, pasArret);
    EXPECT_TRUE(r.DisquePlein);
    EXPECT_FALSE(r.Complet());
    EXPECT_EQ(r.Extraits, QStringList{Q(petit / "a.jpg")});
    // A full disk ends the run: c.jpg, at 1000 bytes, is neither extracted nor counted as a
    // failure.
    ASSERT_EQ(r.Echecs.size(), 1);
    EXPECT_EQ(r.Echecs[0], QStringLiteral("b.jpg : le disque de destination est plein"));
    EXPECT_EQ(FichiersSous(petit), (std::vector<std::string>{"a.jpg", "ancien.jpg"}));
    EXPECT_EQ(ReadFileText(petit / "ancien.jpg"), "ancien");
}

TEST_F(ExtractionZip, UneArchiveTronqueeEstSignalee) {
    FaireZip(zip, {{"a.jpg", std::string(4000, 'x')}, {"b.jpg", "b"}});
    const auto taille = fs::file_size(zip);
    // The first build gives the full size, the second is cut 30 bytes short. That removes the
    // 22-byte end record and the last 8 bytes of the central directory, so the list of entries
    // cannot be located.
    FaireZip(zip, {{"a.jpg", std::string(4000, 'x')}, {"b.jpg", "b"}}, long(taille) - 30);
    const TContenuZip contenu = ListerZip(Q(zip));
    EXPECT_FALSE(contenu.Ok);
    EXPECT_FALSE(contenu.Erreur.isEmpty());
    TOptionsExtraction o;
    o.Archive = Q(zip);
    o.Destination = Q(dest);
    // Written by hand because the listing failed; ExtraireZip then has an entry to work on and
    // must notice the broken archive itself. 4000 is the length of the content.
    o.Entrees = {TEntreeZip{0, QStringLiteral("a.jpg"), 4000}};
    const TResultatExtraction r = ExtraireZip(o, pasArret);
    EXPECT_FALSE(r.Complet());
    EXPECT_FALSE(r.ErreurArchive.isEmpty());
    EXPECT_TRUE(FichiersSous(dest).empty());
}

TEST_F(ExtractionZip, UneEntreeAbimeeNeLaisseRienEtLaSuiteContinue) {
    // Damage the compressed bytes of the first entry: its CRC no longer matches.
    std::string bruit;
    // A fixed seed gives the same letters on each run. They compress poorly, unlike a repeated
    // character, which leaves a long enough stream to damage.
    unsigned x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        bruit += char('a' + (x >> 16) % 26);
    }
    FaireZip(zip, {{"a.jpg", bruit}, {"b.jpg", "b"}});
    auto octets = vistarel::test::ReadFileBytes(zip);
    // The local header takes 30 bytes and the name "a.jpg" 5, so the data starts at offset 35 and
    // bytes 40 to 49 lie inside it. The central directory is untouched, which is why the listing
    // still succeeds.
    for (size_t i = 40; i < 50; ++i)
        octets[i] ^= 0x5a;
    vistarel::test::WriteFileBytes(zip, octets);
    const TContenuZip contenu = ListerZip(Q(zip));
    ASSERT_TRUE(contenu.Ok);
    const TResultatExtraction r = ExtraireZip(Options(contenu), pasArret);
    EXPECT_FALSE(r.Complet());
    ASSERT_EQ(r.Echecs.size(), 1);
    // Only the entry name is checked; the reason after it may depend on how decompression fails.
    EXPECT_TRUE(r.Echecs[0].startsWith(QStringLiteral("a.jpg : ")));
    EXPECT_EQ(FichiersSous(dest), (std::vector<std::string>{"b.jpg"}));
}

TEST_F(ExtractionZip, ArretAvantLEntreeSuivanteEtFilSepare) {
    FaireZip(zip, {{"a.jpg", "a"}, {"b.jpg", "b"}, {"c.jpg", "c"}});
    const TContenuZip contenu = ListerZip(Q(zip));
    TOptionsExtraction o = Options(contenu);
    std::atomic<bool> arret{false};
    // The flag is raised from inside the first report, when a.jpg is finished; it is seen before
    // b.jpg begins, so one file is extracted.
    const TResultatExtraction r = ExtraireZip(o, arret, [&](int faits, int) {
        if (faits == 1)
            arret = true;
    });
    EXPECT_TRUE(r.Arrete);
    EXPECT_FALSE(r.Complet());
    EXPECT_EQ(r.Extraits.size(), 1);

    // The same job on its own thread reports its progress queued.
    fs::remove_all(dest);
    // The a.jpg of the stopped run must be gone, or the new one would be numbered a-0001.jpg.
    fs::create_directories(dest);
    TExtractionZip job(o);
    // Both spies are connected before start(), otherwise early signals could be missed.
    QSignalSpy progres(&job, &TExtractionZip::Progression);
    QSignalSpy fin(&job, &QThread::finished);
    job.start();
    // Runs this thread's event loop until the job finishes, for ten seconds at most.
    ASSERT_TRUE(fin.wait(10000));
    EXPECT_EQ(progres.size(), 3);
    EXPECT_TRUE(job.Resultat().Complet());
    EXPECT_EQ(FichiersSous(dest), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

} // namespace
