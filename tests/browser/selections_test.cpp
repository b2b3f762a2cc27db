/*
 * Checks the marking rules as free functions on plain values, with no window: the frames a range
 * adds, the names a criterion accepts, the files of given types, and how the favourites list takes
 * a new folder. The range test replays the clicks on a set of frame numbers, and the name test
 * runs a table in which each row becomes one criterion. The tests share no state, so they can run
 * in any order.
 */
#include "browser/marking/favoris.h"
#include "browser/marking/selections.h"

#include <gtest/gtest.h>

#include <set>

using namespace vistarel::browser;

namespace {

// A page of frames and the clicks of a range marking: the first click toggles the first
// frame, the Shift-click marks the range and then toggles the clicked frame.
std::set<int> MarquerPlage(int premier, int second) {
    std::set<int> marquees;
    auto basculer = [&](int i) {
        // erase returns how many elements it removed, so 0 means the frame was unmarked and has to
        // be added.
        if (!marquees.erase(i))
            marquees.insert(i);
    };
    basculer(premier);
    // The range must leave out the clicked frame, or the toggle that follows would erase it. For 3
    // then 7, the set holds 3 to 6 after this loop and the toggle adds 7.
    for (int i : CasesAMarquerEntre(premier, second))
        marquees.insert(i);
    basculer(second);
    return marquees;
}

} // namespace

TEST(Selections, RangeMarkingBothWays) {
    const std::set<int> attendu{3, 4, 5, 6, 7};
    EXPECT_EQ(MarquerPlage(3, 7), attendu);
    EXPECT_EQ(MarquerPlage(7, 3), attendu);
    EXPECT_TRUE(CasesAMarquerEntre(4, 4).empty());
}

TEST(Selections, SelectionByName) {
    struct Cas {
        const char *fichier;
        const char *texte;
        PositionNom position;
        bool casse;
        bool attendu;
    };
    // Lower case on purpose: files ending in .JPG must still match it.
    const QStringList jpg{"jpg"};
    const Cas cas[] = {
        {"/p/IMG_1212.JPG", "12", PositionNom::Fin, false, true}, // a real suffix
        {"/p/IMG_0012.JPG", "12", PositionNom::Fin, false, true},
        {"/p/IMG_1213.JPG", "12", PositionNom::Fin, false, false},
        {"/p/A.JPG", "12", PositionNom::Fin, false, false}, // shorter than the text
        {"/p/12.JPG", "12", PositionNom::Fin, false, true},
        {"/p/IMG_1212.JPG", "img", PositionNom::Debut, false, true},
        {"/p/IMG_1212.JPG", "img", PositionNom::Debut, true, false},
        {"/p/XIMG_1.JPG", "IMG", PositionNom::Debut, false, false},
        {"/p/vacances-Mer.jpg", "mer", PositionNom::NImporteOu, false, true},
        {"/p/vacances-Mer.jpg", "mer", PositionNom::NImporteOu, true, false},
        {"/p/mer.png", "mer", PositionNom::NImporteOu, false, false}, // extension not ticked
        {"/p/jpg", "jpg", PositionNom::NImporteOu, false, false},     // no extension
        {"/p.dir/IMG12", "12", PositionNom::Fin, false, false},       // dot of a folder
        {"/p/IMG12.JPG", "", PositionNom::NImporteOu, false, false},  // empty text
        {"/p/a.b.JPG", "b", PositionNom::Fin, false, true},           // last dot cuts
    };
    for (const Cas &c : cas) {
        const CritereNom critere{QString::fromUtf8(c.texte), c.position, jpg, c.casse};
        EXPECT_EQ(CorrespondAuNom(QString::fromUtf8(c.fichier), critere), c.attendu)
            << c.fichier << " / " << c.texte;
    }
}

TEST(Selections, SelectionByType) {
    const QStringList fichiers{"/p/a.JPG", "/p/b.mov", "/p/c", "/p/d.jpeg", "/p/e.Mp4"};
    // The empty type must not select /p/c, which has no extension.
    EXPECT_EQ(FichiersDeType(fichiers, {"JPG", "", "JPEG"}),
              QStringList({"/p/a.JPG", "/p/d.jpeg"}));
    EXPECT_EQ(FichiersDeType(fichiers, {"MOV", "MP4"}), QStringList({"/p/b.mov", "/p/e.Mp4"}));
}

TEST(Selections, FavouritesWithoutRepeats) {
    QStringList favoris;
    EXPECT_TRUE(AjouterFavori(favoris, "/photos/b"));
    EXPECT_TRUE(AjouterFavori(favoris, "/photos/A"));
    EXPECT_TRUE(AjouterFavori(favoris, "/photos/a"));
    EXPECT_FALSE(AjouterFavori(favoris, "/photos/b"));
    // The list comes out sorted, not in order of addition, and paths that differ only in case both
    // stay.
    EXPECT_EQ(favoris, QStringList({"/photos/A", "/photos/a", "/photos/b"}));
}
