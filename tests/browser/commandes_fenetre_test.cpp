// The main window's commands from their menus and buttons, with fakes in place of the print
// dialog, the desktop's launcher and the drives: each entry does what it says, and the
// refusals say why.
#include "browser/commands/services_commandes.h"
#include "browser/main_window/ouverture_outils_photo.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/desktop_launcher_fake.h"
#include "platform/file_names.h"
#include "platform/photo_printing_fake.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/pixel_oracle.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vistarel::test::fenetre;
using vistarel::platform::FakeDesktopLauncher;
using vistarel::platform::FakePhotoPrinting;
using vistarel::platform::LaunchResult;

namespace {

// Each test gets an opened window whose printing and desktop services are replaced by fakes that
// record what they are asked. A test marks files, sets off a command through its button or menu
// entry, waits with Attendre if the work goes on after the click, then reads the fakes, the files
// in its temporary folder and the last message.
class CommandesFenetre : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        Ouvrir();
        // Stopped so that the entry a test puts by hand in ListeThreadsCopie, with a null pointer
        // in place of a thread, stays there untouched until the test removes it.
        fenetre->TimerLanceurCopies->stop();
        auto impression = std::make_unique<FakePhotoPrinting>();
        // The fake dialog prints into this file, which the tests then look for or render.
        impression->pdfFile = Q(dossier / "sortie.pdf");
        impression->resolution = 72;
        // The window's services take ownership just below; the plain pointer is kept to read the
        // records and is valid only as long as the window keeps this fake.
        printer = impression.get();
        fenetre->ServicesCommandes->Impression = std::move(impression);
        auto bureau = std::make_unique<FakeDesktopLauncher>();
        launcher = bureau.get();
        fenetre->ServicesCommandes->Bureau = std::move(bureau);
    }
    void TearDown() override {
        // Emptied before the window is torn down, in case a test stopped halfway with its false
        // entry still in the queue.
        ListeThreadsCopie.clear();
        FenetrePrincipale::TearDown();
    }
    // Runs a command and waits for its end (its worker, its message).
    bool Attendre(const std::function<void()> &commande) {
        // The spy is set before the command runs: a command that ends within the click itself
        // would otherwise have sent its signal too early to be counted. The result is false if
        // nothing comes within 30 seconds.
        QSignalSpy fin(fenetre.get(), &TFen_VisuApercus::CommandeTerminee);
        commande();
        return QTest::qWaitFor([&] { return fin.count() > 0; }, 30000);
    }
    void Marquer(const QStringList &fichiers) {
        for (const QString &f : fichiers)
            fenetre->ListeMarques->Ajouter(f);
    }
    // A solid photo written by Qt (PATH holds no tools here).
    QString Photo(const std::string &nom, const char *couleur = "#3080c0") {
        const fs::path f = dossier / nom;
        // Qt chooses the file format from the extension in the name, so the same helper writes
        // JPEG, PNG and TIFF files.
        QImage image(90, 60, QImage::Format_RGB32);
        image.fill(QColor(QLatin1String(couleur)));
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(image.save(Q(f)));
        return Q(f);
    }
    QString Message() const { return fenetre->ServicesCommandes->DernierMessage; }
    // The window shown on the photos' folder, its page filled.
    void MontrerLeDossier() {
        fenetre->resize(1000, 700);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        // Showing the window may already start filling a page. That must be over before the
        // photos' folder is asked for, so that the second wait concerns the folder's own page.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre->RemplissagePage->EnCours(); }, 30000));
        ASSERT_TRUE(fenetre->TrouveFichier(Q(dossier.path()), false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre->RemplissagePage->EnCours(); }, 30000));
    }

    TempDir dossier;
    // Neither pointer owns its fake: both belong to the window's services.
    FakePhotoPrinting *printer = nullptr;
    FakeDesktopLauncher *launcher = nullptr;
};

