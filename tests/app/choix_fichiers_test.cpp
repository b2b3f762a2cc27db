// The program's file choosers: their filters take a photo's extension in any case, as the
// pages do, and show the filters as written; their detailed view shows each column whole, in
// French, on a 1366 x 768 screen.
#include "app/choix_fichiers.h"
#include "app/demarrage.h"
#include "tests/support/choix_fichiers_montres.h"
#include "tests/support/legendes.h"
#include "tests/support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vistarel::test::FichiersMontres;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

TEST(FiltresSansCasse, EachExtensionInAnyCaseTheFilterShownAsWritten) {
    const struct {
        const char *ecrit;
        QStringList attendu;
    } cas[] = {
        {"Images JPEG (*.jpg *.jpeg);;Tous fichiers (*.*)",
         {QStringLiteral("Images JPEG (*.jpg *.jpeg) (*.jpg *.[jJ][pP][gG] *.jpeg "
                         "*.[jJ][pP][eE][gG])"),
          QStringLiteral("Tous fichiers (*) (*)")}},
        {"Listes de photos (*.lst)",
         {QStringLiteral("Listes de photos (*.lst) (*.lst *.[lL][sS][tT])")}},
        // A long list of extensions is not shown after the filter's name.
        {"Toutes les images (*.tif *.tiff *.png *.bmp *.jpg *.jpeg *.psd)",
         {QStringLiteral("Toutes les images (*.tif *.[tT][iI][fF] *.tiff *.[tT][iI][fF][fF] *.png "
                         "*.[pP][nN][gG] *.bmp *.[bB][mM][pP] *.jpg *.[jJ][pP][gG] *.jpeg "
                         "*.[jJ][pP][eE][gG] *.psd *.[pP][sS][dD])")}},
        // Qt's own separators inside a filter, and a filter without patterns.
        {"Images (*.png;*.tif);;Dossier",
         {QStringLiteral("Images (*.png *.tif) (*.png "
                         "*.[pP][nN][gG] *.tif *.[tT][iI][fF])"),
          QStringLiteral("Dossier")}},
    };
    for (const auto &c : cas)
        EXPECT_EQ(FiltresSansCasse(QString::fromUtf8(c.ecrit)), c.attendu) << c.ecrit;
}

// What a chooser that matches its patterns as globs, case and all (the desktop's own, through
// fnmatch), takes with the JPEG filter.
TEST(FiltresSansCasse, AGlobChooserTakesEveryCaseOfTheExtensionsAndNothingElse) {
    const QString filtre =
        FiltresSansCasse(QStringLiteral("Images JPEG (*.jpg *.jpeg)")).constFirst();
    const QString motifs = filtre.mid(filtre.lastIndexOf(QLatin1Char('(')) + 1).chopped(1);
    const auto pris = [&motifs](const char *nom) {
        for (const QString &motif : motifs.split(QLatin1Char(' ')))
            if (::fnmatch(motif.toUtf8().constData(), nom, 0) == 0)
                return true;
        return false;
    };
    for (const char *nom : {"a.jpg", "B.JPG", "c.jpeg", "D.JPEG", "e.Jpeg", "f.jPg"})
        EXPECT_TRUE(pris(nom)) << nom;
    for (const char *nom : {"g.png", "h.jpg.txt", "jpg", "i.jpe", "j.JPEGS"})
        EXPECT_FALSE(pris(nom)) << nom;
}

class ChoixFichiers : public ::testing::Test {
protected:
    void SetUp() override {
        ChargerTraductionsQt();
        ColonnesEntieresDansChoixFichiers(qApp);
        for (const char *nom : {"a.jpg", "B.JPG", "c.jpeg", "D.JPEG", "e.Jpeg", "f.bmp", "g.txt"})
            WriteFileText(dossier / nom, "x");
        // A photo of 339.5 KiB whose size must be read whole.
        WriteFileText(dossier / "IMG_20240714_183512_panorama_du_col.jpg",
                      std::string(347648, 'x'));
    }

    TempDir dossier;
};

TEST_F(ChoixFichiers, JpegPhotosOfEveryCaseAreListed) {
    QFileDialog dialogue(nullptr, QStringLiteral("Ajouter des photos"), Q(dossier.path()));
    dialogue.setOption(QFileDialog::DontUseNativeDialog);
    // Matching case as the desktop's own choosers do.
    dialogue.setFilter(dialogue.filter() | QDir::CaseSensitive);
    DefinirFiltres(dialogue,
                   QStringLiteral("Images JPEG (*.jpg *.jpeg);;Images BMP (*.bmp);;Tous fichiers "
                                  "(*)"));
    dialogue.show();
    EXPECT_EQ(FichiersMontres(dialogue, 6),
              (QSet<QString>{"a.jpg", "B.JPG", "c.jpeg", "D.JPEG", "e.Jpeg",
                             "IMG_20240714_183512_panorama_du_col.jpg"}));
    // The user reads the filters as written.
    auto *types = dialogue.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList lus;
    for (int i = 0; i < types->count(); ++i)
        lus << types->itemText(i);
    EXPECT_EQ(lus, (QStringList{"Images JPEG (*.jpg *.jpeg)", "Images BMP (*.bmp)",
                                "Tous fichiers (*)"}));
    dialogue.selectNameFilter(dialogue.nameFilters().at(2));
    EXPECT_EQ(FichiersMontres(dialogue, 8).size(), 8);
}

TEST_F(ChoixFichiers, DetailedViewShowsEveryHeaderAndValueWhole) {
    QFileDialog dialogue(nullptr, QStringLiteral("Ajouter des photos"), Q(dossier.path()));
    dialogue.setOption(QFileDialog::DontUseNativeDialog);
    dialogue.setViewMode(QFileDialog::Detail);
    DefinirFiltres(dialogue, QStringLiteral("Images JPEG (*.jpg *.jpeg)"));
    dialogue.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogue));
    FichiersMontres(dialogue, 6);
    QApplication::processEvents();
    auto *vue = dialogue.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(vue, nullptr);
    QHeaderView *entete = vue->header();
    ASSERT_EQ(entete->model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Dernière modification"));
    // The name too: the longest one is far from half the screen.
    for (int c = 0; c < entete->count(); ++c) {
        SCOPED_TRACE(entete->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(entete->sectionSize(c), entete->sectionSizeHint(c));
        EXPECT_GE(entete->sectionSize(c),
                  static_cast<QAbstractItemView *>(vue)->sizeHintForColumn(c));
    }
    // The side bar's places whole ("Ordinateur").
    auto *barre = dialogue.findChild<QListView *>(QStringLiteral("sidebar"));
    ASSERT_NE(barre, nullptr);
    EXPECT_LE(static_cast<QAbstractItemView *>(barre)->sizeHintForColumn(0),
              barre->viewport()->width());
    // The columns fit the chooser on the screen, without scrolling sideways.
    int colonnes = 0;
    for (int c = 0; c < entete->count(); ++c)
        colonnes += entete->sectionSize(c);
    EXPECT_LE(colonnes, vue->viewport()->width());
    EXPECT_LE(dialogue.frameGeometry().width(), 1366);
    vistarel::test::EnregistrerCapture(&dialogue, QStringLiteral("ecran_choix_fichiers_details"));
}

} // namespace
