// vistarel-probe table convert: a table through every format by the probe, read back by
// Python's csv module at the end.
#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Takes the directory of the running test binary from /proc/self/exe and expects the probe beside
// it. This overload does not throw: if the link cannot be read, the path is empty and the result
// is a bare relative "vistarel-probe".
std::filesystem::path Probe() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

// show is not defined here, so the script has to go through table_test::PythonScript. newline=''
// leaves the line ends to the csv module.
const char *kPythonRead = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, delimiter=';', quotechar='"'):
        show(row)
)";

TEST(MemTableProbe, ConvertThroughEveryFormat) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    if (!std::filesystem::exists(Probe()))
        GTEST_SKIP() << "vistarel-probe not built";
    TempDir dir;
    // Windows-1252, as the Windows program wrote it.
    WriteFileText(dir / "in.csv", "nom;lat\r\n\xe9t\xe9 \"x\";45,5\r\na\\;b;-1\r\n");
    // Neighbouring names make one conversion each: five names give four runs, and each run after
    // the first reads what the one before wrote. A value lost at one step stays lost in final.txt.
    const std::vector<std::string> chain = {"in.csv", "t.tbl", "q.txt", "out.csv", "final.txt"};
    std::string last;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const auto result = RunCommand({Probe().string(), "table", "convert",
                                        (dir / chain[i]).string(), (dir / chain[i + 1]).string()});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        last = result.out;
        // The line of names is not a row, so the three lines of in.csv count as 2.
        EXPECT_NE(result.out.find("\"rows\":2"), std::string::npos) << result.out;
    }
    EXPECT_NE(last.find("{\"name\":\"nom\",\"type\":\"STRING\"}"), std::string::npos) << last;
    const auto read = RunCommand(
        {python, "-c", table_test::PythonScript(kPythonRead), (dir / "final.txt").string()});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The byte \xe9 has become é in UTF-8, the quotes around x are part of the text, and the
    // backslash that kept the semicolon inside a\;b is gone.
    EXPECT_EQ(table_test::DecodeRows(read.out),
              (table_test::Rows{{"nom", "lat"}, {"été \"x\"", "45,5"}, {"a;b", "-1"}}));

    const auto xls = RunCommand({Probe().string(), "table", "convert", (dir / "in.csv").string(),
                                 (dir / "t.xls").string()});
    EXPECT_EQ(xls.exitCode, 0) << xls.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "t.xls"));

    // Missing paths exit with 2, apart from the 1 of a conversion that was tried and failed.
    EXPECT_EQ(RunCommand({Probe().string(), "table", "convert"}).exitCode, 2);
}

// Failures are told in French, with the system's reason, in the JSON and on stderr.
TEST(MemTableProbe, FailuresAreToldInFrench) {
    if (!std::filesystem::exists(Probe()))
        GTEST_SKIP() << "vistarel-probe not built";
    TempDir dir;
    std::string big = "n\r\n";
    // 16384 values under the name n are one row more than the 16 383 a sheet takes.
    for (int i = 0; i < 16384; ++i)
        big += std::to_string(i) + "\r\n";
    WriteFileText(dir / "big.csv", big);
    WriteFileText(dir / "small.csv", "n\r\n1\r\n");
    WriteFileText(dir / "bad.tbl", "not a table");
    // error is the number looked for in the JSON; the exit code is 1 in each case.
    const struct {
        std::string in, out;
        int error;
        std::string comment;
    } cases[] = {
        {"none.tbl", "x.csv", 3,
         "Impossible de lire la table « " + (dir / "none.tbl").string() +
             " » : Fichier introuvable"},
        {"small.csv", "missing/x.csv", 3,
         "Impossible d'écrire la table « " + (dir / "missing/x.csv").string() +
             " » : Fichier introuvable"},
        {"bad.tbl", "x.csv", 2,
         "Le fichier « " + (dir / "bad.tbl").string() + " » n'est pas une table TBL valide."},
        {"big.csv", "big.xls", 4,
         "La table dépasse la taille d'une feuille de calcul Excel : 16 383 lignes sous les noms "
         "des champs et 256 champs au plus"},
    };
    for (const auto &c : cases) {
        const auto result = RunCommand(
            {Probe().string(), "table", "convert", (dir / c.in).string(), (dir / c.out).string()});
        EXPECT_EQ(result.exitCode, 1) << c.in;
        EXPECT_NE(result.out.find("\"error\":" + std::to_string(c.error)), std::string::npos)
            << result.out;
        // Whole equality: stderr holds the message, one line end and nothing else.
        EXPECT_EQ(result.err, c.comment + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "big.xls"));
}

} // namespace
