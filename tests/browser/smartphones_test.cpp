// "Accéder aux SmartPhones" from the main window, on the in-memory device: the fetched files
// open the copy window, which clears the marked list without asking; a session that fetched
// nothing opens no copy window.
#include "copy/fen_enregistrement.h"
#include "copy/fen_smart_phones.h"
#include "platform/portable_devices_fake.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using vistarel::platform::FakePortableDevices;

namespace {

using namespace vistarel::test::fenetre;

// Opens the main window over a fake phone that holds two files of 3000 and 5000 bytes. The phone
// must be in the shared state before a test clicks the button, since the window gets its devices
// from the factory set here.
class SmartPhonesDepuisLaFenetre : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        ListeThreadsCopie.clear();
        Ouvrir();
        etat = std::make_shared<FakePortableDevices::State>();
        FakePortableDevices::Device phone;
        phone.info = {QStringLiteral("Pixel 7"), QStringLiteral("usb:001,007"), QString(), false};
        phone.addFile("/", "IMG_1.jpg", QByteArray(3000, 'a'), 1500000000);
        phone.addFile("/", "VID_2.mp4", QByteArray(5000, 'b'), 1500000100);
        etat->devices << phone;
        // The lambda keeps its own shared_ptr to the state, so the state lives as long as the
        // factory does, and each device built from it sees the same phone.
        fenetre->FabriqueAppareilsPortables = [e = etat] {
            return std::make_unique<FakePortableDevices>(e);
        };
    }

    std::shared_ptr<FakePortableDevices::State> etat;
};

TEST_F(SmartPhonesDepuisLaFenetre, LesFichiersRecuperesOuvrentLaCopie) {
    // The checks read their results as soon as the click returns, so the answers to both windows
    // are connected beforehand and driven by signals.
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreSmartPhonesOuverte,
                     [](TFen_smartPhones *f) {
                         f->PauseFermetureMs = 0;
                         // Selecting waits for the end of the listing, because before that the
                         // list may not hold both files. With f as context, the connection ends
                         // with the dialog.
                         QObject::connect(f, &TFen_smartPhones::ListeTerminee, f, [f] {
                             f->Bt_ToutSelectionner->click();
                             f->Bt_CopierFichiers->click();
                         });
                     });
    QString titre;
    QStringList fichiers;
    bool sansDemander = false;
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreCopieOuverte,
                     [&](TFen_Enregistrement *f) {
                         // The values are copied while the window exists; f is not used after it
                         // closes.
                         titre = f->windowTitle();
                         fichiers = f->LesPhotosACopier;
                         sansDemander = f->EffacerListeSansDemander;
                         // Posted to the event loop instead of called here, so that the handler
                         // returns before the window is closed.
                         QTimer::singleShot(0, f, &QDialog::reject);
                     });
    fenetre->Bt_SmartPhonesClick();
    // Made absolute because the fetched files are compared by their full paths.
    const QString tampon = QDir(RepertoireTemponSmartPhones).absolutePath();
    EXPECT_EQ(titre, QStringLiteral("Copier 2 fichiers, Photos ou Vidéos."));
    EXPECT_EQ(fichiers, (QStringList{tampon + "/IMG_1.jpg", tampon + "/VID_2.mp4"}));
    EXPECT_TRUE(sansDemander);
    // 3000 + 5000 bytes, the sizes given to the fake phone.
    EXPECT_EQ(TailleFichiersSmartPhones, 8000);
}

TEST_F(SmartPhonesDepuisLaFenetre, RienRecupereRienACopier) {
    // A path left in the list beforehand: closing without fetching must empty the list, or the old
    // file would be offered for copying.
    ListeFichiersSmartPhones = {QStringLiteral("/reste/d'une/session.jpg")};
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreSmartPhonesOuverte,
                     [](TFen_smartPhones *f) {
                         QObject::connect(f, &TFen_smartPhones::ListeTerminee, f,
                                          [f] { f->Bt_Fermer->click(); });
                     });
    bool copieOuverte = false;
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreCopieOuverte,
                     [&](TFen_Enregistrement *f) {
                         copieOuverte = true;
                         // Closes the window if it does open, so that the test ends on the failed
                         // flag check instead of waiting for a user.
                         QTimer::singleShot(0, f, &QDialog::reject);
                     });
    fenetre->Bt_SmartPhonesClick();
    EXPECT_FALSE(copieOuverte);
    EXPECT_TRUE(ListeFichiersSmartPhones.isEmpty());
}

} // namespace
