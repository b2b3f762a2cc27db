/*
 * Starts outside programs and reports how the start or the run went. LancerCommande and
 * ExecuterConsole both go through RunConsole, the first logging the command and the second
 * capturing its output; ExecuterProgramme starts a detached QProcess or asks the desktop to open
 * the file. The logged paths take a number from JournaliserCommande before the start and pass it
 * to JournaliserEchec, which ties a failure to its command. The quoted line serves the log alone:
 * programs receive their arguments as a list.
 */
#include "app/commandes.h"

#include "app/journal.h"
#include "platform/base/text_encoding.h"
#include "platform/console_runner.h"
#include "platform/file_names.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

using vistarel::platform::ConsoleOptions;
using vistarel::platform::RunConsole;

namespace {

// An empty argument is shown as "" because it would otherwise vanish from the joined line.
// Backslashes already present are not doubled, so the result is for reading, not for splitting
// again.
QString Cite(const QString &element) {
    if (element.isEmpty())
        return QStringLiteral("\"\"");
    if (!element.contains(QLatin1Char(' ')) && !element.contains(QLatin1Char('\t')) &&
        !element.contains(QLatin1Char('"')))
        return element;
    QString echappe = element;
    echappe.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + echappe + QLatin1Char('"');
}

void JournaliserEchec(int numero) {
    AjouterLigneLog(QStringLiteral("Erreur d'exécution de la commande ") + QString::number(numero));
}

// Tool output split into lines (LF or CR LF) and joined again with CR LF.
QString LignesCrLf(const QByteArray &sortie) {
    const std::string texte = vistarel::text::DecodeLegacyText(
        std::string_view(sortie.constData(), size_t(sortie.size())));
    QString decode = QString::fromUtf8(texte.data(), qsizetype(texte.size()));
    // CR LF is reduced to LF first, or the last replacement would produce CR CR LF. Only one final
    // line break is dropped: "a\r\nb\n" gives "a\r\nb", and "a\n\n" gives "a\r\n".
    decode.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (decode.endsWith(QLatin1Char('\n')))
        decode.chop(1);
    decode.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return decode;
}

} // namespace

QString LigneCommandeLisible(const QString &programme, const QStringList &arguments) {
    QStringList elements{Cite(programme)};
    for (const QString &argument : arguments)
        elements.append(Cite(argument));
    return elements.join(QLatin1Char(' '));
}

bool LancerCommande(const QString &programme, const QStringList &arguments, bool attendre) {
    const int numero = JournaliserCommande(LigneCommandeLisible(programme, arguments));
    ConsoleOptions options;
    options.wait = attendre;
    const auto resultat = RunConsole(programme, arguments, options);
    const bool reussi = attendre ? resultat.Succeeded() : resultat.started;
    if (!reussi)
        JournaliserEchec(numero);
    return reussi;
}

TReponse ExecuterConsole(const QString &programme, const QStringList &arguments, bool attendre) {
    TReponse reponse;
    ConsoleOptions options;
    options.wait = attendre;
    options.captureOutput = true;
    const auto resultat = RunConsole(programme, arguments, options);
    // The early return leaves the defaults, an empty text and Erreur true. The exit code is not
    // tested here, unlike in LancerCommande with its Succeeded().
    if (!resultat.started || resultat.crashed || resultat.timedOut || resultat.interrupted)
        return reponse;
    reponse.Retour = LignesCrLf(resultat.output);
    reponse.Erreur = false;
    return reponse;
}

bool ExecuterProgramme(QWidget * /*fenetre*/, const QString &programme, const QString &fichier,
                       const QString &repertoireTravail, bool /*attendre*/,
                       QString *messageErreur) {
    const vistarel::platform::PathInfo infosFichier(fichier);
    // This folder matters only when a program is named; the desktop's opening of a file takes no
    // working folder.
    QString dossier = repertoireTravail;
    if (dossier.isEmpty() && !fichier.isEmpty())
        dossier = infosFichier.absolutePath();

    bool lance = false;
    int numero = 0;
    QString raison;
    if (programme.isEmpty()) {
        numero = JournaliserCommande(LigneCommandeLisible(QStringLiteral("xdg-open"), {fichier}));
        // An empty file name fails here without the desktop being asked, after the command has
        // been logged.
        lance = !fichier.isEmpty() &&
                QDesktopServices::openUrl(vistarel::platform::UrlFromPath(fichier));
        if (!lance)
            raison = QStringLiteral("aucun programme associé n'a pu l'ouvrir");
    } else {
        const QStringList arguments = fichier.isEmpty() ? QStringList{} : QStringList{fichier};
        numero = JournaliserCommande(LigneCommandeLisible(programme, arguments));
        QProcess processus;
        processus.setProgram(programme);
        processus.setArguments(arguments);
        processus.setWorkingDirectory(dossier);
        // The program outlives this call, so its three streams are cut off from ours: it neither
        // waits on our input nor writes into our output.
        processus.setStandardInputFile(QProcess::nullDevice());
        processus.setStandardOutputFile(QProcess::nullDevice());
        processus.setStandardErrorFile(QProcess::nullDevice());
        lance = vistarel::platform::StartDetached(processus);
        if (!lance)
            raison = processus.errorString();
    }
    if (lance)
        return true;
    JournaliserEchec(numero);
    if (messageErreur) {
        const QString quoi = programme.isEmpty() ? fichier : programme;
        *messageErreur = QStringLiteral("Impossible de lancer « %1 » : %2").arg(quoi, raison);
    }
    return false;
}
