// vistarel-probe crop: the crop-to-ratio and resize tool's automatic mode on files.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "tools/crop/recadrage.h"

#include <fmt/format.h>

using namespace vistarel::recadrage;

namespace {

// Reads "W:H", or a text without a colon that is left whole to LireRapport. Each side is itself
// read as a ratio, and the first is divided by the second by cross-multiplying: sides read as 3/1
// and 2/1 give {3 * 1, 1 * 2}, that is 3:2. If either side can't be read, there is no result.
std::optional<TRapport> LireRapportProbe(const std::string &texte) {
    const auto deuxPoints = texte.find(':');
    if (deuxPoints == std::string::npos)
        return LireRapport(QString::fromStdString(texte));
    const auto l = LireRapport(QString::fromStdString(texte.substr(0, deuxPoints)));
    const auto h = LireRapport(QString::fromStdString(texte.substr(deuxPoints + 1)));
    if (!l || !h)
        return std::nullopt;
    return TRapport{l->largeur * h->hauteur, l->hauteur * h->largeur};
}

} // namespace

// Fills one TOptions from the arguments, has it checked as a whole, then passes each file to
// EnregistreImage and files its outcome in the report. No file is processed until every argument
// has been accepted.
int ProbeCrop(const std::vector<std::string> &args) {
    PreparerOutils();
    TOptions options;
    options.rapport = {0, 1};
    options.suffixe = QString();
    std::vector<QString> fichiers;
    bool avecDest = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { fichiers.push_back(CheminArgument(f)); }))
            break;
        // An option given last without its value fails its own test and ends in the unknown option
        // branch.
        const bool suivant = i + 1 < args.size();
        if (a == "--ratio" && suivant) {
            const std::string t = args[++i];
            // "0" is taken before the ratio parser and puts back the starting value, which also
            // undoes an earlier --ratio.
            if (t == "0") {
                options.rapport = {0, 1};
                continue;
            }
            const auto r = LireRapportProbe(t);
            if (!r)
                return ErreurUsage("Le rapport largeur/hauteur doit être un nombre positif.");
            options.rapport = *r;
        } else if (a == "--resize" && suivant) {
            const auto v = EntierArgument(args[++i]);
            if (!v)
                return ErreurUsage("Taille invalide.");
            // --resize and --max write the same mode, so the last one given wins.
            options.taille.mode = TModeTaille::PlusGrandCote;
            options.taille.tailleMax = *v;
        } else if (a == "--max" && suivant) {
            const std::string t = args[++i];
            // "1920x1080" is cut at the x into "1920" and "1080". Without an x, the whole text is
            // read as the width, h stays empty and the size is refused.
            const auto x = t.find('x');
            const auto l = EntierArgument(t.substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : EntierArgument(t.substr(x + 1));
            if (!l || !h)
                return ErreurUsage("Taille invalide.");
            options.taille.mode = TModeTaille::MaxLargeurHauteur;
            options.taille.maxL = *l;
            options.taille.maxH = *h;
        } else if (a == "--lossless") {
            options.sansPerteSeulement = true;
        } else if (a == "--suffix" && suivant) {
            options.suffixe = CheminArgument(args[++i]);
        } else if (a == "--overwrite") {
            options.ecraser = true;
        } else if (a == "--no-exif") {
            options.conserverExif = false;
        } else if (a == "--in-place") {
            options.conserverRepertoire = true;
            // Working in place counts as a destination, so --dest isn't needed with it.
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
    // Worked out after the loop, once the last --suffix is known: no suffix means that the name is
    // kept.
    options.garderNom = options.suffixe.isEmpty();
    if (!avecDest || fichiers.empty())
        return ErreurUsage("crop --ratio W:H [--resize MAXPX] [--lossless] --dest DIR FICHIER...");
    // An empty string means that the request is accepted; otherwise it holds the message to show.
    if (const QString refus = VerifierDemande(options); !refus.isEmpty()) {
        std::fprintf(stderr, "%s\n", refus.toStdString().c_str());
        return 2;
    }
    TRapportLot rapport;
    // One object for the whole run, reached through options by each call below; made inside the
    // loop, it would forget the outputs of the files before.
    options.lot = std::make_shared<vistarel::outils::TLotSorties>();
    for (const QString &f : fichiers) {
        const TResultat r = EnregistreImage(options, f);
        switch (r.issue) {
        // A copied file is reported as written too, and its "copied" field tells the two apart.
        // fmt prints a bool as true or false, which is valid JSON as it stands.
        case TIssue::Ecrit:
        case TIssue::Copie:
            rapport.Ecrit(f, r.sortie,
                          fmt::format(",\"lossless\":{},\"copied\":{},\"crop\":[{},{},{},{}]",
                                      r.sansPerte, r.issue == TIssue::Copie, r.recadrage.x(),
                                      r.recadrage.y(), r.recadrage.width(), r.recadrage.height()));
            // Adds to the entry above instead of replacing it: a renamed output appears both as
            // written and as renamed.
            if (r.Renomme())
                rapport.Renomme(f, r.sortie);
            break;
        case TIssue::Ignore:
            rapport.Ignore(f, r.message);
            break;
        case TIssue::Echec:
            rapport.Echec(f, r.message);
            break;
        case TIssue::NonAtteint:
            rapport.NonAtteint(f);
            break;
        }
    }
    return rapport.Imprimer();
}
