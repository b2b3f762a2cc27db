// The copy job on temporary folders: policies, renaming, existing files, RAW companions and
// backups as a table; a stopped job, unreadable and missing files, a full disk, an unreadable
// date; jhead and ffmpeg. cmp and exiftool decide.
#include "app/utilitaires.h"
#include "copy/thread_copier_photos.h"
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <tuple>

using namespace vistarel;
using namespace vistarel::copie;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

bool Identiques(const QString &a, const QString &b) {
    return RunCommand({"cmp", "-s", a.toStdString(), b.toStdString()}).exitCode == 0;
}

struct Execution {
    TOnFinTraitement rapport;
    QList<TProgressionCopie> progressions;
    bool fini = false;
};

// Runs a job to its end; the report and the progress arrive through the event queue.
Execution Lancer(const TOptionsCopie &options,
                 const std::function<void(TThreadCopierPhotos &)> &preparer = {}) {
    Execution e;
    TThreadCopierPhotos travail(options);
    if (preparer)
        preparer(travail);
    QObject contexte;
    QObject::connect(&travail, &TThreadCopierPhotos::Progression, &contexte,
                     [&](const TProgressionCopie &p) { e.progressions << p; });
    QObject::connect(&travail, &TThreadCopierPhotos::FinTraitement, &contexte,
                     [&](const TOnFinTraitement &r) {
                         e.rapport = r;
                         e.fini = true;
                     });
    travail.start();
    travail.wait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(e.fini);
    return e;
}

// Every file gets the same shooting date: names collide unless the job prevents it.
TSourcesNom DateFixe() {
    TSourcesNom s = TSourcesNom::Systeme();
    s.DateExif = [](const QString &) {
        return TDateExif{TDateExif::Date,
                         QDateTime(QDate(2024, 6, 25), QTime(13, 15, 18), Qt::UTC)};
    };
    return s;
}

// src/p0.jpg .. src/p<n-1>.jpg, each with its own content.
QStringList PhotosNumerotees(const TempDir &dir, int n) {
    fs::create_directories(dir / "src");
    QStringList fichiers;
    for (int i = 0; i < n; ++i) {
        const fs::path f = dir / "src" / ("p" + std::to_string(i) + ".jpg");
        WriteFileText(f, "photo " + std::to_string(i));
        fichiers << Q(f);
    }
    return fichiers;
}

TOptionsCopie Options(const TempDir &dir, const QStringList &fichiers) {
    TOptionsCopie o;
    o.Nom = QStringLiteral("1234");
    o.FichiersACopier = fichiers;
    fs::create_directories(dir / "d");
    o.RepDest1 = Q(dir / "d");
    o.RawExtensions = QStringList{"RW2", "CR2", "NEF"};
    o.VideoExtensions = QStringList{"MTS", "MOV", "MP4"};
    o.Renommage.Renomme = false;
    return o;
}

} // namespace

// What the folders hold at the first name before the job.
enum Existant { Rien, AutrePhoto, SaCopie };

// policy, renaming, what is at the first name, a RAW companion, a backup folder.
class TableDuTravail
    : public ::testing::TestWithParam<std::tuple<int, bool, Existant, bool, bool>> {};

