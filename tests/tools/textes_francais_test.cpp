// Numbers, sizes, dates and the scale read as French on a machine set to C.UTF-8 or to
// American English, once the program has started (its shared utilities initialised). The
// texts are read where the windows take them: the marked size, a thumbnail's hint, a file's
// date, the EXIF window's long date and the viewer's scale.
#include "app/fichiers.h"
#include "app/utilitaires.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "tests/support/test_support.h"
#include "tests/tools/processus_enfant.h"
#include "tools/exif_window/format_delphi.h"
#include "tools/viewer/textes_visionneuse.h"

#include <QDateTime>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using vistarel::test::EnfantSurUnPortable;
using vistarel::test::RunCommand;

TEST(TextesFrancais, QuelleQueSoitLaLangueDuSysteme) {
    for (const std::string langue : {"C.UTF-8", "en_US.UTF-8"}) {
        const auto r = EnfantSurUnPortable("TextesFrancaisEnfant.*", langue);
        EXPECT_EQ(r.exitCode, 0) << langue << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << langue << "\n" << r.out;
    }
}

TEST(TextesFrancaisEnfant, DISABLED_TextesDUnPremierDemarrage) {
    vistarel::test::ScopedProgramHome home;
    InitialiserUtilitaires();
    // French groups thousands with a narrow no-break space and writes a decimal comma.
    const QString groupe = QStringLiteral("\u202f");
    EXPECT_EQ(vistarel::browser::TexteTailleSelection(3740907),
              QStringLiteral("Taille sélection :  3") + groupe + QStringLiteral("653 Koctets"));
    EXPECT_EQ(Koctets(3740907), QStringLiteral("3") + groupe + QStringLiteral("653 koctets"));
    EXPECT_EQ(vistarel::visionneuse::TexteEchelle(1.5, 1), QStringLiteral("Échelle : 1,50"));
    const QDateTime quand(QDate(2008, 11, 1), QTime(10, 0, 0));
    EXPECT_EQ(vistarel::tools::DateHeureLongue(quand),
              QStringLiteral("samedi 1 novembre 2008 à 10:00:00"));

    // A file's date and a photo's shooting date, as the thumbnails' hints give them.
    vistarel::test::TempDir dossier;
    const auto photo = dossier / "photo.jpg";
    QImage(64, 48, QImage::Format_RGB32).save(QString::fromStdString(photo.string()), "JPG");
    QFile fichier(QString::fromStdString(photo.string()));
    ASSERT_TRUE(fichier.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fichier.setFileTime(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 0)),
                                    QFileDevice::FileModificationTime));
    fichier.close();
    TFichierInfos infos;
    LireInfosFichier(QString::fromStdString(photo.string()), infos);
    EXPECT_EQ(infos.CreateDateOs, QStringLiteral("12/12/2026 09:30:00"));
    if (vistarel::test::ToolAvailable("exiftool")) {
        RunCommand({"exiftool", "-q", "-overwrite_original", "-Model=Essai",
                    "-DateTimeOriginal=2008:11:01 10:00:00", photo.string()});
        TOptionsApercu options;
        options.ExtensionsPhotos = {QStringLiteral("JPG")};
        const TApercuCharge charge = ChargerApercu(QString::fromStdString(photo.string()), options);
        EXPECT_EQ(charge.Date, QStringLiteral("01/11/2008 10:00:00"));
    }
}

} // namespace