// The TIFF is marked between the two others to show that it is left out of the print while the
// rest goes through.
TEST_F(CommandesFenetre, ImprimerPasseLesPhotosImprimablesAuDialogue) {
    const QString jpeg = Photo("a.jpg"), png = Photo("b.png"), tiff = Photo("c.tif");
    Marquer({jpeg, tiff, png});
    ASSERT_TRUE(fenetre->Tb_Bt_Imprimer->isEnabled());
    ASSERT_TRUE(Attendre([&] { fenetre->Tb_Bt_Imprimer->click(); }));
    // One entry is added for each time the dialog is used, holding the number of photos it was
    // given: 2 of the 3 marked.
    EXPECT_EQ(printer->counts, QList<int>{2});
    EXPECT_TRUE(QFileInfo::exists(Q(dossier / "sortie.pdf")));
    EXPECT_EQ(fenetre->StatusPanel0->text(),
              QStringLiteral("2 photos envoyées à l'impression sur 2 pages."));

    // The list's page button does the same.
    ASSERT_TRUE(Attendre([&] { fenetre->Bt_ImprimerListe->click(); }));
    // The record grows with each print, so the second button adds a second 2.
    EXPECT_EQ(printer->counts, (QList<int>{2, 2}));
}

// A marked photo that cannot be read is left off the pages, and the closing message names it
// with its reason.
TEST_F(CommandesFenetre, ImprimerNommeLesFichiersIllisiblesAvecLeurRaison) {
    WriteFileText(dossier / "texte.jpg", "pas une photo");
    WriteFileText(dossier / "vide.jpg", "");
    Marquer({Photo("a.jpg"), Q(dossier / "texte.jpg"), Q(dossier / "vide.jpg"),
             Q(dossier / "absente.png")});
    ASSERT_TRUE(Attendre([&] { fenetre->Tb_Bt_Imprimer->click(); }));
    // All four files reach the dialog, because their extensions are printable; that three of them
    // cannot be read is found out only afterwards, hence "1 sur 4" in the message.
    EXPECT_EQ(printer->counts, QList<int>{4});
    const QString m = Message();
    EXPECT_TRUE(m.startsWith(QStringLiteral("Photos imprimées : 1 sur 4 ; ces fichiers "
                                            "n'ont pas pu être lus :\n")))
        << m.toStdString();
    // Three different failures, each with its own reason: content that is not a picture, an empty
    // file and a file that does not exist.
    for (const QString &ligne :
         {Q(dossier / "texte.jpg") + QStringLiteral(" : « texte.jpg » n'est pas une image "
                                                    "lisible"),
          Q(dossier / "vide.jpg") + QStringLiteral(" : « vide.jpg » est un fichier vide"),
          Q(dossier / "absente.png") + QStringLiteral(" : Impossible de lire « absente.png » : "
                                                      "Fichier introuvable")})
        EXPECT_TRUE(m.contains(ligne)) << m.toStdString();
}

TEST_F(CommandesFenetre, ImprimerRienDImprimableLeDitSansDialogue) {
    Marquer({Photo("c.tif"), Q(dossier / "film.mp4")});
    // Clicked without Attendre, since the refusal is given before the click returns and the
    // message can be read at once.
    fenetre->Tb_Bt_Imprimer->click();
    EXPECT_TRUE(printer->counts.isEmpty());
    EXPECT_TRUE(Message().contains(QStringLiteral("Aucune des photos sélectionnées")))
        << Message().toStdString();
}

