#include "browser/thumbnails/grille_pages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vistarel::browser;

namespace {

// The fewest pages, each starting one step after the previous, that show every file: found
// by adding pages until the files are covered, independent of the closed formula.
int PagesParCouverture(int colonnes, int lignes, int n) {
    const int parPage = colonnes * lignes;
    const int pas = lignes > 1 ? parPage - colonnes : parPage;
    std::vector<bool> vu(size_t(n), false);
    int pages = 0;
    int manquants = n;
    while (manquants > 0 || pages == 0) {
        for (int i = pages * pas; i < pages * pas + parPage && i < n; ++i) {
            if (!vu[size_t(i)]) {
                vu[size_t(i)] = true;
                --manquants;
            }
        }
        ++pages;
    }
    return pages;
}

} // namespace

TEST(GrillePages, PageCountMatchesBruteForceCoverForEveryShape) {
    for (int x = 1; x <= 12; ++x)
        for (int y = 1; y <= 12; ++y)
            for (int n = 0; n <= 300; ++n) {
                const GrillePages g = CalculerGrillePages(x, y, n);
                ASSERT_EQ(g.NbPages, PagesParCouverture(x, y, n)) << x << "x" << y << " n=" << n;
                ASSERT_GT(g.NbApercusBalayage, 0);
                // Every page shows at least one file, the last one shows the last file.
                for (int p = 1; p <= g.NbPages; ++p) {
                    const PlageFichiers f = FichiersDePage(g, p, n);
                    ASSERT_TRUE(n == 0 || f.premier < f.fin) << x << "x" << y << " n=" << n;
                }
                if (n > 0) {
                    ASSERT_EQ(FichiersDePage(g, g.NbPages, n).fin, n);
                }
                // The page chosen for a file shows it.
                for (int i = 0; i < n; ++i) {
                    const int p = PageDuFichier(g, i, n);
                    const PlageFichiers f = FichiersDePage(g, p, n);
                    ASSERT_TRUE(f.premier <= i && i < f.fin) << x << "x" << y << " n=" << n;
                }
                ASSERT_EQ(g.NbPagesImpression, n == 0 ? 1 : (n + x * y - 1) / (x * y));
            }
}

TEST(GrillePages, TwoRowsWithAMultipleOfTheRowLength) {
    // 4 columns, 2 rows: 12 files lie on pages [0,8) and [4,12); no third page.
    const GrillePages g = CalculerGrillePages(4, 2, 12);
    EXPECT_EQ(g.NbPages, 2);
    EXPECT_EQ(PremierFichierDePage(g, 2), 4);
}

TEST(GrillePages, SingleRowReachesEveryFile) {
    const GrillePages g = CalculerGrillePages(5, 1, 11);
    EXPECT_EQ(g.NbApercusBalayage, 5);
    EXPECT_EQ(g.NbPages, 3);
    EXPECT_EQ(PageDuFichier(g, 10, 11), 3);
}

TEST(GrillePages, ZoneSizeGivesColumnsAndRows) {
    // Cells are the frame plus one pixel; an area smaller than one cell still holds one.
    const GrillePages g = CalculerGrilleZone(3 * 121 + 5, 2 * 151, 120, 150, 0);
    EXPECT_EQ(g.NbXApercu, 3);
    EXPECT_EQ(g.NbYApercu, 2);
    const GrillePages petit = CalculerGrilleZone(10, 10, 120, 150, 3);
    EXPECT_EQ(petit.NbApercus, 1);
    EXPECT_EQ(petit.NbPages, 3);
}