TEST_P(TableDuTravail, CopieSansRienPerdreNiEcraserParSurprise) {
    const auto [politique, renomme, existant, raw, sauvegarde] = GetParam();
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "k");
    WriteFileText(dir / "src/a.jpg", "photo A");
    WriteFileText(dir / "src/b.jpg", "photo B, une autre");
    if (raw)
        WriteFileText(dir / "src/a.CR2", "raw A");
    TOptionsCopie o = Options(dir, {Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg")});
    o.Renommage.Renomme = renomme;
    o.Renommage.MasqueRenommage = QStringLiteral("IMG <d> <t>");
    o.Renommage.ActionSiDoublon = politique;
    o.CopierRAW = raw;
    o.FaireCopieSauvegarde1 = sauvegarde;
    o.RepDest2 = Q(dir / "k");

    const std::string base = renomme ? "IMG 2024-06-25 13-15-18" : "a";
    // Another photo, longer than the source: never its copy, whatever "skip existing" says.
    const std::string ancien = "ancienne photo, plus longue que la nouvelle";
    if (existant == AutrePhoto) {
        WriteFileText(dir / "d" / (base + ".jpg"), ancien);
        WriteFileText(dir / "k" / (base + ".jpg"), ancien + " K");
    } else if (existant == SaCopie) {
        for (const char *d : {"d", "k"})
            fs::copy_file(dir / "src/a.jpg", dir / d / (base + ".jpg"));
    }
    const Execution e = Lancer(o, [](TThreadCopierPhotos &t) { t.DefinirSourcesNom(DateFixe()); });
    const TOnFinTraitement &r = e.rapport;

    // Under "skip existing" a is skipped only where its copies are in every folder it goes
    // to; its RAW file, missing beside them, is then made again.
    const bool garde = existant == SaCopie && politique == DoublonPasDeCopie;
    const bool aIgnore = garde && !raw;
    const bool deplace = (existant == AutrePhoto && politique != DoublonRemplacer) ||
                         (existant == SaCopie && politique == DoublonIndice);
    const std::string suffixe = renomme ? "-01" : "-0001";
    const std::string nomA = deplace ? base + suffixe : base;
    const std::string nomB = renomme ? (deplace ? base + "-02" : base + "-01") : "b";

    EXPECT_TRUE(r.Termine);
    EXPECT_TRUE(r.Echecs.isEmpty());
    EXPECT_TRUE(r.NonTraites.isEmpty());
    EXPECT_EQ(r.Ignores, aIgnore ? QStringList{Q(dir / "src/a.jpg")} : QStringList{});
    const QStringList copies = aIgnore ? QStringList{Q(dir / "src/b.jpg")}
                                       : QStringList{Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg")};
    EXPECT_EQ(r.Copies, copies);
    // The report names a new name given in place of the photo's own (a suffix of the mask's
    // counter is no change of name).
    const bool nomChange = deplace && (politique == DoublonPasDeCopie || !renomme);
    EXPECT_EQ(r.NomsChanges.value(Q(dir / "src/a.jpg")),
              nomChange ? QString::fromStdString(nomA + ".jpg") : QString());
    // What was missing beside kept copies is reported as made again.
    QStringList repares;
    if (garde && raw) {
        repares << Q(dir / "d" / (base + ".CR2"));
        if (sauvegarde)
            repares << Q(dir / "k" / (base + ".CR2"));
    }
    EXPECT_EQ(r.Repares, repares);
    EXPECT_TRUE(r.JPGOk);
    EXPECT_TRUE(r.RAWOk);
    EXPECT_EQ(r.RAWDemandes, raw);

    QStringList dossiers{QStringLiteral("d")};
    if (sauvegarde)
        dossiers << QStringLiteral("k");
    QStringList attendusA, attendusB;
    for (const QString &d : dossiers) {
        const fs::path dossier = dir / d.toStdString();
        EXPECT_TRUE(Identiques(Q(dossier / (nomB + ".jpg")), Q(dir / "src/b.jpg"))) << nomB;
        attendusB << Q(dossier / (nomB + ".jpg"));
        EXPECT_TRUE(Identiques(Q(dossier / (nomA + ".jpg")), Q(dir / "src/a.jpg"))) << nomA;
        if (!garde)
            attendusA << Q(dossier / (nomA + ".jpg"));
    }
    if (raw)
        for (const QString &d : dossiers) {
            // The companion takes its photo's final stem.
            const fs::path compagnon = dir / d.toStdString() / (nomA + ".CR2");
            EXPECT_TRUE(Identiques(Q(compagnon), Q(dir / "src/a.CR2")));
            attendusA << Q(compagnon);
        }
    EXPECT_EQ(r.Destinations.value(Q(dir / "src/a.jpg")), attendusA);
    EXPECT_EQ(r.Destinations.value(Q(dir / "src/b.jpg")), attendusB);

    // What was there before the job: replaced only when the user asked for it.
    if (existant == AutrePhoto) {
        if (politique == DoublonRemplacer) {
            EXPECT_TRUE(Identiques(Q(dir / "d" / (base + ".jpg")), Q(dir / "src/a.jpg")));
        } else {
            EXPECT_EQ(ReadFileText(dir / "d" / (base + ".jpg")), ancien);
            EXPECT_EQ(ReadFileText(dir / "k" / (base + ".jpg")), ancien + " K");
        }
    }
    // Nothing else in the folders: no temporary or partial file.
    const size_t anciens = existant != Rien && (deplace || garde) ? 1 : 0;
    const size_t parDossier = anciens + 1 + (garde ? 0 : 1) + (raw ? 1 : 0);
    EXPECT_EQ(EntryCount(dir / "d"), parDossier);
    EXPECT_EQ(EntryCount(dir / "k"), sauvegarde ? parDossier : (existant != Rien ? 1u : 0u));

    ASSERT_FALSE(e.progressions.isEmpty());
    EXPECT_EQ(e.progressions.last().Pourcentage, 100);
    EXPECT_EQ(e.progressions.last().Avancement, 2);
    for (qsizetype i = 1; i < e.progressions.size(); ++i)
        EXPECT_GE(e.progressions[i].OctetsCopies, e.progressions[i - 1].OctetsCopies);
}

INSTANTIATE_TEST_SUITE_P(Combinaisons, TableDuTravail,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Bool(),
                                            ::testing::Values(Rien, AutrePhoto, SaCopie),
                                            ::testing::Bool(), ::testing::Bool()));

TEST(TravailDeCopie, CompteurPartageAvecLeRawEtRawSeuls) {
    TempDir dir;
    fs::create_directories(dir / "src");
    WriteFileText(dir / "src/a.jpg", "A");
    WriteFileText(dir / "src/a.CR2", "RA");
    WriteFileText(dir / "src/b.jpg", "B");
    WriteFileText(dir / "src/c.jpg", "C");
    WriteFileText(dir / "src/c.nef", "RC"); // found whatever the case of its extension
    const QStringList fichiers{Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg"), Q(dir / "src/c.jpg")};
    TOptionsCopie o = Options(dir, fichiers);
    o.Renommage.Renomme = true;
    o.Renommage.MasqueRenommage = QStringLiteral("R<Idx>");
    o.CopierRAW = true;
    const Execution ensemble = Lancer(o);
    EXPECT_EQ(ensemble.rapport.ListeJPEG,
              QStringList({Q(dir / "d/R01.jpg"), Q(dir / "d/R02.jpg"), Q(dir / "d/R03.jpg")}));
    EXPECT_EQ(ensemble.rapport.ListeRAW, QStringList({Q(dir / "d/R01.CR2"), Q(dir / "d/R03.nef")}));

    TempDir autre;
    TOptionsCopie seuls = Options(autre, fichiers);
    seuls.Renommage = o.Renommage;
    seuls.CopierJPG = false;
    seuls.CopierRAW = true;
    const Execution rawSeuls = Lancer(seuls);
    EXPECT_EQ(rawSeuls.rapport.ListeRAW,
              QStringList({Q(autre / "d/R01.CR2"), Q(autre / "d/R02.nef")}));
    EXPECT_EQ(rawSeuls.rapport.Copies, QStringList({fichiers[0], fichiers[2]}));
    EXPECT_EQ(rawSeuls.rapport.Ignores, QStringList{fichiers[1]});
    EXPECT_TRUE(Identiques(Q(autre / "d/R02.nef"), Q(dir / "src/c.nef")));

    // Without renaming, a RAW file copied alone keeps its own name: no new name is reported.
    TempDir leurNom;
    TOptionsCopie sansRenommer = Options(leurNom, fichiers);
    sansRenommer.CopierJPG = false;
    sansRenommer.CopierRAW = true;
    const Execution propres = Lancer(sansRenommer);
    EXPECT_EQ(propres.rapport.ListeRAW,
              QStringList({Q(leurNom / "d/a.CR2"), Q(leurNom / "d/c.nef")}));
    EXPECT_EQ(propres.rapport.Copies, QStringList({fichiers[0], fichiers[2]}));
    EXPECT_TRUE(propres.rapport.NomsChanges.isEmpty())
        << propres.rapport.NomsChanges.firstKey().toStdString();
}

TEST(TravailDeCopie, ArretDansUnGrosFichier) {
    TempDir dir;
    fs::create_directories(dir / "src");
    const std::vector<unsigned char> gros(1 << 20, 0x5A);
    vistarel::test::WriteFileBytes(dir / "src/un.jpg", gros);
    vistarel::test::WriteFileBytes(dir / "src/deux.jpg", gros);
    WriteFileText(dir / "src/trois.jpg", "3");
    TOptionsCopie o =
        Options(dir, {Q(dir / "src/un.jpg"), Q(dir / "src/deux.jpg"), Q(dir / "src/trois.jpg")});
    const Execution e = Lancer(o, [](TThreadCopierPhotos &t) {
        t.DefinirCopieur([&t](files::CopyBatch &lot, const QString &source,
                              const QString &destination, files::CopyOptions copie,
                              std::string *erreur, const files::CopyControl &controle,
                              files::CopyBatch::Id *id) {
            files::CopyControl pas = controle;
            pas.chunkSize = 64 * 1024;
            pas.progress = [&t, source, suivant = controle.progress](std::uint64_t ecrits,
                                                                     std::uint64_t total) {
                // The user presses the stop button in the middle of the second file.
                if (source.endsWith(QLatin1String("deux.jpg")) && ecrits >= 256 * 1024)
                    t.Arreter();
                return suivant(ecrits, total);
            };
            return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur, pas,
                             id);
        });
    });
    const TOnFinTraitement &r = e.rapport;
    EXPECT_TRUE(r.Arrete);
    EXPECT_FALSE(r.Termine);
    EXPECT_FALSE(r.JPGOk);
    EXPECT_EQ(r.Copies, QStringList{o.FichiersACopier[0]});
    EXPECT_EQ(r.NonTraites, QStringList({o.FichiersACopier[1], o.FichiersACopier[2]}));
    EXPECT_TRUE(r.Echecs.isEmpty());
    EXPECT_EQ(EntryCount(dir / "d"), 1u); // no partial copy of the second file
    EXPECT_TRUE(Identiques(Q(dir / "d/un.jpg"), Q(dir / "src/un.jpg")));
}

TEST(TravailDeCopie, FichiersIllisiblesEtManquantsSontDesEchecs) {
    TempDir dir;
    fs::create_directories(dir / "src");
    WriteFileText(dir / "src/a.jpg", "A");
    WriteFileText(dir / "src/b.jpg", "B");
    WriteFileText(dir / "src/c.jpg", "C");
    const bool root = ::geteuid() == 0;
    if (!root)
        ::chmod((dir / "src/b.jpg").c_str(), 0);
    TOptionsCopie o = Options(dir, {Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg"),
                                    Q(dir / "src/absent.jpg"), Q(dir / "src/c.jpg")});
    const Execution e = Lancer(o, [root](TThreadCopierPhotos &t) {
        if (!root)
            return;
        // root reads every file: the read error comes from the copier's side instead.
        t.DefinirCopieur([](files::CopyBatch &lot, const QString &source,
                            const QString &destination, files::CopyOptions copie,
                            std::string *erreur, const files::CopyControl &controle,
                            files::CopyBatch::Id *id) {
            if (source.endsWith(QLatin1String("b.jpg")))
                return files::CopyResult::SourceUnreadable;
            return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur,
                             controle, id);
        });
    });
    const TOnFinTraitement &r = e.rapport;
    EXPECT_TRUE(r.Termine);
    EXPECT_FALSE(r.JPGOk);
    EXPECT_EQ(r.Copies, QStringList({o.FichiersACopier[0], o.FichiersACopier[3]}));
    EXPECT_EQ(r.Echecs, QStringList({o.FichiersACopier[1], o.FichiersACopier[2]}));
    EXPECT_EQ(r.ListeJPEG, QStringList({Q(dir / "d/a.jpg"), Q(dir / "d/c.jpg")}));
    EXPECT_EQ(EntryCount(dir / "d"), 2u);
}

