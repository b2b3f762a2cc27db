// vistarel-probe patchwork: the patchwork tool's picture made and saved.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "tools/patchwork/patchwork.h"

#include <QHash>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>

#include <fmt/format.h>

using namespace vistarel::patchwork;

int ProbePatchwork(const std::vector<std::string> &args) {
    PreparerOutils();
    int colonnes = 10, lignes = 10, gouttiere = 0;
    QSize vignette(50, 50);
    QColor fond = Qt::black;
    bool ordre = true, retailler = false;
    QString sortie;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Tested before the options; when it returns true the loop ends and nothing below sees the
        // remaining arguments.
        if (FinDesOptions(args, i, [&](const std::string &f) { fichiers << CheminArgument(f); }))
            break;
        // An option that needs a value but comes last fails its own test, falls through to the
        // "--" branch and ends as an unknown option.
        const bool suivant = i + 1 < args.size();
        if (a == "--cols") {
            // EntierSuivant moves i onto the value itself, and leaves the default untouched when
            // it refuses.
            if (!EntierSuivant(args, i, colonnes, 1, 30))
                return ErreurUsage("--cols : 1 à 30.");
        } else if (a == "--rows") {
            if (!EntierSuivant(args, i, lignes, 1, 30))
                return ErreurUsage("--rows : 1 à 30.");
        } else if (a == "--gutter") {
            if (!EntierSuivant(args, i, gouttiere, 0, 100))
                return ErreurUsage("--gutter : 0 à 100.");
        } else if (a == "--cell" && suivant) {
            const std::string t = args[++i];
            const auto x = t.find('x');
            // For "60x40" x is 2, giving 60 and 40. Without an "x" the whole text is read as the
            // width and the height stays empty, so it is refused; "60x40x2" is too, because "40x2"
            // is not a whole number.
            const auto l = EntierArgument(t.substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : EntierArgument(t.substr(x + 1));
            if (!l || !h || *l < 1 || *h < 1 || *l > 1000 || *h > 1000)
                return ErreurUsage("--cell LxH (1 à 1000)");
            vignette = QSize(*l, *h);
        } else if (a == "--background" && suivant) {
            fond = QColor(QString::fromStdString(args[++i]));
            if (!fond.isValid())
                return ErreurUsage("--background #RRVVBB");
        } else if (a == "--random") {
            ordre = false;
        } else if (a == "--fill") {
            retailler = true;
        } else if (a == "--out" && suivant) {
            sortie = CheminArgument(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            return ErreurUsage("Option inconnue.");
        } else {
            fichiers << CheminArgument(a);
        }
    }
    if (sortie.isEmpty() || fichiers.isEmpty())
        return ErreurUsage("patchwork --cols N --rows N --cell LxH --out FICHIER FICHIER...");
    TRapportLot rapport;
    const QSize taille = TaillePatchwork(colonnes, lignes, vignette, gouttiere);
    QImage image;
    // The size is tested before the memory is asked for, and a null image means that the
    // allocation failed; both end with the same message.
    if (TropGrand(taille) || (image = QImage(taille, QImage::Format_RGB32)).isNull()) {
        rapport.Echec(sortie, kMessageTropGrand);
        return rapport.Imprimer();
    }
    // A new QImage holds undefined pixels, so it is filled before drawing; the gutters keep this
    // colour.
    image.fill(fond);
    // The callback draws a number from 0 to n - 1, bounded() excluding its limit.
    const auto cases = Placer(colonnes, lignes, vignette, gouttiere, fichiers, ordre,
                              [](int n) { return int(QRandomGenerator::global()->bounded(n)); });
    // Each file once, in the list's order: why its cells stay white, or that no cell shows it.
    QHash<QString, QString> raisons;
    QSet<QString> places;
    int lues = 0;
    {
        // The painter lives only in this block: it must be finished with the image before the
        // image is saved.
        QPainter p(&image);
        for (const TEmplacement &c : cases) {
            bool lue = false;
            QString raison;
            p.drawImage(c.PosX, c.PosY,
                        Vignette(c.Fichier, vignette, retailler, fond, &lue, &raison));
            places.insert(c.Fichier);
            // A file may fill several cells. One cell read is enough for the picture to count as
            // having a photo, and only the first reason per file is kept.
            if (lue)
                ++lues;
            else if (!raisons.contains(c.Fichier))
                raisons.insert(c.Fichier, raison);
        }
    }
    QSet<QString> dits;
    for (const QString &f : std::as_const(fichiers)) {
        // A file named twice on the command line is reported once.
        if (dits.contains(f))
            continue;
        dits.insert(f);
        // Skipped files leave the exit code at 0, while an unreadable JPEG is a failure and makes
        // it 1, even though the picture is still saved if another cell was read.
        if (!places.contains(f))
            rapport.Ignore(f, QStringLiteral("Aucune case du patchwork ne montre ce fichier."));
        else if (raisons.contains(f) && !EstJpeg(f))
            rapport.Ignore(f, raisons.value(f)); // a white cell, as for any file not a JPEG
        else if (raisons.contains(f))
            rapport.Echec(f, raisons.value(f));
    }
    // A picture without a single photo is no patchwork.
    if (lues == 0) {
        // Returns before the save, so no file is written, and the exit code is 1 even if every
        // file was merely skipped.
        rapport.Echec(sortie, QStringLiteral("Aucune case ne montre de photo : le patchwork n'a "
                                             "pas été enregistré."));
        return rapport.Imprimer();
    }
    QString erreur;
    // No one was asked: a taken name gets a number, and the report says so.
    const QString ecrit = Enregistrer(image, sortie, false, &erreur);
    if (ecrit.isEmpty()) {
        rapport.Echec(sortie, erreur);
    } else {
        // The extra text goes inside the "written" object as raw JSON, hence its leading comma.
        rapport.Ecrit(sortie, ecrit,
                      fmt::format(",\"width\":{},\"height\":{}", taille.width(), taille.height()));
        // An added extension is not a renaming: "mur" saved as "mur.jpg" is not reported, while
        // any other name is.
        if (ecrit != sortie && ecrit != sortie + QStringLiteral(".jpg"))
            rapport.Renomme(sortie, ecrit);
    }
    return rapport.Imprimer();
}
