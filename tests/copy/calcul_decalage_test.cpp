#include "copy/calcul_decalage.h"

#include <gtest/gtest.h>

using vistarel::copie::AppliquerDecalage;
using vistarel::copie::CalculerDecalage;
using vistarel::copie::TDecalageDate;

namespace {

QDateTime D(const char *texte) {
    return QDateTime::fromString(QString::fromLatin1(texte), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

struct Cas {
    const char *exif;
    const char *voulue;
    TDecalageDate attendu;
};

class CalculDecalage : public ::testing::TestWithParam<Cas> {};

TEST_P(CalculDecalage, DonneLeDecalageSigneQuiRameneLaDateVoulue) {
    const Cas &c = GetParam();
    const TDecalageDate d = CalculerDecalage(D(c.exif), D(c.voulue));
    EXPECT_EQ(d, c.attendu) << c.exif << " -> " << c.voulue << " : " << d.Annees << " " << d.Jours
                            << " " << d.Heures << " " << d.Minutes << " " << d.Secondes;
    // The job adds the parts in order; the result must be the wanted reading exactly.
    EXPECT_EQ(AppliquerDecalage(D(c.exif), d).toString(Qt::ISODate),
              D(c.voulue).toString(Qt::ISODate));
    // Every part carries the sign of the whole difference.
    for (std::int64_t v : {d.Annees, d.Jours, d.Heures, d.Minutes, d.Secondes})
        EXPECT_TRUE(v == 0 || (v < 0) == (D(c.voulue) < D(c.exif)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalculDecalage,
    ::testing::Values(
        Cas{"10/06/2024 12:00:00", "10/06/2024 12:00:00", {0, 0, 0, 0, 0}},
        // A camera running late: shift forward.
        Cas{"10/06/2024 12:00:00", "10/06/2024 13:30:15", {0, 0, 1, 30, 15}},
        // A camera running ahead: shift back.
        Cas{"10/06/2024 13:30:15", "10/06/2024 12:00:00", {0, 0, -1, -30, -15}},
        // Across the leap day of 2024, both ways.
        Cas{"28/02/2024 23:00:00", "01/03/2024 01:00:00", {0, 1, 2, 0, 0}},
        Cas{"01/03/2024 01:00:00", "28/02/2024 23:00:00", {0, -1, -2, 0, 0}},
        // A camera left a year and a day behind over a leap year, both ways.
        Cas{"15/01/2023 08:00:00", "16/01/2024 09:05:00", {1, 1, 1, 5, 0}},
        Cas{"16/01/2024 09:05:00", "15/01/2023 08:00:00", {-1, -1, -1, -5, 0}},
        // A calendar year longer than 365.25 days: not a whole year yet.
        Cas{"01/03/2023 00:00:00", "29/02/2024 23:59:59", {0, 365, 23, 59, 59}},
        Cas{"29/02/2024 23:59:59", "01/03/2023 00:00:00", {0, -365, -23, -59, -59}},
        // Several years back, a camera whose clock was never set.
        Cas{"01/01/2030 00:00:00", "25/06/2024 13:15:18", {-5, -189, -10, -44, -42}}));

} // namespace
