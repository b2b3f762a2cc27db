// The preferences page as a user meets it: the three extension lists kept apart whatever is
// typed or pasted, the lists applied, the table of outside applications edited and kept in
// the INI file, RAW files opened by the application that takes them, and the help topics.
#include "browser/preferences/aide_preferences.h"
#include "browser/preferences/applis_externes.h"
#include "browser/preferences/fen_ajouter_appli.h"
#include "browser/preferences/regles_extensions.h"
#include "browser/thumbnails/apercu_image.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

using namespace vistarel::test::fenetre;
using vistarel::browser::ListeExtensions;

// Reads a memo through LignesExtensions, so the tests compare lists of extensions and not the raw
// text.
QStringList Lignes(const QPlainTextEdit *memo) {
    return vistarel::browser::LignesExtensions(memo->toPlainText());
}

// Opens the main window for each test and adds helpers that act as the user would, by typing,
// pasting or filling a window. Tests then read the memos, the table and messages.textes.
class Preferences : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        Ouvrir();
        fenetre->show();
        // Drops what opening the window may have said, so that a test can compare the whole list
        // with the messages it caused itself.
        messages.textes.clear();
    }
    // Types at the end of a memo, as a user does.
    void Taper(QPlainTextEdit *memo, const QString &texte) {
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        // One key event per character, so the memo's checks run on every partial word, unlike in
        // Coller. A newline becomes Return, and a character outside ASCII, such as é, is sent as
        // the text of an unknown key.
        for (const QChar c : texte) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(memo, Qt::Key_Return);
            else if (c.unicode() < 128)
                QTest::keyClick(memo, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    // The whole text arrives in one edit, as a paste does, so several new lines have to be checked
    // at once.
    void Coller(QPlainTextEdit *memo, const QString &texte) {
        memo->moveCursor(QTextCursor::End);
        memo->insertPlainText(texte);
    }
    // Compares the three lists pair by pair, ignoring case, so that "mov" in one and "MOV" in
    // another still counts as shared.
    void Disjointes() {
        const QStringList photos = Lignes(fenetre->TypePhotosAAfficher);
        const QStringList videos = Lignes(fenetre->TypeVideosAAfficher);
        const QStringList raws = Lignes(fenetre->RawExtensions);
        for (const QString &p : photos) {
            EXPECT_FALSE(videos.contains(p, Qt::CaseInsensitive)) << p.toStdString();
            EXPECT_FALSE(raws.contains(p, Qt::CaseInsensitive)) << p.toStdString();
        }
        // The last of the three pairs; the loop above has covered both pairs that include the
        // photos.
        for (const QString &v : videos)
            EXPECT_FALSE(raws.contains(v, Qt::CaseInsensitive)) << v.toStdString();
    }
    // Fills the add-application window when it shows, then presses one of its buttons.
    void RemplirAppli(const QString &nom, const QString &chemin, bool proteger, bool raw,
                      bool valider = true) {
        // Has to be called before the click that opens the window: the timer fires from the event
        // loop running while that window is up. The lambda captures by copy because the arguments
        // are gone by then.
        QTimer::singleShot(0, [=] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TFen_AjouterAppli *>(w); f && f->isVisible()) {
                    f->NomAppli->setText(nom);
                    f->FichierExe->setText(chemin);
                    f->ProtegerOriginal->setChecked(proteger);
                    f->AppliTraiteRAW->setChecked(raw);
                    (valider ? f->Bt_Valider : f->Bt_Annuler)->click();
                    // Stops at the first visible window, since the click may have closed it.
                    return;
                }
        });
    }
    // Finds a button by its object name; findChild gives null when no button bears it.
    QPushButton *Bouton(const char *nom) {
        return fenetre->findChild<QPushButton *>(QLatin1String(nom));
    }
    // One column from top to bottom: 0 is the name, 1 the protect flag, 2 the path, 3 the RAW
    // flag, with "X" for a flag that is set. A cell without an item reads as empty, so the result
    // has one entry per row.
    QStringList Colonne(int c) {
        QStringList cellules;
        for (int r = 0; r < fenetre->GrilleAppliTraitement->rowCount(); ++r) {
            const QTableWidgetItem *item = fenetre->GrilleAppliTraitement->item(r, c);
            cellules << (item ? item->text() : QString());
        }
        return cellules;
    }
};

