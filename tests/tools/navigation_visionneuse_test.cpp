// Previous and next over a page model: page edges, videos, empty cells, the debounce and the
// ends of the marked list.
#include "tools/viewer/navigation_visionneuse.h"

#include <gtest/gtest.h>

using namespace vistarel::visionneuse;

namespace {

// Three columns, two rows: six cells a page, pages three files apart (they share a row).
ModelePages Pages(QStringList fichiers, int position) {
    ModelePages m;
    m.fichiers = std::move(fichiers);
    m.nbXApercu = 3;
    m.nbApercus = 6;
    m.nbApercusBalayage = 3;
    const int n = int(m.fichiers.size());
    m.nbPages = std::max(1, (n - m.nbApercus + m.nbApercusBalayage - 1) / m.nbApercusBalayage + 1);
    m.position = position;
    m.typesPhotos = {QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("PNG")};
    return m;
}

QStringList Fichiers(std::initializer_list<const char *> noms) {
    QStringList l;
    for (const char *n : noms)
        l << QStringLiteral("/p/") + QString::fromLatin1(n);
    return l;
}

struct CasPas {
    const char *nom;
    QStringList fichiers;
    int position;
    int indexCase;
    int pas;
    bool trouve;
    const char *fichier; // expected, when found
    int positionAttendue;
    int caseAttendue;
};

class PasDePage : public ::testing::TestWithParam<CasPas> {};

TEST_P(PasDePage, LandsOnTheNearestPhoto) {
    const CasPas &c = GetParam();
    DemandePas d;
    d.pas = c.pas;
    d.indexCase = c.indexCase;
    d.maintenantMs = 10000;
    const ResultatPas r = CalculerPas(Pages(c.fichiers, c.position), d);
    EXPECT_TRUE(r.accepte);
    ASSERT_EQ(r.trouve, c.trouve);
    if (!c.trouve)
        return;
    EXPECT_EQ(r.fichier, QStringLiteral("/p/") + QString::fromLatin1(c.fichier));
    EXPECT_EQ(r.position, c.positionAttendue);
    EXPECT_EQ(r.indexCase, c.caseAttendue);
}

const QStringList neuf =
    Fichiers({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg", "i.jpg"});

INSTANTIATE_TEST_SUITE_P(
    Table, PasDePage,
    ::testing::Values(
        CasPas{"within_page", neuf, 1, 1, 1, true, "c.jpg", 1, 2},
        CasPas{"back_within_page", neuf, 1, 1, -1, true, "a.jpg", 1, 0},
        // The last cell of page 1 (f) then the next page, whose cell 3 is g.
        CasPas{"next_page", neuf, 1, 5, 1, true, "g.jpg", 2, 3},
        // The first cell of page 2 (d) back: page 1, cell 2 (c).
        CasPas{"previous_page", neuf, 2, 0, -1, true, "c.jpg", 1, 2},
        CasPas{"first_of_first_page", neuf, 1, 0, -1, false, "", 0, 0},
        // Page 2 is the last one (d..i); its last cell has no page after it.
        CasPas{"last_of_last_page", neuf, 2, 5, 1, false, "", 0, 0},
        // A video is passed over, and the search crosses the page edge to the next photo.
        CasPas{"video_at_page_edge",
               Fichiers({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.mov", "h.jpg",
                         "i.jpg"}),
               1, 5, 1, true, "h.jpg", 2, 4},
        CasPas{"video_before_page_edge_back",
               Fichiers({"a.jpg", "b.jpg", "c.mp4", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg",
                         "i.jpg"}),
               2, 0, -1, true, "b.jpg", 1, 1},
        // Empty cells of the last page end the search.
        CasPas{"empty_cells", Fichiers({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}), 1, 3, 1, false, "", 0,
               0},
        // Only videos after the photo: nothing.
        CasPas{"only_videos_after", Fichiers({"a.jpg", "b.mts", "c.mov"}), 1, 0, 1, false, "", 0,
               0},
        // Extensions compare without case.
        CasPas{"case_of_extension", Fichiers({"a.jpg", "b.MOV", "c.JpEg"}), 1, 0, 1, true, "c.JpEg",
               1, 2}),
    [](const ::testing::TestParamInfo<CasPas> &info) { return std::string(info.param.nom); });

TEST(PasVisionneuse, StepsWithin800MsOfTheLastAcceptedOneAreIgnored) {
    const ModelePages pages = Pages(neuf, 1);
    DemandePas d;
    d.indexCase = 0;
    d.maintenantMs = 5000;
    ResultatPas r = CalculerPas(pages, d);
    ASSERT_TRUE(r.accepte);
    EXPECT_EQ(r.fichier, QStringLiteral("/p/b.jpg"));
    d.dernierPasMs = 5000;
    d.indexCase = 1;
    for (qint64 t : {5000, 5001, 5799}) {
        d.maintenantMs = t;
        EXPECT_FALSE(CalculerPas(pages, d).accepte) << t;
    }
    d.maintenantMs = 5800;
    r = CalculerPas(pages, d);
    EXPECT_TRUE(r.accepte);
    EXPECT_EQ(r.fichier, QStringLiteral("/p/c.jpg"));
}

TEST(PasVisionneuse, MarkedListStopsAtBothEnds) {
    const ModelePages pages = Pages(neuf, 1);
    DemandePas d;
    d.dansListeMarques = true;
    d.marques = Fichiers({"x.jpg", "y.jpg", "z.jpg"});
    d.maintenantMs = 1000;
    struct {
        const char *courant;
        int pas;
        const char *attendu; // empty: no step
    } cas[] = {{"x.jpg", -1, ""},
               {"x.jpg", 1, "y.jpg"},
               {"y.jpg", -1, "x.jpg"},
               {"z.jpg", 1, ""},
               {"y.jpg", 1, "z.jpg"}};
    for (const auto &c : cas) {
        d.fichierCourant = QStringLiteral("/p/") + QString::fromLatin1(c.courant);
        d.pas = c.pas;
        const ResultatPas r = CalculerPas(pages, d);
        EXPECT_TRUE(r.accepte);
        const QString attendu = QString::fromLatin1(c.attendu);
        EXPECT_EQ(r.trouve, !attendu.isEmpty()) << c.courant << c.pas;
        if (!attendu.isEmpty()) {
            EXPECT_EQ(r.fichier, QStringLiteral("/p/") + attendu);
        }
    }
}

TEST(PasVisionneuse, ButtonsFollowTheCellAndThePages) {
    // Page 2 of nine files shows d..i; page 1 a..f.
    struct {
        int position, indexCase;
        bool precedent, suivant;
    } cas[] = {
        {1, 0, false, true}, // first photo of all
        {1, 5, true, true},  // last cell, a page after
        {2, 0, true, true},  // first cell, a page before
        {2, 5, true, false}, // last cell of the last page
    };
    for (const auto &c : cas) {
        const EtatBoutonsPas e = BoutonsPourCase(Pages(neuf, c.position), c.indexCase);
        EXPECT_EQ(e.precedent, c.precedent) << c.position << "/" << c.indexCase;
        EXPECT_EQ(e.suivant, c.suivant) << c.position << "/" << c.indexCase;
    }
    // The next cell empty: no "Suivant" (a slideshow ends there).
    const EtatBoutonsPas e = BoutonsPourCase(Pages(Fichiers({"a.jpg", "b.jpg"}), 1), 1);
    EXPECT_FALSE(e.suivant);
}

TEST(PasVisionneuse, TypeOfFile) {
    EXPECT_EQ(TypeFichier(QStringLiteral("/a.b/photo.jpeg")), QStringLiteral("JPEG"));
    EXPECT_EQ(TypeFichier(QStringLiteral("/a.b/photo")), QString());
    EXPECT_EQ(TypeFichier(QStringLiteral("/x/photo.abcdefghijk")), QString());
}

} // namespace
