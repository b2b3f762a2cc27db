// The main block: migrates the old settings file, shows the splash, applies the style,
// creates the three windows that live for the whole run and hands a second start's command
// line to the running instance.
#include "app/choix_fichiers.h"
#include "app/demarrage.h"
#include "app/fen_splash_dos_apn.h"
#include "app/journal.h"
#include "app/molette_controles.h"
#include "app/placement_fenetre.h"
#include "app/styles.h"
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/marking/fen_gestion_listes.h"
#include "browser/thumbnails/apercu_image.h"
#include "metadata/maker_note_registry.h"
#include "platform/debug_trace.h"
#include "platform/file_names.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "tools/ouverture/ouverture_outils.h"
#include "tools/viewer/fen_image.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Modules initialise in this order, explicitly: the libraries' registrations first, the
// shared utilities last, so that the program folder, tool paths and log exist from here on.
void InitialiserModules() {
    orvex::InitializeMetadataLibrary();
    InitialiserUtilitaires();
}

// The arguments of a second start, as the running instance receives them: joined with
// blanks and made absolute against this process's folder, since the running instance has
// its own current folder.
QStringList ArgumentsPourInstanceExistante(const QStringList &arguments) {
    const QString fichier = arguments.join(QLatin1Char(' ')).trimmed();
    if (fichier.isEmpty())
        return {};
    return {vistarel::platform::PathInfo(fichier).absoluteFilePath()};
}

} // namespace

int main(int argc, char **argv) {
    InstanceRejetee = false;
    PreparerDatesSysteme();
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Vistarel"));
    application.setQuitOnLastWindowClosed(false);
    InitialiserModules();
    // No window opens partly off the screen, whatever size it was given or stored.
    GarderFenetresDansEcran(&application);
    // A number box, list or slider the window scrolls over keeps its value.
    ReserverMoletteAuxControlesChoisis(&application);
    // File choosers with their columns whole.
    ColonnesEntieresDansChoixFichiers(&application);

    const std::uint32_t tickDemarrage = TickCount();
    if (MigrerFichierIni(RepertoireAppli))
        QThread::msleep(100);

    // Qt reads the arguments through its lossy encoding: a file name that is not UTF-8 is taken
    // with its own bytes (Qt has removed its own options from argv by now).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << vistarel::platform::PathFromBytes(argv[i]);

    auto splash = std::make_unique<TFen_SplashDosAPN>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    AppliquerStyle(QStringLiteral("Onyx Blue"));

    // A second start ends here, without writing a log.
    SingleInstance instance(RepertoireAppli);
    const SingleInstance::Role role = instance.start(ArgumentsPourInstanceExistante(arguments));
    if (role == SingleInstance::Role::Secondary) {
        InstanceRejetee = true;
        Trace(QStringLiteral("Instance déjà en cours : ligne de commande transmise"));
        return 0;
    }
    if (role == SingleInstance::Role::Busy) {
        // Two full instances would write the same settings, marked list and work files.
        InstanceRejetee = true;
        std::fputs("Vistarel est déjà ouvert mais ne répond pas : il n'a pas confirmé la "
                   "réception de la ligne de commande. Réessayez quand il aura terminé "
                   "l'opération en cours.\n",
                   stderr);
        return 2;
    }
    if (role == SingleInstance::Role::Failed)
        EcrireLog(QStringLiteral("Instance unique indisponible : ") + instance.socketPath());

    Fen_VisuApercus = new TFen_VisuApercus(arguments);
    InstallerOutilsPhoto(&Fen_VisuApercus->StockageIni());
    Fen_Image = new TFen_Image();
    Fen_Image->DefinirFenetrePrincipale(Fen_VisuApercus);
    // A double click on a thumbnail opens the viewer on it.
    QObject::connect(Fen_VisuApercus, &TFen_VisuApercus::DemandeAffichageApercu, Fen_Image,
                     [](TApercuImage *apercu) {
                         Fen_Image->show();
                         Fen_Image->raise();
                         Fen_Image->activateWindow();
                         Fen_Image->setObjetApercuDeclencheur(apercu);
                         Fen_Image->setFocus();
                     });
    // A dialog of the main window: above it, below what either of them opens.
    Fen_GestionListes = new TFen_GestionListes(Fen_VisuApercus);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, Fen_VisuApercus,
                     &TFen_VisuApercus::RecevoirLigneCommande);
    Trace(QStringLiteral("Instance prête : ") + instance.socketPath());

    // The end of the session or a kill closes the window as its close box would.
    TerminationSignals terminaison;
    QObject::connect(&terminaison, &TerminationSignals::terminationRequested, Fen_VisuApercus,
                     [] { Fen_VisuApercus->close(); });

    // The splash stays until five seconds after start, then the main window shows.
    QTimer::singleShot(int(DelaiRestantSplash(tickDemarrage, TickCount())), [&splash] {
        splash.reset();
        Fen_VisuApercus->show();
    });

    const int code = application.exec();

    // Shutdown: the main window saves the marked list and the settings, then the shared
    // utilities write the log.
    // The viewer stores its placement in the main window's settings: it goes first.
    delete Fen_Image;
    Fen_Image = nullptr;
    delete Fen_VisuApercus;
    Fen_VisuApercus = nullptr;
    delete Fen_GestionListes;
    Fen_GestionListes = nullptr;
    FinaliserUtilitaires();
    return code;
}
