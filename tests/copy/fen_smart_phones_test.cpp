// The smartphone window offscreen against the in-memory device: which devices it lists, the
// sorted listing and the navigation, the selection buttons, the previews, the fetch into the
// staging folder with its failures and its stop within a file, the refusal while a copy reads
// the staging folder, and a long or slow listing that leaves the window responsive.
#include "copy/fen_smart_phones.h"

#include "app/utilitaires.h"
#include "copy/thread_copier_photos.h"
#include "copy/vue_apercu_appareil.h"
#include "platform/jpeg.h"
#include "platform/portable_devices_fake.h"
#include "tests/copy/appareils_test_helpers.h"
#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <filesystem>

using vistarel::copie::TEtatTransfert;
using vistarel::copie::TRapportTransfert;
using vistarel::platform::FakePortableDevices;
using vistarel::platform::PortableDeviceInfo;
using vistarel::test::ScopedProgramHome;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;
using vistarel::test::appareils::Capturer;
using vistarel::test::appareils::Element;
using vistarel::test::appareils::Lire;
using vistarel::test::appareils::Octets;

namespace {

// Keeps the event loop turning while it waits, so that results sent by the device thread can reach
// the window. It gives false after 20 seconds, which the caller has to check.
template <typename F> bool Jusqua(F condition) {
    return QTest::qWaitFor(condition, 20000);
}

// A single colour keeps the data small; the tests that use it look at the size of the preview,
// since JPEG does not keep colours exactly.
QByteArray Jpeg(int largeur, int hauteur, QColor couleur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    EXPECT_TRUE(vistarel::jpeg::EncodeToBytes(image, 90, octets));
    return octets;
}

// Used for PNG and TIFF, written through Qt, whose pixels come back unchanged and can be compared
// exactly.
QByteArray Image(int largeur, int hauteur, QColor couleur, const char *format) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&tampon, format));
    return octets;
}

// Captions in the order shown, so the comparison checks the sorting as well as the content.
QStringList Legendes(const QTreeWidget *liste) {
    QStringList r;
    for (int i = 0; i < liste->topLevelItemCount(); ++i)
        r << liste->topLevelItem(i)->text(0);
    return r;
}

// Blocks the device thread at a chosen point until the test lets it go on.
struct Barriere {
    // Written by the device thread and read by the test, hence atomic.
    std::atomic<bool> atteinte{false};
    QSemaphore passage;
    // Raises the flag before waiting: once the test sees it, the device is at the chosen point.
    // The wait is limited to 20 seconds so that a test that fails before releasing it does not
    // block for good. The object is a local of the test, so the test releases it and lets the
    // device work end before returning.
    void Attendre() {
        atteinte = true;
        passage.tryAcquire(1, 20000);
    }
};

// The fake device lives in a State shared by pointer. The window makes a new FakePortableDevices
// on it when needed, while the test keeps the same State to add files, set hooks and read the
// counters. sessionsOpened counts all openings so far and openSessions those still open, so the
// latter must be back at 0 when the work is done.
class FenetreSmartPhones : public ::testing::Test {
protected:
    void SetUp() override {
        InitialiserUtilitaires();
        ListeThreadsCopie.clear();
        ListeFichiersSmartPhones.clear();
        // These globals carry the result of the fetch to the copy window, so they are cleared to
        // keep one test from seeing the files of another.
        TailleFichiersSmartPhones = 0;
        ExtensionsPhotos = {"JPG", "JPEG", "PNG", "TIF", "TIFF"};
        ExtensionsVideos = {"MTS", "MOV", "MP4"};
        etat = std::make_shared<FakePortableDevices::State>();
        FakePortableDevices::Device phone;
        // The "usb:" start of the port is what gets this device into the window's list.
        phone.info = {QStringLiteral("Pixel 7"), QStringLiteral("usb:001,007"), QString(), false};
        etat->devices.append(phone);
    }
    void TearDown() override {
        // The window goes first, while the device state, the home folder and the global lists it
        // may still use are there.
        fenetre.reset();
        ListeThreadsCopie.clear();
    }

    // A reference into the device list: adding a device can move the list's contents, so it must
    // not be kept across such an addition.
    FakePortableDevices::Device &Phone() { return etat->devices.first(); }

