// geotag: the GPS window's injection, headless: one fixed position, or per photo the nearest
// fix of one track file or of a folder of daily track files.
#include "app/outils_externes.h"
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"
#include "app/utilitaires.h"
#include "tools/gps/geotag/geotag_batch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace gps = vistarel::gps;

namespace {

std::optional<int> Entier(const std::string &texte) {
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // The whole text must be consumed: "12a", "" and " 12" all give nothing, as does a number too
    // large for an int. from_chars also refuses a leading "+".
    if (erreur != std::errc() || fin != texte.data() + texte.size())
        return std::nullopt;
    return valeur;
}

std::optional<double> Degres(const std::string &texte, double limite) {
    double valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // from_chars accepts "nan" and "inf", and a NaN would pass the limit test because its
    // comparisons are false, hence isfinite. "48,85" stops at the comma and is refused; the limit
    // itself is allowed.
    if (erreur != std::errc() || fin != texte.data() + texte.size() || !std::isfinite(valeur) ||
        std::fabs(valeur) > limite)
        return std::nullopt;
    return valeur;
}

// Returns the exit code 2, so that the parsing loop can leave with "return Usage(...)".
int Usage(const std::string &raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe geotag --track FICHIER|--folder DOSSIER "
                 "[--offset-min N] [--max-gap-s N] [--raw EXT,EXT...] [--subject TEXTE] "
                 "[--author TEXTE] FICHIER...\n"
                 "              vistarel-probe geotag --fixed LAT LON [--raw EXT,EXT...] "
                 "[--subject TEXTE] [--author TEXTE] FICHIER...\n",
                 raison.c_str());
    return 2;
}

std::string Chemins(const std::vector<gps::TPhotoRefusee> &refus) {
    std::string texte = "[";
    for (size_t i = 0; i < refus.size(); ++i)
        texte += (i ? "," : "") + JsonString(refus[i].Photo.string());
    return texte + "]";
}

// An object from path to reason, where Chemins gives the paths alone as an array; the failed
// photos are printed in both forms.
std::string Refus(const std::vector<gps::TPhotoRefusee> &refus) {
    std::string texte = "{";
    for (size_t i = 0; i < refus.size(); ++i)
        texte += (i ? "," : "") + JsonString(refus[i].Photo.string()) + ":" +
                 JsonString(refus[i].Raison);
    return texte + "}";
}

} // namespace

