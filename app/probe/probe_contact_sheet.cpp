// vistarel-probe contact-sheet: a contact sheet of the files, painted offscreen by the same
// code as the main window's, saved in the format of the output's extension.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "app/fichiers.h"
#include "browser/commands/planche_contact.h"
#include "browser/thumbnails/chargement_apercu.h"

#include <QApplication>

namespace {

// The thumbnails' frames are widgets: an application with widgets, drawn without a screen.
QApplication &ApplicationGraphique() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so all three
    // are static like the application itself; locals would dangle after the return.
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    // Must come before the constructor below, which picks the platform plugin; a value already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

} // namespace

// Arguments are checked before any Qt application exists, then thumbnails are loaded until the
// cells are full, painted as one image and saved. Refused arguments return through ErreurUsage;
// later outcomes go through the report, whose Imprimer gives the exit code.
int ProbeContactSheet(const std::vector<std::string> &args) {
    int colonnes = 5, lignes = 4;
    QString sortie;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { fichiers << CheminArgument(f); }))
            break;
        if (a == "--cols") {
            if (!EntierSuivant(args, i, colonnes, 1, 30))
                return ErreurUsage("--cols : 1 à 30.");
        } else if (a == "--rows") {
            if (!EntierSuivant(args, i, lignes, 1, 30))
                return ErreurUsage("--rows : 1 à 30.");
        } else if (a == "--out" && i + 1 < args.size()) {
            // Without a value after it, --out fails this test and ends in the unknown option
            // branch.
            sortie = CheminArgument(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            return ErreurUsage("Option inconnue.");
        } else {
            fichiers << CheminArgument(a);
        }
    }
    if (sortie.isEmpty() || fichiers.isEmpty())
        return ErreurUsage("contact-sheet --out FICHIER [--cols N --rows N] FICHIER...");
    // The offscreen sheet below is made of widgets, so the application has to exist before planche
    // is constructed.
    ApplicationGraphique();
    RepertoireAppli = DeterminerRepertoireAppli();
    if (ExtensionsPhotos.isEmpty())
        ExtensionsPhotos = {QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                            QStringLiteral("BMP"), QStringLiteral("TIF"),  QStringLiteral("TIFF")};

    vistarel::browser::TPlancheHorsEcran planche(colonnes, lignes, ApMoyen);
    TRapportLot rapport;
    TOptionsApercu options;
    options.ExtensionsPhotos = ExtensionsPhotos;
    QList<TApercuCharge> charges;
    for (const QString &f : std::as_const(fichiers)) {
        // Counts the pictures kept, not the files read: on a 2 by 2 sheet given six files of which
        // the second is unreadable, files 1, 3, 4 and 5 take the cells and the sixth is reported
        // as ignored without being loaded.
        if (charges.size() == planche.NombreCases()) {
            rapport.Ignore(f, QStringLiteral("La planche est pleine."));
            continue;
        }
        // A file that gives no picture takes no frame: the sheet is laid out from the others
        // and the report names it.
        TApercuCharge charge = ChargerApercu(f, options);
        if (vistarel::browser::ApercuIllisible(charge))
            rapport.Echec(f, RaisonPhotoIllisible(f));
        else
            charges.append(std::move(charge));
    }
    // With no picture at all nothing is painted or written, and the failure is filed under the
    // output's name beside those of the files.
    if (charges.isEmpty()) {
        rapport.Echec(sortie, QStringLiteral("Aucun fichier n'a pu être lu : la planche contact "
                                             "n'a pas été enregistrée."));
        return rapport.Imprimer();
    }
    planche.Remplir(charges, {});
    const QImage image = planche.Dessiner();
    const auto format = vistarel::browser::FormatPlanche(sortie, 1);
    QString erreur, ecrit;
    // The null test runs first, so an empty image is never handed to the save; erreur is then
    // still empty and the fallback text is used.
    if (image.isNull() || !vistarel::browser::EnregistrerPlanche(image, format, &erreur, &ecrit)) {
        rapport.Echec(sortie, erreur.isEmpty() ? QStringLiteral("Planche vide.") : erreur);
        return rapport.Imprimer();
    }
    // The save may settle on another path than the one in format; ecrit holds the real one, and
    // the report gets both.
    if (ecrit != format.Chemin)
        rapport.Renomme(sortie, ecrit);
    // The last argument is a JSON fragment in which each field brings its own leading comma.
    rapport.Ecrit(sortie, ecrit,
                  ",\"width\":" + std::to_string(image.width()) +
                      ",\"height\":" + std::to_string(image.height()) +
                      ",\"format\":" + JsonString(format.Format.toStdString()));
    return rapport.Imprimer();
}
