// The question windows and the small dialogs: button order, answers, captions, the rename
// window's name rules and the path label.
#include "browser/preferences/fen_ajouter_appli.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/dialogs/fen_choix_gestion.h"
#include "browser/dialogs/fen_renommer_fichier.h"
#include "browser/marking/fen_selection_par_nom.h"
#include "browser/thumbnails/file_name_label.h"
#include "browser/dialogs/page_dialogues.h"
#include "browser/dialogs/reponses_modales.h"
#include "browser/dialogs/validateur_nom_fichier.h"
#include "platform/form_storage.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Types a text key by key, accents included (QTest's key table knows only ASCII).
void Taper(QWidget *cible, const QString &texte) {
    // Each QChar goes out as its own press and release with no usable key code, so the widget sees
    // only the text it carries. sendEvent() delivers before returning, which lets callers read the
    // field straight away. An empty string sends nothing.
    for (const QChar c : texte) {
        QKeyEvent appui(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(cible, &appui);
        QKeyEvent relache(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(cible, &relache);
    }
}

// Runs `action` once the dialog's modal loop has started, and returns the loop's answer.
int ExecAvec(QDialog &dialogue, std::function<void()> action) {
    // The timer has to be set before exec(), which blocks until the dialog closes; the zero delay
    // makes the action run as soon as the modal loop turns. The action must therefore end by
    // closing the dialog, otherwise exec() never returns. Giving the dialog as context drops the
    // call if the dialog is destroyed first.
    QTimer::singleShot(0, &dialogue, std::move(action));
    return dialogue.exec();
}

TEST(PageDialogues, AnswersOfEachButtonAndOfTheCloseBox) {
    struct Cas {
        const char *nom;
        int attendu;
    };
    // The close box and the Escape key must give the same answer as the third button, so
    // dismissing a question never counts as Oui or Non.
    for (const Cas &cas : {Cas{"Bt1", ReponseModale::Oui}, Cas{"Bt2", ReponseModale::Non},
                           Cas{"Bt3", ReponseModale::Annuler}, Cas{"close", ReponseModale::Annuler},
                           Cas{"escape", ReponseModale::Annuler}}) {
        // A new dialog for each case keeps one answer from carrying over into the next.
        TPageDialogues d;
        d.setTexte(QStringLiteral("Voulez-vous continuer ?"));
        d.setBouton1(QStringLiteral("Oui"));
        d.setBouton2(QStringLiteral("Non"));
        d.setBouton3(QStringLiteral("Annuler"));
        const QString nom = QString::fromLatin1(cas.nom);
        const int reponse = ExecAvec(d, [&] {
            // "close" and "escape" are actions, while the other names are looked up as object
            // names. Renaming a button's object name in the dialog therefore breaks this lookup
            // even if its member name stays the same.
            if (nom == QLatin1String("close"))
                d.close();
            else if (nom == QLatin1String("escape"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                QTest::mouseClick(d.findChild<QPushButton *>(nom), Qt::LeftButton);
        });
        EXPECT_EQ(reponse, cas.attendu) << cas.nom;
    }
}

TEST(PageDialogues, ButtonsRightAlignedInOrderAndWindowAtLeast300Wide) {
    TPageDialogues d;
    d.setTexte(QStringLiteral("Court"));
    d.setBouton1(QStringLiteral("Oui"));
    d.setBouton2(QStringLiteral("Non, pas maintenant"));
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.Bt1->isVisible());
    EXPECT_TRUE(d.Bt2->isVisible());
    // The third button was given no caption, and that alone keeps it hidden.
    EXPECT_FALSE(d.Bt3->isVisible());
    // The longest caption sets one common width for both buttons. With w = 120, each button is 140
    // wide and the window max(520, 300) = 520; Bt2 then spans 370 to 510 and Bt1 ends at 360,
    // leaving gaps of 10. The 300 minimum takes over once w falls below 65.
    const int w = QFontMetrics(d.Bt1->font()).horizontalAdvance(d.Bt2->text());
    EXPECT_EQ(d.Bt1->width(), w + 20);
    EXPECT_EQ(d.Bt2->width(), w + 20);
    EXPECT_EQ(d.width(), std::max(4 * w + 40, 300));
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge itself.
    EXPECT_EQ(d.Bt2->geometry().right() + 1, d.width() - 10);
    EXPECT_EQ(d.Bt1->geometry().right() + 1, d.Bt2->x() - 10);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Vistarel"));

    // A lone short caption falls back on the minimum width, and its button still keeps the 10
    // pixel right margin: 300 - 10 = 290.
    TPageDialogues etroit;
    etroit.setBouton1(QStringLiteral("Ok"));
    etroit.show();
    QApplication::processEvents();
    EXPECT_EQ(etroit.width(), 300);
    EXPECT_EQ(etroit.Bt1->geometry().right() + 1, 290);
}

TEST(ChoixGestion, AnswersOneThreeFiveOrCancel) {
    struct Cas {
        const char *nom;
        int attendu;
    };
    // The three choices come back from exec() as the bare numbers 1, 3 and 5, so renumbering one
    // changes what callers receive. Cancelling and closing share a single answer.
    for (const Cas &cas :
         {Cas{"BtCopierLesDeux", 1}, Cas{"BtJPG", 3}, Cas{"BtRaw", 5},
          Cas{"Bt_Annuler", ReponseModale::Annuler}, Cas{"close", ReponseModale::Annuler}}) {
        TFen_ChoixGestion d;
        const QString nom = QString::fromLatin1(cas.nom);
        const int reponse = ExecAvec(d, [&] {
            if (nom == QLatin1String("close"))
                d.close();
            else
                QTest::mouseClick(d.findChild<QPushButton *>(nom), Qt::LeftButton);
        });
        EXPECT_EQ(reponse, cas.attendu) << cas.nom;
    }
}

TEST(ChoixGestion, CaptionsAndTheLoneFirstChoice) {
    TFen_ChoixGestion d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Gestion des fichiers JPG, RAW..."));
    EXPECT_EQ(d.BtJPG->text(), QStringLiteral("Copier les JPG et les Vidéos"));
    EXPECT_EQ(d.Bt_Annuler->text(), QStringLiteral("Annuler"));
    d.show();
    QApplication::processEvents();
    // With the other choices present, the first button has the plain look: 23 high and not bold.
    // This is the reference for the lone-button case below.
    EXPECT_EQ(d.BtCopierLesDeux->height(), 23);
    EXPECT_FALSE(d.BtCopierLesDeux->font().bold());
    d.hide();

    TFen_ChoixGestion seul;
    // The captions are changed before show(). Emptying the other two hides their buttons, and the
    // one left becomes taller and bold.
    seul.BtCopierLesDeux->setText(QStringLiteral("Supprimer"));
    seul.BtJPG->setText(QString());
    seul.BtRaw->setText(QString());
    seul.show();
    QApplication::processEvents();
    EXPECT_FALSE(seul.BtJPG->isVisible());
    EXPECT_FALSE(seul.BtRaw->isVisible());
    EXPECT_EQ(seul.BtCopierLesDeux->height(), 50);
    EXPECT_TRUE(seul.BtCopierLesDeux->font().bold());
}

TEST(AjouterAppli, NameOfTheChosenProgramDropsOnlyARealExtension) {
    // Only a program suffix is removed, and only the last one: ".exe" and ".appimage" go, while
    // the dots in "5.2.2" stay. The ".10" of "gimp-2.10" is part of a version, and the leading dot
    // of ".hidden" starts the name, so cutting at the last dot would spoil both.
    const std::pair<const char *, const char *> cas[] = {
        {"/opt/affinity/AffinityPhoto2.exe", "AffinityPhoto2"},
        {"/usr/bin/gimp", "gimp"},
        {"/usr/bin/gimp-2.10", "gimp-2.10"},
        {"/home/moi/Apps/krita-5.2.2-x86_64.appimage", "krita-5.2.2-x86_64"},
        {"/usr/bin/rawtherapee", "rawtherapee"},
        {"/usr/bin/.hidden", ".hidden"},
    };
    for (const auto &[programme, nom] : cas)
        EXPECT_EQ(NomAppliDepuisProgramme(QString::fromUtf8(programme)), QString::fromUtf8(nom));

    TFen_AjouterAppli d;
    // One call fills both fields: the path is kept whole, and the name is derived from it by the
    // rule checked above.
    d.ProgrammeChoisi(QStringLiteral("/usr/bin/darktable"));
    EXPECT_EQ(d.FichierExe->text(), QStringLiteral("/usr/bin/darktable"));
    EXPECT_EQ(d.NomAppli->text(), QStringLiteral("darktable"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Ajouter une application de traitement des photos"));
    EXPECT_EQ(d.ProtegerOriginal->text(),
              QStringLiteral("   Protéger la photo d'origine avant de lancer l'application"));
    EXPECT_EQ(d.AppliTraiteRAW->text(),
              QStringLiteral("   Cette application peut traiter les RAW"));
    QTest::mouseClick(d.Bt_AffinityPhotoV2, Qt::LeftButton);
    // Only the end of the path is compared, which leaves its beginning free to vary with the
    // user's folder.
    EXPECT_TRUE(d.FichierExe->text().endsWith(
        QStringLiteral("/AppData/Local/Microsoft/WindowsApps/AffinityPhoto2.exe")));
}

TEST(RenommerFichier, TypedAndPastedCharactersAndTheFinalName) {
    TFen_RenommerFichier d;
    d.setNomDeDepart(QStringLiteral("IMG (1)"));
    d.show();
    QApplication::processEvents();
    // The untouched starting name cannot be confirmed; the button becomes available only after an
    // edit.
    EXPECT_FALSE(d.Bt_Renommer->isEnabled());
    d.NouveauNom->setFocus();
    d.NouveauNom->end(false);

    // Typed: the rename set, and the characters the name already held; nothing else.
    Taper(d.NouveauNom, QStringLiteral("é\\/*?:#("));
    // Of the eight characters typed, "é" belongs to the rename set and "(" passes because "IMG
    // (1)" already contains it. The six between them, "#" included, are dropped one at a time
    // without blocking what follows.
    EXPECT_EQ(d.NouveauNom->text(), QStringLiteral("IMG (1)é("));
    EXPECT_TRUE(d.Bt_Renommer->isEnabled());

    // Pasted text goes through the same rules: refused whole when it holds a separator.
    d.NouveauNom->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("a/b"));
    d.NouveauNom->paste();
    // The refused paste leaves both the text and its selection in place, which is why the next
    // paste replaces the whole name instead of adding to it.
    EXPECT_EQ(d.NouveauNom->text(), QStringLiteral("IMG (1)é("));
    QApplication::clipboard()->setText(QStringLiteral("vacances"));
    d.NouveauNom->paste();
    EXPECT_EQ(d.NouveauNom->text(), QStringLiteral("vacances"));

    // An emptied name, "." or ".." cannot be confirmed.
    for (const QString &nom : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        // Clearing the field first makes each case start from nothing; for the empty string,
        // Taper() then sends no key and the field stays empty. Typing ".." passes through ".", so
        // both must be accepted as text while the button stays disabled. Rejecting them in the
        // field would block longer names that begin with a dot.
        d.NouveauNom->selectAll();
        QTest::keyClick(d.NouveauNom, Qt::Key_Backspace);
        Taper(d.NouveauNom, nom);
        EXPECT_EQ(d.NouveauNom->text(), nom);
        EXPECT_FALSE(d.Bt_Renommer->isEnabled()) << nom.toStdString();
    }
    EXPECT_EQ(d.RenommerRAW->text(), QStringLiteral("Renommer aussi le RAW"));
}

TEST(RenommerFichier, RenameAnswersAcceptedOnlyAfterAnEdit) {
    TFen_RenommerFichier d;
    d.setNomDeDepart(QStringLiteral("photo"));
    const int sansEdition = ExecAvec(d, [&] {
        QTest::keyClick(d.NouveauNom, Qt::Key_Return);
        d.reject();
    });
    EXPECT_EQ(sansEdition, QDialog::Rejected);
    // The same dialog is run a second time. It still holds "photo", so typing "2" gives "photo2"
    // and enables the button that is then clicked. exec() only hides the dialog on return, so its
    // field can still be read afterwards.
    const int apresEdition = ExecAvec(d, [&] {
        QTest::keyClicks(d.NouveauNom, QStringLiteral("2"));
        QTest::mouseClick(d.Bt_Renommer, Qt::LeftButton);
    });
    EXPECT_EQ(apresEdition, QDialog::Accepted);
    EXPECT_EQ(d.NouveauNom->text(), QStringLiteral("photo2"));
}

TEST(Apropos, TitleAndVersion) {
    TFen_Apropos d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("À propos de Vistarel"));
    // Anchored at both ends, the pattern needs exactly three numeric parts after the name: "1.2"
    // or "1.2.3-beta" would fail.
    EXPECT_TRUE(d.Lb_Titre->text().contains(
        QRegularExpression(QStringLiteral("^Vistarel \\d+\\.\\d+\\.\\d+$"))))
        << d.Lb_Titre->text().toStdString();
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(FileNameLabel, ShortenedPathWithItsWholeHint) {
    TFileNameLabel label;
    label.resize(200, 20);
    const QString chemin =
        QStringLiteral("/home/utilisateur/Images/2024/Vacances en Bretagne/Jour 3/IMG_0042.JPG");
    label.setFileName(chemin);
    EXPECT_EQ(label.FileName(), chemin);
    EXPECT_EQ(label.toolTip(), chemin);
    const QString court = label.text();
    // The text is measured with the label's own font and must fit in 198 pixels, 2 less than the
    // label's width of 200. Shortening replaces folders in the middle with "..." and keeps the
    // file name whole, while FileName() and the hint still give the full path.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(court), 198);
    EXPECT_TRUE(court.startsWith(QStringLiteral("/...")));
    EXPECT_TRUE(court.endsWith(QStringLiteral("/IMG_0042.JPG")));

    const QFontMetrics mesure(label.font());
    // A path that already fits the given width comes back unchanged, with no "..." added.
    EXPECT_EQ(TFileNameLabel::CheminRaccourci(QStringLiteral("/a/b.jpg"), mesure, 1000),
              QStringLiteral("/a/b.jpg"));
}

} // namespace

TEST(SelectionParNom, TypesAllTickedAndTheToggleFollowsThem) {
    TFen_SelectionParNom d({QStringLiteral("JPG"), QStringLiteral("PNG")});
    EXPECT_EQ(d.Critere().extensions, (QStringList{"JPG", "PNG"}));
    EXPECT_EQ(d.Bt_ToutSelectionner->text(), QStringLiteral("Tout désélectionner"));
    d.Bt_ToutSelectionner->click();
    EXPECT_TRUE(d.Critere().extensions.isEmpty());
    EXPECT_EQ(d.Bt_ToutSelectionner->text(), QStringLiteral("Tout sélectionner"));
    // Rows follow the order given to the constructor, so item 1 is PNG. With one type of two
    // ticked, the toggle still offers to select everything, and the next click completes the
    // selection instead of clearing it.
    d.LesExtensions->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.Critere().extensions, QStringList{"PNG"});
    EXPECT_EQ(d.Bt_ToutSelectionner->text(), QStringLiteral("Tout sélectionner"));
    d.Bt_ToutSelectionner->click();
    EXPECT_EQ(d.Critere().extensions, (QStringList{"JPG", "PNG"}));
    EXPECT_EQ(d.Bt_ToutSelectionner->text(), QStringLiteral("Tout désélectionner"));
    // Only blanks, "-", "_", digits and letters can be typed.
    d.ChaineAChercher->setFocus();
    QTest::keyClicks(d.ChaineAChercher, QStringLiteral("a-b_1 *?/c"));
    // Keys are filtered one by one: "*", "?" and "/" disappear, and the "c" typed after them is
    // still accepted.
    EXPECT_EQ(d.ChaineAChercher->text(), QStringLiteral("a-b_1 c"));
}

TEST(SelectionParNom, TextPositionAndCaseComeBackNextTime) {
    vistarel::test::TempDir dossier;
    const QString ini = QString::fromStdString((dossier.path() / "reglages.ini").string());
    {
        // This inner scope destroys the first storage and dialog before the second pair is
        // created, so the values read later can only come from the file. flush() is asserted
        // because the rest of the test depends on that write.
        vistarel::platform::FormStorage stockage(ini);
        TFen_SelectionParNom d({QStringLiteral("JPG")});
        d.ChaineAChercher->setText(QStringLiteral("vacances"));
        // The position is chosen by its id in the button group. Id 2 must keep matching
        // PositionNom::Fin, which is checked after the reload.
        d.Position->button(2)->setChecked(true);
        d.RespecterCasse->setChecked(true);
        d.EnregistrerReglages(stockage);
        ASSERT_TRUE(stockage.flush());
    }
    vistarel::platform::FormStorage stockage(ini);
    TFen_SelectionParNom d({QStringLiteral("JPG")});
    d.RestaurerReglages(stockage);
    // The restored settings are read through Critere(), which checks the widgets and their
    // conversion into search criteria together.
    const auto c = d.Critere();
    EXPECT_EQ(c.texte, QStringLiteral("vacances"));
    EXPECT_EQ(c.position, vistarel::browser::PositionNom::Fin);
    EXPECT_TRUE(c.respecterCasse);
}