    // The window shown, its search and first listing done.
    void Ouvrir() {
        // The State is captured by value, which keeps it alive for as long as the window can ask
        // for a device.
        fenetre = std::make_unique<TFen_smartPhones>(
            [e = etat] { return std::make_unique<FakePortableDevices>(e); });
        fenetre->Message = [this](const QString &t) { messages << t; };
        fenetre->PauseFermetureMs = 0;
        // Must exist before show(), which starts the search. The wait for the first listing comes
        // after, as that listing follows the search.
        QSignalSpy recherche(fenetre.get(), &TFen_smartPhones::RechercheTerminee);
        fenetre->show();
        ASSERT_TRUE(Jusqua([&] { return recherche.count() == 1; }));
        ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    }

    void OuvrirDossier(const QString &legende) {
        // Looks among the entries now displayed, so a nested folder is reached by opening its
        // parents one after the other.
        QTreeWidgetItem *e = Element(fenetre->Liste_RepFichiers, legende);
        ASSERT_TRUE(e) << legende.toStdString();
        fenetre->OuvrirElement(e);
        ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    }

    // Selects one item as a click does and waits for its preview.
    void Choisir(const QString &legende) {
        QTreeWidgetItem *e = Element(fenetre->Liste_RepFichiers, legende);
        ASSERT_TRUE(e) << legende.toStdString();
        // Making an entry current is what asks for the preview, unlike the selection buttons.
        fenetre->Liste_RepFichiers->setCurrentItem(e);
        ASSERT_TRUE(Jusqua([&] { return !fenetre->ApercuEnCours(); }));
    }

    // Runs the fetch to the window's closing.
    TRapportTransfert Copier() {
        // Filled by the signal and returned after the window has closed. The connection refers to
        // this local, so the helper serves for one fetch per window.
        TRapportTransfert rapport;
        QObject::connect(fenetre.get(), &TFen_smartPhones::CopieTerminee,
                         [&](const TRapportTransfert &r) { rapport = r; });
        fenetre->Bt_CopierFichiers->click();
        // EXPECT and not ASSERT, because the latter returns without a value and cannot be used in
        // a function that has one.
        EXPECT_TRUE(Jusqua([&] { return !fenetre->isVisible(); }));
        EXPECT_EQ(fenetre->result(), QDialog::Accepted);
        return rapport;
    }

    ScopedProgramHome home;
    std::shared_ptr<FakePortableDevices::State> etat;
    std::unique_ptr<TFen_smartPhones> fenetre;
    QStringList messages;
};

// Four devices are offered and two are listed: the ports starting with "disk:" and "ptpip:" are
// left out. A USB device that cannot be opened stays in the list, so that the user learns why it
// shows nothing.
TEST_F(FenetreSmartPhones, NeListeQueLesAppareilsUsb) {
    Phone().addFolder("/", "DCIM");
    FakePortableDevices::Device carte, reseau, verrouille;
    carte.info = {"Mass Storage Camera", "disk:/media/carte", QString(), false};
    reseau.info = {"Appareil Wi-Fi", "ptpip:192.168.1.9", QString(), false};
    verrouille.info = {"Galaxy", "usb:001,009", QString(), false};
    verrouille.openError = QStringLiteral("L'appareil est déjà utilisé par un autre programme.");
    etat->devices << carte << reseau << verrouille;
    Ouvrir();
    ASSERT_EQ(fenetre->Liste_Materiels->count(), 2);
    EXPECT_EQ(fenetre->Liste_Materiels->item(0)->text(), QStringLiteral("Pixel 7"));
    EXPECT_EQ(fenetre->Liste_Materiels->item(1)->text(), QStringLiteral("Galaxy"));
    EXPECT_EQ(fenetre->Liste_Materiels->currentRow(), 0);
    // The first device's root is shown at once.
    EXPECT_EQ(Legendes(fenetre->Liste_RepFichiers), QStringList{"DCIM"});
    // The reason appears even while the first device is displayed, since the search has already
    // tried to open each USB device.
    EXPECT_EQ(fenetre->Lb_Etat->text(),
              QStringLiteral("Impossible d'ouvrir « Galaxy » : L'appareil est déjà utilisé par "
                             "un autre programme."));

    // The device that refuses to open lists nothing and says why.
    fenetre->Liste_Materiels->setCurrentRow(1);
    // Asks for the root of the newly chosen device, which ends at once in the same error.
    fenetre->AfficherDossier();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    EXPECT_EQ(fenetre->Liste_RepFichiers->topLevelItemCount(), 0);
    EXPECT_EQ(fenetre->Lb_Etat->text(),
              QStringLiteral("Impossible d'ouvrir « Galaxy » : L'appareil est déjà utilisé par "
                             "un autre programme."));
    Capturer(fenetre.get(), "smartphones_appareil_occupe.png");
    // Each device was opened by the search and closed again.
    EXPECT_EQ(etat->openSessions, 0);
}

