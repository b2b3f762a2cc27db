// vistarel-probe copy as a process, on photos dated by exiftool: the names exiftool's own
// date formatting gives, the bytes cmp compares, the report's keys.
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

std::string Ligne(std::string texte) {
    while (!texte.empty() && (texte.back() == '\n' || texte.back() == '\r'))
        texte.pop_back();
    return texte;
}

// A small JPEG with its shooting date, and the date as exiftool formats it for a name.
std::string PhotoDatee(const fs::path &chemin, const char *date) {
    EXPECT_EQ(RunCommand({"convert", "-size", "8x8", "xc:gray", chemin.string()}).exitCode, 0);
    EXPECT_EQ(RunCommand({"exiftool", "-q", "-overwrite_original",
                          std::string("-DateTimeOriginal=") + date, chemin.string()})
                  .exitCode,
              0);
    return Ligne(RunCommand({"exiftool", "-d", "%Y-%m-%d %H-%M-%S", "-DateTimeOriginal", "-s3",
                             chemin.string()})
                     .out);
}

QJsonObject Rapport(const vistarel::test::CommandResult &r) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    EXPECT_TRUE(document.isObject()) << r.out << r.err;
    return document.object();
}

bool Identiques(const fs::path &a, const fs::path &b) {
    return RunCommand({"cmp", "-s", a.string(), b.string()}).exitCode == 0;
}

QStringList Textes(const QJsonValue &valeur) {
    QStringList liste;
    for (const QJsonValue &v : valeur.toArray())
        liste << v.toString();
    return liste;
}

} // namespace

TEST(SondeCopie, RenommeParLaDateEtSauvegarde) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    fs::create_directories(dir / "k");
    fs::create_directories(dir / "k2");
    const std::string dateA = PhotoDatee(dir / "src/a.jpg", "2023:07:14 09:08:07");
    PhotoDatee(dir / "src/b.jpg", "2023:07:14 09:08:07"); // the same second: a suffix
    const std::string dateC = PhotoDatee(dir / "src/c.jpg", "2024:02:29 23:30:00");
    WriteFileText(dir / "src/a.RW2", "raw de a");
    // An earlier import left a file with c's name: it stays, c gets a suffix.
    WriteFileText(dir / "d" / ("IMG " + dateC + ".jpg"), "ancienne");

    const auto r = RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--backup",
                               (dir / "k").string(), "--backup2", (dir / "k2").string(), "--mask",
                               "IMG <d> <t>", "--raw", (dir / "src/a.jpg").string(),
                               (dir / "src/b.jpg").string(), (dir / "src/c.jpg").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject rapport = Rapport(r);
    EXPECT_TRUE(rapport.value("completed").toBool());
    EXPECT_EQ(Textes(rapport.value("copied")).size(), 3);
    EXPECT_TRUE(Textes(rapport.value("skipped")).isEmpty());
    EXPECT_TRUE(Textes(rapport.value("failed")).isEmpty());

    const std::string nomA = "IMG " + dateA, nomB = nomA + "-01", nomC = "IMG " + dateC + "-01";
    for (const char *dossier : {"d", "k", "k2"}) {
        EXPECT_TRUE(Identiques(dir / dossier / (nomA + ".jpg"), dir / "src/a.jpg"));
        EXPECT_TRUE(Identiques(dir / dossier / (nomA + ".RW2"), dir / "src/a.RW2"));
        EXPECT_TRUE(Identiques(dir / dossier / (nomB + ".jpg"), dir / "src/b.jpg"));
        EXPECT_TRUE(Identiques(dir / dossier / (nomC + ".jpg"), dir / "src/c.jpg"));
    }
    EXPECT_EQ(ReadFileText(dir / "d" / ("IMG " + dateC + ".jpg")), "ancienne");
    EXPECT_EQ(EntryCount(dir / "d"), 5u);
    const QStringList ecritsA =
        Textes(rapport.value("destinations")
                   .toObject()
                   .value(QString::fromStdString((dir / "src/a.jpg").string())));
    EXPECT_EQ(ecritsA.size(), 6);
    EXPECT_TRUE(ecritsA.contains(QString::fromStdString((dir / "k2" / (nomA + ".RW2")).string())));
    EXPECT_EQ(EntryCount(dir / "k2"), 4u);
}