TEST_F(CommandesFenetre, CarteEtOuvertureDuFichier) {
    // The coordinates come with a decimal comma, as shown in French, and must reach the map's
    // address with a point: a comma there separates latitude from longitude.
    fenetre->ApercuImageDemandeAfficheGPS(nullptr, Q(dossier / "a.jpg"), QStringLiteral("48,8566"),
                                          QStringLiteral("2,3522"));
    ASSERT_EQ(launcher->urls.size(), 1);
    EXPECT_TRUE(launcher->urls[0].toString().endsWith(
        QStringLiteral("maps/place/48.8566,2.3522/@48.8566,2.3522,1538m/data=!3m1!1e3")));

    // A file no program handles: the message, not a success.
    launcher->fileResult = LaunchResult::NoApplication;
    const QString notes = Q(dossier / "notes.xyz");
    WriteFileText(dossier / "notes.xyz", "x");
    fenetre->ApercuImageDemandeAffichage(nullptr, notes);
    // The desktop was asked to open the file, once; its answer that no application handles it is
    // what produces the message.
    EXPECT_EQ(launcher->files, QStringList{notes});
    EXPECT_EQ(Message(), QStringLiteral("Vous n'avez pas défini d'application pour ouvrir ce "
                                        "type de fichier.\nPour cela ouvrez les <Préférences> - "
                                        "<Applications Externes>."));
    // A photo goes to the viewer, not to the desktop.
    int visionneuse = 0;
    QObject::connect(fenetre.get(), &TFen_VisuApercus::DemandeAffichageApercu,
                     [&](TApercuImage *) { ++visionneuse; });
    // The file does not exist: the extension alone, here in upper case, sends it to the viewer.
    fenetre->ApercuImageDemandeAffichage(nullptr, Q(dossier / "a.JPG"));
    EXPECT_EQ(visionneuse, 1);
    // The count is still 1, from the ".xyz" file, so the photo did not go to the desktop as well.
    EXPECT_EQ(launcher->files.size(), 1);
}

// The two marked files have the same name in different folders and different contents, so a
// transfer that overwrote one with the other would be seen.
TEST_F(CommandesFenetre, TransfertPhotoBoxDuBouton) {
    fs::create_directories(dossier / "x");
    const QString a = Photo("a.jpg", "#ff0000");
    const QString b = Q(dossier / "x" / "a.jpg");
    WriteFileText(dossier / "x" / "a.jpg", "autre contenu");
    Marquer({a, b});

    // No folder chosen: said so, nothing copied.
    fenetre->RepertoirePhotoBox->setText(QString());
    fenetre->Tb_Bt_tranferPhotoBox->click();
    EXPECT_TRUE(Message().contains(QStringLiteral("Vous n'avez pas sélectionné le répertoire")));

    fs::create_directories(dossier / "box");
    // This file is not among the marked ones, so it is what the transfer wants to clear from the
    // folder, after asking.
    WriteFileText(dossier / "box" / "vieux.jpg", "deja transfere");
    fenetre->RepertoirePhotoBox->setText(Q(dossier / "box"));
    // Deleted for good: the test's home has no trash.
    fenetre->EffacerCorbeille->setChecked(false);
    // "Abandonner": nothing deleted, nothing copied.
    const auto repondre = [&](const char *bouton) {
        // The click is put off until the dialog's own event loop runs, as the signal comes while
        // it is being opened. Tying the timer to the dialog cancels the click if the dialog goes
        // first. The connection is returned so that the caller can remove it; otherwise the answer
        // would also be given to the next question.
        return QObject::connect(
            fenetre.get(), &TFen_VisuApercus::FenetreOperationOuverte, [bouton](QDialog *d) {
                QTimer::singleShot(0, d, [d, bouton] {
                    auto *b = d->findChild<QAbstractButton *>(QString::fromUtf8(bouton));
                    ASSERT_NE(b, nullptr);
                    b->click();
                });
            });
    };
    auto lien = repondre("Abandonner");
    // No wait is needed here: the question is answered and the command given up before the click
    // returns. This is the other button for the same transfer.
    fenetre->Bt_TransfertPhotoBox->click();
    QObject::disconnect(lien);
    EXPECT_TRUE(fs::exists(dossier / "box" / "vieux.jpg"));
    // The old file is still alone in the folder, so the copy had not started before the question
    // was answered.
    EXPECT_EQ(vistarel::test::EntryCount(dossier / "box"), 1u);

    lien = repondre("Continuer");
    ASSERT_TRUE(Attendre([&] { fenetre->Tb_Bt_tranferPhotoBox->click(); }));
    QObject::disconnect(lien);
    // Once the transfer is accepted, the unmarked file goes and both photos arrive. The first
    // keeps its name; the second, whose name is taken by then, becomes a-0001.jpg, and the message
    // tells of the new name.
    EXPECT_FALSE(fs::exists(dossier / "box" / "vieux.jpg"));
    const auto octets = [](const fs::path &f) { return vistarel::test::ReadFileBytes(f); };
    EXPECT_EQ(octets(dossier / "a.jpg"), octets(dossier / "box" / "a.jpg"));
    EXPECT_EQ(octets(dossier / "x" / "a.jpg"), octets(dossier / "box" / "a-0001.jpg"));
    EXPECT_TRUE(Message().contains(QStringLiteral("a-0001.jpg"))) << Message().toStdString();
}

