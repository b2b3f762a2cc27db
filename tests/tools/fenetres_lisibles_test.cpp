// What a new user reads: the main window, the viewer, the copy window and the EXIF window at
// their default sizes, in the "Onyx Blue" style, on a 1366 x 768 screen, under a machine set
// to C.UTF-8. Every caption must be whole and every text must contrast 4.5:1 with what lies
// behind it. The windows run in a child process of this test program, whose screen and
// locale are those of that machine; their screenshots are kept for people to look at.
#include "app/demarrage.h"
#include "app/styles.h"
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/thumbnails/apercu_image.h"
#include "copy/fen_enregistrement.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/legendes.h"
#include "tests/support/test_support.h"
#include "tests/tools/processus_enfant.h"
#include "tools/exif_window/fen_exifs.h"
#include "tools/viewer/fen_image.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using vistarel::test::ContrastesInsuffisants;
using vistarel::test::EnfantSurUnPortable;
using vistarel::test::EnregistrerCapture;
using vistarel::test::LegendesTronquees;
using vistarel::test::RunCommand;
using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
namespace fs = std::filesystem;

void Attendre(QWidget &fenetre) {
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    QTest::qWait(200);
}

void Verifier(QWidget &fenetre, const QString &nom) {
    EnregistrerCapture(&fenetre, nom);
    const QRect ecran = fenetre.screen()->availableGeometry();
    EXPECT_TRUE(ecran.contains(fenetre.frameGeometry()))
        << nom.toStdString() << " dépasse de l'écran : " << fenetre.frameGeometry().x() << ","
        << fenetre.frameGeometry().y() << " " << fenetre.frameGeometry().width() << " x "
        << fenetre.frameGeometry().height();
    for (const QString &p : LegendesTronquees(&fenetre))
        ADD_FAILURE() << nom.toStdString() << " : légende coupée : " << p.toStdString();
    for (const QString &p : ContrastesInsuffisants(&fenetre))
        ADD_FAILURE() << nom.toStdString() << " : texte peu lisible : " << p.toStdString();
}

// A photo with a GPS position and a long name, so that the cell shows its badge and elides.
fs::path PhotoAvecGps(const TempDir &dossier) {
    const fs::path photo =
        dossier / "un_nom_de_fichier_beaucoup_trop_long_pour_sa_vignette_2024_06_15.jpg";
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    image.save(QString::fromStdString(photo.string()), "JPG");
    RunCommand({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=48.8584",
                "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
                "-Model=Appareil", "-DateTimeOriginal=2008:11:01 10:00:00", photo.string()});
    return photo;
}

} // namespace

TEST(FenetresLisibles, LegendesEntieresEtTextesContrastesSurUnPortable) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    const auto r = EnfantSurUnPortable("FenetresLisiblesEnfant.*", "C.UTF-8");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST(FenetresLisiblesEnfant, DISABLED_FenetresALeurTailleParDefaut) {
    ScopedProgramHome home;
    TempDir dossier;
    vistarel::test::fenetre::CapteurMessages messages;
    const fs::path photo = PhotoAvecGps(dossier);
    InitialiserUtilitaires();
    AppliquerStyle(QStringLiteral("Onyx Blue"));

    TFen_VisuApercus principale(QStringList{});
    Attendre(principale);
    // A narrower screen too: the tool bar folds what does not fit instead of widening the
    // window; and room is left for a desktop panel on this one.
    EXPECT_LE(principale.minimumSizeHint().width(), 1024);
    EXPECT_LE(principale.minimumSizeHint().height(), 768 - 30);
    principale.TrouveFichier(QString::fromStdString(photo.string()), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !principale.ListeDesAppercus.isEmpty() &&
                   !principale.ListeDesAppercus.first()->FichierImage().isEmpty();
        },
        10000));
    QTest::qWait(300);
    const QStringList pages = {QStringLiteral("principale"), QStringLiteral("preferences"),
                               QStringLiteral("liste"), QStringLiteral("controle"),
                               QStringLiteral("favoris")};
    for (int i = 0; i < principale.PageControl1->count(); ++i) {
        principale.PageControl1->setCurrentIndex(i);
        QTest::qWait(100);
        Verifier(principale, QStringLiteral("lisible_") + pages.value(i));
    }
    principale.PageControl1->setCurrentIndex(0);

    TFen_Image visionneuse;
    visionneuse.DefinirFenetrePrincipale(&principale);
    Attendre(visionneuse);
    visionneuse.setObjetApercuDeclencheur(principale.ListeDesAppercus.first());
    QTest::qWait(200);
    Verifier(visionneuse, QStringLiteral("lisible_visionneuse"));

    {
        TFen_Enregistrement copie(principale.ContexteCopie(), &principale);
        copie.LesPhotosACopier = {QString::fromStdString(photo.string())};
        // Renaming on, on its advanced page: every control of the window shows.
        copie.GroupBoxRenomme->setChecked(true);
        copie.Renommage->setCurrentIndex(1);
        copie.EdRacineChange();
        Attendre(copie);
        Verifier(copie, QStringLiteral("lisible_copie"));
    }
    {
        TFen_Exifs exifs(&visionneuse, &principale.StockageIni(), RepertoireAppli);
        exifs.setFichierImage(QString::fromStdString(photo.string()));
        Attendre(exifs);
        Verifier(exifs, QStringLiteral("lisible_exifs"));
    }
}
