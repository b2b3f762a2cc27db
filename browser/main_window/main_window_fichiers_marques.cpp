// The marked list across restarts: "LesFichiersMarques.txt" in the program folder, one full
// path a line, read once at creation and written by the autosave timer and at destruction.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/journal.h"
#include "app/utilitaires.h"
#include "browser/marking/fichiers_marques_demarrage.h"
#include "browser/marking/liste_marques.h"
#include "platform/base/atomic_file.h"
#include "platform/file_names.h"

#include <QFile>
#include <QListWidget>

#include <filesystem>
#include <span>
#include <string>

using vistarel::platform::DecodePathList;
using vistarel::platform::EncodePathList;
using vistarel::platform::NativePath;
using vistarel::platform::PathFile;

namespace {

// Marked files on a share that does not answer in this time are kept unchecked.
constexpr std::chrono::milliseconds kDelaiVerification{3000};

std::filesystem::path Chemin(const QString &fichier) {
    return NativePath(fichier);
}

} // namespace

QStringList TFen_VisuApercus::FichiersMarques() const {
    return ListeMarques->Chemins();
}

void TFen_VisuApercus::ChargerFichiersMarques() {
    QStringList restaures;
    if (SauvegardeAutoListe) {
        PathFile fichier(Fichier_LesFichiersMArques);
        if (fichier.open(QIODevice::ReadOnly)) {
            // Bounded: a marked list is a few megabytes at most.
            const QByteArray octets = fichier.read(64 * 1024 * 1024);
            QStringList lignes;
            for (QString ligne : DecodePathList(octets).split(QLatin1Char('\n'))) {
                if (ligne.endsWith(QLatin1Char('\r')))
                    ligne.chop(1);
                if (!ligne.isEmpty())
                    lignes << ligne;
            }
            const QStringList conserves = FichiersMarquesConserves(lignes, kDelaiVerification);
            if (conserves.size() != lignes.size())
                EcrireLog(QStringLiteral("Fichiers marqués disparus retirés de la liste : ") +
                          QString::number(lignes.size() - conserves.size()));
            restaures = conserves;
        }
    }
    ListeMarques->RemplacerPar(restaures);
    LesFichiersMarquesChange();
    PremierClick = ListeMarques->Nombre() > 0;
}

void TFen_VisuApercus::EnregistrerFichiersMarques() {
    const QStringList fichiers = FichiersMarques();
    // At the end of the run an empty list leaves no file; the autosave writes it empty.
    if (fichiers.isEmpty() && detruite_) {
        if (PathFile::exists(Fichier_LesFichiersMArques))
            PathFile::remove(Fichier_LesFichiersMArques);
        return;
    }
    const QByteArray texte = EncodePathList(fichiers);
    std::string erreur;
    const auto *debut = reinterpret_cast<const std::uint8_t *>(texte.constData());
    if (!vistarel::files::WriteFileAtomically(Chemin(Fichier_LesFichiersMArques),
                                              std::span(debut, size_t(texte.size())), &erreur))
        EcrireLog(QStringLiteral("Liste des fichiers marqués non enregistrée : ") +
                  QString::fromStdString(erreur));
}