TEST_F(FenetreSmartPhones, AucunAppareilDitQuoiFaire) {
    etat->devices.clear();
    Ouvrir();
    EXPECT_EQ(fenetre->Liste_Materiels->count(), 0);
    // Only the start is checked, so the advice that follows can be reworded freely.
    EXPECT_TRUE(fenetre->Lb_Etat->text().startsWith(QStringLiteral("Aucun smartphone")));
}

TEST_F(FenetreSmartPhones, ListeTrieeEtNavigation) {
    auto &p = Phone();
    p.addFolder("/", "DCIM");
    p.addFolder("/", "Android");
    p.addFile("/", "b.JPG", Octets(10, 'a'));
    p.addFile("/", "a.png", Octets(10, 'b'));
    p.addFile("/", "Zed.mp4", Octets(10, 'c'));
    p.addFile("/", "c.txt", Octets(10, 'd'));
    p.addFolder("/DCIM", "Camera");
    p.addFile("/DCIM/Camera", "IMG_1.jpg", Octets(10, 'e'));
    p.addFile("/DCIM", "x.jpg", Octets(10, 'f'));
    Ouvrir();
    QTreeWidget *liste = fenetre->Liste_RepFichiers;
    // Upper and lower case are taken together and folders are mixed with files: "Android" falls
    // between "a.png" and "b.JPG". A plain byte order would put the capitals first.
    EXPECT_EQ(Legendes(liste),
              (QStringList{"a.png", "Android", "b.JPG", "c.txt", "DCIM", "Zed.mp4"}));
    QTreeWidgetItem *dcim = Element(liste, "DCIM");
    EXPECT_EQ(dcim->text(1), QStringLiteral("/DCIM"));
    EXPECT_EQ(dcim->text(2), QStringLiteral("DCIM"));
    EXPECT_TRUE(TFen_smartPhones::EstDossier(dcim));
    EXPECT_FALSE(TFen_smartPhones::EstDossier(Element(liste, "b.JPG")));
    // Folders, photos and videos have an icon of their own; a file of another kind, such as c.txt,
    // has none.
    EXPECT_FALSE(dcim->icon(0).isNull());
    EXPECT_FALSE(Element(liste, "a.png")->icon(0).isNull());
    EXPECT_FALSE(Element(liste, "Zed.mp4")->icon(0).isNull());
    EXPECT_TRUE(Element(liste, "c.txt")->icon(0).isNull());

    // A file opens nothing.
    fenetre->OuvrirElement(Element(liste, "b.JPG"));
    // Read without waiting: had a listing been started, it would still be marked as running here.
    EXPECT_FALSE(fenetre->ListeEnCours());
    OuvrirDossier("DCIM");
    EXPECT_EQ(Legendes(liste), (QStringList{"Camera", "x.jpg"}));
    // A selected folder is what AfficherDossier lists; a selected file lists nothing.
    liste->setCurrentItem(Element(liste, "Camera"));
    fenetre->AfficherDossier();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    EXPECT_EQ(Legendes(liste), QStringList{"IMG_1.jpg"});
    liste->setCurrentItem(Element(liste, "IMG_1.jpg"));
    fenetre->AfficherDossier();
    EXPECT_FALSE(fenetre->ListeEnCours());
    // Back up one folder at a time, by the button or by Backspace, to the root.
    EXPECT_EQ(fenetre->Lb_Dossier->text(), QStringLiteral("/DCIM/Camera"));
    // The button is available below the root and is disabled again once the root is reached.
    ASSERT_TRUE(fenetre->Bt_DossierParent->isEnabled());
    fenetre->Bt_DossierParent->click();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    EXPECT_EQ(Legendes(liste), (QStringList{"Camera", "x.jpg"}));
    EXPECT_EQ(fenetre->DossierAffiche(), QStringLiteral("/DCIM"));
    liste->setFocus();
    QTest::keyClick(liste, Qt::Key_Backspace);
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    EXPECT_EQ(liste->topLevelItemCount(), 6);
    EXPECT_EQ(fenetre->Lb_Dossier->text(), QStringLiteral("Racine de l'appareil"));
    EXPECT_FALSE(fenetre->Bt_DossierParent->isEnabled());
    OuvrirDossier("DCIM");
    // Choosing the device again shows its root.
    emit fenetre->Liste_Materiels->itemClicked(fenetre->Liste_Materiels->item(0));
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    EXPECT_EQ(liste->topLevelItemCount(), 6);
    // Another order chosen on the header holds for the list and for the next listing.
    liste->header()->setSortIndicator(1, Qt::DescendingOrder);
    // Column 1 is the path. At the root it sorts like the name, so descending order gives exactly
    // the reverse of the first list.
    EXPECT_EQ(Legendes(liste),
              (QStringList{"Zed.mp4", "DCIM", "c.txt", "b.JPG", "Android", "a.png"}));
    OuvrirDossier("DCIM");
    EXPECT_EQ(Legendes(liste), (QStringList{"x.jpg", "Camera"}));
    EXPECT_EQ(etat->openSessions, 0);
}

