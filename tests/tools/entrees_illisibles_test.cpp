// The jobs that make one picture of many files (patchwork, contact sheet, printing) given
// files that cannot be read: a missing file, a folder, a text file named ".jpg", an empty
// file. Each is a failure named with its French reason, the run is not complete, the output is
// made from what could be read, and with nothing readable no output is written. The reports
// are read by Python's json module, the pictures by ImageMagick and the PDF by poppler.
#include "tests/support/test_support.h"
#include "tests/tools/outils_photo_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace entrees_illisibles {

std::string Probe() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

// What a report says, as read by Python: the keys every job's report has, its "completed",
// how many outputs it wrote, and each failed source with its reason.
struct Rapport {
    std::string json;
    bool lu = false;
    bool clesCommunes = false;
    bool complet = true;
    int ecrits = -1;
    std::map<std::string, std::string> echecs;
};

Rapport Lire(const std::string &json) {
    const auto r = RunCommand(
        {"python3", "-c",
         "import json,sys\n"
         "d=json.load(sys.stdin)\n"
         "cles=['written','skipped','failed','reasons','not_reached','renamed','completed']\n"
         "print('cles', all(k in d for k in cles))\n"
         "print('complet', d['completed'])\n"
         "print('ecrits', len(d['written']))\n"
         "for f in d['failed']: print('echec\\t%s\\t%s' % (f, d['reasons'].get(f, '')))\n"},
        json);
    Rapport rapport;
    rapport.json = json;
    if (r.exitCode != 0)
        return rapport;
    rapport.lu = true;
    std::istringstream lignes(r.out);
    for (std::string ligne; std::getline(lignes, ligne);) {
        if (ligne.rfind("cles ", 0) == 0)
            rapport.clesCommunes = ligne == "cles True";
        else if (ligne.rfind("complet ", 0) == 0)
            rapport.complet = ligne == "complet True";
        else if (ligne.rfind("ecrits ", 0) == 0)
            rapport.ecrits = std::stoi(ligne.substr(7));
        else if (ligne.rfind("echec\t", 0) == 0) {
            const auto tab = ligne.find('\t', 6);
            rapport.echecs[ligne.substr(6, tab - 6)] = ligne.substr(tab + 1);
        }
    }
    return rapport;
}

// The four kinds of input that give no picture, and a word of the reason each must get.
struct EntreeIllisible {
    const char *nom;
    const char *raison;
    std::function<void(const fs::path &)> creer;
};

const std::vector<EntreeIllisible> &EntreesIllisibles() {
    static const std::vector<EntreeIllisible> entrees{
        {"absente.jpg", "Fichier introuvable", [](const fs::path &) {}},
        {"dossier.jpg", "est un dossier", [](const fs::path &p) { fs::create_directory(p); }},
        {"texte.jpg", "n'est pas une image lisible",
         [](const fs::path &p) { WriteFileText(p, "ceci n'est pas une photo\n"); }},
        {"vide.jpg", "est un fichier vide", [](const fs::path &p) { WriteFileText(p, ""); }},
    };
    return entrees;
}

// One job: its command before the inputs, and its output.
struct Travail {
    const char *nom;
    std::function<std::vector<std::string>(const fs::path &sortie)> commande;
    const char *sortie;
};

const std::vector<Travail> &Travaux() {
    static const std::vector<Travail> travaux{
        {"patchwork",
         [](const fs::path &s) {
             return std::vector<std::string>{Probe(),  "patchwork", "--cols",   "5",
                                             "--rows", "1",         "--cell",   "20x20",
                                             "--out",  s.string(),  "--gutter", "0"};
         },
         "patchwork.jpg"},
        {"contact-sheet",
         [](const fs::path &s) {
             return std::vector<std::string>{
                 Probe(), "contact-sheet", "--out", s.string(), "--cols", "3", "--rows", "2"};
         },
         "planche.png"},
        {"print",
         [](const fs::path &s) {
             return std::vector<std::string>{Probe(), "print", "--pdf", s.string(), "--dpi", "72"};
         },
         "photos.pdf"},
    };
    return travaux;
}

int PagesPdf(const fs::path &pdf) {
    const auto r = RunCommand({"pdfinfo", pdf.string()});
    const auto p = r.out.find("Pages:");
    return p == std::string::npos ? -1 : std::atoi(r.out.c_str() + p + 6);
}

