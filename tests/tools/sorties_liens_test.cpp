// New outputs of the photo tools and the zip job, run through the probe, where their names are
// taken: a symbolic link under an output's name is never written through (replaced itself
// where the user asked to replace, else a taken name like any other), and an output name held
// by a file the job was not told to replace gets a free name that the report gives.
#include "platform/base/work_files.h"
#include "tests/tools/outils_photo_fixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

class SortiesLiens : public OutilsPhotoTest {
protected:
    void SetUp() override {
        OutilsPhotoTest::SetUp();
        if (IsSkipped())
            return;
        photo = Photo("p.jpg", 64, 48);
        // The user's photo in another folder, which a link in the outputs' folder points to.
        fs::create_directories(dossier / "ailleurs");
        victime = Photo("ailleurs/photo.jpg", 80, 40);
        avant = ReadFileBytes(victime);
        fs::create_directories(dossier / "sorties");
    }
    void Lien(const std::string &nom) {
        fs::create_symlink("../ailleurs/photo.jpg", dossier / "sorties" / nom);
    }
    fs::path photo, victime;
    std::vector<unsigned char> avant;
};

bool Dit(const CommandResult &r, const std::string &texte) {
    return r.out.find(texte) != std::string::npos;
}

} // namespace

TEST_F(SortiesLiens, NoOutputIsWrittenThroughALinkUnderItsName) {
    VISTAREL_REQUIRE_TOOL("python3");
    const fs::path sorties = dossier / "sorties";
    // Asked to replace: the link itself gives way to the new picture.
    Lien("p_c.jpg");
    auto r = RunCommand({VISTAREL_PROBE, "crop", "--ratio", "1:1", "--suffix", "_c", "--overwrite",
                         "--dest", sorties.string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(fs::is_symlink(sorties / "p_c.jpg"));
    EXPECT_EQ(Dimensions(sorties / "p_c.jpg"), std::make_pair(48, 48));

    // Not asked to replace: the link keeps its name, the output takes a free one.
    Lien("p_t.jpg");
    r = RunCommand(
        {VISTAREL_PROBE, "tag", "--suffix", "_t", "--dest", sorties.string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(sorties / "p_t.jpg"));
    EXPECT_EQ(Dimensions(sorties / "p_t_01.jpg"), std::make_pair(64, 48));

    Lien("pw.jpg");
    r = RunCommand({VISTAREL_PROBE, "patchwork", "--cols", "1", "--rows", "1", "--cell", "40x30",
                    "--out", (sorties / "pw.jpg").string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(sorties / "pw.jpg"));
    EXPECT_EQ(Dimensions(sorties / "pw_01.jpg"), std::make_pair(40, 30));

    Lien("planche.jpg");
    r = RunCommand({VISTAREL_PROBE, "contact-sheet", "--cols", "1", "--rows", "1", "--out",
                    (sorties / "planche.jpg").string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(sorties / "planche.jpg"));
    EXPECT_GT(Dimensions(sorties / "planche_01.jpg").first, 0);

    Lien("a.zip");
    r = RunCommand({VISTAREL_PROBE, "zip", "--out", (sorties / "a.zip").string(), photo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(sorties / "a.zip"));
    EXPECT_EQ(
        RunCommand({"python3", "-m", "zipfile", "-t", (sorties / "a_01.zip").string()}).exitCode,
        0);

    EXPECT_EQ(ReadFileBytes(victime), avant);
    EXPECT_EQ(EntryCount(dossier / "ailleurs"), 1u);
    for (const auto &e : fs::directory_iterator(sorties))
        EXPECT_FALSE(vistarel::files::IsWorkFileName(e.path().filename().string())) << e.path();
}

// zip --out, patchwork --out and contact-sheet --out onto a file they were not told to
// replace: the file stays, the output gets a free name, and the report says which.
TEST_F(SortiesLiens, AnOutputNameTakenByAFileGetsAFreeNameTheReportGives) {
    VISTAREL_REQUIRE_TOOL("python3");
    const fs::path sorties = dossier / "sorties";
    const struct {
        const char *nom, *libre;
        std::vector<std::string> options; // before "--out"
        std::function<void(const CommandResult &, const fs::path &)> verifier;
    } cas[] = {
        {"a.zip",
         "a_01.zip",
         {"zip"},
         [&](const CommandResult &r, const fs::path &sortie) {
             EXPECT_TRUE(Dit(r, "\"archive\":\"" + sortie.string() + "\"")) << r.out;
             const auto liste = RunCommand({"python3", "-c",
                                            "import sys, zipfile; "
                                            "print(zipfile.ZipFile(sys.argv[1]).namelist())",
                                            sortie.string()});
             EXPECT_EQ(liste.out, "['p.jpg']\n") << liste.err;
         }},
        {"pw.jpg",
         "pw_01.jpg",
         {"patchwork", "--cols", "1", "--rows", "1", "--cell", "40x30"},
         [](const CommandResult &, const fs::path &sortie) {
             EXPECT_EQ(Dimensions(sortie), std::make_pair(40, 30));
         }},
        {"planche.jpg",
         "planche_01.jpg",
         {"contact-sheet", "--cols", "1", "--rows", "1"},
         [](const CommandResult &, const fs::path &sortie) {
             EXPECT_GT(Dimensions(sortie).first, 0);
         }},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.options.front());
        WriteFileText(sorties / c.nom, "un autre fichier");
        std::vector<std::string> ligne{VISTAREL_PROBE};
        ligne.insert(ligne.end(), c.options.begin(), c.options.end());
        ligne.insert(ligne.end(), {"--out", (sorties / c.nom).string(), photo.string()});
        const auto r = RunCommand(ligne);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(ReadFileText(sorties / c.nom), "un autre fichier");
        EXPECT_TRUE(Dit(r, "\"renamed\":{\"" + (sorties / c.nom).string() + "\":\"" +
                               (sorties / c.libre).string() + "\"}"))
            << r.out;
        c.verifier(r, sorties / c.libre);
    }
    EXPECT_EQ(EntryCount(sorties), 6u);
}

// print --pdf writes a new file as the other outputs do: a link or a file under the name keeps
// it and the PDF takes a free name the report gives; a name that is not UTF-8 is written under
// its own bytes. The PDFs are read by poppler.
TEST_F(SortiesLiens, APrintedPdfTakesItsOwnNameOrAFreeOneNeverALinksTarget) {
    VISTAREL_REQUIRE_TOOL("pdfinfo");
    const fs::path sorties = dossier / "sorties";
    const auto pages = [](const fs::path &pdf) {
        const auto r = RunCommand({"pdfinfo", pdf.string()});
        const auto p = r.out.find("Pages:");
        return p == std::string::npos ? -1 : std::atoi(r.out.c_str() + p + 6);
    };
    const auto imprimer = [&](const fs::path &pdf) {
        return RunCommand(
            {VISTAREL_PROBE, "print", "--pdf", pdf.string(), "--dpi", "72", photo.string()});
    };
    Lien("lien.pdf");
    auto r = imprimer(sorties / "lien.pdf");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(sorties / "lien.pdf"));
    EXPECT_EQ(pages(sorties / "lien_01.pdf"), 1);
    EXPECT_TRUE(Dit(r, "\"renamed\":{\"" + (sorties / "lien.pdf").string() + "\":\"" +
                           (sorties / "lien_01.pdf").string() + "\"}"))
        << r.out;

    WriteFileText(sorties / "doc.pdf", "un autre document");
    r = imprimer(sorties / "doc.pdf");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileText(sorties / "doc.pdf"), "un autre document");
    EXPECT_EQ(pages(sorties / "doc_01.pdf"), 1);

    const fs::path latin1 = sorties / std::string("r\xe9sum\xe9.pdf");
    r = imprimer(latin1);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(pages(latin1), 1);

    EXPECT_EQ(ReadFileBytes(victime), avant);
    EXPECT_EQ(EntryCount(sorties), 5u); // the link, the file, and the three PDFs
    for (const auto &e : fs::directory_iterator(sorties))
        EXPECT_FALSE(vistarel::files::IsWorkFileName(e.path().filename().string())) << e.path();
}