TEST(TravailDeCopie, UneDateIlisibleArreteLeTravailEtLeDit) {
    TempDir dir;
    fs::create_directories(dir / "src");
    for (const char *nom : {"a.jpg", "b.jpg", "c.jpg"})
        WriteFileText(dir / "src" / nom, nom);
    TOptionsCopie o =
        Options(dir, {Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg"), Q(dir / "src/c.jpg")});
    o.Renommage.Renomme = true;
    o.Renommage.MasqueRenommage = QStringLiteral("<d> <t>");
    const Execution e = Lancer(o, [](TThreadCopierPhotos &t) {
        TSourcesNom s = DateFixe();
        const auto date = s.DateExif;
        s.DateExif = [date](const QString &f) {
            if (f.endsWith(QLatin1String("b.jpg")))
                throw ErreurLectureDate{f, QStringLiteral("bloc Exif abîmé")};
            return date(f);
        };
        t.DefinirSourcesNom(s);
    });
    const TOnFinTraitement &r = e.rapport;
    EXPECT_FALSE(r.Termine);
    EXPECT_FALSE(r.Arrete);
    EXPECT_TRUE(r.Erreur.contains(QStringLiteral("b.jpg")));
    EXPECT_EQ(r.Copies, QStringList{o.FichiersACopier[0]});
    EXPECT_EQ(r.Echecs, QStringList{o.FichiersACopier[1]});
    EXPECT_EQ(r.NonTraites, QStringList{o.FichiersACopier[2]});
    EXPECT_FALSE(r.JPGOk);
}

namespace {

// A small tmpfs as a full destination disk, when this process may mount one.
class PetitDisque {
public:
    explicit PetitDisque(const fs::path &dossier) : dossier_(dossier) {
        fs::create_directories(dossier);
        monte_ =
            ::geteuid() == 0 && ::mount("tmpfs", dossier.c_str(), "tmpfs", 0, "size=512k") == 0;
    }
    ~PetitDisque() {
        if (monte_)
            ::umount2(dossier_.c_str(), MNT_DETACH);
    }
    bool Monte() const { return monte_; }

private:
    fs::path dossier_;
    bool monte_ = false;
};

} // namespace

TEST(TravailDeCopie, DisquePleinArreteLeTravailSansRienPerdre) {
    TempDir dir;
    fs::create_directories(dir / "src");
    PetitDisque disque(dir / "d");
    WriteFileText(dir / "d/garde.jpg", "fichier de l'utilisateur");
    vistarel::test::WriteFileBytes(dir / "src/a.jpg", std::vector<unsigned char>(64 * 1024, 1));
    vistarel::test::WriteFileBytes(dir / "src/gros.jpg", std::vector<unsigned char>(2 << 20, 2));
    WriteFileText(dir / "src/c.jpg", "C");
    TOptionsCopie o =
        Options(dir, {Q(dir / "src/a.jpg"), Q(dir / "src/gros.jpg"), Q(dir / "src/c.jpg")});
    const bool monte = disque.Monte();
    const Execution e = Lancer(o, [monte](TThreadCopierPhotos &t) {
        if (monte)
            return;
        t.DefinirCopieur([](files::CopyBatch &lot, const QString &source,
                            const QString &destination, files::CopyOptions copie,
                            std::string *erreur, const files::CopyControl &controle,
                            files::CopyBatch::Id *id) {
            files::CopyControl plein = controle;
            if (source.endsWith(QLatin1String("gros.jpg")))
                plein.writeFault = [](std::uint64_t ecrits) {
                    return ecrits >= 512 * 1024 ? ENOSPC : 0;
                };
            return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur, plein,
                             id);
        });
    });
    const TOnFinTraitement &r = e.rapport;
    EXPECT_FALSE(r.Termine);
    EXPECT_FALSE(r.Arrete);
    EXPECT_TRUE(r.Erreur.contains(QStringLiteral("plein"))) << r.Erreur.toStdString();
    EXPECT_EQ(r.Copies, QStringList{o.FichiersACopier[0]});
    EXPECT_EQ(r.Echecs, QStringList{o.FichiersACopier[1]});
    EXPECT_EQ(r.NonTraites, QStringList{o.FichiersACopier[2]});
    EXPECT_EQ(ReadFileText(dir / "d/garde.jpg"), "fichier de l'utilisateur");
    EXPECT_TRUE(Identiques(Q(dir / "d/a.jpg"), Q(dir / "src/a.jpg")));
    EXPECT_EQ(EntryCount(dir / "d"), 2u);
}

TEST(TravailDeCopie, DossierAbsentOuNomHorsDuDossierNeCopieRien) {
    TempDir dir;
    fs::create_directories(dir / "src");
    WriteFileText(dir / "src/a.jpg", "A");
    TOptionsCopie o = Options(dir, {Q(dir / "src/a.jpg")});
    o.Renommage.Renomme = true;
    o.Renommage.RenommageSimple = true;
    o.Renommage.EdRacine = QStringLiteral("../evasion_");
    const Execution evasion = Lancer(o);
    EXPECT_FALSE(evasion.rapport.Termine);
    EXPECT_FALSE(evasion.rapport.Erreur.isEmpty());
    EXPECT_EQ(evasion.rapport.NonTraites, o.FichiersACopier);
    EXPECT_EQ(EntryCount(dir.path()), 2u); // src and d, nothing written beside them
    EXPECT_EQ(EntryCount(dir / "d"), 0u);

    o.Renommage.EdRacine = QStringLiteral("Photo_");
    o.FaireCopieSauvegarde1 = true;
    o.RepDest2 = Q(dir / "absent");
    const Execution absent = Lancer(o);
    EXPECT_FALSE(absent.rapport.Termine);
    EXPECT_TRUE(absent.rapport.Erreur.contains(QStringLiteral("absent")));
    EXPECT_EQ(EntryCount(dir / "d"), 0u);
}

TEST(TravailDeCopie, RedressementSansPerteAvantDeNommer) {
    VISTAREL_REQUIRE_TOOL("jpegtran");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    vistarel::test::ScopedProgramHome home;
    CheminJpegTran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "k");
    const fs::path photo = dir / "src/p.jpg";
    const fs::path vignette = dir / "vignette.jpg";
    ASSERT_EQ(RunCommand({"convert", "-size", "32x16", "xc:green", photo.string()}).exitCode, 0);
    ASSERT_EQ(RunCommand({"convert", "-size", "16x8", "xc:green", vignette.string()}).exitCode, 0);
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original", "-Orientation#=6",
                          "-DateTimeOriginal=2022:05:06 07:08:09",
                          "-ThumbnailImage<=" + vignette.string(), photo.string()})
                  .exitCode,
              0);
    TOptionsCopie o = Options(dir, {Q(photo)});
    o.Autorotation = true;
    o.Renommage.Renomme = true;
    o.Renommage.MasqueRenommage = QStringLiteral("IMG <d>");
    o.FaireCopieSauvegarde1 = true;
    o.RepDest2 = Q(dir / "k");
    const Execution e = Lancer(o);
    const fs::path copie = dir / "d/IMG 2022-05-06.jpg";
    ASSERT_TRUE(e.rapport.Copies.contains(Q(photo)));
    EXPECT_EQ(RunCommand({"exiftool", "-n", "-Orientation", "-s3", copie.string()}).out, "1\n");
    EXPECT_EQ(RunCommand({"identify", "-format", "%wx%h", copie.string()}).out, "16x32");
    // Its EXIF thumbnail is turned with it.
    const auto miniature = RunCommand({"exiftool", "-b", "-ThumbnailImage", copie.string()}).out;
    EXPECT_EQ(RunCommand({"identify", "-format", "%wx%h", "-"}, miniature).out, "8x16");
    EXPECT_EQ(RunCommand({"exiftool", "-s3", "-DateTimeOriginal", copie.string()}).out,
              "2022:05:06 07:08:09\n");
    EXPECT_TRUE(
        Identiques(Q(copie), Q(dir / "k/IMG 2022-05-06.jpg"))); // the backup is the upright copy
    EXPECT_FALSE(e.rapport.TaillesAttendues.contains(Q(copie)));
    EXPECT_EQ(RunCommand({"exiftool", "-n", "-Orientation", "-s3", photo.string()}).out, "6\n");
    // Nothing else is left in the folders: no tool's file, no work file.
    EXPECT_EQ(EntryCount(dir / "d"), 1u);
    EXPECT_EQ(EntryCount(dir / "k"), 1u);
    CheminJpegTran.clear();
}