TEST_F(Preferences, TypedExtensionsAreUpperCasedAndKeptApart) {
    Taper(fenetre->TypePhotosAAfficher, QStringLiteral("\nmov"));
    EXPECT_FALSE(Lignes(fenetre->TypePhotosAAfficher).contains(QStringLiteral("MOV")));
    EXPECT_TRUE(messages.textes.contains(
        QStringLiteral("L'extension MOV est déjà dans les fichiers vidéo à afficher.")));
    // The hyphen and the accented letter are dropped, which leaves HEIC.
    Taper(fenetre->TypePhotosAAfficher, QStringLiteral("\nheic-é"));
    EXPECT_TRUE(Lignes(fenetre->TypePhotosAAfficher).contains(QStringLiteral("HEIC")));

    messages.textes.clear();
    Taper(fenetre->RawExtensions, QStringLiteral("\njpg"));
    EXPECT_FALSE(Lignes(fenetre->RawExtensions).contains(QStringLiteral("JPG")));
    // Comparing the whole list also proves that the refusal is said once, although the word came
    // in key by key.
    EXPECT_EQ(messages.textes,
              QStringList{
                  QStringLiteral("L'extension JPG est déjà dans les fichiers Photo à afficher.")});

    messages.textes.clear();
    Taper(fenetre->TypeVideosAAfficher, QStringLiteral("\nnef"));
    EXPECT_EQ(messages.textes, QStringList{QStringLiteral(
                                   "L'extension NEF est déjà dans les fichiers RAW à afficher.")});
    Disjointes();
}

TEST_F(Preferences, PastedExtensionsAreCleanedAndKeptApart) {
    // JPG belongs to the photos and RW2 to the RAW files, so both go. Avi is put in upper case,
    // and webm.x loses its dot and becomes WEBMX.
    Coller(fenetre->TypeVideosAAfficher, QStringLiteral("\njpg\nAvi\nRw2\nwebm.x"));
    EXPECT_EQ(Lignes(fenetre->TypeVideosAAfficher),
              (QStringList{"MTS", "MOV", "MP4", "AVI", "WEBMX"}));
    Coller(fenetre->RawExtensions, QStringLiteral("\navi\nArw"));
    EXPECT_TRUE(Lignes(fenetre->RawExtensions).contains(QStringLiteral("ARW")));
    // ARW has just joined the RAW list, so here it must be refused while GIF is taken; the order
    // of the pastes matters.
    Coller(fenetre->TypePhotosAAfficher, QStringLiteral("\nArW\nGIF"));
    EXPECT_TRUE(Lignes(fenetre->TypePhotosAAfficher).contains(QStringLiteral("GIF")));
    Disjointes();
    // A known video type among the RAW ones is warned about once, when it appears.
    messages.textes.clear();
    // Takes MP4 out of the video list first, otherwise it would be refused as a duplicate instead
    // of warned about.
    fenetre->TypeVideosAAfficher->setPlainText(QStringLiteral("MTS"));
    Coller(fenetre->RawExtensions, QStringLiteral("\nmp4"));
    // More typing in the same memo while MP4 is still there must not repeat the warning.
    Taper(fenetre->RawExtensions, QStringLiteral("\nsrf"));
    EXPECT_EQ(messages.textes.count(
                  QStringLiteral("L'extension MP4 indique une vidéo par une photo RAW")),
              1);
}

TEST_F(Preferences, AnEmptyPhotoListAppliesAsJpgAndKnownRawTypesLoad) {
    fenetre->TypePhotosAAfficher->clear();
    Bouton("Bt_AppliquerPhotos")->click();
    EXPECT_EQ(fenetre->TypePhotosAAfficher->toPlainText(), QStringLiteral("JPG"));
    EXPECT_EQ(ExtensionsPhotos, QStringList{QStringLiteral("JPG")});
    // The applied photo types come first, then the video types.
    EXPECT_EQ(fenetre->TypeFichiersAAfficher, (QStringList{"JPG", "MTS", "MOV", "MP4"}));
    Bouton("Bt_ExtensionsConnues")->click();
    EXPECT_EQ(Lignes(fenetre->RawExtensions), vistarel::browser::ExtensionsRawConnues());
    EXPECT_EQ(Lignes(fenetre->RawExtensions).size(), 14);
}

TEST_F(Preferences, ApplicationsAreAddedModifiedAndKeptInTheIniFile) {
    QPushButton *ajouter = Bouton("Bt_AjouterAppli");
    // Fills the table up to its limit of four: only the second row protects the original, and rows
    // three and four take RAW files.
    for (int i = 1; i <= 4; ++i) {
        RemplirAppli(QStringLiteral("Appli %1").arg(i), QStringLiteral("/opt/appli%1").arg(i),
                     i == 2, i >= 3);
        ajouter->click();
    }
    EXPECT_EQ(Colonne(0), (QStringList{"Appli 1", "Appli 2", "Appli 3", "Appli 4"}));
    EXPECT_EQ(Colonne(1), (QStringList{"", "X", "", ""}));
    EXPECT_EQ(Colonne(3), (QStringList{"", "", "X", "X"}));
    messages.textes.clear();
    // No answer is prepared this time, because a fifth application must bring the message and not
    // the window.
    ajouter->click();
    EXPECT_EQ(messages.textes, QStringList{QStringLiteral(
                                   "Vous ne pouvez plus ajouter d'applications externes (Nombre "
                                   "limité à 4), vous devez d'abord en supprimer une.")});

    // Any row can be modified; emptying its path removes it, the others keep their flags.
    EXPECT_FALSE(fenetre->Bt_ModifierAppli->isEnabled());
    fenetre->GrilleAppliTraitement->selectRow(1);
    ASSERT_TRUE(fenetre->Bt_ModifierAppli->isEnabled());
    RemplirAppli(QStringLiteral("Appli 2"), QString(), true, false);
    fenetre->Bt_ModifierAppli->click();
    EXPECT_EQ(Colonne(0), (QStringList{"Appli 1", "Appli 3", "Appli 4"}));
    // The flags have moved up with their rows: the X of Appli 3 is now in the second row.
    EXPECT_EQ(Colonne(3), (QStringList{"", "X", "X"}));

    // Closing and opening again must bring back the same rows in the same order, paths and RAW
    // flags included.
    Fermer();
    Ouvrir();
    EXPECT_EQ(Colonne(0), (QStringList{"Appli 1", "Appli 3", "Appli 4"}));
    EXPECT_EQ(Colonne(2), (QStringList{"/opt/appli1", "/opt/appli3", "/opt/appli4"}));
    EXPECT_EQ(Colonne(3), (QStringList{"", "X", "X"}));
}

