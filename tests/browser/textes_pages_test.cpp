/*
 * Checks the page arithmetic and the texts built from it, without a window. CalculerGrillePages
 * turns columns, rows and a file count into page and sheet counts, which the button and text
 * functions then take as plain numbers.
 */
#include "browser/thumbnails/grille_pages.h"
#include "browser/main_window/textes_pages.h"

#include <gtest/gtest.h>

using namespace vistarel::browser;

TEST(TextesPages, EmptyFolderShowsNothingToPage) {
    const GrillePages g = CalculerGrillePages(4, 3, 0);
    const BoutonsPages b = EtatBoutonsPages(1, g.NbPages);
    EXPECT_FALSE(b.debut || b.arriere || b.avant || b.fin);
    // An empty folder reads 0/0: the usual step from index to rank is not applied.
    EXPECT_EQ(TextePremiereAffichee(0, 0), QString::fromUtf8("Première affichée : 0/0"));
    EXPECT_EQ(TexteNumeroPage(1, g.NbPages), "1 / 1");
}

TEST(TextesPages, ButtonsOnEachPage) {
    struct Cas {
        int position, pages;
        bool debut, arriere, avant, fin;
    };
    // The outer buttons need a jump of more than one page: debut starts at page 3 and fin stops
    // two pages before the end, so on 2 of 3 only arriere and avant are on.
    const Cas cas[] = {{1, 2, false, false, true, false}, {2, 2, false, true, false, false},
                       {1, 3, false, false, true, true},  {2, 3, false, true, true, false},
                       {3, 3, true, true, false, false},  {3, 5, true, true, true, true}};
    for (const Cas &c : cas) {
        const BoutonsPages b = EtatBoutonsPages(c.position, c.pages);
        EXPECT_EQ(b.debut, c.debut) << c.position << "/" << c.pages;
        EXPECT_EQ(b.arriere, c.arriere) << c.position << "/" << c.pages;
        EXPECT_EQ(b.avant, c.avant) << c.position << "/" << c.pages;
        EXPECT_EQ(b.fin, c.fin) << c.position << "/" << c.pages;
    }
}

TEST(TextesPages, Texts) {
    // The index counts from 0 and the text from 1, so 12 is shown as 13.
    EXPECT_EQ(TextePremiereAffichee(12, 40), QString::fromUtf8("Première affichée : 13 / 40"));
    EXPECT_EQ(TexteInfoBullePage(2, 5, "/photos/IMG_0013.JPG"), "Page 2 / 5  -  IMG_0013.JPG");
    EXPECT_EQ(TextePhotosParPage(24), "24 photos par page");
    // Twice a page gives two sheets, one more file three.
    EXPECT_EQ(TexteImpressionPlanches(CalculerGrillePages(4, 3, 12).NbPagesImpression),
              QString::fromUtf8("Imprimer la planche contact du répertoire"));
    EXPECT_EQ(CalculerGrillePages(4, 3, 24).NbPagesImpression, 2);
    // 25 files at 12 a sheet need a third sheet for the last one; the text gives the number only
    // when there are several.
    EXPECT_EQ(TexteImpressionPlanches(CalculerGrillePages(4, 3, 25).NbPagesImpression),
              QString::fromUtf8("Imprimer les 3 planche(s) contact du répertoire"));
}