// Names that are not UTF-8 (an old card's Latin-1): a marked photo of such a name does not
// make every such file of the folder count as marked; the old one is cleared, after the
// question, and the marked one transferred.
TEST_F(CommandesFenetre, TransfertPhotoBoxDeNomsQuiNeSontPasUtf8) {
    fs::create_directories(dossier / "box");
    // The byte E9 is "é" in Latin-1, but followed by "t" it is not valid UTF-8. The escape ends
    // before the "t", which is not a hexadecimal digit.
    WriteFileText(dossier / "photo \xe9t\xe9.jpg", "photo marquee");
    WriteFileText(dossier / "box" / "vieux \xe9t\xe9.jpg", "deja transfere");
    // Q() would replace the invalid bytes and lose the real name, so the path goes through
    // PathFromNative, which must let the command find the file again.
    Marquer({vistarel::platform::PathFromNative(dossier / "photo \xe9t\xe9.jpg")});
    fenetre->RepertoirePhotoBox->setText(Q(dossier / "box"));
    fenetre->EffacerCorbeille->setChecked(false);
    int questions = 0;
    const auto lien = QObject::connect(
        fenetre.get(), &TFen_VisuApercus::FenetreOperationOuverte, [&](QDialog *d) {
            ++questions;
            QTimer::singleShot(0, d, [d] {
                auto *b = d->findChild<QAbstractButton *>(QStringLiteral("Continuer"));
                ASSERT_NE(b, nullptr);
                b->click();
            });
        });
    ASSERT_TRUE(Attendre([&] { fenetre->Tb_Bt_tranferPhotoBox->click(); }));
    QObject::disconnect(lien);
    // Exactly one question: the old file was recognised as not marked. Had it been taken for a
    // marked one, there would have been nothing to clear and nothing to ask.
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(fs::exists(dossier / "box" / "vieux \xe9t\xe9.jpg"));
    // The copy is looked up under the same raw bytes, so a name changed on the way would fail
    // here.
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "box" / "photo \xe9t\xe9.jpg"),
              "photo marquee");
}

