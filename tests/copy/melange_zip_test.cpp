// The shuffle (a uniform permutation whatever the seed, the names, the refusals that keep
// every photo safe, the stop) and the zip archive (Python's zipfile reads every entry back,
// unzip -t passes, duplicates get their own names, ZIP64 past 65535 entries, a failed or
// stopped archive leaves nothing).
#include "copy/melange_photos.h"
#include "copy/zip_photos.h"
#include "tests/copy/operations_fixtures.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <numeric>
#include <unistd.h>

using namespace operations;
using vistarel::copie::ErreurBaseNom;
using vistarel::copie::MelangerListe;
using vistarel::copie::NombreChiffresMelange;
using vistarel::copie::NomNumeroteMelange;
using vistarel::copie::TOptionsMelange;
using vistarel::copie::TResultatMelange;
using vistarel::copie::TResultatZip;
using vistarel::copie::TTravailMelange;
using vistarel::copie::TTravailZip;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

namespace {

// Each item is its own starting index as text, so toInt() on a shuffled item gives the place it
// came from.
QStringList Numeros(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QString::number(i);
    return l;
}

// Extensions alternate, .PNG for even numbers and .jpg for odd ones, and each content holds its
// number, so a copy can be traced to its source by its bytes. The folder is made even when n is 0.
QStringList Photos(const fs::path &dossier, int n) {
    fs::create_directories(dossier);
    QStringList l;
    for (int i = 0; i < n; ++i) {
        const fs::path p = dossier / ("IMG_" + std::to_string(i) + (i % 2 ? ".jpg" : ".PNG"));
        WriteFileText(p, "contenu " + std::to_string(i));
        l << Q(p);
    }
    return l;
}

// The optional step runs between building the job and starting it, which is the moment to connect
// to its signals. The job lives on this stack frame, so what that step connects must not need it
// after the return.
TResultatMelange Melanger(const TOptionsMelange &o,
                          const std::function<void(TTravailMelange &)> &preparer = {}) {
    TTravailMelange travail(o);
    if (preparer)
        preparer(travail);
    return Executer<TTravailMelange, TResultatMelange>(travail, &TTravailMelange::Fin);
}

} // namespace