TEST(TravailDeCopie, PremiereImageDUneVideo) {
    VISTAREL_REQUIRE_TOOL("ffmpeg");
    vistarel::test::ScopedProgramHome home;
    CheminFFMpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // exiftool, when present, is asked for the video's dates from the job's date reader;
    // this clip has none, so its camera-style name gives them.
    const QString exiftool = CheminExifTool;
    CheminExifTool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "k");
    const fs::path video = dir / "src/20230814_153012.mp4";
    ASSERT_EQ(
        RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=duration=1:size=64x48:rate=5", "-pix_fmt", "yuv420p", video.string()})
            .exitCode,
        0);
    TOptionsCopie o = Options(dir, {Q(video)});
    o.CreerPIV = true;
    o.Renommage.Renomme = true;
    o.Renommage.MasqueRenommage = QStringLiteral("V <d> <t>");
    o.FaireCopieSauvegarde1 = true;
    o.RepDest2 = Q(dir / "k");
    // A stale picture of an earlier video of that name is replaced, not kept.
    WriteFileText(dir / "d/V 2023-08-14 15-30-12.piv", "ancienne image");
    const Execution e = Lancer(o);
    EXPECT_TRUE(Identiques(Q(dir / "d/V 2023-08-14 15-30-12.mp4"), Q(video)));
    for (const char *piv : {"d/V 2023-08-14 15-30-12.piv", "k/V 2023-08-14 15-30-12.piv"}) {
        const auto octets = vistarel::test::ReadFileBytes(dir / piv);
        ASSERT_GT(octets.size(), 2u) << piv;
        EXPECT_EQ(octets[0], 0xFF);
        EXPECT_EQ(octets[1], 0xD8);
    }
    EXPECT_EQ(e.rapport.ListePIV.size(), 2);
    CheminFFMpeg.clear();
    CheminExifTool = exiftool;
}

