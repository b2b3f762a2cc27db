/*
 * Turns one source photo into one output, choosing the least destructive way that meets the
 * request. Both public entry points go through Traiter, which settles the target name and then
 * leaves the photo alone, copies it, crops it losslessly with jpegtran, or decodes and encodes it
 * anew. SansPerte answers with nothing when its way is closed, and that is what lets Reencoder
 * take over. The TLotSorties shared through options.lot remembers the names already written and
 * the failures, so photos of one run do not replace each other's output and a disk error can stop
 * the rest.
 */
#include "tools/crop/recadrage.h"

#include "app/commandes.h"
#include "app/outils_externes.h"
#include "app/travail_voisin.h"
#include "app/utilitaires.h"
#include "platform/base/safe_copy.h"
#include "platform/base/system_error_text.h"
#include "platform/bitmap32.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/ecriture_photo.h"
#include "tools/sortie_photo/entete_jpeg.h"
#include "tools/sortie_photo/noms_sortie.h"

#include "platform/base/edit_lock.h"
#include "platform/base/file_identity.h"
#include "platform/file_names.h"

#include <QDir>
#include <QFile>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;
using vistarel::platform::PathTheDriveTakes;

namespace vistarel::recadrage {

using namespace vistarel::outils;

// The ratio {0, 1} is the Nul one, so the first and last entries bring no ratio of their own. The
// table is built on the first call and the same reference is returned afterwards.
const std::vector<TFormat> &Formats() {
    static const std::vector<TFormat> formats{
        {QStringLiteral("Pas de recadrage"), {0, 1}, QStringLiteral("_P")},
        {QStringLiteral("16 x 9 Paysage"), {16, 9}, QStringLiteral("_16x9")},
        {QStringLiteral("16 x 9 Portrait"), {9, 16}, QStringLiteral("_9x16")},
        {QStringLiteral("  4 x 3 Paysage"), {4, 3}, QStringLiteral("_4x3")},
        {QStringLiteral("  4 x 3 Portrait"), {3, 4}, QStringLiteral("_3x4")},
        {QStringLiteral("  3 x 2 Paysage"), {3, 2}, QStringLiteral("_3x2")},
        {QStringLiteral("  3 x 2 Portrait"), {2, 3}, QStringLiteral("_2x3")},
        {QStringLiteral("Carré"), {1, 1}, QStringLiteral("_1x1")},
        {QStringLiteral("Personnalisé"), {0, 1}, QStringLiteral("_Sp")},
    };
    return formats;
}

// An empty answer means that the request can be carried out; otherwise it is the message for the
// user.
QString VerifierDemande(const TOptions &options) {
    if (options.rapport.Nul() && options.taille.mode == TModeTaille::Aucun)
        return QStringLiteral("Vous n'avez demandé ni recadrage ni redimensionnement,\r"
                              "il n'y a donc rien à faire !!");
    return VerifierTaille(options.taille);
}

QString NomPrevu(const TOptions &options, const QString &source, bool copie) {
    const PathInfo info(source);
    QString base =
        options.conserverRepertoire ? source : QDir(options.repertoire).filePath(info.fileName());
    // A plain copy keeps its extension whatever the format, and a JPEG keeps its own spelling of
    // it. Anything else is encoded as JPEG: "a.png" with the suffix "_16x9" gives "a_16x9.jpg".
    const QString ext = (copie || EstNomJpeg(source)) ? Extension(source) : QStringLiteral(".jpg");
    return RemplacerExtension(base, (options.garderNom ? QString() : options.suffixe) + ext);
}

namespace {

// code is a system error number for lot.NoterEchec; 0 means that there is none to report.
TResultat Echec(const QString &message, int code = 0) {
    TResultat r;
    r.issue = TIssue::Echec;
    r.message = message;
    r.code = code;
    return r;
}

// Canonical paths see through symbolic links and differing spellings of a folder. A missing file
// has an empty one, and the first test keeps two missing files from passing as the same.
bool MemeFichier(const QString &a, const QString &b) {
    const QString ca = PathInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == PathInfo(b).canonicalFilePath();
}

QString NomCourt(const QString &chemin) {
    return PathInfo(chemin).fileName();
}

// Where and how a result is written.
struct TCible {
    QString chemin;
    bool remplacer = false; // else a new file, numbered when the name is taken
    bool enPlace = false;   // the photo read, replaced behind its symbolic links
};

// The planned name's fate: replaced only when the user asked for it, the file there is not
// one this run wrote, and it carries the source's own extension (a picture encoded anew with
// another extension never replaces the file that has that name).
TCible Cible(const TOptions &options, const QString &source, const QString &prevu,
             TLotSorties &lot) {
    TCible c{prevu, false, false};
    // Reserver stands last because it has an effect: the name is claimed for this run only once
    // the other conditions hold. When two folders each hold a photo.jpg bound for one output
    // folder, the second finds the name claimed and is written under a numbered one.
    if (options.ecraser && PathInfo::exists(prevu) && !MemeFichier(source, prevu) &&
        Extension(prevu).compare(Extension(source), Qt::CaseInsensitive) == 0 &&
        lot.Reserver(prevu))
        c.remplacer = true;
    return c;
}

// The lossless way: turned upright (only when jpegtran can do it exactly) and cropped on
// the block grid, in work files beside the output. Nothing when the photo must be encoded
// anew instead.
std::optional<TResultat> SansPerte(const QString &source, const TCible &cible, const QRect &crop,
                                   OrientationPhoto orientation) {
    // Nothing is returned, rather than a failure, wherever encoding anew could still succeed.
    if (CheminJpegTran.isEmpty())
        return std::nullopt;
    TravailVoisin redressee(cible.chemin);
    TravailVoisin recadree(cible.chemin);
    // A folder that refuses the work files would refuse the output as well, so this is a final
    // failure and not a reason to encode anew.
    if (redressee.Chemin().isEmpty() || recadree.Chemin().isEmpty())
        return Echec(QStringLiteral("Impossible d'écrire dans le dossier de « %1 » : %2")
                         .arg(NomCourt(cible.chemin), redressee.Chemin().isEmpty()
                                                          ? redressee.Erreur()
                                                          : recadree.Erreur()));
    QString entree = source;
    if (!orientation.EstNeutre()) {
        // With -perfect, jpegtran fails instead of leaving edge blocks it cannot turn. The photo
        // then goes to the encoder.
        if (!JpegtranVersTravail(orientation.ArgumentsJpegtran() +
                                     QStringList{QStringLiteral("-perfect")},
                                 source, redressee))
            return std::nullopt;
        entree = redressee.Chemin();
    }
    // Read from the turned file: a quarter turn swaps width and height, and the block can change
    // shape with them. The crop is already in upright coordinates, so aligning it before the turn
    // would use the wrong grid.
    const auto entete = LireEnteteJpeg(entree);
    if (!entete)
        return std::nullopt;
    const QRect aligne = AlignerSurGrille(crop, entete->taille, entete->bloc);
    QString finale = entree;
    // For blocks of 16 x 16, a crop of 800 x 600 at (30, 20) moves to (32, 16) and the region
    // reads "800x600+32+16". A crop covering the whole picture skips this pass, and the output is
    // then made from the turned file or from the source itself.
    if (aligne != QRect(QPoint(0, 0), entete->taille)) {
        const QString region = QStringLiteral("%1x%2+%3+%4")
                                   .arg(aligne.width())
                                   .arg(aligne.height())
                                   .arg(aligne.x())
                                   .arg(aligne.y());
        if (!JpegtranVersTravail({QStringLiteral("-crop"), region}, entree, recadree))
            return std::nullopt;
        finale = recadree.Chemin();
    }
    // jpegtran may produce another size than the one asked for, so its result is measured and a
    // mismatch is left to the encoder.
    const auto resultat = LireEnteteJpeg(finale);
    if (!resultat || resultat->taille != aligne.size())
        return std::nullopt;

    PathFile fichier(finale);
    if (!fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The bytes are held in memory and the file is closed before writing, since an edit in place
    // may be about to replace this very file.
    const QByteArray octets = fichier.readAll();
    fichier.close();
    vistarel::jpeg::DecodeOptions petite;
    // Enough pixels for the EXIF thumbnail, no more.
    petite.divisor = DiviseurPour(aligne.size(), QSize(320, 240));
    vistarel::jpeg::Decoded apercu;
    // The small decode supplies the thumbnail and also shows that the result can be read, before
    // anything is written under the output's name.
    if (!vistarel::jpeg::DecodeBytes(
            std::span(reinterpret_cast<const std::uint8_t *>(octets.constData()),
                      size_t(octets.size())),
            apercu, petite))
        return std::nullopt;
    TOptionsEcriture ecriture;
    ecriture.metadonneesIncluses = true;
    ecriture.remplacer = cible.remplacer;
    // The opposite of remplacer: a name already taken is either replaced or numbered.
    ecriture.numeroter = !cible.remplacer;
    ecriture.enPlace = cible.enPlace;
    ecriture.tailleReelle = aligne.size();
    QString erreur;
    TResultat r;
    if (!EcrirePhotoJpeg(octets, apercu.image, cible.chemin, ecriture, &erreur, &r.sortie, &r.code))
        return Echec(erreur, r.code);
    r.issue = TIssue::Ecrit;
    r.sansPerte = true;
    // Reports the rectangle really cut, which can lie a few pixels away from the one requested.
    r.recadrage = aligne;
    return r;
}

// Decoded (reduced by DCT scaling when resizing), cropped, resampled and encoded.
TResultat Reencoder(const TOptions &options, const QString &source, const TCible &cible,
                    const QRect &crop, bool redimensionner) {
    // crop is in full-size upright pixels, whatever the scale of the decode below.
    const QSize taille = redimensionner ? NouvelleTaille(crop.size(), options.taille) : crop.size();
    TPhotoChargee photo;
    QString erreur;
    // The size offered by the loader is ignored: the crop, not the whole photo, has to fill the
    // new size, so the divisor is worked out from the crop. Without resizing, all pixels are
    // decoded.
    const auto diviseur = [&](QSize) {
        return redimensionner ? DiviseurPour(crop.size(), taille) : 1;
    };
    if (!ChargerPhotoRedressee(source, photo, &erreur, diviseur))
        return Echec(erreur);
    // Brings the crop to the scale of the decoded picture. If a 6000 x 4000 photo was decoded at
    // 3000 x 2000, both factors are 0.5 and a crop starting at x = 1000 starts at 500.
    const double fx = double(photo.image.width()) / photo.tailleRedressee.width();
    const double fy = double(photo.image.height()) / photo.tailleRedressee.height();
    QImage image;
    if (redimensionner) {
        const QRectF zone(crop.x() * fx, crop.y() * fy, crop.width() * fx, crop.height() * fy);
        image = vistarel::bitmap32::ReechantillonnerZone(photo.image, zone, taille,
                                                         vistarel::bitmap32::Noyau::Mitchell);
    } else {
        // The divisor was 1 here, so the crop's coordinates apply to the decoded pixels as they
        // are.
        image = photo.image.copy(crop);
    }
    if (image.isNull())
        return Echec(
            QStringLiteral("Mémoire insuffisante pour traiter « %1 ».").arg(NomCourt(source)));
    QByteArray octets;
    if (!vistarel::jpeg::EncodeToBytes(image, options.qualite, octets, &erreur))
        return Echec(erreur);
    TOptionsEcriture ecriture;
    // Without conserverExif the writer is given no source to take the EXIF data from.
    if (options.conserverExif)
        ecriture.sourceExif = source;
    ecriture.remplacer = cible.remplacer;
    ecriture.numeroter = !cible.remplacer;
    ecriture.enPlace = cible.enPlace;
    TResultat r;
    if (!EcrirePhotoJpeg(std::move(octets), image, cible.chemin, ecriture, &erreur, &r.sortie,
                         &r.code))
        return Echec(erreur, r.code);
    // The new file takes the date the photo was taken, as jhead -ft gives it.
    if (options.conserverExif && !CheminJHead.isEmpty())
        LancerCommande(CheminJHead, {QStringLiteral("-ft"), PathInfo(r.sortie).absoluteFilePath()});
    // The outcome of jhead is not looked at: the photo is already written, and the command merely
    // sets its file date.
    r.issue = TIssue::Ecrit;
    r.recadrage = crop;
    return r;
}

// A copy of the photo as it is, under the planned name or a new numbered one.
TResultat Copier(const QString &source, const TCible &cible) {
    vistarel::files::CopyOptions copie;
    copie.replaceExisting = cible.remplacer;
    const QString ext = Extension(cible.chemin);
    // The first try is the planned name, then "photo.jpg" becomes "photo_01.jpg" and so on up to
    // "_98". When replacing is allowed there is a single try.
    for (int n = 0; n <= (cible.remplacer ? 0 : 98); ++n) {
        const QString nom =
            n == 0 ? cible.chemin
                   : RemplacerExtension(
                         cible.chemin, QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + ext);
        std::string raison;
        std::filesystem::path prise;
        copie.nameGiven = &prise;
        vistarel::files::CopyControl controle;
        int code = 0;
        controle.errorCode = &code;
        const auto res =
            vistarel::files::CopyFileSafely(PathBytes(source).toStdString(),
                                            PathBytes(nom).toStdString(), copie, &raison, controle);
        // A taken name is learnt from the copier's own answer and leads to the next number. Any
        // other failure ends the loop, as another name would not cure it.
        if (res == vistarel::files::CopyResult::DestinationExists && !cible.remplacer)
            continue;
        if (res != vistarel::files::CopyResult::Copied) {
            // The system's reason where there is one (a file too big for the drive, a name it
            // refuses), else the copier's.
            const QString pourquoi =
                res == vistarel::files::CopyResult::WriteFailed && code != 0
                    ? QString::fromStdString(vistarel::files::SystemErrorText(code))
                    : QString::fromUtf8(vistarel::files::CopyResultText(res));
            // A full disk is reported as ENOSPC whatever code the copier gave, so that the run's
            // failure record gets a definite reason.
            return Echec(QStringLiteral("« %1 » n'a pas pu être copiée : %2")
                             .arg(NomCourt(source), pourquoi),
                         res == vistarel::files::CopyResult::DiskFull ? ENOSPC : code);
        }
        TResultat r;
        r.issue = TIssue::Copie;
        // A drive that refuses a character of the name took it replaced by "_".
        r.sortie = vistarel::platform::PathFromNative(prise);
        return r;
    }
    // Reached when the planned name and its numbered variants are all taken.
    return Echec(QStringLiteral("Aucun nom libre pour « %1 ».").arg(NomCourt(cible.chemin)),
                 EEXIST);
}

// The size of the picture as the user sees it, without decoding a JPEG.
std::optional<std::pair<QSize, OrientationPhoto>> TailleRedressee(const QString &source,
                                                                  QString *erreur) {
    // The header gives the size as stored, and the orientation then swaps the sides if needed:
    // 4000 x 3000 with a quarter turn becomes 3000 x 4000. A file without a JPEG header has to be
    // decoded to be measured.
    const OrientationPhoto orientation = LireOrientationPhoto(source);
    if (const auto entete = LireEnteteJpeg(source))
        return std::pair{orientation.TailleRedressee(entete->taille), orientation};
    TPhotoChargee photo;
    if (!ChargerPhotoRedressee(source, photo, erreur))
        return std::nullopt;
    return std::pair{photo.tailleRedressee, photo.orientation};
}

// Nothing to write: the photo already is what was asked, and its copy would be itself.
TResultat DejaAuFormat(const QString &chemin, const QRect &image) {
    TResultat r;
    r.issue = TIssue::Ignore;
    r.sortie = r.prevu = chemin;
    r.recadrage = image;
    r.message = QStringLiteral("La photo est déjà au format demandé.");
    return r;
}

// Decides the fate of one photo. An empty prevu means that the name is worked out here, and a
// missing cropManuel means a centred crop at the ratio of the options.
TResultat Traiter(const TOptions &options, const QString &source, const QString &prevu,
                  std::optional<QRect> cropManuel, TLotSorties &lot) {
    // Tested before the source is touched: once the run has stopped, the remaining photos come
    // back as not reached.
    if (lot.Arrete()) {
        TResultat r;
        r.issue = TIssue::NonAtteint;
        r.message = QStringLiteral("Non traitée : le traitement s'est arrêté sur une erreur du "
                                   "disque.");
        return r;
    }
    // A hand-drawn frame is work enough by itself, so a request with neither ratio nor resizing is
    // refused only when there is no such frame.
    if (const QString refus = VerifierDemande(options);
        !refus.isEmpty() && !(cropManuel && options.taille.mode == TModeTaille::Aucun))
        return Echec(refus);
    const bool enPlace = EditionEnPlace(options, source);
    // An edit in place is the only edit of the photo from its read to its rename.
    std::optional<vistarel::files::EditLock> verrou;
    // Taken before the first read and held by this local until the function returns, so the size
    // measured below belongs to the file that gets replaced.
    if (enPlace)
        verrou.emplace(PathBytes(source).toStdString());
    if (const QString illisible = RaisonFichierIllisible(source); !illisible.isEmpty())
        return Echec(illisible);
    QString erreur;
    const auto taille = TailleRedressee(source, &erreur);
    if (!taille)
        return Echec(
            erreur.isEmpty()
                ? QStringLiteral("Impossible de lire l'image « %1 ».").arg(NomCourt(source))
                : erreur);
    const auto [dimensions, orientation] = *taille;
    // Judged by the content, unlike the extension test in NomPrevu: a JPEG under another extension
    // can still be cropped losslessly.
    const bool estJpeg = LireEnteteJpeg(source).has_value();
    const bool redimensionner = options.taille.mode != TModeTaille::Aucun;
    const QRect image(QPoint(0, 0), dimensions);
    // A hand-drawn frame is clipped to the picture; one lying wholly outside becomes empty and is
    // refused below.
    QRect crop =
        cropManuel ? cropManuel->intersected(image) : RecadrageCentre(dimensions, options.rapport);
    if (crop.isEmpty())
        return Echec(QStringLiteral("Le recadrage demandé est vide."));
    // True when no pixel has to go: a 4000 x 3000 photo asked for at 4 x 3, for instance. It does
    // not yet mean a byte copy, because a JPEG that carries a rotation still has to be turned
    // upright.
    const bool copieSeule = !cropManuel && !redimensionner &&
                            (options.rapport.Nul() || RapportProche(dimensions, options.rapport));

    TCible cible;
    QString nomPrevu;
    if (enPlace) {
        if (copieSeule)
            return DejaAuFormat(source, image);
        // The photo itself is replaced: it stays the file it was, a JPEG, or is left alone.
        if (!estJpeg)
            return Echec(QStringLiteral("« %1 » n'est pas une photo JPEG : la photo recadrée ne "
                                        "peut pas la remplacer sans changer son format ; elle "
                                        "n'est pas modifiée.")
                             .arg(NomCourt(source)));
        if (const std::string refus = vistarel::files::EditRefusal(PathBytes(source).toStdString());
            !refus.empty())
            return Echec(
                QStringLiteral("« %1 » : %2").arg(NomCourt(source), QString::fromStdString(refus)));
        nomPrevu = source;
        cible = {source, true, true};
        // Claims the photo's own name, so a later output of the same run that lands on it is
        // numbered instead of replacing the edit.
        lot.Reserver(source);
    } else {
        // The last argument tells NomPrevu whether the bytes will be copied, and must match the
        // condition that leads to Copier below, or the extension would not fit the content.
        nomPrevu = prevu.isEmpty() ? NomPrevu(options, source,
                                              copieSeule && (orientation.EstNeutre() || !estJpeg))
                                   : prevu;
        // Copying a photo onto itself would change nothing, so it ends here as already done.
        if (copieSeule && (orientation.EstNeutre() || !estJpeg) && MemeFichier(source, nomPrevu))
            return DejaAuFormat(nomPrevu, image);
        // The name as the folder's drive can hold it: a character it refuses becomes "_", and
        // the report tells the name taken.
        cible = Cible(options, source, PathTheDriveTakes(nomPrevu), lot);
        // A symbolic link under the output's name is replaced as a name, whatever it points to.
        if (cible.remplacer && !PathInfo(cible.chemin).isSymLink()) {
            if (const std::string refus =
                    vistarel::files::EditRefusal(PathBytes(cible.chemin).toStdString());
                !refus.empty())
                return Echec(QStringLiteral("« %1 » : %2")
                                 .arg(NomCourt(cible.chemin), QString::fromStdString(refus)));
        }
    }
    // The work files a killed run left where this one writes go first.
    lot.Nettoyer(PathInfo(cible.chemin).absolutePath());

    TResultat r;
    // A picture that is not a JPEG is copied even if it carries an orientation.
    if (copieSeule && (orientation.EstNeutre() || !estJpeg)) {
        r = Copier(source, cible);
        r.recadrage = image;
    } else {
        // What is left of the plain copies is a JPEG to be turned upright. Its crop is widened
        // back to the whole picture, as a ratio within 5 % would otherwise trim the edges.
        if (copieSeule)
            crop = image;
        std::optional<TResultat> sansPerte;
        // Resizing needs new pixels, and jpegtran works on JPEG files, so the lossless way is
        // tried in this one case.
        if (!redimensionner && estJpeg)
            sansPerte = SansPerte(source, cible, crop, orientation);
        // A result, even a failure, is final. An empty one goes on to the encoder, unless the
        // options accept nothing but a lossless crop; that option does not hold back a resize,
        // which cannot be lossless.
        if (sansPerte)
            r = *sansPerte;
        else if (options.sansPerteSeulement && !redimensionner)
            r = Echec(QStringLiteral("Le recadrage sans perte de « %1 » est impossible.")
                          .arg(NomCourt(source)));
        else
            r = Reencoder(options, source, cible, crop, redimensionner);
    }
    // The name as planned, before the drive's substitutions or any numbering, so that it can be
    // compared with r.sortie.
    r.prevu = nomPrevu;
    // The name really written is claimed, which may be a numbered one. Refusals returned earlier
    // do not get here and are not noted against the run.
    if (r.issue == TIssue::Ecrit || r.issue == TIssue::Copie)
        lot.Reserver(r.sortie);
    else
        lot.NoterEchec(r.code);
    return r;
}

} // namespace

// The output is the source itself when replacing is allowed, the name is kept and the folder is
// the same. Folders are compared by canonical path, so a link to the source's folder counts as
// that folder, while one that does not exist gives false.
bool EditionEnPlace(const TOptions &options, const QString &source) {
    if (!options.ecraser || !options.garderNom)
        return false;
    if (options.conserverRepertoire)
        return true;
    const QString dossier = PathInfo(options.repertoire).canonicalFilePath();
    return !dossier.isEmpty() &&
           dossier == PathInfo(PathInfo(source).absolutePath()).canonicalFilePath();
}

// Crops without a hand-drawn frame: the name and the rectangle are both left for Traiter to work
// out.
TResultat EnregistreImage(const TOptions &options, const QString &source) {
    // Without a shared lot, a fresh one serves this call alone and knows nothing of the names
    // written by other calls.
    const auto lot = options.lot ? options.lot : std::make_shared<TLotSorties>();
    return Traiter(options, source, {}, std::nullopt, *lot);
}

// crop is expected in pixels of the full-size upright photo. An empty sortiePrevue falls back on
// the name NomPrevu gives, and an edit in place ignores it, since the source's own path is the
// target.
TResultat EnregistrerRecadrage(const TOptions &options, const QString &source,
                               const QString &sortiePrevue, const QRect &crop) {
    const auto lot = options.lot ? options.lot : std::make_shared<TLotSorties>();
    return Traiter(options, source, sortiePrevue, crop, *lot);
}

} // namespace vistarel::recadrage