TEST(Melange, PermutationUniforme) {
    // A permutation whatever the seed, the same one for the same seed.
    const QStringList dix = Numeros(10);
    // Despite its name the list is still shuffled here. The repeat with the same seed is compared
    // first, because the sort below works in place.
    QStringList trie = MelangerListe(dix, 42);
    EXPECT_EQ(MelangerListe(dix, 42), trie);
    std::sort(trie.begin(), trie.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    // Getting the ten items back after sorting proves that none was lost or doubled.
    EXPECT_EQ(trie, dix);
    // Where each item lands over many seeds: chi-square of the 10 x 10 table against the
    // uniform 1/10 (81 degrees of freedom; 140 is beyond the 99.99th percentile). n + 1 random
    // exchanges leave about 13.5 % of the items in place and fail it.
    const int essais = 20000;
    // Rows are items and columns the positions they land in.
    std::vector<std::vector<int>> compte(10, std::vector<int>(10, 0));
    int fixes = 0;
    for (int graine = 0; graine < essais; ++graine) {
        // The seeds are fixed (1, 7920, 15839 and so on), so the statistics come out the same on
        // each run and the test cannot fail by bad luck now and then.
        const QStringList l = MelangerListe(dix, std::uint64_t(graine) * 7919u + 1u);
        for (int pos = 0; pos < 10; ++pos) {
            ++compte[std::size_t(l.at(pos).toInt())][std::size_t(pos)];
            fixes += l.at(pos).toInt() == pos;
        }
    }
    double chi2 = 0;
    // 20000 draws over 10 positions give 2000 expected per cell. A cell at 2100 would add 100 x
    // 100 / 2000 = 5 to the sum.
    const double attendu = essais / 10.0;
    for (const auto &ligne : compte)
        for (int c : ligne)
            chi2 += (c - attendu) * (c - attendu) / attendu;
    EXPECT_LT(chi2, 140.0);
    // Of 200000 placements about 20000 should leave an item where it was; the tolerance accepts a
    // share from 9 to 11 %.
    EXPECT_NEAR(double(fixes) / (essais * 10.0), 0.1, 0.01);
    // Nothing to exchange with fewer than two.
    EXPECT_EQ(MelangerListe({}, 1), QStringList());
    EXPECT_EQ(MelangerListe({QStringLiteral("seule")}, 1), QStringList{QStringLiteral("seule")});
}

TEST(Melange, NomsEtChiffres) {
    // Pairs of photo count and digits, never fewer than two. Counts just around each change of
    // width are listed: 99 photos take two digits and 100 take three, whereas 100000 still fit in
    // five, since numbering starts at 0 and ends at 99999.
    const std::pair<qsizetype, int> chiffres[] = {{0, 2},     {1, 2},     {99, 2},     {100, 3},
                                                  {150, 3},   {999, 3},   {1000, 4},   {9999, 4},
                                                  {10000, 5}, {99999, 5}, {100000, 5}, {100001, 6}};
    for (const auto &[n, attendu] : chiffres)
        EXPECT_EQ(NombreChiffresMelange(n), attendu) << n;
    // The base name is text, never a pattern.
    EXPECT_EQ(NomNumeroteMelange(QStringLiteral("Photo %d%s "), 7, 3, QStringLiteral("/x/a.JPG")),
              QStringLiteral("Photo %d%s 007.JPG"));
    // A source without an extension gives a name without one, and a number as wide as the field
    // gets no zeros. Above, the extension keeps its capitals.
    EXPECT_EQ(NomNumeroteMelange(QStringLiteral("P"), 149, 3, QStringLiteral("/x/sans")),
              QStringLiteral("P149"));
    // The function returns a message, and an empty one means the name is accepted. Separators and
    // the two dot names are refused because they would point to a folder rather than name a file;
    // a trailing space is fine.
    for (const char *mauvais : {"", "a/b", "/", ".", ".."})
        EXPECT_FALSE(ErreurBaseNom(QString::fromUtf8(mauvais)).isEmpty()) << mauvais;
    EXPECT_TRUE(ErreurBaseNom(QStringLiteral("Photo ")).isEmpty());
}

TEST(Melange, CopieDeZeroUnDeuxEtMillePhotos) {
    for (const int n : {0, 1, 2, 1000}) {
        SCOPED_TRACE(n);
        TempDir dir;
        TOptionsMelange o;
        o.Photos = Photos(dir / "src", n);
        o.Dossier = Q(dir / "d");
        o.BaseNom = QStringLiteral("Diapo ");
        o.Graine = 5;
        o.CreerFichierCorrespondance = true;
        fs::create_directories(dir / "d");
        const TResultatMelange r = Melanger(o);
        // With no photo the job reports an error and writes nothing, not even the correspondence
        // file that was asked for.
        if (n == 0) {
            EXPECT_FALSE(r.Erreur.isEmpty());
            EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), 0u);
            continue;
        }
        EXPECT_TRUE(r.Termine) << r.Erreur.toStdString();
        // An ASSERT, because the loop below indexes Ordre up to n - 1 and would make no sense on a
        // partial run.
        ASSERT_EQ(r.Ecrits.size(), n);
        // Every source under one of the names base + 0..n-1 + its extension, once each.
        const int chiffres = NombreChiffresMelange(n);
        QStringList noms = r.Ecrits.values();
        std::sort(noms.begin(), noms.end());
        for (int i = 0; i < n; ++i) {
            // Ordre gives the source that received number i, and Ecrits maps a source to its new
            // name. With 1000 photos the width is four, so the names run from Diapo 0000 to Diapo
            // 0999. Comparing the bytes as well shows that the right photo sits behind each name.
            const QString source = r.Ordre.at(i);
            EXPECT_EQ(r.Ecrits.value(source), NomNumeroteMelange(o.BaseNom, i, chiffres, source));
            EXPECT_EQ(
                vistarel::test::ReadFileBytes(source.toStdString()),
                vistarel::test::ReadFileBytes(dir / "d" / r.Ecrits.value(source).toStdString()));
        }
        // adjacent_find only sees neighbours, hence the sort above; reaching the end means no name
        // was given twice.
        EXPECT_EQ(std::adjacent_find(noms.begin(), noms.end()), noms.end());
        // The extra entry is the correspondence file.
        EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), std::size_t(n) + 1);
    }
}