TEST_F(FenetreSmartPhones, BoutonsDeSelection) {
    auto &p = Phone();
    p.addFolder("/", "Dossier");
    // The last name has ".jpg" in the middle and ends in ".mov", to show how the JPEG button
    // decides.
    for (const char *nom : {"a.jpg", "b.JPEG", "c.png", "d.mp4", "e.jpg.mov"})
        p.addFile("/", nom, Octets(10, 'a'));
    Ouvrir();
    QTreeWidget *liste = fenetre->Liste_RepFichiers;
    EXPECT_EQ(fenetre->Label4->text(), QStringLiteral("0 élément sélectionné"));
    EXPECT_FALSE(fenetre->Bt_CopierFichiers->isEnabled());

    // selectedItems() promises no order, so the names are sorted. That sort puts capitals first,
    // hence "Dossier" before "c.png".
    const auto selection = [&] {
        QStringList r;
        for (QTreeWidgetItem *e : liste->selectedItems())
            r << e->text(0);
        r.sort();
        return r;
    };
    fenetre->Bt_SelectionnerJpeg->click();
    // "e.jpg.mov" is taken as well: ".jpg" is looked for inside the name, not only at its end, and
    // in either case.
    EXPECT_EQ(selection(), (QStringList{"a.jpg", "b.JPEG", "e.jpg.mov"}));
    EXPECT_EQ(fenetre->Label4->text(), QStringLiteral("3 éléments sélectionnés"));
    EXPECT_TRUE(fenetre->Bt_CopierFichiers->isEnabled());
    fenetre->Bt_SelectionnerPasJpeg->click();
    // The exact complement of the JPEG button, the folder included.
    EXPECT_EQ(selection(), (QStringList{"Dossier", "c.png", "d.mp4"}));
    fenetre->Bt_ToutSelectionner->click();
    EXPECT_EQ(selection().size(), 6);
    EXPECT_EQ(fenetre->Label4->text(), QStringLiteral("6 éléments sélectionnés"));
    fenetre->Bt_ToutDeselectionner->click();
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(fenetre->Label4->text(), QStringLiteral("0 élément sélectionné"));
    EXPECT_FALSE(fenetre->Bt_CopierFichiers->isEnabled());
    // One JPEG alone selected by its button is not previewed either.
    Phone().objects.removeIf(
        [](const auto &o) { return o.properties.originalFileName != QLatin1String("a.jpg"); });
    fenetre->AfficherDossier();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    fenetre->Bt_SelectionnerJpeg->click();
    EXPECT_EQ(selection(), QStringList{"a.jpg"});
    EXPECT_FALSE(fenetre->ApercuEnCours());
    // Gives a preview request that starts late the time to open the device, so that the count
    // below would reveal it.
    QTest::qWait(50);
    // The buttons never preview: the device was opened for the search and two listings only.
    EXPECT_EQ(etat->sessionsOpened, 3);
}

