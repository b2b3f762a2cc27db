#include "browser/fen_visu_apercus.h"

#include "app/journal.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "platform/debug_trace.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TFen_VisuApercus *Fen_VisuApercus = nullptr;

TFen_VisuApercus::TFen_VisuApercus(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Fen_VisuApercus"));
    for (const QString &argument : arguments)
        CommandeLancement += argument + QLatin1Char(' ');
    FormCreate();
}

TFen_VisuApercus::~TFen_VisuApercus() { FormDestroy(); }

void TFen_VisuApercus::FormCreate() {
    EcrireLog(QStringLiteral("Début  Fen_VisuApercus.FormCreate"));
    setWindowTitle(QStringLiteral("Vistarel"));
    resize(1200, 800);
    if (!QDir().mkpath(RepertoireTmp))
        RepertoireTmp.clear();
    EcrireLog(QStringLiteral("Fin    Fen_VisuApercus.FormCreate"));
}

void TFen_VisuApercus::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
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
    EcrireLog(QStringLiteral("Fin     Fen_VisuApercus.FormDestroy"));
}

void TFen_VisuApercus::RecevoirLigneCommande(const QStringList &arguments) {
    const QString fichier = arguments.join(QLatin1Char(' ')).trimmed();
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

void TFen_VisuApercus::closeEvent(QCloseEvent *event) {
    if (FormCloseQuery()) {
        event->accept();
        // Closing the main window ends the program, other windows included.
        QCoreApplication::quit();
    } else
        event->ignore();
}
