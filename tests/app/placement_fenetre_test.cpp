// Windows kept inside the screen's available area: shrunk to it, never below their minimum,
// moved back inside from any side, their frame counted.
#include "app/placement_fenetre.h"

#include <gtest/gtest.h>

TEST(PlacementFenetre, DansLaZoneQuelQueSoitLeCoinVoulu) {
    const QRect zone(0, 30, 1366, 738); // a panel along the top
    const struct {
        const char *cas;
        QPoint coin;
        QSize taille, minimum;
        QMargins cadre;
        QRect attendu;
    } cas[] = {
        {"qui tient", {100, 100}, {800, 600}, {}, {}, {100, 100, 800, 600}},
        {"trop haute", {0, 0}, {1200, 800}, {}, {}, {0, 30, 1200, 738}},
        {"trop large et trop haute", {50, 60}, {2000, 900}, {}, {}, {0, 30, 1366, 738}},
        {"débordant à droite", {900, 100}, {800, 600}, {}, {}, {566, 100, 800, 600}},
        {"débordant en bas", {100, 500}, {800, 600}, {}, {}, {100, 168, 800, 600}},
        {"à gauche de l'écran", {-300, 40}, {800, 600}, {}, {}, {0, 40, 800, 600}},
        {"avec son cadre", {0, 0}, {1200, 800}, {}, {4, 24, 4, 4}, {4, 54, 1200, 710}},
        {"minimum plus grand que l'écran", {0, 0}, {1200, 800}, {900, 780}, {}, {0, 30, 1200, 780}},
    };
    for (const auto &c : cas)
        EXPECT_EQ(PlacementDansZone(zone, c.coin, c.taille, c.minimum, c.cadre), c.attendu)
            << c.cas;
}
