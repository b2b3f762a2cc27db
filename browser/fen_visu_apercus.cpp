/*
 * Runs the main window from start to exit. Construction restores the saved placement and settings,
 * the first show handles the file named at launch, and destruction writes the placement back.
 * Later command lines enter through RecevoirLigneCommande() and share TrouveFichier() with the
 * launch. Closing is refused while ListeThreadsCopie holds anything, and otherwise ends the
 * program.
 */
#include "browser/fen_visu_apercus.h"

#include "app/journal.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "platform/debug_trace.h"
#include "platform/form_storage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TFen_VisuApercus *Fen_VisuApercus = nullptr;

TFen_VisuApercus::TFen_VisuApercus(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent) {
    // Must precede FormCreate(), which uses this name to find the window's section in the
    // settings.
    setObjectName(QStringLiteral("Fen_VisuApercus"));
    // Joining the arguments rebuilds a path that was split at its blanks: "D:/Mes" and
    // "photos/a.jpg" give "D:/Mes photos/a.jpg ". The last blank is trimmed before use.
    for (const QString &argument : arguments)
        CommandeLancement += argument + QLatin1Char(' ');
    FormCreate();
}

// The placement is saved in the destructor's body, while stockage_ still exists.
TFen_VisuApercus::~TFen_VisuApercus() { FormDestroy(); }

void TFen_VisuApercus::FormCreate() {
    EcrireLog(QStringLiteral("Début  Fen_VisuApercus.FormCreate"));
    setWindowTitle(QStringLiteral("Vistarel"));
    resize(1200, 800);
    // The two parts are joined as they are, so RepertoireAppli must end with a separator.
    stockage_ = std::make_unique<vistarel::platform::FormStorage>(RepertoireAppli +
                                                                  QStringLiteral("VistarelV6.ini"));
    auto fenetre = stockage_->window(objectName());
    if (const auto placement = fenetre.readPlacement()) {
        // The geometry is set before the maximized state, so that leaving that state returns to
        // the saved rectangle.
        setGeometry(placement->geometry);
        if (placement->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    LogActif = fenetre.readBool(QStringLiteral("EnregistrerLog_Checked"), false);
    // mkpath() also succeeds when the folder exists. An empty RepertoireTmp therefore means that
    // no temporary folder could be made.
    if (!QDir().mkpath(RepertoireTmp))
        RepertoireTmp.clear();
    EcrireLog(QStringLiteral("Fin    Fen_VisuApercus.FormCreate"));
}

void TFen_VisuApercus::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window is shown again; the flag keeps the launch file
    // from being handled twice.
    if (premierAffichage_) {
        premierAffichage_ = false;
        FormShow();
    }
}

void TFen_VisuApercus::FormShow() {
    EcrireLog(QStringLiteral("Début  Fen_VisuApercus.FormShow"));
    if (!CommandeLancement.trimmed().isEmpty())
        TrouveFichier(CommandeLancement.trimmed(), true);
    EcrireLog(QStringLiteral("Fin     Fen_VisuApercus.FormShow"));
}

void TFen_VisuApercus::FormDestroy() {
    if (stockage_) {
        const bool maximise = isMaximized();
        // A maximized window saves its normal rectangle, not the full-screen one, so the next
        // start can restore both.
        const QRect place = maximise ? normalGeometry() : geometry();
        if (place.isValid())
            stockage_->window(objectName()).writePlacement({place, maximise});
    }
    EcrireLog(QStringLiteral("Fin     Fen_VisuApercus.FormDestroy"));
}

void TFen_VisuApercus::RecevoirLigneCommande(const QStringList &arguments) {
    const QString fichier = arguments.join(QLatin1Char(' ')).trimmed();
    // Clears only the minimized bit, so a maximized window comes back maximized. The window is
    // brought forward even when no file is named.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    if (fichier.isEmpty())
        return;
    EcrireLog(QStringLiteral("Ligne de commande reçue : ") + fichier);
    Trace(QStringLiteral("Ligne de commande reçue : ") + fichier);
    TrouveFichier(fichier, true);
}

bool TFen_VisuApercus::TrouveFichier(const QString &fichier, bool marquerRecherche) {
    Q_UNUSED(marquerRecherche);
    // Only the folder is tested, so a missing file in an existing folder still gives true.
    // "/photos/a.jpg" gives "/photos/", while "/a.jpg" gives "/", which already ends with a slash.
    QString dossier = QFileInfo(fichier).absolutePath();
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    if (!QFileInfo(dossier).isDir()) {
        AfficherMessage(this, QStringLiteral("Le répertoire : ") + dossier +
                                  QStringLiteral(" n'existe pas sur cette machine."));
        return false;
    }
    EcrireLog(QStringLiteral("Dossier demandé : ") + dossier);
    return true;
}

bool TFen_VisuApercus::FormCloseQuery() {
    if (!ListeThreadsCopie.isEmpty()) {
        AfficherMessage(this, QStringLiteral(
                                  "Une opération de copie de photos est actuellement en cours.\n"
                                  "Merci d'interrompre cette opération ou d'attendre qu'elle soit "
                                  "terminée pour quitter Vistarel."));
        return false;
    }
    return true;
}

// An ignored event leaves the window open and the program running.
void TFen_VisuApercus::closeEvent(QCloseEvent *event) {
    if (FormCloseQuery()) {
        event->accept();
        // Closing the main window ends the program, other windows included.
        QCoreApplication::quit();
    } else
        event->ignore();
}