TEST_F(FenetreSmartPhones, Apercus) {
    auto &p = Phone();
    // 400x300 makes a quarter of 100x75 without rounding.
    p.addFile("/", "photo.jpg", Jpeg(400, 300, Qt::red));
    p.addFile("/", "image.png", Image(33, 17, QColor(0, 128, 255), "png"));
    p.addFile("/", "scan.tif", Image(21, 11, QColor(10, 200, 30), "tiff"));
    p.addFile("/", "film.mp4", Octets(100, 'v'));
    auto &illisible = p.addFile("/", "illisible.jpg", Jpeg(640, 480, Qt::blue));
    // Reading the file fails from the first byte, so the window has to fall back on the picture
    // the device offers. The two sizes differ, 640x480 and 80x60, which shows which one was used.
    illisible.failAfter = 0;
    illisible.preview = Jpeg(80, 60, Qt::yellow);
    // Can be read but is not a picture, and the device has no preview for it: both ways fail.
    p.addFile("/", "abime.jpeg", Octets(500, 'x'));
    Ouvrir();
    TVueApercuAppareil *vue = fenetre->ImgView1;

    Choisir("photo.jpg");
    // A quarter of the photo's size.
    EXPECT_EQ(vue->Image().size(), QSize(100, 75));
    EXPECT_EQ(fenetre->Lb_PhotoAffichee->text(), QStringLiteral("photo.jpg"));
    Choisir("image.png");
    EXPECT_EQ(vue->Image().size(), QSize(33, 17));
    // PNG keeps colours exactly, so the pixel can be compared without tolerance; the same holds
    // for the TIFF below.
    EXPECT_EQ(vue->Image().pixelColor(5, 5), QColor(0, 128, 255));
    Choisir("scan.tif");
    EXPECT_EQ(vue->Image().size(), QSize(21, 11));
    EXPECT_EQ(vue->Image().pixelColor(3, 3), QColor(10, 200, 30));
    EXPECT_EQ(fenetre->Lb_PhotoAffichee->text(), QStringLiteral("scan.tif"));
    // A file that cannot be read whole shows the device's own preview, whole.
    Choisir("illisible.jpg");
    // 80x60 and not 20x15: the reduction to a quarter is for the photo itself, not for a preview
    // that is already small.
    EXPECT_EQ(vue->Image().size(), QSize(80, 60));
    // A damaged photo without a device preview: nothing shown, and why.
    Choisir("abime.jpeg");
    EXPECT_TRUE(vue->Image().isNull());
    EXPECT_TRUE(fenetre->Lb_PhotoAffichee->text().startsWith(QStringLiteral("Aperçu impossible")))
        << fenetre->Lb_PhotoAffichee->text().toStdString();
    Choisir("photo.jpg");
    ASSERT_FALSE(vue->Image().isNull());
    // Taken after a preview is on screen, so the next step must both clear it and leave this count
    // unchanged.
    const int ouvertures = etat->sessionsOpened;
    // Another kind of file clears the preview without asking the device.
    Choisir("film.mp4");
    EXPECT_TRUE(vue->Image().isNull());
    EXPECT_TRUE(fenetre->Lb_PhotoAffichee->text().isEmpty());
    EXPECT_EQ(etat->sessionsOpened, ouvertures);
    EXPECT_EQ(etat->openSessions, 0);
    // No device work ran on the window's thread.
    EXPECT_FALSE(etat->threads().contains(QThread::currentThread()));
}