TEST(Melange, RefusQuiProtegentLesPhotos) {
    TempDir dir;
    TOptionsMelange o;
    o.Photos = Photos(dir / "src", 3);
    o.BaseNom = QStringLiteral("P");
    // The photos' own folder: copies could replace photos not yet read.
    o.Dossier = Q(dir / "src");
    EXPECT_FALSE(TTravailMelange::Refus(o).isEmpty());
    // The refusal is tested twice, through the check alone and through a real run, so a caller
    // that skips the check is stopped too. The folder must still hold its three photos and nothing
    // else.
    const TResultatMelange r = Melanger(o);
    EXPECT_FALSE(r.Erreur.isEmpty());
    EXPECT_EQ(vistarel::test::EntryCount(dir / "src"), 3u);
    // A folder that already holds one of the new names.
    fs::create_directories(dir / "d");
    // Three photos are numbered with two digits, P00 to P02, so this file sits on a number the
    // shuffle would use.
    WriteFileText(dir / "d/P01.jpg", "déjà là");
    o.Dossier = Q(dir / "d");
    EXPECT_FALSE(TTravailMelange::Refus(o).isEmpty());
    EXPECT_EQ(vistarel::test::ReadFileText(dir / "d/P01.jpg"), "déjà là");
    // A base name that leaves the folder.
    o.Dossier = Q(dir / "e");
    fs::create_directories(dir / "e");
    // The folder is new and empty here, so the base name is the only thing left to refuse.
    o.BaseNom = QStringLiteral("../P");
    EXPECT_FALSE(TTravailMelange::Refus(o).isEmpty());
    o.BaseNom = QStringLiteral("..");
    EXPECT_FALSE(TTravailMelange::Refus(o).isEmpty());
}

TEST(Melange, ArretApresLaCinquiemeCopie) {
    TempDir dir;
    TOptionsMelange o;
    o.Photos = Photos(dir / "src", 12);
    o.Dossier = Q(dir / "d");
    o.CreerFichierCorrespondance = true;
    fs::create_directories(dir / "d");
    // The direct connection runs the lambda inside the emission, in the thread that emits, so the
    // stop is asked for before the job goes on to the sixth photo. A queued call could come
    // several copies later and make the counts below vary.
    const TResultatMelange r = Melanger(o, [](TTravailMelange &t) {
        QObject::connect(
            &t, &TTravailMelange::Progression, &t,
            [&t](int faits, int) {
                if (faits == 5)
                    t.Arreter();
            },
            Qt::DirectConnection);
    });
    EXPECT_TRUE(r.Arrete);
    EXPECT_EQ(r.Ecrits.size(), 5);
    // Written and untreated photos must add up to the whole: 5 + 7 = 12.
    EXPECT_EQ(r.NonTraites.size(), 7);
    EXPECT_EQ(r.Lignes.last(), QStringLiteral("Interruption utilisateur. Copiés : 5/12"));
    // Five copies and the correspondence file: a stopped shuffle still records what it did.
    EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), 6u);
}

TEST(Melange, CorrespondanceLueParLeModuleCsvDePython) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    // Tabs and quotes are the characters that break a tab-separated file unless fields are quoted,
    // and the accent checks the UTF-8 encoding.
    QStringList sources;
    for (const char *nom :
         {"simple.jpg", "avec\ttabulation.jpg", "avec \"guillemets\".jpg", "accentué é.jpg"}) {
        WriteFileText(dir / "src" / nom, nom);
        sources << Q(dir / "src" / nom);
    }
    // The shuffle runs through the command-line program this time, with a fixed seed; the sources
    // follow the options as plain arguments.
    std::vector<std::string> args{Sonde(),  "shuffle", "--dest", (dir / "d").string(),
                                  "--base", "Photo ",  "--seed", "9",
                                  "--csv"};
    for (const QString &s : sources)
        args.push_back(s.toStdString());
    const auto r = RunCommand(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A JSON object from source path to new name, used below as the reference for the rows of the
    // file.
    const QJsonObject ecrits = Json(r).value(QStringLiteral("written")).toObject();
    ASSERT_EQ(ecrits.size(), 4);
    const auto csv = RunCommand(
        {"python3", "-c",
         "import csv,sys,json\n"
         "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'),delimiter='\\t'))\n"
         "print(json.dumps(rows))",
         (dir / "d/Correspondance.csv").string()});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const QJsonArray lignes = QJsonDocument::fromJson(QByteArray::fromStdString(csv.out)).array();
    ASSERT_EQ(lignes.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // In each row field 1 is the new name and field 2 the full source path. The path must come
        // back exactly as it was passed, tab and quotes included, to be found in both the list and
        // the report.
        const QJsonArray champs = lignes.at(i).toArray();
        ASSERT_EQ(champs.size(), 3);
        EXPECT_EQ(champs.at(0).toString(), QString());
        const QString source = champs.at(2).toString();
        EXPECT_TRUE(sources.contains(source)) << source.toStdString();
        EXPECT_EQ(champs.at(1).toString(), ecrits.value(source).toString());
        // Rows follow the numbering, not the order of the arguments: row 0 starts with Photo 00
        // and row 3 with Photo 03.
        EXPECT_TRUE(champs.at(1).toString().startsWith(
            QStringLiteral("Photo %1").arg(i, 2, 10, QLatin1Char('0'))));
    }
}