int ProbeGeotag(const std::vector<std::string> &args) {
    gps::TOptionsInjection options;
    std::vector<std::filesystem::path> photos;
    bool modeChoisi = false;
    std::vector<std::string> extensionsRaw;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { photos.emplace_back(f); }))
            break;
        const bool avecValeur = a == "--track" || a == "--folder" || a == "--offset-min" ||
                                a == "--max-gap-s" || a == "--raw" || a == "--subject" ||
                                a == "--author";
        // Checked once here for every option with a single value, so the branches below may read
        // args[i + 1] without a test of their own. --fixed takes two values and does its own
        // check.
        if (avecValeur && i + 1 >= args.size())
            return Usage("valeur manquante après " + a);
        if (a == "--fixed") {
            if (i + 2 >= args.size())
                return Usage("--fixed attend LAT et LON");
            const auto lat = Degres(args[i + 1], 90), lon = Degres(args[i + 2], 180);
            if (!lat || !lon)
                return Usage("position invalide : la latitude va de -90 à 90, la longitude de "
                             "-180 à 180, en degrés décimaux avec un point");
            options.Mode = gps::TModeInjection::PositionFixe;
            options.PositionFixe = gps::PositionDMS({*lat, *lon});
            modeChoisi = true;
            // Together with the loop's ++i this passes both numbers: with --fixed at 0, the next
            // argument read is at 3. The numbers are never examined as options, so a negative
            // longitude is fine.
            i += 2;
            continue;
        }
        if (a == "--track" || a == "--folder") {
            // The last mode option on the line decides Mode. The conditional yields the field
            // itself, so the assignment goes to the one that matches the option.
            options.Mode = gps::TModeInjection::Traces;
            (a == "--track" ? options.FichierTrace : options.DossierTraces) = args[i + 1];
            modeChoisi = true;
        } else if (a == "--offset-min" || a == "--max-gap-s") {
            const auto n = Entier(args[i + 1]);
            // The null test comes first because *n needs a value. The offset is held to one day
            // either way, 24 * 60 = 1440 minutes; the gap may be 0 but not negative.
            if (!n || (a == "--max-gap-s" && *n < 0) ||
                (a == "--offset-min" && std::abs(*n) > 24 * 60))
                return Usage(a + " attend un nombre entier" +
                             (a == "--max-gap-s" ? " positif" : " de -1440 à 1440"));
            (a == "--offset-min" ? options.DecalageMinutes : options.EcartMaxSecondes) = *n;
        } else if (a == "--raw") {
            const std::string &liste = args[i + 1];
            // Splits at commas and drops empty pieces. With "nef,,cr2" debut goes 0, 4, 5, 9:
            // "nef" is cut at 0 to 3, nothing at 4, "cr2" at 5 to 8, and 9 is past the size of 8,
            // which ends the loop. A repeated --raw adds to the list.
            for (size_t debut = 0; debut <= liste.size();) {
                const size_t fin = std::min(liste.find(',', debut), liste.size());
                if (fin > debut)
                    extensionsRaw.push_back(liste.substr(debut, fin - debut));
                debut = fin + 1;
            }
        } else if (a == "--subject") {
            options.Sujet = args[i + 1];
        } else if (a == "--author") {
            options.Auteur = args[i + 1];
        } else if (a.rfind("--", 0) == 0) {
            // Must stay after the known options, and before the last branch, which takes what is
            // left as a photo.
            return Usage("option inconnue : " + a);
        } else {
            photos.emplace_back(a);
        }
        // Steps over the value just used; otherwise the next turn would take it for a photo or an
        // option.
        if (avecValeur)
            ++i;
    }
    if (!modeChoisi)
        return Usage("--fixed, --track ou --folder est obligatoire");

    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must outlast it.
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    QCoreApplication application(argc, argv);
    // Set first, since the work folder and the search for exiftool both start from it. These are
    // globals, to be filled before the injection runs.
    RepertoireAppli = DeterminerRepertoireAppli();
    RepertoireTmp = RepertoireAppli + QStringLiteral("Tmp");
    CheminExifTool = TrouverOutil(RepertoireAppli, QStringLiteral("exiftool"));
    options.DossierTravail = vistarel::platform::NativePath(RepertoireTmp);
    // The extensions and the writer are set together or not at all: without --raw both keep their
    // defaults.
    if (!extensionsRaw.empty()) {
        options.ExtensionsRaw = extensionsRaw;
        options.EcrireRaw = [](const std::filesystem::path &raw, const gps::TPosition &p,
                               const std::filesystem::path &sortie) {
            return EcrireGpsExif(vistarel::platform::PathFromNative(raw), p.Latitude, p.Longitude,
                                 vistarel::platform::PathFromNative(sortie));
        };
    }

    const gps::TBilanInjection bilan = gps::InjecterGPS(photos, options);
    // A general error replaces the whole report: the reason goes to stderr as text and to stdout
    // as JSON, and no photo is listed.
    if (!bilan.ErreurGenerale.empty()) {
        std::fprintf(stderr, "%s\n", bilan.ErreurGenerale.c_str());
        std::printf("{\"error\":%s}\n", JsonString(bilan.ErreurGenerale).c_str());
        return 1;
    }
    std::string geolocalisees = "{", raws = "{";
    for (size_t i = 0; i < bilan.Geolocalisees.size(); ++i) {
        const auto &g = bilan.Geolocalisees[i];
        geolocalisees += fmt::format("{}{}:[{},{}]", i ? "," : "", JsonString(g.Photo.string()),
                                     g.Position.Latitude, g.Position.Longitude);
        // Only some photos have a raw file, so the comma depends on what raws already holds, not
        // on the index i.
        if (g.Raw)
            raws += (raws.size() > 1 ? "," : "") + JsonString(g.Photo.string()) + ":" +
                    JsonString(g.Raw->string());
    }
    std::string avertissements = "[";
    for (size_t i = 0; i < bilan.Avertissements.size(); ++i)
        avertissements += (i ? "," : "") + JsonString(bilan.Avertissements[i]);
    geolocalisees += "}";
    raws += "}";
    avertissements += "]";
    std::string nonAtteintes = "[";
    // The photos not reached are the last NonTraitees of the list: with 5 photos and 2 not
    // reached, indexes 3 and 4. This relies on the injection taking them in the order given.
    for (size_t i = photos.size() - bilan.NonTraitees; i < photos.size(); ++i)
        nonAtteintes += (nonAtteintes.size() > 1 ? "," : "") + JsonString(photos[i].string());
    nonAtteintes += "]";
    // The daily files looked for in vain, under each name they may have, and the track files
    // of the folder that are never read because their name is not a day.
    std::string attendus = "[", malNommees = "[";
    // One day gives three candidate names, the same stem with each extension.
    for (const std::string &jour : bilan.NomsAttendus)
        for (const char *ext : {".gpx", ".kml", ".csv"})
            attendus += (attendus.size() > 1 ? "," : "") + JsonString(jour + ext);
    for (size_t i = 0; i < bilan.TracesMalNommees.size(); ++i)
        malNommees += (i ? "," : "") + JsonString(bilan.TracesMalNommees[i]);
    attendus += "]";
    malNommees += "]";
    // Skipped photos, warnings and misnamed tracks do not count against completion; a failed
    // photo, a failed raw or an unreached photo does, and makes the exit code 1.
    const bool complet = bilan.Echecs.empty() && bilan.EchecsRaw.empty() && bilan.NonTraitees == 0;
    std::printf("{\"tagged\":%s,\"skipped\":%s,\"failed\":%s,\"reasons\":%s,"
                "\"not_reached\":%s,\"raw\":%s,\"raw_failed\":%s,\"warnings\":%s,"
                "\"expected_track_names\":%s,\"misnamed_tracks\":%s,\"completed\":%s}\n",
                geolocalisees.c_str(), Refus(bilan.Ignorees).c_str(), Chemins(bilan.Echecs).c_str(),
                Refus(bilan.Echecs).c_str(), nonAtteintes.c_str(), raws.c_str(),
                Refus(bilan.EchecsRaw).c_str(), avertissements.c_str(), attendus.c_str(),
                malNommees.c_str(), complet ? "true" : "false");
    return complet ? 0 : 1;
}