TEST_F(FenetreSmartPhones, CopieVersLeTamponAvecSesEchecs) {
    // A leftover of an earlier fetch, which must be gone afterwards.
    WriteFileText(fs::path(RepertoireTemponSmartPhones.toStdString()) / "ancien.jpg", "avant");
    auto &p = Phone();
    p.addFolder("/", "Camera");
    p.addFolder("/Camera", "Sous-dossier");
    p.addFile("/Camera", "IMG_1.jpg", Octets(5000, 'a'), 1500000000);
    // An empty file is a success like the others: it is listed and adds 0 to the total.
    p.addFile("/Camera", "vide.mp4", {}, 1500000100);
    // The name tries to leave the staging folder. Its two dots and slash each become '_', which
    // gives "___evasion.jpg" inside it.
    p.addFile("/Camera", "../evasion.jpg", Octets(70, 'b'));
    auto &casse = p.addFile("/Camera", "casse.mov", Octets(9000, 'c'));
    // The reading breaks after 3000 of 9000 bytes, when part of the file may already be on disk.
    casse.failAfter = 3000;
    p.addFolder("/", "Autre");
    Ouvrir();
    OuvrirDossier("Camera");
    fenetre->Bt_ToutSelectionner->click();
    const TRapportTransfert r = Copier();

    const QString tampon = QDir(RepertoireTemponSmartPhones).absolutePath();
    // In the list's order, folders left out, the failed file too.
    EXPECT_EQ(ListeFichiersSmartPhones, (QStringList{tampon + "/___evasion.jpg",
                                                     tampon + "/IMG_1.jpg", tampon + "/vide.mp4"}));
    // 70 + 5000 + 0: the file that failed is not in the total.
    EXPECT_EQ(TailleFichiersSmartPhones, 70 + 5000);
    EXPECT_EQ(Lire(tampon + "/IMG_1.jpg"), Octets(5000, 'a'));
    // The date on the device becomes that of the local file, not the time of the fetch.
    EXPECT_EQ(QFileInfo(tampon + "/IMG_1.jpg").lastModified().toSecsSinceEpoch(), 1500000000);
    // The staging folder was emptied first; no partial file stays.
    QStringList presents = QDir(tampon).entryList(QDir::Files | QDir::Hidden);
    // Plain byte order here, 'I' then '_' then 'v', whereas the list above keeps the order of the
    // window.
    presents.sort();
    EXPECT_EQ(presents, (QStringList{"IMG_1.jpg", "___evasion.jpg", "vide.mp4"}));
    ASSERT_EQ(messages.size(), 1);
    // Four files were asked for and three arrived; the selected subfolder is not counted in either
    // number.
    EXPECT_TRUE(messages.first().startsWith(
        QStringLiteral("3 fichier(s) copié(s) depuis l'appareil sur 4.")))
        << messages.first().toStdString();
    EXPECT_TRUE(messages.first().contains(QStringLiteral("1 fichier(s) n'ont pas pu être copiés")));
    EXPECT_TRUE(messages.first().contains(
        QStringLiteral("/Camera/casse.mov : Erreur de communication avec l'appareil.")));
    EXPECT_EQ(r.Echecs.size(), 1);
    EXPECT_EQ(etat->openSessions, 0);
    EXPECT_FALSE(etat->threads().contains(QThread::currentThread()));
}