TEST(Zip, ArchiveRelueParZipfileEtUnzip) {
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_TOOL("unzip");
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // 3 << 20 is 3145728 bytes, a file far larger than the two short texts beside it.
    std::vector<unsigned char> gros(3 << 20);
    // The cast keeps the low eight bits, so each byte depends on its index alone. The content
    // varies along the file yet is the same on each run, and a block lost or moved would show in
    // the comparison.
    for (std::size_t i = 0; i < gros.size(); ++i)
        gros[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    vistarel::test::WriteFileBytes(dir / "a/IMG_1.JPG", gros);
    // Same file name as in folder a but another content, so a mix-up between the two entries would
    // be noticed.
    WriteFileText(dir / "b/IMG_1.JPG", "l'autre IMG_1");
    WriteFileText(dir / "a/été.jpg", "accentué");
    const fs::path ancienne = dir / "photos.zip";
    WriteFileText(ancienne, "ancienne archive, que personne n'a demandé de remplacer");
    // The name is taken: the archive gets a free one, and the report says which.
    const fs::path archive = dir / "photos_01.zip";
    // Four inputs, the last of which does not exist. It must be reported without preventing the
    // other three from being archived.
    const auto r = RunCommand({Sonde(), "zip", "--out", ancienne.string(),
                               (dir / "a/IMG_1.JPG").string(), (dir / "b/IMG_1.JPG").string(),
                               (dir / "a/été.jpg").string(), (dir / "absent.jpg").string()});
    EXPECT_EQ(r.exitCode, 1); // one file could not be added
    const QJsonObject rapport = Json(r);
    // Completed and exit code 1 go together: the archive is finished, while the code signals that
    // a file is missing from it.
    EXPECT_TRUE(rapport.value(QStringLiteral("completed")).toBool());
    EXPECT_EQ(rapport.value(QStringLiteral("archive")).toString(), Q(archive));
    EXPECT_EQ(vistarel::test::ReadFileText(ancienne),
              "ancienne archive, que personne n'a demandé de remplacer");
    const QJsonObject ajoutes = rapport.value(QStringLiteral("added")).toObject();
    EXPECT_EQ(ajoutes.value(Q(dir / "a/IMG_1.JPG")).toString(), QStringLiteral("IMG_1.JPG"));
    // The first of the two keeps its name, and the second gets -2 before the extension, so nothing
    // is overwritten on extraction.
    EXPECT_EQ(ajoutes.value(Q(dir / "b/IMG_1.JPG")).toString(), QStringLiteral("IMG_1-2.JPG"));
    EXPECT_EQ(rapport.value(QStringLiteral("failed")).toArray().size(), 1);
    EXPECT_EQ(RunCommand({"unzip", "-tq", archive.string()}).exitCode, 0);
    // Every entry byte for byte, deflated.
    const auto py =
        RunCommand({"python3", "-c",
                    "import zipfile,sys\n"
                    "z=zipfile.ZipFile(sys.argv[1])\n"
                    "pairs=dict(zip(sys.argv[2::2],sys.argv[3::2]))\n"
                    "assert sorted(z.namelist())==sorted(pairs), z.namelist()\n"
                    "for n,f in pairs.items():\n"
                    "  i=z.getinfo(n)\n"
                    "  assert i.compress_type==zipfile.ZIP_DEFLATED, n\n"
                    "  assert z.read(n)==open(f,'rb').read(), n\n"
                    "print('ok')",
                    archive.string(), "IMG_1.JPG", (dir / "a/IMG_1.JPG").string(), "IMG_1-2.JPG",
                    (dir / "b/IMG_1.JPG").string(), "été.jpg", (dir / "a/été.jpg").string()});
    // The arguments after the archive alternate entry name and source file, which the two slices
    // pair up. Comparing the sorted names catches an extra entry as well as a missing one; a
    // failed assert ends Python with a non-zero code and its text in err.
    EXPECT_EQ(py.exitCode, 0) << py.err;
    // No temporary file left beside it.
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 4u);
}