TEST_F(Preferences, RawFilesGoToTheFirstApplicationThatTakesThem) {
    const fs::path trace = home.path() / "trace.txt";
    // Writes a small shell script that puts its own name and its first argument in the trace file,
    // which tells both which application ran and on what file.
    const auto script = [&](const std::string &nom) {
        const fs::path chemin = home.path() / nom;
        WriteFileText(chemin, "#!/bin/sh\necho " + nom + " \"$1\" > " + trace.string() + "\n");
        ::chmod(chemin.c_str(), 0755);
        return Q(chemin);
    };
    // The application without the RAW flag comes first, so simply taking the first row would leave
    // "visionneuse" in the trace.
    RemplirAppli(QStringLiteral("Visionneuse"), script("visionneuse"), false, false);
    Bouton("Bt_AjouterAppli")->click();
    RemplirAppli(QStringLiteral("Developpeur"), script("developpeur"), false, true);
    Bouton("Bt_AjouterAppli")->click();

    const fs::path raw = home.path() / "photo.CR2";
    WriteFileText(raw, "raw");
    fenetre->ApercuImageDemandeTraiteRaW(nullptr, Q(raw));
    // The script runs in its own process, so its file is waited for, up to 200 times 20 ms, or 4
    // seconds.
    for (int i = 0; i < 200 && !fs::exists(trace); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The shell creates the file before echo writes to it, so it can exist while still empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(vistarel::test::ReadFileText(trace), "developpeur " + raw.string() + "\n");

    // Without an application for RAW files the user is told, and nothing starts.
    fenetre->GrilleAppliTraitement->selectRow(1);
    // Same name and path with the RAW flag off, which leaves no row that takes RAW files.
    RemplirAppli(QStringLiteral("Developpeur"), script("developpeur"), false, false);
    fenetre->Bt_ModifierAppli->click();
    messages.textes.clear();
    fenetre->ApercuImageDemandeTraiteRaW(nullptr, Q(raw));
    ASSERT_EQ(messages.textes.size(), 1);
    EXPECT_TRUE(messages.textes.first().contains(QStringLiteral("RAW")));
}

TEST(AidePreferences, EachSubPageOpensItsOwnTopic) {
    QStringList sujets;
    // Six values, from -1 (no sub-page selected) to 4; six topics left after removing duplicates
    // means that no two are the same.
    for (int i = -1; i < 5; ++i)
        sujets << SujetAidePreferences(i);
    sujets.removeDuplicates();
    EXPECT_EQ(sujets.size(), 6);
    EXPECT_TRUE(SujetAidePreferences(3).contains(QStringLiteral("Application externe")));
    EXPECT_TRUE(SujetAidePreferences(2).contains(QStringLiteral("Fichiers affichés")));
    EXPECT_EQ(SujetAidePreferences(-1),
              QStringLiteral("::/Vistarel.html#1.Ce qu'il vous permet de faire :|outline"));
}

TEST(ApplisExternes, TheRawFlagChoosesAndIncompleteRowsGo) {
    using vistarel::browser::TAppliExterne;
    // The first row has the RAW flag but no path, so it must be passed over for the third.
    const QList<TAppliExterne> applis{{"Sans chemin", false, "", true},
                                      {"Defaut", true, "/bin/a", false},
                                      {"Raw", false, "/bin/b", true}};
    EXPECT_EQ(vistarel::browser::RangerApplis(applis).size(), 2);
    EXPECT_EQ(vistarel::browser::AppliPourRaw(applis)->Nom, QStringLiteral("Raw"));
    // With the third row left out, one row lacks a path and the other the flag, and neither serves
    // as a fallback.
    EXPECT_FALSE(vistarel::browser::AppliPourRaw({applis[0], applis[1]}).has_value());
    // Turning the rows into cells and back must lose nothing, even for the row without a path.
    const auto cellules = vistarel::browser::CellulesDepuisApplis(applis);
    EXPECT_EQ(vistarel::browser::ApplisDepuisCellules(cellules), applis);
}

} // namespace
