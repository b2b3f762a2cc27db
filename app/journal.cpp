/*
 * Keeps the log lines and the command counter in memory behind one mutex, and writes them out on
 * request. The mutex is not recursive, so a function holding it must not call another that takes
 * it.
 */
#include "app/journal.h"

#include "platform/base/atomic_file.h"
#include "platform/file_names.h"

#include <QByteArray>
#include <QFile>

#include <mutex>

namespace {

std::mutex verrouJournal;
QStringList lignes;
int compteur = 0;

} // namespace

void AjouterLigneLog(const QString &ligne) {
    std::lock_guard verrou(verrouJournal);
    lignes.append(ligne);
}

void EcrireLog(const QString &texte) {
    AjouterLigneLog(QLatin1Char('\t') + texte);
}

int JournaliserCommande(const QString &ligneCommande) {
    std::lock_guard verrou(verrouJournal);
    const int numero = ++compteur;
    // Appends directly because AjouterLigneLog would lock again. Command 7 is logged as "0007 ";
    // numbers above 9999 simply grow wider.
    lignes.append(QString::asprintf("%.4d ", numero) + ligneCommande);
    return numero;
}

int CompteurCommandes() {
    std::lock_guard verrou(verrouJournal);
    return compteur;
}

QStringList LignesLog() {
    std::lock_guard verrou(verrouJournal);
    // Returns a copy, which later appends do not change.
    return lignes;
}

void DemarrerJournal(const QString &cheminExecutable, const QString &horodatageDemarrage) {
    std::lock_guard verrou(verrouJournal);
    lignes.clear();
    compteur = 0;
    lignes.append(QStringLiteral("Démarrage ") + cheminExecutable + QLatin1Char(' ') +
                  horodatageDemarrage);
}

bool EcrireFichierLog(const QString &nomFichier) {
    // The text is assembled under the lock but written after its release, so a slow disk does not
    // hold up threads that are logging.
    QByteArray contenu;
    {
        std::lock_guard verrou(verrouJournal);
        for (const QString &ligne : lignes) {
            contenu += ligne.toUtf8();
            contenu += "\r\n";
        }
    }
    return vistarel::files::WriteFileAtomically(
        vistarel::platform::PathBytes(nomFichier).toStdString(),
        {reinterpret_cast<const std::uint8_t *>(contenu.constData()), size_t(contenu.size())});
}