TEST(EspaceDisque, CeQuiSeraEcritSurChaqueDisque) {
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "k");
    WriteFileText(dir / "src/a.jpg", std::string(1000, 'a'));
    WriteFileText(dir / "src/a.CR2", std::string(300, 'r'));
    TOptionsCopie o = Options(dir, {Q(dir / "src/a.jpg"), Q(dir / "src/absent.jpg")});
    o.CopierRAW = true;
    o.FaireCopieSauvegarde1 = true;
    o.RepDest2 = Q(dir / "k");
    o.FaireCopieSauvegarde2 = true;
    o.RepDest3 = Q(dir / "k/pas_encore"); // created later, on the same disk
    const QList<TEspaceDisque> disques = EspaceNecessaire(o);
    ASSERT_EQ(disques.size(), 1);
    EXPECT_EQ(disques[0].Necessaire, 3 * 1300);
    EXPECT_EQ(disques[0].Dossiers.size(), 3);
    EXPECT_GT(disques[0].Disponible, 0);
    o.CopierJPG = false;
    EXPECT_EQ(EspaceNecessaire(o)[0].Necessaire, 3 * 300);
}

TEST(TravailDeCopie, UneErreurDEcritureTrouveeAuVidageEstDite) {
    // The disk refuses the flush of the copies' data: none of them is named. Or it refuses
    // the last flush, of the names: the copies are there but the report does not vouch for
    // them, and their source has failed.
    for (const int vidage : {1, 2}) {
        SCOPED_TRACE(vidage);
        TempDir dir;
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "k");
        WriteFileText(dir / "src/a.jpg", "A");
        TOptionsCopie o = Options(dir, {Q(dir / "src/a.jpg")});
        o.FaireCopieSauvegarde1 = true;
        o.RepDest2 = Q(dir / "k");
        int vidages = 0;
        const Execution e = Lancer(o, [&](TThreadCopierPhotos &t) {
            t.DefinirPanneVidage([&](const QString &) { return ++vidages == vidage ? EIO : 0; });
        });
        EXPECT_EQ(vidages, vidage); // nothing named, nothing more to flush
        EXPECT_FALSE(e.rapport.Termine);
        EXPECT_FALSE(e.rapport.JPGOk);
        if (vidage == 1) {
            EXPECT_EQ(e.rapport.Echecs, o.FichiersACopier);
            EXPECT_EQ(e.rapport.Raisons.value(o.FichiersACopier[0]),
                      QStringLiteral("Erreur de lecture ou d'écriture du disque"));
            EXPECT_EQ(EntryCount(dir / "d") + EntryCount(dir / "k"), 0u);
        } else {
            // Its names stand, unvouched: the source is not copied.
            EXPECT_TRUE(e.rapport.Copies.isEmpty());
            EXPECT_EQ(e.rapport.Echecs, o.FichiersACopier);
            EXPECT_EQ(e.rapport.Raisons.value(o.FichiersACopier[0]),
                      QStringLiteral("Erreur de lecture ou d'écriture du disque"));
            EXPECT_TRUE(e.rapport.Erreur.contains(QStringLiteral("vérifiez-les")))
                << e.rapport.Erreur.toStdString();
        }
    }
}

