/*
 * Checks how finished copies are verified on disk, using small files in a temporary folder. A file
 * is judged by its presence, as a regular file or a link to one, and, unless the expected size is
 * -1, by its length. ControlerFichier gives that verdict for one file, ListesAControler builds the
 * two lists from paths and recorded sizes, and TControleCopie works through them, photos first, in
 * steps whose size the caller passes to Avancer until it returns true.
 */
#include "copy/controle_copie.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vistarel::copie;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

TEST(ControleCopie, ChaqueFichierEstPresentAbsentOuDeTailleDifferente) {
    TempDir d;
    WriteFileText(d / "ok.jpg", "12345");
    WriteFileText(d / "tronque.jpg", "123");
    WriteFileText(d / "tourne.jpg", "1234567");
    fs::create_symlink(d / "ok.jpg", d / "lien.jpg");
    // A symlink can be made without its target. This one must count as Absente although the folder
    // lists its name; the link to ok.jpg counts as Presente with its target's 5 bytes.
    fs::create_symlink(d / "absent.jpg", d / "lien_mort.jpg");
    fs::create_directory(d / "dossier.jpg");
    struct Cas {
        const char *nom;
        std::int64_t taille;
        EtatCopie attendu;
    } cas[] = {
        {"ok.jpg", 5, EtatCopie::Presente},        {"tronque.jpg", 5, EtatCopie::TailleDifferente},
        {"tourne.jpg", -1, EtatCopie::Presente}, // turned upright: presence only
        {"absent.jpg", -1, EtatCopie::Absente},    {"lien.jpg", 5, EtatCopie::Presente},
        {"lien_mort.jpg", -1, EtatCopie::Absente}, {"dossier.jpg", -1, EtatCopie::Absente},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(ControlerFichier({Q(d / c.nom), c.taille}), c.attendu) << c.nom;
}

TEST(ControleCopie, AvancePeuAPeuEtNAnnonceQueCeQuiEstControle) {
    TempDir d;
    WriteFileText(d / "a.jpg", "aa");
    WriteFileText(d / "b.jpg", "b");
    WriteFileText(d / "a.rw2", "rr");
    const QList<TFichierAControler> photos = {
        {Q(d / "a.jpg"), 2}, {Q(d / "b.jpg"), 2}, {Q(d / "c.jpg"), -1}};
    const QList<TFichierAControler> raws = {{Q(d / "a.rw2"), 2}, {Q(d / "b.rw2"), 2}};

    TControleCopie complet(photos, raws);
    EXPECT_FALSE(complet.Avancer(2));
    EXPECT_EQ(complet.Faits(), 2);
    EXPECT_FALSE(complet.Avancer(2));
    // Two steps of 2 leave one file of five, so a request for 5 stops at the end of the lists:
    // Faits gives 5, not 9.
    EXPECT_TRUE(complet.Avancer(5));
    EXPECT_EQ(complet.Faits(), 5);
    EXPECT_FALSE(complet.Interrompu());
    EXPECT_EQ(complet.PhotosEnErreur(), (QStringList{Q(d / "b.jpg"), Q(d / "c.jpg")}));
    EXPECT_EQ(complet.RawEnErreur(), (QStringList{Q(d / "b.rw2")}));
    EXPECT_EQ(complet.RawControles(), 2);

    // Stopped during the photos: no RAW file was checked, none is counted.
    TControleCopie arrete(photos, raws);
    arrete.Avancer(1);
    arrete.Interrompre();
    // Once interrupted, Avancer returns true at once: the allowance of 10 is not spent on the two
    // photos and two RAW files left.
    EXPECT_TRUE(arrete.Avancer(10));
    EXPECT_EQ(arrete.PhotosControlees(), 1);
    EXPECT_EQ(arrete.RawControles(), 0);
    EXPECT_TRUE(arrete.RawEnErreur().isEmpty());
}

} // namespace

namespace {

TEST(ControleCopie, UneCopieTronqueeEstTrouveeParSaTaille) {
    TempDir d;
    WriteFileText(d / "a.jpg", "complet");
    WriteFileText(d / "b.jpg", "tron");
    WriteFileText(d / "b.rw2", "raw");
    // b.jpg holds 4 bytes where 7 were recorded; the RAW file has no entry among the sizes.
    const auto listes = ListesAControler({Q(d / "a.jpg"), Q(d / "b.jpg")}, {Q(d / "b.rw2")},
                                         {{Q(d / "a.jpg"), 7}, {Q(d / "b.jpg"), 7}});
    ASSERT_EQ(listes.Photos.size(), 2);
    EXPECT_EQ(listes.Raws.at(0).TailleAttendue, -1); // no size recorded: presence only
    TControleCopie c(listes.Photos, listes.Raws);
    EXPECT_TRUE(c.Avancer(10));
    EXPECT_EQ(c.PhotosEnErreur(), QStringList{Q(d / "b.jpg")});
    EXPECT_TRUE(c.RawEnErreur().isEmpty());
}

} // namespace