TEST(SondeCopie, PolitiqueDecalageEtCompteur) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    PhotoDatee(dir / "src/a.jpg", "2023:01:01 00:30:00");
    PhotoDatee(dir / "src/b.jpg", "2023:01:01 02:00:00");
    // A camera one hour ahead: shifted back across midnight. a was copied before: skipped.
    fs::copy_file(dir / "src/a.jpg", dir / "d/2022-12-31 23-30-00.jpg");
    const auto r = RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--mask", "<d> <t>",
                               "--policy", "1", "--shift", "-60", (dir / "src/a.jpg").string(),
                               (dir / "src/b.jpg").string()});
    const QJsonObject rapport = Rapport(r);
    EXPECT_TRUE(rapport.value("completed").toBool());
    EXPECT_EQ(Textes(rapport.value("skipped")),
              QStringList{QString::fromStdString((dir / "src/a.jpg").string())});
    EXPECT_TRUE(Identiques(dir / "d/2022-12-31 23-30-00.jpg", dir / "src/a.jpg"));
    EXPECT_EQ(vistarel::test::EntryCount(dir / "d"), 2u);
    EXPECT_TRUE(Identiques(dir / "d/2023-01-01 01-00-00.jpg", dir / "src/b.jpg"));

    fs::create_directories(dir / "n");
    const auto compteur =
        RunCommand({Sonde(), "copy", "--dest", (dir / "n").string(), "--mask", "P<Idx>", "--start",
                    "9", (dir / "src/a.jpg").string(), (dir / "src/b.jpg").string(),
                    (dir / "src/absent.jpg").string()});
    EXPECT_EQ(compteur.exitCode, 1);
    const QJsonObject rapportCompteur = Rapport(compteur);
    EXPECT_EQ(Textes(rapportCompteur.value("failed")),
              QStringList{QString::fromStdString((dir / "src/absent.jpg").string())});
    EXPECT_TRUE(Identiques(dir / "n/P09.jpg", dir / "src/a.jpg"));
    EXPECT_TRUE(Identiques(dir / "n/P10.jpg", dir / "src/b.jpg"));
}

TEST(SondeCopie, SansMasqueGardeLesNomsEtRefuseLesOptionsInconnues) {
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    WriteFileText(dir / "src/Vacances.JPG", "photo");
    WriteFileText(dir / "d/Vacances.JPG", "autre photo");
    const auto r = RunCommand(
        {Sonde(), "copy", "--dest", (dir / "d").string(), (dir / "src/Vacances.JPG").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Identiques(dir / "d/Vacances-0001.JPG", dir / "src/Vacances.JPG"));
    EXPECT_EQ(ReadFileText(dir / "d/Vacances.JPG"), "autre photo");
    EXPECT_EQ(RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--policy", "4", "x"})
                  .exitCode,
              2);
    EXPECT_EQ(RunCommand({Sonde(), "copy", (dir / "src/Vacances.JPG").string()}).exitCode, 2);
}

// "On ne fait pas la copie" (--policy 1) skips only a complete copy: one cut short by a crash
// or a full disk is copied again through the safe path and reported as repaired in its folder;
// another photo under the name, larger or smaller, stays, and this one takes a free suffix.
TEST(SondeCopie, SeuleUneCopieCompleteEstGardee) {
    std::string photo(150000, 'p');
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = char('A' + i % 26);
    std::string finPerdue = photo;
    std::fill(finPerdue.begin() + 100000, finPerdue.end(), '\0');
    enum Attendu { Gardee, Remplacee, Suffixe };
    const struct {
        const char *cas;
        std::string existant;
        Attendu attendu;
    } cas[] = {
        {"vide", "", Remplacee},
        {"coupée", photo.substr(0, 70000), Remplacee},
        {"fin jamais écrite", finPerdue, Remplacee},
        {"complète", photo, Gardee},
        {"autre photo plus grande", photo + "x", Suffixe},
        {"autre photo plus petite", "une autre photo", Suffixe},
    };
    vistarel::test::ScopedProgramHome home;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.cas);
        TempDir dir;
        for (const char *d : {"src", "d", "k"})
            fs::create_directories(dir / d);
        WriteFileText(dir / "src/a.jpg", photo);
        WriteFileText(dir / "d/a.jpg", c.existant);
        WriteFileText(dir / "k/a.jpg", c.existant);
        const auto r =
            RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--backup",
                        (dir / "k").string(), "--policy", "1", (dir / "src/a.jpg").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const QJsonObject rapport = Rapport(r);
        EXPECT_TRUE(rapport.value("completed").toBool());
        const QStringList source{QString::fromStdString((dir / "src/a.jpg").string())};
        EXPECT_EQ(Textes(rapport.value("skipped")), c.attendu == Gardee ? source : QStringList());
        EXPECT_EQ(Textes(rapport.value("copied")), c.attendu == Gardee ? QStringList() : source);
        for (const char *dossier : {"d", "k"})
            EXPECT_EQ(Textes(rapport.value("repaired")
                                 .toObject()
                                 .value(QString::fromStdString((dir / dossier).string()))),
                      c.attendu == Remplacee
                          ? QStringList{QString::fromStdString((dir / dossier / "a.jpg").string())}
                          : QStringList());
        EXPECT_EQ(rapport.value("renamed").toObject().value(source[0]).toString(),
                  c.attendu == Suffixe ? QStringLiteral("a-0001.jpg") : QString());
        for (const char *dossier : {"d", "k"}) {
            EXPECT_EQ(ReadFileText(dir / dossier / "a.jpg"),
                      c.attendu == Remplacee ? photo : c.existant);
            if (c.attendu == Suffixe) {
                EXPECT_EQ(ReadFileText(dir / dossier / "a-0001.jpg"), photo);
            }
            EXPECT_EQ(EntryCount(dir / dossier), c.attendu == Suffixe ? 2u : 1u);
        }
    }
}