// A long job flushes each batch while it writes the next: the report follows every source to
// its own batch. A flush that fails fails its batch and the batch before, whose names it was
// to confirm (the kernel tells a write error once: the later flushes say nothing of them); the
// later batches are copied.
TEST(TravailDeCopie, LesLotsVidesPendantLaCopieDuSuivantSontSuivisUnParUn) {
    TempDir dir;
    fs::create_directories(dir / "k");
    const QStringList fichiers = PhotosNumerotees(dir, 9);
    TOptionsCopie o = Options(dir, fichiers);
    o.FaireCopieSauvegarde1 = true;
    o.RepDest2 = Q(dir / "k");
    int vidages = 0;
    const Execution e = Lancer(o, [&](TThreadCopierPhotos &t) {
        t.DefinirFichiersParLot(4); // two sources, each with its backup
        t.DefinirPanneVidage([&](const QString &) { return ++vidages == 2 ? EIO : 0; });
    });
    EXPECT_EQ(vidages, 6); // five batches, then the last names
    const QStringList echoues = fichiers.mid(0, 4);
    QStringList echecs = e.rapport.Echecs;
    echecs.sort();
    EXPECT_EQ(echecs, echoues);
    for (const QString &f : echoues)
        EXPECT_EQ(e.rapport.Raisons.value(f),
                  QStringLiteral("Erreur de lecture ou d'écriture du disque"));
    const QStringList copies = fichiers.mid(4);
    EXPECT_EQ(e.rapport.Copies, copies);
    EXPECT_FALSE(e.rapport.JPGOk);
    for (const QString &f : copies) {
        const QString nom = f.section(QLatin1Char('/'), -1);
        EXPECT_EQ(e.rapport.Destinations.value(f),
                  (QStringList{Q(dir / "d") + '/' + nom, Q(dir / "k") + '/' + nom}));
        EXPECT_TRUE(Identiques(Q(dir / "d") + '/' + nom, f)) << nom.toStdString();
        EXPECT_TRUE(Identiques(Q(dir / "k") + '/' + nom, f)) << nom.toStdString();
    }
    EXPECT_EQ(EntryCount(dir / "d"), 7u);
    EXPECT_EQ(EntryCount(dir / "k"), 7u);
}

