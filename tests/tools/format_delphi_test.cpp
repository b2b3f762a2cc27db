// The general number format of the Windows program's texts and the long date form.
#include "tools/exif_window/format_delphi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vistarel::tools::DateHeureLongue;
using vistarel::tools::FormatG;
using vistarel::tools::FormatGeneral;

namespace {

// `precision` counts significant digits, not decimals: with 4, 3.90625 gives 3,906 and 12345 gives
// 1,235E4.
struct CasG {
    double valeur;
    int precision;
    const char *attendu;
};

// Texts as Delphi's Format("%g") and Format("%.4g") give them with a comma separator.
const CasG kCas[] = {
    {0, 15, "0"},
    {-0.0, 15, "0"},
    {1, 15, "1"},
    {-1, 15, "-1"},
    {0.5, 15, "0,5"},
    {1.0 / 250, 15, "0,004"},
    {1.0 / 3, 15, "0,333333333333333"},
    {2.0 / 3, 15, "0,666666666666667"},
    {5.6, 15, "5,6"},
    {-0.7, 15, "-0,7"},
    {72, 15, "72"},
    {300, 15, "300"},
    {123456789012345.0, 15, "123456789012345"},
    {1234567890123456.0, 15, "1,23456789012346E15"},
    {1e15, 15, "1E15"},
    {1e20, 15, "1E20"},
    {0.0001, 15, "0,0001"},
    {0.00001, 15, "1E-5"},
    {0.000015, 15, "1,5E-5"},
    {-2.5e-7, 15, "-2,5E-7"},
    {0.1 + 0.2, 15, "0,3"},
    {4.0, 4, "4"},
    {3.90625, 4, "3,906"},
    {1000.0 / 256, 4, "3,906"},
    {15.625, 4, "15,63"},
    {1234.5, 4, "1235"},
    {12345, 4, "1,235E4"},
    {9999.5, 4, "1E4"},
    {0.99995, 4, "1"}, // the double lies just above the tie
    {0.000123457, 4, "0,0001235"},
    {0.0000123457, 4, "1,235E-5"},
};

} // namespace

// The table sits on both sides of each switch to exponent form. With 15 digits, 123456789012345
// stays plain while 1E15, one digit longer, does not; 0,0001 stays plain and 1E-5 does not.
// Rounding comes first: 9999.5 at 4 digits becomes 10000, hence 1E4. Ties go away from zero, as
// 15.625 to 15,63, where printf would normally give 15.62.
TEST(FormatDelphi, GeneralFormatTable) {
    for (const CasG &c : kCas)
        EXPECT_EQ(FormatGeneral(c.valeur, c.precision, QStringLiteral(",")).toStdString(),
                  c.attendu)
            << c.valeur << " %." << c.precision << "g";
}

TEST(FormatDelphi, SeparatorAndSpecialValues) {
    EXPECT_EQ(FormatG(2.5, QStringLiteral(".")), QStringLiteral("2.5"));
    EXPECT_EQ(FormatG(1.5e-6, QStringLiteral(".")), QStringLiteral("1.5E-6"));
    // NaN is never equal to itself, so the check is made on the text.
    EXPECT_EQ(FormatG(std::numeric_limits<double>::quiet_NaN(), QStringLiteral(",")),
              QStringLiteral("NAN"));
    EXPECT_EQ(FormatG(HUGE_VAL, QStringLiteral(",")), QStringLiteral("INF"));
    EXPECT_EQ(FormatG(-HUGE_VAL, QStringLiteral(",")), QStringLiteral("-INF"));
}

// The word between date and time is the same in both languages, but the hour follows the locale:
// padded in French (09), unpadded in American English (9).
TEST(FormatDelphi, LongDateAndTimeWithoutZone) {
    const QDateTime quand(QDate(2021, 7, 14), QTime(9, 5, 7));
    EXPECT_EQ(DateHeureLongue(quand, QLocale(QLocale::French, QLocale::France)),
              QStringLiteral("mercredi 14 juillet 2021 à 09:05:07"));
    const QString anglais =
        DateHeureLongue(quand, QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the start is compared, which leaves the day-period marker and its spacing free.
    EXPECT_TRUE(anglais.startsWith(QStringLiteral("Wednesday, July 14, 2021 à 9:05:07")))
        << anglais.toStdString();
    // Qt's long format can append a time zone, which must not appear here.
    EXPECT_FALSE(anglais.contains(QStringLiteral("UTC")) ||
                 anglais.contains(QStringLiteral("GMT")));
}