class TravauxSurFichiersIllisibles : public ::testing::Test {
protected:
    void SetUp() override {
        VISTAREL_REQUIRE_TOOL("convert");
        VISTAREL_REQUIRE_TOOL("python3");
        VISTAREL_REQUIRE_TOOL("pdfinfo");
        ASSERT_EQ(RunCommand({"convert", "-size", "80x60", "xc:#ff0000", "-quality", "95",
                              (dossier / "rouge.jpg").string()})
                      .exitCode,
                  0);
        for (const EntreeIllisible &e : EntreesIllisibles()) {
            e.creer(dossier / e.nom);
            illisibles.push_back((dossier / e.nom).string());
        }
    }
    // Runs the job on the unreadable files, after the readable photo when asked: whatever
    // else, the run fails (exit 1, "completed" false) with the report every job gives.
    Rapport Lancer(const Travail &t, bool avecLaPhoto) {
        std::vector<std::string> commande = t.commande(dossier / t.sortie);
        if (avecLaPhoto)
            commande.push_back((dossier / "rouge.jpg").string());
        commande.insert(commande.end(), illisibles.begin(), illisibles.end());
        const auto r = RunCommand(commande);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const Rapport rapport = Lire(r.out);
        EXPECT_TRUE(rapport.lu) << rapport.json;
        EXPECT_TRUE(rapport.clesCommunes) << rapport.json;
        EXPECT_FALSE(rapport.complet) << rapport.json;
        return rapport;
    }

    ScopedProgramHome home;
    TempDir dossier;
    std::vector<std::string> illisibles;
};

TEST_F(TravauxSurFichiersIllisibles, ChaqueFichierIllisibleEstUnEchecAvecSaRaison) {
    for (const Travail &t : Travaux()) {
        SCOPED_TRACE(t.nom);
        const fs::path sortie = dossier / t.sortie;
        const Rapport rapport = Lancer(t, true);
        ASSERT_TRUE(rapport.lu);
        // The photo that could be read is there: the output is written.
        EXPECT_EQ(rapport.ecrits, 1) << rapport.json;
        EXPECT_TRUE(fs::is_regular_file(sortie));
        EXPECT_EQ(rapport.echecs.size(), EntreesIllisibles().size()) << rapport.json;
        for (const EntreeIllisible &e : EntreesIllisibles()) {
            const auto echec = rapport.echecs.find((dossier / e.nom).string());
            ASSERT_NE(echec, rapport.echecs.end()) << e.nom << "\n" << rapport.json;
            EXPECT_NE(echec->second.find(e.raison), std::string::npos) << echec->second;
            EXPECT_NE(echec->second.find(e.nom), std::string::npos) << echec->second;
        }
    }
    // The patchwork follows its rules: the photo in its cell, a white cell for each file that
    // could not be read, never the background.
    const QImage patchwork = MagickResult({(dossier / "patchwork.jpg").string()}, 100, 20);
    ASSERT_FALSE(patchwork.isNull());
    EXPECT_GT(qRed(patchwork.pixel(10, 10)), 230);
    EXPECT_LT(qGreen(patchwork.pixel(10, 10)), 30);
    for (int cellule = 1; cellule < 5; ++cellule) {
        const QRgb p = patchwork.pixel(cellule * 20 + 10, 10);
        EXPECT_GT(qRed(p) + qGreen(p) + qBlue(p), 3 * 240) << "case " << cellule;
    }
    // The printing puts the one readable photo on one page.
    EXPECT_EQ(PagesPdf(dossier / "photos.pdf"), 1);
}

TEST_F(TravauxSurFichiersIllisibles, SansRienDeLisibleAucuneSortie) {
    for (const Travail &t : Travaux()) {
        SCOPED_TRACE(t.nom);
        const fs::path sortie = dossier / t.sortie;
        const Rapport rapport = Lancer(t, false);
        ASSERT_TRUE(rapport.lu);
        EXPECT_EQ(rapport.ecrits, 0) << rapport.json;
        EXPECT_FALSE(fs::exists(sortie));
        std::set<std::string> attendus(illisibles.begin(), illisibles.end());
        attendus.insert(sortie.string()); // the output says why it was not made
        std::set<std::string> echecs;
        for (const auto &[source, raison] : rapport.echecs) {
            echecs.insert(source);
            EXPECT_FALSE(raison.empty()) << source;
        }
        EXPECT_EQ(echecs, attendus) << rapport.json;
    }
}

} // namespace entrees_illisibles
