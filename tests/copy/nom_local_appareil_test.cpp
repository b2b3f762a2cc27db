// Local names made from the names a phone gives: one component, never a way out of the folder,
// never the same name twice.
#include "copy/nom_local_appareil.h"
#include "tests/copy/qt_print.h"

#include <gtest/gtest.h>

using vistarel::copie::NomLocalSur;
using vistarel::copie::TNomsLocaux;

namespace {

struct CasNom {
    QString appareil;
    QString attendu;
};

TEST(NomLocalAppareil, UnSeulComposantSansRisque) {
    const CasNom cas[] = {
        {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0001.JPG")},
        {QStringLiteral("Vacances été.jpg"), QStringLiteral("Vacances été.jpg")},
        {QStringLiteral("../x.jpg"), QStringLiteral("___x.jpg")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("___.._etc_passwd")},
        {QStringLiteral("/"), QStringLiteral("_")},
        {QStringLiteral("a\\b.jpg"), QStringLiteral("a_b.jpg")},
        {QString::fromUtf16(u"nul\u0000.jpg", 8), QStringLiteral("nul_.jpg")},
        {QStringLiteral("ligne\nsuivante.jpg"), QStringLiteral("ligne_suivante.jpg")},
        {QStringLiteral("  blancs.jpg  "), QStringLiteral("blancs.jpg")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QString(), QStringLiteral("sans_nom")},
        {QStringLiteral("   "), QStringLiteral("sans_nom")},
        {QStringLiteral(".nomedia"), QStringLiteral("_nomedia")},
        {QStringLiteral("a..b.jpg"), QStringLiteral("a..b.jpg")},
    };
    for (const auto &c : cas)
        EXPECT_EQ(NomLocalSur(c.appareil), c.attendu) << c.appareil.toStdString();
}

TEST(NomLocalAppareil, NomTropLongRaccourciAvantSonExtension) {
    // 150 two-byte letters: 300 bytes in UTF-8.
    const QString nom = QString(150, QChar(0xE9)) + QStringLiteral(".jpeg");
    const QString sur = NomLocalSur(nom);
    EXPECT_TRUE(sur.endsWith(QStringLiteral(".jpeg")));
    EXPECT_LE(sur.toUtf8().size(), 200);
    EXPECT_GT(sur.toUtf8().size(), 190);
    // Cut between characters, never inside one.
    EXPECT_EQ(QString::fromUtf8(sur.toUtf8()), sur);
    EXPECT_FALSE(sur.contains(QChar::ReplacementCharacter));
}

TEST(NomLocalAppareil, MemeNomDansDeuxDossiersDeuxNoms) {
    TNomsLocaux noms;
    EXPECT_EQ(noms.Reserver(QStringLiteral("IMG_0001.JPG")), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(noms.Reserver(QStringLiteral("IMG_0001.JPG")), QStringLiteral("IMG_0001-01.JPG"));
    // The copy may go on to a disk that ignores case.
    EXPECT_EQ(noms.Reserver(QStringLiteral("img_0001.jpg")), QStringLiteral("img_0001-02.jpg"));
    // A device name that already looks like a suffixed one does not take a given name.
    EXPECT_EQ(noms.Reserver(QStringLiteral("IMG_0001-01.JPG")),
              QStringLiteral("IMG_0001-01-01.JPG"));
    EXPECT_EQ(noms.Reserver(QStringLiteral("../IMG.JPG")), QStringLiteral("___IMG.JPG"));
    EXPECT_EQ(noms.Reserver(QStringLiteral("..\\IMG.JPG")), QStringLiteral("___IMG-01.JPG"));
    EXPECT_EQ(noms.Reserver(QString()), QStringLiteral("sans_nom"));
    EXPECT_EQ(noms.Reserver(QString()), QStringLiteral("sans_nom-01"));
}

TEST(NomLocalAppareil, SuffixeSurUnNomLongResteSousLaLimite) {
    TNomsLocaux noms;
    const QString nom = QString(250, QLatin1Char('a')) + QStringLiteral(".mp4");
    const QString premier = noms.Reserver(nom);
    const QString second = noms.Reserver(nom);
    EXPECT_NE(premier, second);
    EXPECT_LE(second.toUtf8().size(), 200);
    EXPECT_TRUE(second.endsWith(QStringLiteral("-01.mp4")));
}

} // namespace