// --autorot on a nearly full disk: the photo cannot be turned upright; that is a failure told
// in French, the copy stays as it came, and no file of any tool is left behind.
TEST(SondeCopie, RedressementSurUnDisquePresquePleinEstUnEchecDit) {
    VISTAREL_REQUIRE_TOOL("jpegtran");
    VISTAREL_REQUIRE_TOOL("jhead");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    if (::geteuid() != 0)
        GTEST_SKIP() << "il faut être root pour monter un petit disque";
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    fs::create_directories(dir / "src");
    const fs::path photo = dir / "src/p.jpg";
    ASSERT_EQ(RunCommand({"convert", "-size", "400x300", "xc:", "+noise", "Random", "-quality",
                          "95", photo.string()})
                  .exitCode,
              0);
    ASSERT_EQ(
        RunCommand({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", photo.string()})
            .exitCode,
        0);
    // Room for the copy, not for the copy and its turned twin.
    const auto taille = fs::file_size(photo);
    fs::create_directories(dir / "d");
    ASSERT_EQ(::mount("tmpfs", (dir / "d").c_str(), "tmpfs", 0,
                      ("size=" + std::to_string((taille * 3 / 2 + 4095) / 4096 * 4096)).c_str()),
              0);
    const auto r =
        RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--autorot", photo.string()});
    const std::size_t entrees = EntryCount(dir / "d");
    const bool copieIntacte = Identiques(dir / "d/p.jpg", photo);
    ::umount2((dir / "d").c_str(), MNT_DETACH);
    EXPECT_EQ(r.exitCode, 1);
    const QJsonObject rapport = Rapport(r);
    const QString source = QString::fromStdString(photo.string());
    EXPECT_EQ(Textes(rapport.value("failed")), QStringList{source});
    EXPECT_EQ(rapport.value("reasons").toObject().value(source).toString(),
              QStringLiteral("Photo copiée mais non redressée : Disque plein"));
    EXPECT_FALSE(rapport.value("completed").toBool());
    EXPECT_EQ(entrees, 1u);
    EXPECT_TRUE(copieIntacte);
}

namespace {

// What the report lists as made again in one folder.
QStringList Repares(const QJsonObject &rapport, const fs::path &dossier) {
    return Textes(rapport.value("repaired").toObject().value(QString::fromStdString(dossier)));
}

} // namespace

// "On ne fait pas la copie" on camera photos nobody wrote for the test: a photo is skipped only
// when the destination and the backup both hold its bytes, compared in full. Another photo of
// its name, larger or smaller, in either folder is kept and the photo goes under a free name;
// a copy missing, emptied, cut short, or with a megabyte of zeros between the places a
// sampler would look, is made again and reported as repaired in its folder.
TEST(SondeCopie, SeulesLesCopiesCompletesPartoutSontSautees) {
    VISTAREL_REQUIRE_CORPUS(jpg, "photos/jpg");
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("djpeg");
    vistarel::test::ScopedProgramHome home;
    TempDir photos;
    const fs::path petite = jpg / "Canon_40D.jpg";            // 8 KB
    const fs::path moyenne = jpg / "Canon_PowerShot_S40.jpg"; // 33 KB
    const fs::path grande = jpg / "mobile/HMD_Nokia_8.3_5G.jpg";
    // A phone photo over 4 MB, saved again by ImageMagick at full quality.
    const fs::path quatreMo = photos / "quatre.jpg";
    ASSERT_EQ(RunCommand({"convert", grande.string(), "-quality", "100", "-sampling-factor", "1x1",
                          quatreMo.string()})
                  .exitCode,
              0);
    const auto octets = [](const fs::path &f) { return ReadFileText(f); };
    const std::string quatre = octets(quatreMo);
    ASSERT_GT(quatre.size(), std::size_t(4) << 20);
    // A megabyte of zeros before the middle, clear of a sampler's three 64 KB looks (start,
    // middle, end).
    std::string trouee = quatre;
    const std::size_t milieu = (quatre.size() - 65536) / 2;
    std::fill(trouee.begin() + std::ptrdiff_t(milieu - 65536 - (1 << 20)),
              trouee.begin() + std::ptrdiff_t(milieu - 65536), '\0');

    enum Issue { Sautee, Reparee, Renommee };
    const std::optional<std::string> absente;
    const struct {
        const char *cas;
        fs::path source;
        std::optional<std::string> dansD, dansK; // what the folders hold under its name
        Issue issue;
        std::vector<const char *> reparees; // folders where its copy is made again
    } cas[] = {
        {"une autre photo plus grande", moyenne, octets(grande), octets(grande), Renommee, {}},
        {"une autre photo plus petite", moyenne, octets(petite), octets(petite), Renommee, {}},
        {"une autre photo dans la sauvegarde",
         moyenne,
         octets(moyenne),
         octets(petite),
         Renommee,
         {}},
        {"sauvegarde vide", moyenne, octets(moyenne), std::string(), Reparee, {"k"}},
        {"sauvegarde effacée", moyenne, octets(moyenne), absente, Reparee, {"k"}},
        {"sauvegarde coupée",
         moyenne,
         octets(moyenne),
         octets(moyenne).substr(0, 20000),
         Reparee,
         {"k"}},
        {"zéros entre les échantillons", quatreMo, trouee, quatre, Reparee, {"d"}},
        {"copies complètes", moyenne, octets(moyenne), octets(moyenne), Sautee, {}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.cas);
        TempDir dir;
        for (const char *d : {"src", "d", "k"})
            fs::create_directories(dir / d);
        const fs::path source = dir / "src/IMG_0001.JPG";
        fs::copy_file(c.source, source);
        ::chmod(source.c_str(), 0644);
        for (const auto &[d, contenu] : {std::pair{"d", c.dansD}, std::pair{"k", c.dansK}})
            if (contenu)
                WriteFileText(dir / d / "IMG_0001.JPG", *contenu);
        if (c.dansD == trouee) {
            // The damage is real: a JPEG decoder finds the copy corrupt.
            EXPECT_NE(RunCommand({"djpeg", (dir / "d/IMG_0001.JPG").string()}).err, "");
        }
        const auto r = RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--backup",
                                   (dir / "k").string(), "--policy", "1", source.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const QJsonObject rapport = Rapport(r);
        EXPECT_TRUE(rapport.value("completed").toBool());
        EXPECT_TRUE(Textes(rapport.value("failed")).isEmpty());
        const QStringList soi{QString::fromStdString(source.string())};
        EXPECT_EQ(Textes(rapport.value("skipped")), c.issue == Sautee ? soi : QStringList());
        EXPECT_EQ(Textes(rapport.value("copied")), c.issue == Sautee ? QStringList() : soi);
        const std::string nom = c.issue == Renommee ? "IMG_0001-0001.JPG" : "IMG_0001.JPG";
        EXPECT_EQ(rapport.value("renamed").toObject().value(soi[0]).toString(),
                  c.issue == Renommee ? QString::fromStdString(nom) : QString());
        for (const char *d : {"d", "k"}) {
            SCOPED_TRACE(d);
            const bool reparee = std::find_if(c.reparees.begin(), c.reparees.end(),
                                              [&](const char *x) { return std::string(x) == d; }) !=
                                 c.reparees.end();
            EXPECT_EQ(Repares(rapport, dir / d),
                      reparee ? QStringList{QString::fromStdString((dir / d / nom).string())}
                              : QStringList());
            // Its copy is in each folder, byte for byte, and the file it found there stays
            // when it was another photo.
            EXPECT_TRUE(Identiques(dir / d / nom, source));
            const auto &avant = std::string(d) == "d" ? c.dansD : c.dansK;
            if (c.issue == Renommee) {
                EXPECT_EQ(ReadFileText(dir / d / "IMG_0001.JPG"), *avant);
            }
            EXPECT_EQ(EntryCount(dir / d), c.issue == Renommee ? 2u : 1u);
        }
        if (c.dansD == trouee) {
            EXPECT_EQ(RunCommand({"djpeg", (dir / "d/IMG_0001.JPG").string()}).err, "");
        }

        // Run again, the job finds every copy it made and writes nothing more.
        const auto encore = RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--backup",
                                        (dir / "k").string(), "--policy", "1", source.string()});
        EXPECT_EQ(Textes(Rapport(encore).value("skipped")), soi);
        EXPECT_EQ(EntryCount(dir / "d"), c.issue == Renommee ? 2u : 1u);
    }
}

