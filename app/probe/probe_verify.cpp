// verify: the copy verification on the files, headless.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "copy/verification_copies.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using vistarel::copie::TEtatCopie;
using vistarel::copie::TOptionsVerification;
using vistarel::copie::TVerificationCopies;

namespace {

int Usage(const char *raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe verify --dest DIR [--mask MASQUE] [--root "
                 "RACINE] FICHIER...\n",
                 raison);
    return 2;
}

} // namespace

// Returns 0 when no photo is missing, 1 when at least one is, and 2 for a bad command line or a
// refused verification. The JSON report goes to stdout; messages for codes 2 go to stderr, so a
// caller can parse stdout whenever the code is 0 or 1.
int ProbeVerify(const std::vector<std::string> &args) {
    TOptionsVerification options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i,
                          [&](const std::string &f) { options.ListePhotos << CheminArgument(f); }))
            break;
        if (a == "--dest" || a == "--mask" || a == "--root") {
            if (i + 1 >= args.size())
                return Usage(("valeur manquante après " + a).c_str());
            // The next argument is taken as the value whatever it looks like. The reference a
            // stays bound to the option's own element after ++i, so the tests below still compare
            // the option name. A repeated --dest, --root or --mask replaces the earlier value.
            const QString valeur = CheminArgument(args[++i]);
            if (a == "--dest")
                options.Dossier = valeur;
            else if (a == "--root")
                options.Racine = valeur;
            else {
                // Giving a mask is what turns the advanced copy on; without --mask the flag keeps
                // its default.
                options.CopieAvancee = true;
                options.Masque = valeur;
            }
        } else if (a.rfind("--", 0) == 0) {
            // rfind with position 0 is a prefix test, so a name with a single leading dash still
            // counts as a file.
            return Usage(("option inconnue : " + a).c_str());
        } else {
            options.ListePhotos << CheminArgument(a);
        }
    }
    const auto application = ApplicationSonde();
    TVerificationCopies verification(options);
    const QString refus = verification.Refus();
    if (!refus.isEmpty()) {
        std::fprintf(stderr, "%s\n", refus.toUtf8().constData());
        return 2;
    }
    verification.Avancer(verification.Total());
    // The strings hold the opening brackets and the final printf adds the closing ones, which
    // keeps empty lists valid: no result at all gives "[" plus "]".
    std::string trouvees = "[", absentes = "[", raisons = "{";
    // premierA serves two lists, absentes and raisons, which grow together, so it must be cleared
    // after both have been extended. It also decides the exit code.
    bool premierT = true, premierA = true;
    for (const auto &v : verification.Resultats()) {
        if (v.Etat == TEtatCopie::Trouvee) {
            trouvees += (premierT ? "" : ",") + JsonChemin(v.Photo);
            premierT = false;
        } else {
            absentes += (premierA ? "" : ",") + JsonChemin(v.Photo);
            raisons += (premierA ? "" : ",") + JsonChemin(v.Photo) + ":" +
                       JsonTexte(vistarel::copie::TexteEtatCopie(v.Etat));
            premierA = false;
        }
    }
    std::printf("{\"found\":%s],\"missing\":%s],\"reasons\":%s}}\n", trouvees.c_str(),
                absentes.c_str(), raisons.c_str());
    return premierA ? 0 : 1;
}