TEST_F(FenetreSmartPhones, InterrompreDansUnFichier) {
    auto &p = Phone();
    p.addFile("/", "a.jpg", Octets(3000, 'a'));
    p.addFile("/", "b.mp4", Octets(50000, 'b'));
    p.addFile("/", "c.jpg", Octets(3000, 'c'));
    // With blocks of 1000 bytes, b.mp4 is read in 50 steps, and the stop can be placed within it.
    etat->blockSize = 1000;
    Barriere barriere;
    // Called on the device thread before each block. Other files pass straight through, so a.jpg
    // is complete when the device is held in the second one.
    etat->beforeBlock = [&](const QString &id, std::int64_t offset) {
        if (id != QLatin1String("/b.mp4"))
            return;
        // A slow device: the progress within the file has time to show.
        QThread::msleep(5);
        if (offset == 20000)
            barriere.Attendre();
    };
    Ouvrir();
    fenetre->Bt_ToutSelectionner->click();
    TRapportTransfert rapport;
    QObject::connect(fenetre.get(), &TFen_smartPhones::CopieTerminee,
                     [&](const TRapportTransfert &r) { rapport = r; });
    fenetre->Bt_CopierFichiers->click();
    // Both take effect at the click, before anything has come from the device.
    EXPECT_TRUE(fenetre->Panel_Patienter->isVisible());
    EXPECT_FALSE(fenetre->Bt_Fermer->isEnabled());
    ASSERT_TRUE(Jusqua([&] { return barriere.atteinte.load(); }));
    // Progress within the second file.
    ASSERT_TRUE(Jusqua([&] { return fenetre->ProgressBar1->value() > 1000; }));
    // The bar counts 1000 for each file: above 1000 means that a.jpg is done and b.mp4 has begun,
    // up to 1400 when the device is held at 20000 of 50000 bytes.
    EXPECT_EQ(fenetre->Label2->text(),
              QStringLiteral("Préparation de la copie de 2 / 3 photos ou vidéos en cours..."));
    Capturer(fenetre.get(), "smartphones_copie_en_cours.png");
    // Pressed while the device is held, then the device is let go. In the other order the file
    // could finish before the stop is seen.
    fenetre->Bt_Annule->click();
    EXPECT_FALSE(fenetre->Bt_Annule->isEnabled());
    EXPECT_TRUE(fenetre->AnnulerCopie);
    barriere.passage.release();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->isVisible(); }));
    EXPECT_TRUE(rapport.Arrete);
    const QString tampon = QDir(RepertoireTemponSmartPhones).absolutePath();
    // The files fetched before the stop go on to the copy window; the partial one is gone.
    EXPECT_EQ(ListeFichiersSmartPhones, QStringList{tampon + "/a.jpg"});
    EXPECT_EQ(TailleFichiersSmartPhones, 3000);
    EXPECT_EQ(QDir(tampon).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
    // A stop asked for by the user is not a failure, so no message comes up.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FenetreSmartPhones, FermerPendantLaCopieLArrete) {
    Phone().addFile("/", "a.mp4", Octets(20000, 'a'));
    etat->blockSize = 1000;
    Barriere barriere;
    etat->beforeBlock = [&](const QString &, std::int64_t offset) {
        // Held after five of the twenty blocks, so closing happens with the file partly fetched.
        if (offset == 5000)
            barriere.Attendre();
    };
    Ouvrir();
    fenetre->Bt_ToutSelectionner->click();
    fenetre->Bt_CopierFichiers->click();
    ASSERT_TRUE(Jusqua([&] { return barriere.atteinte.load(); }));
    // While a fetch runs, closing becomes a request to stop, and the window closes when the device
    // thread has finished.
    fenetre->reject();
    // Still open until the device has stopped.
    EXPECT_TRUE(fenetre->isVisible());
    barriere.passage.release();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->isVisible(); }));
    // The only file was partial, so nothing is handed on and nothing stays on disk.
    EXPECT_TRUE(ListeFichiersSmartPhones.isEmpty());
    EXPECT_TRUE(QDir(RepertoireTemponSmartPhones).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FenetreSmartPhones, RefuseQuandUneCopieLitLeTampon) {
    const fs::path tampon(RepertoireTemponSmartPhones.toStdString());
    WriteFileText(tampon / "IMG_1.jpg", "source d'une copie en cours");
    Phone().addFile("/", "a.jpg", Octets(300, 'a'));
    Ouvrir();
    fenetre->Bt_ToutSelectionner->click();

    vistarel::copie::TOptionsCopie lit;
    lit.FichiersACopier = {RepertoireTemponSmartPhones + "IMG_1.jpg"};
    // A job that is queued but not started is enough: emptying the staging folder would take away
    // its source before it is read.
    vistarel::copie::TThreadCopierPhotos enFile(lit);
    ListeThreadsCopie << TTravailCopie{QStringLiteral("1"), &enFile};
    // Compared after the click to show that the refusal comes before the device is opened.
    const int ouvertures = etat->sessionsOpened;
    fenetre->Bt_CopierFichiers->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(
        QStringLiteral("Une copie en cours utilise encore les fichiers déjà préparés")));
    EXPECT_TRUE(fenetre->isVisible());
    EXPECT_FALSE(fenetre->CopieEnCours());
    EXPECT_FALSE(fenetre->Panel_Patienter->isVisible());
    EXPECT_EQ(etat->sessionsOpened, ouvertures);
    // The file of the waiting job is still there with its content, so the folder was not emptied
    // before the refusal.
    EXPECT_EQ(vistarel::test::ReadFileText(tampon / "IMG_1.jpg"), "source d'une copie en cours");

    // A job that reads other files does not stand in the way.
    ListeThreadsCopie.clear();
    vistarel::copie::TOptionsCopie ailleurs;
    ailleurs.FichiersACopier = {QStringLiteral("/ailleurs/IMG_9.jpg")};
    vistarel::copie::TThreadCopierPhotos autre(ailleurs);
    ListeThreadsCopie << TTravailCopie{QStringLiteral("2"), &autre};
    Copier();
    EXPECT_EQ(ListeFichiersSmartPhones.size(), 1);
    // The list points at jobs that are locals of this test, so it is emptied before they are
    // destroyed.
    ListeThreadsCopie.clear();
}