// Turned upright during a copy, a phone's motion photo keeps its video: the bytes after the
// JPEG's end follow the turned picture, which is jpegtran's own turn of the stored one.
TEST(SondeCopie, LeRedressementGardeLaVideoDUnePhotoAnimee) {
    VISTAREL_REQUIRE_CORPUS(jpg, "photos/jpg/orientation");
    for (const char *outil : {"jpegtran", "djpeg", "exiftool", "ffmpeg"})
        VISTAREL_REQUIRE_TOOL(outil);
    vistarel::test::ScopedProgramHome home;
    TempDir dir;
    for (const char *d : {"src", "d", "k"})
        fs::create_directories(dir / d);
    // A short video, as phones append after the photo's JPEG.
    const fs::path video = dir / "video.mp4";
    ASSERT_EQ(
        RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=duration=1:size=64x48:rate=5", "-pix_fmt", "yuv420p", video.string()})
            .exitCode,
        0);
    const std::string queue = ReadFileText(video);
    const fs::path photo = dir / "src/MVIMG_0001.jpg";
    WriteFileText(photo, ReadFileText(jpg / "landscape_6.jpg") + queue);

    const auto r = RunCommand({Sonde(), "copy", "--dest", (dir / "d").string(), "--backup",
                               (dir / "k").string(), "--autorot", photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject rapport = Rapport(r);
    EXPECT_EQ(Textes(rapport.value("copied")), QStringList{QString::fromStdString(photo.string())});
    const fs::path copie = dir / "d/MVIMG_0001.jpg";
    const std::string copiee = ReadFileText(copie);
    ASSERT_GT(copiee.size(), queue.size());
    EXPECT_EQ(copiee.substr(copiee.size() - queue.size()), queue);
    EXPECT_EQ(RunCommand({"exiftool", "-n", "-Orientation", "-s3", copie.string()}).out, "1\n");
    const fs::path attendue = dir / "attendue.jpg";
    ASSERT_EQ(RunCommand({"jpegtran", "-rotate", "90", "-trim", "-outfile", attendue.string(),
                          (jpg / "landscape_6.jpg").string()})
                  .exitCode,
              0);
    EXPECT_EQ(RunCommand({"djpeg", "-pnm", copie.string()}).out,
              RunCommand({"djpeg", "-pnm", attendue.string()}).out);
    EXPECT_TRUE(Identiques(dir / "k/MVIMG_0001.jpg", copie));
    // The photo itself is only read.
    EXPECT_EQ(ReadFileText(photo), ReadFileText(jpg / "landscape_6.jpg") + queue);
    EXPECT_EQ(EntryCount(dir / "d"), 1u);
    EXPECT_EQ(EntryCount(dir / "k"), 1u);
}
