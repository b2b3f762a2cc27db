// thumbnail: the thumbnail cells' own loader, run by the page fill on its pool, headless; each
// file's picture is written as the cell's view reduces it.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_chemins.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"
#include "app/utilitaires.h"
#include "browser/main_window/horloge.h"
#include "browser/thumbnails/chargement_page.h"
#include "browser/thumbnails/remplissage_page.h"
#include "browser/thumbnails/vue_apercu.h"
#include "platform/base/atomic_file.h"
#include "platform/file_names.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSet>

#include <charconv>
#include <cstdio>
#include <optional>

namespace {

// Loads a thumbnail for each file through the page fill, reduces it to the asked size, writes it
// as a PNG in the output folder and prints one JSON line per file. After the arguments are
// checked, the GUI application, the output folder, the tool paths and the icons are prepared, in
// that order, before the loader's options are filled. The fill then calls back for each loaded
// file, and an event loop keeps the program alive until it ends. A flag shared with the callback
// gathers failures for the exit code.
int Usage(const char *raison) {
    std::fprintf(stderr,
                 "%s\nUtilisation : vistarel-probe thumbnail [--size N] [--video] --out DOSSIER "
                 "FICHIER...\n",
                 raison);
    return 2;
}

// Folds the loader's sources into four words for the JSON. The last group breaks out to
// "placeholder", where no picture came from the file's own content. With no default label, a
// compiler can point out an enumerator added later without a case.
const char *NomSource(TSourceApercu source) {
    switch (source) {
    case TSourceApercu::MiniatureExif:
        return "exif-thumbnail";
    case TSourceApercu::JpegHuitieme:
    case TSourceApercu::JpegQuart:
    case TSourceApercu::ImageDecodee:
    case TSourceApercu::PngFinal:
        return "decode";
    case TSourceApercu::FilmPremiereImage:
    case TSourceApercu::FilmPiv:
        return "video-frame";
    case TSourceApercu::Aucune:
    case TSourceApercu::IconeSansExif:
    case TSourceApercu::Film:
    case TSourceApercu::IconeEndommagee:
        break;
    }
    return "placeholder";
}

// Through the name's own bytes: QSaveFile would write a name that is not UTF-8 as another.
bool EcrirePng(const QImage &image, const QString &chemin) {
    // The PNG is encoded in memory first, and the chain stops at the first failure, so a picture
    // that cannot be encoded leaves no file on disk.
    QByteArray png;
    QBuffer tampon(&png);
    return tampon.open(QIODevice::WriteOnly) && image.save(&tampon, "PNG") &&
           vistarel::files::WriteFileAtomically(
               vistarel::platform::NativePath(chemin),
               {reinterpret_cast<const std::uint8_t *>(png.constData()), size_t(png.size())});
}

} // namespace