TEST(TravailDeCopie, ArretAvecLesDatesLuesEnAvance) {
    TempDir dir;
    const QStringList fichiers = PhotosNumerotees(dir, 40);
    TOptionsCopie o = Options(dir, fichiers);
    o.Renommage.Renomme = true;
    o.Renommage.MasqueRenommage = QStringLiteral("<d> <t>");
    const Execution e = Lancer(o, [](TThreadCopierPhotos &t) {
        t.DefinirSourcesNom(DateFixe());
        t.DefinirCopieur([&t](files::CopyBatch &lot, const QString &source,
                              const QString &destination, files::CopyOptions copie,
                              std::string *erreur, const files::CopyControl &controle,
                              files::CopyBatch::Id *id) {
            if (source.endsWith(QLatin1String("/p3.jpg")))
                t.Arreter();
            return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur,
                             controle, id);
        });
    });
    EXPECT_TRUE(e.rapport.Arrete);
    EXPECT_EQ(e.rapport.Copies.size(), 3);
    EXPECT_EQ(e.rapport.NonTraites.size(), 37);
    EXPECT_EQ(EntryCount(dir / "d"), 3u);
    EXPECT_TRUE(Identiques(Q(dir / "d/2024-06-25 13-15-18-02.jpg"), fichiers[2]));
}

