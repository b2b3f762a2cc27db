// vistarel-probe tag: the tagging tool's run on files.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "tools/tagging/tag_photos.h"

using namespace vistarel::tag;

// Reads the tagging options, loads the overlay picture if one is given, then tags the files one
// after the other and gathers the outcomes in a batch report. The options are complete before the
// first file and are shared by the whole run. Bad usage goes through ErreurUsage, an overlay that
// cannot be loaded returns 1 without a report, and otherwise Imprimer supplies the exit code.
int ProbeTag(const std::vector<std::string> &args) {
    PreparerOutils();
    TOptions options;
    options.avecImage = false;
    options.transparence = 0;
    QString overlay;
    std::vector<QString> fichiers;
    bool avecDest = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { fichiers.push_back(CheminArgument(f)); }))
            break;
        // The options that test this flag need a value; when one of them comes last, it falls
        // through to the unknown option branch.
        const bool suivant = i + 1 < args.size();
        if (a == "--overlay" && suivant) {
            overlay = CheminArgument(args[++i]);
        } else if (a == "--corner") {
            if (!EntierSuivant(args, i, options.position, 0, 3))
                return ErreurUsage("--corner : 0 à 3.");
        } else if (a == "--offset" && suivant) {
            const std::string t = args[++i];
            const auto virgule = t.find(',');
            // For "12,34" the comma is at 2, so x is read from "12" and y from "34". Without a
            // comma, x takes the whole text and y stays empty, which the test below refuses, as it
            // does negative offsets.
            const auto x = EntierArgument(t.substr(0, virgule));
            const auto y =
                virgule == std::string::npos ? std::nullopt : EntierArgument(t.substr(virgule + 1));
            if (!x || !y || *x < 0 || *y < 0)
                return ErreurUsage("--offset X,Y");
            options.dx = *x;
            options.dy = *y;
        } else if (a == "--scale") {
            if (!EntierSuivant(args, i, options.echelle, 10, 120))
                return ErreurUsage("--scale : 10 à 120.");
        } else if (a == "--opacity") {
            int opacite = 100;
            if (!EntierSuivant(args, i, opacite, 0, 100))
                return ErreurUsage("--opacity : 0 à 100.");
            // The command line speaks of opacity and the options of transparency: --opacity 70 is
            // stored as 30. The starting value 0 is thus full opacity.
            options.transparence = 100 - opacite;
        } else if (a == "--suffix" && suivant) {
            options.ajouterSuffixe = true;
            options.suffixe = CheminArgument(args[++i]);
        } else if (a == "--exif") {
            options.conserverExif = true;
        } else if (a == "--replace") {
            // Replacing counts as a destination, so the check after the loop accepts --replace
            // without any --dest.
            options.dansRepertoire = false;
            avecDest = true;
        } else if (a == "--dest" && suivant) {
            options.repertoire = CheminArgument(args[++i]);
            avecDest = true;
        } else if (a.rfind("--", 0) == 0) {
            return ErreurUsage("Option inconnue.");
        } else {
            fichiers.push_back(CheminArgument(a));
        }
    }
    if (!avecDest || fichiers.empty())
        return ErreurUsage("tag --overlay PNG --corner N --offset X,Y --scale PCT --opacity PCT "
                           "--dest DIR FICHIER...");
    // The overlay is optional: without it avecImage stays false and the files are still processed.
    // It is loaded once, before the loop, so a bad picture stops the run before any file is
    // touched.
    if (!overlay.isEmpty()) {
        QString erreur;
        if (!ChargerTag(overlay, options.tag, &erreur)) {
            std::fprintf(stderr, "%s\n", erreur.toStdString().c_str());
            return 1;
        }
        options.avecImage = true;
    }
    TRapportLot rapport;
    // One object for the whole run, held by the options, so that every TaggerPhoto call works with
    // the same batch of outputs.
    options.lot = std::make_shared<vistarel::outils::TLotSorties>();
    for (const QString &f : fichiers) {
        const TResultat r = TaggerPhoto(options, f);
        // Written and not reached are told apart by name; whatever else comes back is reported as
        // a failure with its message.
        if (r.issue == TResultat::Ecrit) {
            rapport.Ecrit(f, r.sortie);
            if (r.Renomme())
                rapport.Renomme(f, r.sortie);
        } else if (r.issue == TResultat::NonAtteint) {
            rapport.NonAtteint(f);
        } else {
            rapport.Echec(f, r.message);
        }
    }
    return rapport.Imprimer();
}