int ProbeThumbnail(const std::vector<std::string> &args) {
    int taille = 120;
    bool video = false;
    QString sortie;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Both routes for file names, here and at the end of the loop, make the path absolute, so
        // the loader and the JSON do not depend on how the name was typed.
        if (FinDesOptions(args, i, [&](const std::string &f) {
                fichiers << vistarel::platform::PathInfo(CheminArgument(f)).absoluteFilePath();
            }))
            break;
        if (a == "--size" || a == "--out") {
            if (i + 1 >= args.size())
                return Usage(("valeur manquante après " + a).c_str());
            const std::string &valeur = args[++i];
            if (a == "--out") {
                sortie = CheminArgument(valeur);
                // Skips the number parsing below, which is meant for --size alone.
                continue;
            }
            // The value must be a number to its last character and lie in the range: "64" passes,
            // "64px" leaves "px" unread, and "0" or "-5" is read but falls below 1.
            const auto [fin, erreur] =
                std::from_chars(valeur.data(), valeur.data() + valeur.size(), taille);
            if (erreur != std::errc() || fin != valeur.data() + valeur.size() || taille < 1 ||
                taille > 4096)
                return Usage("--size attend un nombre de pixels de 1 à 4096");
        } else if (a == "--video") {
            video = true;
        } else if (a.rfind("--", 0) == 0) {
            return Usage(("option inconnue : " + a).c_str());
        } else {
            fichiers << vistarel::platform::PathInfo(CheminArgument(a)).absoluteFilePath();
        }
    }
    if (sortie.isEmpty())
        return Usage("--out est obligatoire");
    if (fichiers.isEmpty())
        return Usage("aucun fichier");

    // The pictures are drawn with the GUI's painters; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to argc and argv for the life of the application object, so they must
    // outlive it; static storage ensures that. The platform variable above must also be set before
    // the constructor, which is where Qt chooses its platform plugin.
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    QGuiApplication application(argc, argv);
    if (!vistarel::platform::MakePath(sortie)) {
        std::fprintf(stderr, "Le dossier « %s » n'a pas pu être créé.\n",
                     vistarel::platform::PathBytes(sortie).constData());
        return 1;
    }
    // The order matters: the tool search uses the folder set just before it, and the icons are
    // loaded before their globals are copied into the options.
    RepertoireAppli = DeterminerRepertoireAppli();
    CheminFFMpeg = TrouverOutil(RepertoireAppli, QStringLiteral("ffmpeg"));
    ChargerIconesApercus();

    // The cells' options at their defaults (the preferences' photo types, no RAW handling).
    TOptionsApercu options;
    options.ExtensionsPhotos = QStringList{"JPG", "JPEG", "PSD", "PNG", "TIF", "TIFF", "AFPHOTO"};
    options.ApercuVideo = video;
    options.IconeSansExif = BmpIconeSansExif;
    options.IconeFilm = BmpIconeFilm;
    options.IconeEndommagee = BmpIconeEndommagee;
    // Shared ownership: the loader's lambda holds its own copy of the pointer, so the options live
    // as long as the page fill can still call it.
    auto partagees = std::make_shared<OptionsChargementPartagees>();
    partagees->Definir(options);

    vistarel::browser::TRemplissagePage remplissage(
        [partagees](const QString &chemin, const vistarel::browser::OptionsAffichage &) {
            return ChargerPourPage(chemin, *partagees);
        },
        std::make_shared<vistarel::browser::THorlogeSysteme>(),
        std::make_shared<vistarel::browser::TCacheVignettes>(0));

    // Output names already used, in the order the results arrive. If a/img.jpg comes first it
    // becomes img.png; b/img.png then finds "img" taken and becomes img.png.png.
    QSet<QString> nomsPris;
    bool toutLu = true;
    QEventLoop boucle;
    QObject::connect(
        &remplissage, &vistarel::browser::TRemplissagePage::caseRemplie, &remplissage,
        [&](quint64, int, const QString &chemin, const vistarel::browser::VignetteDecodee &v) {
            const TApercuCharge charge = v.infos.value<TApercuCharge>();
            const QImage image = TVueApercu::Reduire(charge.Image, QSize(taille, taille));
            const QFileInfo info(chemin);
            QString base = info.completeBaseName();
            if (nomsPris.contains(base))
                base = info.fileName(); // two files of one name: the second keeps its extension
            nomsPris.insert(base);
            // Starts with the loader's own message, which a failed write replaces. With a null
            // image nothing is written, but the JSON line is still printed.
            QString erreur = charge.Erreur;
            if (!image.isNull() && !EcrirePng(image, QDir(sortie).filePath(base + ".png")))
                erreur = QStringLiteral("L'image n'a pas pu être écrite dans ") + sortie;
            // Once false it stays false: one damaged file, loading error or failed write is enough
            // for exit code 1, while the other files are still handled.
            toutLu = toutLu && !charge.Endommage && erreur.isEmpty();
            std::printf("{\"file\":%s,\"width\":%d,\"height\":%d,\"source\":\"%s\","
                        "\"damaged\":%s,\"error\":%s}\n",
                        JsonChemin(chemin).c_str(), charge.Largeur, charge.Hauteur,
                        NomSource(charge.Source), charge.Endommage ? "true" : "false",
                        erreur.isEmpty() ? "null" : JsonString(erreur.toStdString()).c_str());
            // Sends each line out as soon as its picture is done, even when the output is a pipe
            // and would otherwise be held in a buffer.
            std::fflush(stdout);
        });
    QObject::connect(&remplissage, &vistarel::browser::TRemplissagePage::termine, &boucle,
                     [&](quint64, bool) { boucle.quit(); });
    vistarel::browser::OptionsAffichage affichage;
    affichage.optionsAffichage = BitsOptions(options);
    // The file count is passed as well, so that the page covers the whole list.
    remplissage.Demarrer(fichiers, int(fichiers.size()), affichage);
    // The loop is entered only if work remains. Had the fill ended inside Demarrer, its quit()
    // would have come before exec() and had no effect, and the loop would wait for a signal
    // already sent.
    if (remplissage.EnCours())
        boucle.exec();
    return toutLu ? 0 : 1;
}