// The names the folders hold are read once per batch, not asked for each file: a file another
// program puts in the destination meanwhile is still never replaced. One that appears before
// the next batch is seen when names are chosen (the copy takes the next one); one that appears
// once its name is chosen is found when the name is given (that copy fails, said why).
TEST(TravailDeCopie, UnFichierApparuPendantLeTravailNEstJamaisRemplace) {
    TempDir dir;
    fs::create_directories(dir / "src");
    for (const char *nom : {"a.jpg", "b.jpg", "c.jpg"})
        WriteFileText(dir / "src" / nom, std::string("source ") + nom);
    const TOptionsCopie o =
        Options(dir, {Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg"), Q(dir / "src/c.jpg")});
    const Execution e = Lancer(o, [&](TThreadCopierPhotos &t) {
        t.DefinirFichiersParLot(1);
        t.DefinirCopieur([&](files::CopyBatch &lot, const QString &source,
                             const QString &destination, files::CopyOptions copie,
                             std::string *erreur, const files::CopyControl &controle,
                             files::CopyBatch::Id *id) {
            // Another program writes the name of the next file, then that of this one.
            if (source.endsWith(QLatin1String("a.jpg")))
                WriteFileText(dir / "d/b.jpg", "autre b");
            if (source.endsWith(QLatin1String("c.jpg")))
                WriteFileText(dir / "d/c.jpg", "autre c");
            return lot.Stage(source.toStdString(), destination.toStdString(), copie, erreur,
                             controle, id);
        });
    });
    const TOnFinTraitement &r = e.rapport;
    EXPECT_EQ(ReadFileText(dir / "d/b.jpg"), "autre b");
    EXPECT_EQ(ReadFileText(dir / "d/c.jpg"), "autre c");
    EXPECT_EQ(r.Copies, (QStringList{o.FichiersACopier[0], o.FichiersACopier[1]}));
    EXPECT_TRUE(Identiques(Q(dir / "d/a.jpg"), o.FichiersACopier[0]));
    const QStringList b = r.Destinations.value(o.FichiersACopier[1]);
    ASSERT_EQ(b.size(), 1);
    EXPECT_NE(b.first(), Q(dir / "d/b.jpg"));
    EXPECT_TRUE(Identiques(b.first(), o.FichiersACopier[1]));
    EXPECT_EQ(r.NomsChanges.value(o.FichiersACopier[1]), b.first().section(QLatin1Char('/'), -1));
    EXPECT_EQ(r.Echecs, QStringList{o.FichiersACopier[2]});
    EXPECT_EQ(r.Raisons.value(o.FichiersACopier[2]),
              QStringLiteral("Le fichier de destination existe déjà"));
    EXPECT_EQ(EntryCount(dir / "d"), 4u); // a, b and its copy, c: no work file left
}