TEST(Zip, EchecEtArretNeLaissentRien) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "a");
    {
        // A folder where nothing can be written.
        const QString cible = ::geteuid() == 0 ? QStringLiteral("/proc/vistarel-essai.zip")
                                               : Q(dir / "lecture/a.zip");
        // Read and execute rights allow listing and entering the folder but not creating a file in
        // it. Root is not bound by these bits, so as root the target lies under /proc, where no
        // ordinary file can be created.
        if (::geteuid() != 0) {
            fs::create_directories(dir / "lecture");
            fs::permissions(dir / "lecture", fs::perms::owner_read | fs::perms::owner_exec);
        }
        TTravailZip travail({Q(dir / "a.jpg")}, cible, true);
        // Executer() is called directly and returns its result, so no thread or signal has to be
        // waited for.
        const TResultatZip r = travail.Executer();
        EXPECT_FALSE(r.Termine);
        EXPECT_FALSE(r.Erreur.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(cible));
        if (::geteuid() != 0) {
            // Access is given back before the count, and the folder does not stay locked for
            // whatever removes the temporary directory.
            fs::permissions(dir / "lecture", fs::perms::owner_all);
            EXPECT_EQ(vistarel::test::EntryCount(dir / "lecture"), 0u);
        }
    }
    {
        TTravailZip travail({Q(dir / "a.jpg")}, Q(dir / "arrete.zip"), true);
        // The stop comes before the start, so Executer() must honour a request already made
        // instead of resetting it.
        travail.Arreter();
        const TResultatZip r = travail.Executer();
        EXPECT_TRUE(r.Arrete);
        EXPECT_FALSE(r.Termine);
        EXPECT_FALSE(fs::exists(dir / "arrete.zip"));
    }
    // Root leaves a.jpg alone; another user also has the folder lecture, hence two.
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), ::geteuid() == 0 ? 1u : 2u);
}

TEST(Zip, Zip64AuDelaDe65535Entrees) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dir;
    fs::create_directories(dir / "f");
    QStringList fichiers;
    // Five more than 65535, the largest entry count the 16-bit field of a classic zip can hold, so
    // the archive needs the ZIP64 records.
    const int n = 65540;
    for (int i = 0; i < n; ++i) {
        const fs::path p = dir / "f" / (std::to_string(i) + ".jpg");
        // Each file contains its own number, so reading one entry tells whether the directory
        // leads to the right data.
        WriteFileText(p, std::to_string(i));
        fichiers << Q(p);
    }
    TTravailZip travail(fichiers, Q(dir / "beaucoup.zip"), true);
    const TResultatZip r = travail.Executer();
    ASSERT_TRUE(r.Termine) << r.Erreur.toStdString();
    EXPECT_EQ(r.Ajoutes.size(), n);
    // Entry 65539 is the last one added, past the 16-bit limit. testzip() then reads the whole
    // archive and returns None when no checksum is wrong.
    const auto py = RunCommand({"python3", "-c",
                                "import zipfile,sys\n"
                                "z=zipfile.ZipFile(sys.argv[1])\n"
                                "l=z.namelist()\n"
                                "assert len(l)==int(sys.argv[2]), len(l)\n"
                                "assert z.read('65539.jpg')==b'65539'\n"
                                "assert z.testzip() is None\n"
                                "print('ok')",
                                (dir / "beaucoup.zip").string(), std::to_string(n)});
    EXPECT_EQ(py.exitCode, 0) << py.err;
}
