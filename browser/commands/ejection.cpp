/*
 * Unmounts the volumes of a removable disk one by one, then powers the disk off, and turns the
 * outcome into a message for the user. EjecterDisque runs its commands through the function it is
 * given, so it does not depend on how they are launched. ExecutantSysteme supplies the real one,
 * which also logs, and Raison draws the cause of a failure from its result.
 */
#include "browser/commands/ejection.h"

#include "app/commandes.h"
#include "app/journal.h"

namespace vistarel::browser {

using vistarel::platform::ConsoleResult;

namespace {

// What the tool said, for the user: its error text, else its exit.
QString Raison(const ConsoleResult &r) {
    QString texte = QString::fromUtf8(r.errors).trimmed();
    if (texte.isEmpty())
        texte = QString::fromUtf8(r.output).trimmed();
    if (texte.isEmpty())
        texte = r.errorText;
    return texte;
}

} // namespace

TExecutantConsole ExecutantSysteme() {
    return [](const QString &programme, const QStringList &arguments) {
        // Logged before the run, so the command is in the log even while it is still waiting on a
        // slow disk.
        EcrireLog(LigneCommandeLisible(programme, arguments));
        vistarel::platform::ConsoleOptions options;
        // Raison reads both outputs, so both must be captured.
        options.captureOutput = true;
        options.captureErrors = true;
        ConsoleResult r = vistarel::platform::RunConsole(programme, arguments, options);
        if (!r.Succeeded())
            EcrireLog(QStringLiteral("Échec de la commande : ") + Raison(r));
        return r;
    };
}

TResultatEjection EjecterDisque(const vistarel::platform::RemovableDrive &disque,
                                const QString &udisksctl, const TExecutantConsole &executer) {
    const QString nom = disque.caption();
    if (udisksctl.isEmpty())
        return {false, QStringLiteral("Le disque « %1 » ne peut pas être éjecté : le programme "
                                      "udisksctl (paquet udisks2) est absent.")
                           .arg(nom)};
    // Keeps udisksctl from asking for a password, which nobody could answer here; it fails
    // instead.
    const QString sansQuestion = QStringLiteral("--no-user-interaction");
    for (const QString &peripherique : disque.devices) {
        // The first failure ends the ejection: volumes already unmounted stay so, and the disk
        // keeps its power.
        const ConsoleResult r = executer(udisksctl, {QStringLiteral("unmount"), sansQuestion,
                                                     QStringLiteral("-b"), peripherique});
        if (!r.Succeeded())
            return {false, QStringLiteral("Le disque « %1 » n'a pas pu être démonté. Fermez les "
                                          "fichiers et les fenêtres qui l'utilisent, puis "
                                          "réessayez.\n\n%2")
                               .arg(nom, Raison(r))};
    }
    // Acts on the whole disk, not on a volume, and is reached only once every listed volume is
    // unmounted.
    const ConsoleResult r = executer(
        udisksctl, {QStringLiteral("power-off"), sansQuestion, QStringLiteral("-b"), disque.disk});
    // The two-argument arg() fills both places in one pass, so a "%2" inside the disk's name is
    // not replaced.
    if (!r.Succeeded())
        return {false, QStringLiteral("Le disque « %1 » a été démonté mais n'a pas pu être mis "
                                      "hors tension ; vous pouvez néanmoins le retirer.\n\n%2")
                           .arg(nom, Raison(r))};
    return {true, QStringLiteral("Le disque « %1 » peut être retiré.").arg(nom)};
}

} // namespace vistarel::browser