TEST_F(CommandesFenetre, EjecterDisqueSeulementSansCopieEnFile) {
    vistarel::platform::RemovableDrive carte;
    carte.disk = QStringLiteral("/dev/sdc");
    carte.devices = {QStringLiteral("/dev/sdc1")};
    carte.mountPoints = {QStringLiteral("/media/u/CARTE")};
    QList<vistarel::platform::RemovableDrive> disques;
    // The list is captured by reference: changing "disques" later is like plugging in a drive,
    // without replacing the function.
    fenetre->ServicesCommandes->DisquesAmovibles = [&] { return disques; };
    QList<QStringList> appels;
    // Nothing is really run. The arguments are recorded and a success is reported, because the
    // second step of the ejection is expected only after the first has worked.
    fenetre->ServicesCommandes->Executant = [&](const QString &, const QStringList &arguments) {
        appels << arguments;
        vistarel::platform::ConsoleResult r;
        r.started = r.finished = true;
        r.exitCode = 0;
        return r;
    };
    // The popup is asked for each time, so that its entry matches the drives present at that
    // moment. A hidden entry and a missing one both give null.
    const auto sousMenu = [&]() -> QMenu * {
        for (QAction *a : fenetre->MonShellTreeView1Popup()->actions())
            if (a->objectName() == QLatin1String("Ejecterdisque1"))
                return a->isVisible() ? a->menu() : nullptr;
        return nullptr;
    };
    EXPECT_EQ(sousMenu(), nullptr); // no drive, no item
    disques = {carte};
    QMenu *menu = sousMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    // The entry is labelled with the place where the drive is mounted, not with its device name.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("/media/u/CARTE"));

    // A copy in the queue: refused, nothing run.
    ListeThreadsCopie.append({QStringLiteral("copie"), nullptr});
    // The refusal comes before the trigger returns, so the empty list of calls can be checked
    // straight away.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(appels.isEmpty());
    EXPECT_TRUE(Message().contains(QStringLiteral("copie de photos est actuellement en cours")));
    ListeThreadsCopie.clear();

    // The path is set by hand, since the command needs one while the fixture's PATH holds no
    // tools. It goes only to the fake above.
    CheminUdisksctl = QStringLiteral("/usr/bin/udisksctl");
    menu = sousMenu();
    ASSERT_TRUE(Attendre([&] { menu->actions()[0]->trigger(); }));
    // The order matters: the file system is unmounted first, then the drive is switched off. The
    // message that it can be removed comes after both.
    ASSERT_EQ(appels.size(), 2);
    EXPECT_EQ(appels[0].first(), QStringLiteral("unmount"));
    EXPECT_EQ(appels[1].first(), QStringLiteral("power-off"));
    EXPECT_TRUE(Message().contains(QStringLiteral("peut être retiré")));
}

TEST_F(CommandesFenetre, OutilsEtAProposOuvrentLeurFenetre) {
    QMenu *aide = fenetre->menuBar()->findChild<QMenu *>(QStringLiteral("MenuAide"));
    ASSERT_NE(aide, nullptr);
    QAction *aPropos = nullptr;
    for (QAction *a : aide->actions())
        if (a->text() == QStringLiteral("À propos de l'application"))
            aPropos = a;
    ASSERT_NE(aPropos, nullptr);
    bool ouverte = false;
    // Prepared before the menu entry is triggered, because a modal dialog keeps the trigger from
    // returning until it is closed. The timer fires inside the dialog's event loop, notes that the
    // dialog is visible and closes it.
    QTimer::singleShot(0, fenetre.get(), [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w);
                d && d->isVisible() && d->objectName() == QLatin1String("Fen_Apropos")) {
                ouverte = true;
                d->reject();
            }
    });
    aPropos->trigger();
    EXPECT_TRUE(ouverte);
}

} // namespace

