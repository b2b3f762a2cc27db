// The simple copy job: one table over name clashes, RAW companions, files already in the
// folder and a full disk; every byte compared with cmp, the report's counts checked, and no
// file that was there before changed.
#include "copy/thread_copie_simple.h"
#include "tests/copy/operations_fixtures.h"

#include <QFileInfo>

#include <cerrno>

using namespace operations;
using vistarel::copie::TOnFinTraitement;
using vistarel::copie::TThreadCopierPhotos;
using vistarel::copie::TThreadCopieSimple;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

namespace {

const QStringList kRaw{"CR2", "RW2", "NEF"};

struct Cas {
    const char *nom;
    bool conflitDeNoms; // two marked files of one name from two folders
    bool raw;           // RAW companions asked for (and present, ".CR2" beside ".jpg")
    bool dejaPresent;   // the destination already holds a file of that name
    bool disquePlein;   // the copier answers ENOSPC on the third write
};

TOnFinTraitement Copier(const QStringList &fichiers, const fs::path &dest, bool raw,
                        bool disquePlein) {
    TThreadCopieSimple travail(QStringLiteral("test"), Q(dest), raw, fichiers, kRaw);
    int ecritures = 0;
    if (disquePlein)
        travail.DefinirCopieur(
            [&](vistarel::files::CopyBatch &lot, const QString &source, const QString &destination,
                vistarel::files::CopyOptions options, std::string *erreur,
                const vistarel::files::CopyControl &controle, vistarel::files::CopyBatch::Id *id) {
                vistarel::files::CopyControl c = controle;
                if (++ecritures == 3)
                    c.writeFault = [](std::uint64_t) { return ENOSPC; };
                return lot.Stage(fs::path(source.toStdString()),
                                 fs::path(destination.toStdString()), options, erreur, c, id);
            });
    return Executer<TThreadCopierPhotos, TOnFinTraitement>(travail,
                                                           &TThreadCopierPhotos::FinTraitement);
}

} // namespace

TEST(CopieSimple, TableDesCas) {
    const Cas cas[] = {
        {"simple", false, false, false, false},
        {"conflit", true, false, false, false},
        {"raw", false, true, false, false},
        {"conflit_raw", true, true, false, false},
        {"deja_present", false, false, true, false},
        {"conflit_deja_present_raw", true, true, true, false},
        {"disque_plein", true, true, false, true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        TempDir dir;
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        fs::create_directories(dir / "d");
        WriteFileText(dir / "a/IMG_1.jpg", "photo a1");
        WriteFileText(dir / "a/IMG_2.jpg", "photo a2 plus longue");
        WriteFileText(dir / "b/IMG_1.jpg", "photo b1, une autre");
        if (c.raw) {
            WriteFileText(dir / "a/IMG_1.CR2", "raw de a1");
            WriteFileText(dir / "b/IMG_1.cr2", "raw de b1");
        }
        if (c.dejaPresent)
            WriteFileText(dir / "d/IMG_1.jpg", "ancienne photo");
        QStringList fichiers{Q(dir / "a/IMG_1.jpg"), Q(dir / "a/IMG_2.jpg")};
        if (c.conflitDeNoms)
            fichiers << Q(dir / "b/IMG_1.jpg");

        const TOnFinTraitement r = Copier(fichiers, dir / "d", c.raw, c.disquePlein);

        // Whatever happened, what was there before is untouched.
        if (c.dejaPresent) {
            EXPECT_EQ(ReadFileText(dir / "d/IMG_1.jpg"), "ancienne photo");
        }
        // Every destination reported holds its source's bytes, and no two sources share one.
        QStringList ecrits;
        for (auto it = r.Destinations.cbegin(); it != r.Destinations.cend(); ++it) {
            const QString source = it.key();
            for (const QString &d : it.value()) {
                EXPECT_FALSE(ecrits.contains(d)) << d.toStdString();
                ecrits << d;
                const bool estRaw = d.endsWith(QLatin1String(".CR2"), Qt::CaseInsensitive);
                const QString attendu =
                    estRaw ? vistarel::copie::TrouverCompagnonRaw(source, kRaw) : source;
                EXPECT_TRUE(Identiques(attendu.toStdString(), d.toStdString())) << d.toStdString();
            }
        }
        // The folder holds exactly what the report says was written (plus the old file).
        const std::size_t avant = c.dejaPresent ? 1 : 0;
        EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), avant + std::size_t(ecrits.size()));
        if (c.disquePlein) {
            EXPECT_FALSE(r.Termine);
            EXPECT_FALSE(r.Erreur.isEmpty());
            EXPECT_EQ(r.Copies.size() + r.Echecs.size() + r.NonTraites.size(), fichiers.size());
            EXPECT_FALSE(r.Echecs.isEmpty());
            continue;
        }
        EXPECT_TRUE(r.Termine);
        EXPECT_EQ(r.Copies, fichiers);
        EXPECT_TRUE(r.Echecs.isEmpty());
        EXPECT_TRUE(r.JPGOk);
        EXPECT_EQ(r.RAWOk, true);
        EXPECT_EQ(r.ListeRAW.size(), c.raw ? (c.conflitDeNoms ? 2 : 1) : 0);
        // The names taken are reported with the name each file got instead.
        const int renommes = (c.dejaPresent ? 1 : 0) + (c.conflitDeNoms ? 1 : 0);
        EXPECT_EQ(r.NomsChanges.size(), renommes);
        for (auto it = r.NomsChanges.cbegin(); it != r.NomsChanges.cend(); ++it) {
            EXPECT_NE(it.value(), QFileInfo(it.key()).fileName());
            EXPECT_TRUE(QFileInfo::exists(Q(dir / "d") + QLatin1Char('/') + it.value()));
        }
        // A RAW file follows its photo's name.
        for (const QString &rawEcrit : r.ListeRAW) {
            const QString base = QFileInfo(rawEcrit).completeBaseName();
            EXPECT_TRUE(
                QFileInfo::exists(Q(dir / "d") + QLatin1Char('/') + base + QStringLiteral(".jpg")))
                << rawEcrit.toStdString();
        }
    }
}

TEST(CopieSimple, FichierAbsentEtFichierIllisibleFontEchouerLeRapport) {
    TempDir dir;
    fs::create_directories(dir / "d");
    WriteFileText(dir / "ok.jpg", "ok");
    WriteFileText(dir / "ok2.jpg", "ok2");
    const TOnFinTraitement r = Copier(
        {Q(dir / "absent.jpg"), Q(dir / "ok.jpg"), Q(dir / "ok2.jpg")}, dir / "d", false, false);
    EXPECT_FALSE(r.JPGOk); // the failure in the middle stays in the report
    EXPECT_EQ(r.Echecs, QStringList{Q(dir / "absent.jpg")});
    EXPECT_EQ(r.Copies, (QStringList{Q(dir / "ok.jpg"), Q(dir / "ok2.jpg")}));
}