TEST_F(FenetreSmartPhones, ListeLongueSansFigerLaFenetre) {
    auto &p = Phone();
    p.addFolder("/", "Camera");
    // Numbers padded to five digits make the order by name the same as the order of creation.
    for (int i = 0; i < 2000; ++i)
        p.addFile("/Camera", QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')),
                  QByteArray("x"));
    Ouvrir();
    Barriere barriere;
    // Holds the device at file 1000, so at most the thousand files before it can have reached the
    // window.
    etat->beforeChild = [&](const vistarel::platform::PortableObject &o) {
        if (o.originalFileName == QLatin1String("IMG_01000.jpg"))
            barriere.Attendre();
    };
    QTreeWidgetItem *camera = Element(fenetre->Liste_RepFichiers, "Camera");
    fenetre->OuvrirElement(camera);
    // The device is held in the middle of the folder, yet the first lots are shown.
    ASSERT_TRUE(Jusqua([&] {
        // Entries arrive in lots; at least 256 must be on screen while the device is still
        // blocked, which shows that the window does not wait for the end of the folder.
        return barriere.atteinte.load() && fenetre->Liste_RepFichiers->topLevelItemCount() >= 256;
    }));
    EXPECT_TRUE(fenetre->ListeEnCours());
    EXPECT_LE(fenetre->Liste_RepFichiers->topLevelItemCount(), 1000);
    // A QProgressBar whose maximum is 0 shows continuous movement with no percentage. It goes back
    // to 1 when the listing ends.
    EXPECT_EQ(fenetre->ActivityIndicator1->maximum(), 0);
    barriere.passage.release();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    EXPECT_EQ(fenetre->Liste_RepFichiers->topLevelItemCount(), 2000);
    EXPECT_EQ(fenetre->ActivityIndicator1->maximum(), 1);
    EXPECT_FALSE(etat->threads().contains(QThread::currentThread()));
}

// Asks for a second listing while the first is held halfway. What the first one still delivers
// must not be mixed into the new list.
TEST_F(FenetreSmartPhones, UneNouvelleListeRemplaceLAncienne) {
    auto &p = Phone();
    p.addFolder("/", "Camera");
    p.addFile("/", "racine.jpg", QByteArray("r"));
    for (int i = 0; i < 600; ++i)
        p.addFile("/Camera", QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                  QByteArray("x"));
    Ouvrir();
    Barriere barriere;
    etat->beforeChild = [&](const vistarel::platform::PortableObject &o) {
        if (o.originalFileName == QLatin1String("IMG_0300.jpg"))
            barriere.Attendre();
    };
    fenetre->OuvrirElement(Element(fenetre->Liste_RepFichiers, "Camera"));
    ASSERT_TRUE(Jusqua([&] { return barriere.atteinte.load(); }));
    // The user goes back to the device's root meanwhile.
    emit fenetre->Liste_Materiels->itemClicked(fenetre->Liste_Materiels->item(0));
    // Let go after the root was asked for, so the old listing still has about half of its files to
    // send when it is already out of date.
    barriere.passage.release();
    ASSERT_TRUE(Jusqua([&] { return !fenetre->ListeEnCours(); }));
    // Gives a late lot of the old listing the time to arrive, which would then show in the
    // comparison.
    QTest::qWait(50);
    EXPECT_EQ(Legendes(fenetre->Liste_RepFichiers), (QStringList{"Camera", "racine.jpg"}));
}

// ValeurProgression() needs no window and is called directly. It gives 1000 for each file finished
// plus the part of the current one in thousandths.
TEST(FenetreSmartPhonesProgression, GrandsFichiersSansDebordement) {
    TEtatTransfert etat;
    etat.Index = 3;
    // 6 GiB and 5 GiB both exceed 32 bits, and the multiplication by 1000 makes the number larger
    // still.
    etat.TailleFichier = std::int64_t(6) << 30;
    etat.OctetsFichier = std::int64_t(5) << 30;
    etat.OctetsTotal = std::int64_t(11) << 30;
    // Index counts from 1, so file 3 means two finished, 2000. Then 5/6 of 1000 is 833.3, cut to
    // 833.
    EXPECT_EQ(TFen_smartPhones::ValeurProgression(etat), 2000 + 833);
    etat.TailleFichier = 0;
    // A file of size 0 adds nothing and must not lead to a division by zero.
    EXPECT_EQ(TFen_smartPhones::ValeurProgression(etat), 2000);
}

} // namespace