namespace {

// Each photo has one solid colour of its own, so its presence on the sheet can be told by counting
// pixels, without knowing where its cell lies.
TEST_F(CommandesFenetre, PlancheContactDuMenuPeinteDepuisLesCadres) {
    const char *couleurs[] = {"#ff0000", "#00ff00", "#0000ff"};
    for (int i = 0; i < 3; ++i)
        Photo("p" + std::to_string(i) + ".jpg", couleurs[i]);
    // An ASSERT that fails in the helper only leaves the helper; this wrapper makes the test stop
    // too.
    ASSERT_NO_FATAL_FAILURE(MontrerLeDossier());
    QAction *copier = fenetre->findChild<QAction *>(QStringLiteral("CopierPlancheContact"));
    ASSERT_NE(copier, nullptr);
    ASSERT_TRUE(copier->isEnabled());
    // A window above the thumbnails must not reach the sheet.
    QWidget dessus;
    // Magenta is none of the photos' colours. If the sheet were taken from the screen and not
    // painted from the cells, this colour would be on it.
    dessus.setStyleSheet(QStringLiteral("background: #ff00ff"));
    dessus.setAutoFillBackground(true);
    dessus.setGeometry(fenetre->geometry());
    dessus.show();
    ASSERT_TRUE(Attendre([&] { copier->trigger(); }));
    const QImage planche = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(planche.isNull());
    // For people to look at.
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    planche.save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/planche_contact.png"));
    const QRect dernier = fenetre->ListeDesAppercus.at(fenetre->NbApercus - 1)->geometry();
    // QRect's right() is the last column inside the cell, so + 2 leaves one more pixel after it: a
    // cell from 100 to 199 gives a width of 201, columns 0 to 200. The height follows the same
    // rule.
    EXPECT_EQ(planche.size(), QSize(dernier.right() + 2, dernier.bottom() + 2));
    int trouves[3] = {0, 0, 0}, magenta = 0;
    for (int y = 0; y < planche.height(); ++y)
        for (int x = 0; x < planche.width(); ++x) {
            const QRgb p = planche.pixel(x, y);
            // JPEG moves a solid colour by a few levels.
            for (int i = 0; i < 3; ++i) {
                const QColor c(QLatin1String(couleurs[i]));
                // The comparison adds 1 for a pixel whose three channels are all within 11 levels
                // of the photo's colour.
                trouves[i] += std::abs(qRed(p) - c.red()) < 12 &&
                              std::abs(qGreen(p) - c.green()) < 12 &&
                              std::abs(qBlue(p) - c.blue()) < 12;
            }
            // Compared exactly, unlike the photos: the covering window's colour has not been
            // through JPEG.
            magenta += QColor(p) == QColor(0xff, 0x00, 0xff);
        }
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(trouves[i], 100) << couleurs[i];
    EXPECT_EQ(magenta, 0);
}

// The sheet printed (here to a PDF, as "Imprimer dans un fichier" does) as it is shown: its
// page is turned as the sheet is, and the sheet upright on it, never turned to fit a page.
TEST_F(CommandesFenetre, PlancheContactImprimeeCommeElleSeVoit) {
    // The fixture empties PATH: poppler's renderer is looked for where Debian puts it.
    std::string pdftoppm;
    // The first folder that has the program wins, since the later ones are tried only while the
    // path is empty.
    for (const char *dossierOutil : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (pdftoppm.empty() &&
            QFileInfo(QString::fromLatin1(dossierOutil) + QStringLiteral("/pdftoppm"))
                .isExecutable())
            pdftoppm = std::string(dossierOutil) + "/pdftoppm";
    if (pdftoppm.empty()) {
        // A missing tool fails the test under CI, where a skip could go unnoticed, but only skips
        // it elsewhere.
        if (vistarel::test::RunningInCI())
            GTEST_FAIL() << "pdftoppm (poppler-utils) missing under CI";
        GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    }
    // Four different colours, so that the sheet and the same sheet turned by a quarter do not look
    // alike.
    const char *couleurs[] = {"#ff0000", "#00ff00", "#0000ff", "#ffff00"};
    for (int i = 0; i < 4; ++i)
        Photo("p" + std::to_string(i) + ".jpg", couleurs[i]);
    ASSERT_NO_FATAL_FAILURE(MontrerLeDossier());
    QAction *copier = fenetre->findChild<QAction *>(QStringLiteral("CopierPlancheContact"));
    QAction *imprimer = fenetre->findChild<QAction *>(QStringLiteral("ImprimerPlancheContact"));
    ASSERT_NE(copier, nullptr);
    ASSERT_NE(imprimer, nullptr);
    ASSERT_TRUE(Attendre([&] { copier->trigger(); }));
    const QImage planche =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(planche.isNull());
    // The test relies on this: with a sheet taller than wide, a page wider than tall would no
    // longer show that the page follows the sheet.
    ASSERT_GT(planche.width(), planche.height()); // the page of thumbnails is wide
    ASSERT_TRUE(Attendre([&] { imprimer->trigger(); }));
    EXPECT_EQ(fenetre->StatusPanel0->text(),
              QStringLiteral("1 planche contact de 4 photos envoyée à l'impression sur 1 "
                             "page."));

    // The page as a reader of the PDF draws it.
    const std::string pdf = (dossier / "sortie.pdf").string();
    const std::string rendu = (dossier / "page").string();
    // With "-singlefile" the output gets no page number, so the picture is exactly the given name
    // plus ".png". Thirty dots per inch are enough for shapes and solid colours, and keep the
    // pixel loops short.
    ASSERT_EQ(vistarel::test::RunCommand({pdftoppm, "-r", "30", "-png", "-singlefile", pdf, rendu})
                  .exitCode,
              0);
    QImage page(QString::fromStdString(rendu + ".png"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    page.save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/planche_contact_pdf.png"));
    // The page itself must be wide; a sheet turned to fit a tall page is ruled out further down.
    EXPECT_GT(page.width(), page.height()) << "page en portrait";
    // The printed part: what is not the paper's white.
    QRect imprime;
    // The rectangle starts empty and grows by uniting it with each pixel darker than 240, ending
    // as the smallest one around everything printed. The margin below 255 ignores near-white
    // traces.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 240)
                imprime |= QRect(x, y, 1, 1);
    ASSERT_FALSE(imprime.isEmpty());
    const double ratioPlanche = double(planche.width()) / planche.height();
    // The printed part must keep the sheet's proportions to within a tenth, which leaves room for
    // the rounding of a coarse rendering.
    EXPECT_NEAR(double(imprime.width()) / imprime.height(), ratioPlanche, 0.1 * ratioPlanche);
    // Upright: the printed part looks like the sheet far more than like the sheet turned.
    const QImage imprimee = page.copy(imprime);
    // Gives the mean difference per colour channel, from 0 for equal pictures to 255. The
    // reference is first stretched to the printed part's size without regard to its shape, so that
    // the turned sheet can be compared pixel by pixel as well.
    const auto ecart = [&imprimee](const QImage &reference) {
        const QImage r =
            reference.scaled(imprimee.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double somme = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                const QRgb a = imprimee.pixel(x, y), b = r.pixel(x, y);
                somme += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
            }
        return somme / (3.0 * r.width() * r.height());
    };
    const double droite = ecart(planche);
    const double tournee = ecart(planche.transformed(QTransform().rotate(90)));
    // A ratio and not a fixed limit, because rendering and scaling blur both comparisons: with a
    // difference of 10 upright, the turned sheet must be beyond 20.
    EXPECT_LT(droite * 2, tournee) << droite << " / " << tournee;
}

// A file of the page that gives no picture shows the damaged-file picture on the sheet, as on
// the page, and the closing message names it with its reason.
TEST_F(CommandesFenetre, PlancheContactNommeLesFichiersIllisibles) {
    Photo("p.jpg");
    // The right extension with text inside: the file gets a cell on the page like a photo, and
    // fails only when it is read.
    WriteFileText(dossier / "texte.jpg", "pas une photo");
    fenetre->resize(1000, 700);
    fenetre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    ASSERT_TRUE(fenetre->TrouveFichier(Q(dossier.path()), false));
    // The sheet is made from the page's cells, so the page must be filled before the command is
    // triggered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre->RemplissagePage->EnCours(); }, 30000));
    QAction *copier = fenetre->findChild<QAction *>(QStringLiteral("CopierPlancheContact"));
    ASSERT_NE(copier, nullptr);
    ASSERT_TRUE(Attendre([&] { copier->trigger(); }));
    // One unreadable file does not stop the sheet from being made and copied.
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    // The whole message is compared, which also shows that the readable p.jpg is not named in it.
    EXPECT_EQ(Message(), QStringLiteral("La planche contact a été copiée dans le presse-papiers.\n"
                                        "Ces fichiers n'ont pas pu être lus : leur case montre "
                                        "l'image d'un fichier endommagé.\n") +
                             Q(dossier / "texte.jpg") +
                             QStringLiteral(" : « texte.jpg » n'est pas une image lisible : son "
                                            "format est inconnu ou le fichier est endommagé."));
}

} // namespace

namespace {

// The tool windows open on the marked list from their menu entries; after resizing, "Non"
// to keeping the list empties it.
TEST_F(CommandesFenetre, OutilsPhotoDuMenuSurLaListeMarquee) {
    Marquer({Q(dossier / "a.jpg"), Q(dossier / "b.jpg")});
    TOuvertureOutilsPhoto &o = OuvertureOutilsPhoto();
    // A copy of the real openers, put back in the last line. The ones set here refer to local
    // variables of this test and must not be called after it.
    const TOuvertureOutilsPhoto avant = o;
    QStringList ouvertures;
    // Becomes null by itself once the window is deleted, which happens after each close.
    QPointer<QWidget> derniere;
    // Records the tool and the number of photos, then returns a real window: the main window must
    // have something whose closing it can follow, since its question after resizing depends on it.
    const auto fausse = [&](const QString &nom, const QStringList &photos) {
        ouvertures << nom + QLatin1Char(':') + QString::number(photos.size());
        auto *w = new QWidget(fenetre.get(), Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        derniere = w;
        return w;
    };
    o.Tagger = [&](QWidget *, const QStringList &p) { return fausse(QStringLiteral("tag"), p); };
    o.Patchwork = [&](QWidget *, const QStringList &p) {
        return fausse(QStringLiteral("patchwork"), p);
    };
    // One opener serves two menu entries; the flag tells resizing from cropping, and is recorded
    // under two names.
    o.Recadrer = [&](QWidget *, const QStringList &p, bool redimensionner) {
        return fausse(redimensionner ? QStringLiteral("resize") : QStringLiteral("crop"), p);
    };
    QMenu *gerer = fenetre->menuBar()->findChild<QMenu *>(QStringLiteral("MenuGererPhotosMenu"));
    ASSERT_NE(gerer, nullptr);
    // The entry is found by its visible text. The result is false when there is none, so a renamed
    // entry fails the test instead of being passed over.
    const auto declencher = [&](const char *texte) {
        for (QAction *a : gerer->actions())
            if (a->text() == QString::fromUtf8(texte)) {
                a->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(declencher("Tagger les photos sélectionnées"));
    derniere->close();
    ASSERT_TRUE(declencher("Recadrer les photos sélectionnées"));
    derniere->close();
    ASSERT_TRUE(declencher("Créer un Patchwork avec les photos sélectionnées."));
    derniere->close();
    // Each tool received both photos, so closing the earlier windows did not empty the marked
    // list.
    EXPECT_EQ(ouvertures, (QStringList{QStringLiteral("tag:2"), QStringLiteral("crop:2"),
                                       QStringLiteral("patchwork:2")}));

    // Resizing: once the window has closed, the question; "Non" empties the list.
    const auto lien =
        QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreOperationOuverte, [](QDialog *d) {
            // Answers once the dialog's event loop runs. It is connected only now, as the three
            // tools above are closed without a question being expected.
            QTimer::singleShot(0, d, [d] {
                if (auto *b = d->findChild<QAbstractButton *>(QStringLiteral("Non")))
                    b->click();
            });
        });
    ASSERT_TRUE(declencher("Redimensionner les photos sélectionnées"));
    derniere->close();
    // The question and its answer pass through the event loop after the close, so the emptied list
    // is waited for, up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fenetre->FichiersMarques().isEmpty(); }, 5000));
    QObject::disconnect(lien);
    o = avant;
}

} // namespace
