#include "tools/crop/recadrage.h"

#include "app/commandes.h"
#include "app/outils_externes.h"
#include "app/utilitaires.h"
#include "platform/base/safe_copy.h"
#include "platform/bitmap32.h"
#include "platform/jpeg.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/ecriture_photo.h"
#include "tools/sortie_photo/entete_jpeg.h"
#include "tools/sortie_photo/noms_sortie.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vistarel::recadrage {

using namespace vistarel::outils;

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

QString VerifierDemande(const TOptions &options) {
    if (options.rapport.Nul() && options.taille.mode == TModeTaille::Aucun)
        return QStringLiteral("Vous n'avez demandé ni recadrage ni redimensionnement,\r"
                              "il n'y a donc rien à faire !!");
    return VerifierTaille(options.taille);
}

QString NomPrevu(const TOptions &options, const QString &source, bool copie) {
    const QFileInfo info(source);
    QString base =
        options.conserverRepertoire ? source : QDir(options.repertoire).filePath(info.fileName());
    const QString ext = (copie || EstNomJpeg(source)) ? Extension(source) : QStringLiteral(".jpg");
    return RemplacerExtension(base, (options.garderNom ? QString() : options.suffixe) + ext);
}

namespace {

TResultat Echec(const QString &message) {
    TResultat r;
    r.issue = TIssue::Echec;
    r.message = message;
    return r;
}

bool MemeFichier(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The name actually written: the planned one when it is free or may be replaced (the
// replacement happens atomically once the new picture is complete), else the first free
// numbered one.
std::optional<QString> NomDefinitif(const TOptions &options, const QString &prevu) {
    if (options.ecraser || !QFileInfo::exists(prevu))
        return prevu;
    const QString libre = NomLibre(prevu);
    if (libre.isEmpty())
        return std::nullopt;
    return libre;
}

QString NomCourt(const QString &chemin) {
    return QFileInfo(chemin).fileName();
}

// jpegtran into a work file that is removed first, so that only its own output counts.
bool Jpegtran(const QStringList &arguments, const QString &sortie) {
    QFile::remove(sortie);
    return LancerCommande(CheminJpegTran, arguments) && QFileInfo(sortie).isFile();
}

// The lossless way: turned upright (only when jpegtran can do it exactly) and cropped on
// the block grid. Nothing when the photo must be encoded anew instead.
std::optional<TResultat> SansPerte(const TOptions &options, const QString &source,
                                   const QString &sortie, const QRect &crop,
                                   OrientationPhoto orientation) {
    if (CheminJpegTran.isEmpty())
        return std::nullopt;
    FichierTravail redressee(QStringLiteral("Recadrage-redresse.jpg"));
    FichierTravail recadree(QStringLiteral("Recadrage.jpg"));
    if (redressee.Chemin().isEmpty() || recadree.Chemin().isEmpty())
        return std::nullopt;
    QString entree = source;
    if (!orientation.EstNeutre()) {
        if (!Jpegtran(orientation.ArgumentsJpegtran() +
                          QStringList{QStringLiteral("-perfect"), QStringLiteral("-copy"),
                                      QStringLiteral("all"), QStringLiteral("-outfile"),
                                      redressee.Chemin(), source},
                      redressee.Chemin()))
            return std::nullopt;
        entree = redressee.Chemin();
    }
    const auto entete = LireEnteteJpeg(entree);
    if (!entete)
        return std::nullopt;
    const QRect aligne = AlignerSurGrille(crop, entete->taille, entete->bloc);
    QString finale = entree;
    if (aligne != QRect(QPoint(0, 0), entete->taille)) {
        if (!RecadrerSansPerte(aligne.width(), aligne.height(), aligne.x(), aligne.y(), entree,
                               recadree.Chemin()))
            return std::nullopt;
        finale = recadree.Chemin();
    }
    const auto resultat = LireEnteteJpeg(finale);
    if (!resultat || resultat->taille != aligne.size())
        return std::nullopt;

    QFile fichier(finale);
    if (!fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray octets = fichier.readAll();
    fichier.close();
    vistarel::jpeg::DecodeOptions petite;
    // Enough pixels for the EXIF thumbnail, no more.
    petite.divisor = DiviseurPour(aligne.size(), QSize(320, 240));
    vistarel::jpeg::Decoded apercu;
    if (!vistarel::jpeg::DecodeBytes(
            std::span(reinterpret_cast<const std::uint8_t *>(octets.constData()),
                      size_t(octets.size())),
            apercu, petite))
        return std::nullopt;
    TOptionsEcriture ecriture;
    ecriture.metadonneesIncluses = true;
    ecriture.remplacer = options.ecraser;
    ecriture.numeroter = true;
    ecriture.tailleReelle = aligne.size();
    QString erreur;
    TResultat r;
    if (!EcrirePhotoJpeg(octets, apercu.image, sortie, ecriture, &erreur, &r.sortie))
        return Echec(erreur);
    r.issue = TIssue::Ecrit;
    r.sansPerte = true;
    r.recadrage = aligne;
    return r;
}

// Decoded (reduced by DCT scaling when resizing), cropped, resampled and encoded.
TResultat Reencoder(const TOptions &options, const QString &source, const QString &sortie,
                    const QRect &crop, bool redimensionner) {
    const QSize cible = redimensionner ? NouvelleTaille(crop.size(), options.taille) : crop.size();
    TPhotoChargee photo;
    QString erreur;
    const auto diviseur = [&](QSize) {
        return redimensionner ? DiviseurPour(crop.size(), cible) : 1;
    };
    if (!ChargerPhotoRedressee(source, photo, &erreur, diviseur)) {
        TResultat r;
        r.issue = TIssue::Ignore;
        r.message = erreur;
        return r;
    }
    const double fx = double(photo.image.width()) / photo.tailleRedressee.width();
    const double fy = double(photo.image.height()) / photo.tailleRedressee.height();
    QImage image;
    if (redimensionner) {
        const QRectF zone(crop.x() * fx, crop.y() * fy, crop.width() * fx, crop.height() * fy);
        image = vistarel::bitmap32::ReechantillonnerZone(photo.image, zone, cible,
                                                         vistarel::bitmap32::Noyau::Mitchell);
    } else {
        image = photo.image.copy(crop);
    }
    if (image.isNull())
        return Echec(
            QStringLiteral("Mémoire insuffisante pour traiter « %1 ».").arg(NomCourt(source)));
    QByteArray octets;
    if (!vistarel::jpeg::EncodeToBytes(image, options.qualite, octets, &erreur))
        return Echec(erreur);
    TOptionsEcriture ecriture;
    if (options.conserverExif)
        ecriture.sourceExif = source;
    ecriture.remplacer = options.ecraser;
    ecriture.numeroter = true;
    TResultat r;
    if (!EcrirePhotoJpeg(std::move(octets), image, sortie, ecriture, &erreur, &r.sortie))
        return Echec(erreur);
    // The new file takes the date the photo was taken, as jhead -ft gives it.
    if (options.conserverExif && !CheminJHead.isEmpty())
        LancerCommande(CheminJHead,
                       {QStringLiteral("-ft"), QFileInfo(r.sortie).absoluteFilePath()});
    r.issue = TIssue::Ecrit;
    r.recadrage = crop;
    return r;
}

// The size of the picture as the user sees it, without decoding a JPEG.
std::optional<std::pair<QSize, OrientationPhoto>> TailleRedressee(const QString &source,
                                                                  QString *erreur) {
    const OrientationPhoto orientation = LireOrientationPhoto(source);
    if (const auto entete = LireEnteteJpeg(source))
        return std::pair{orientation.TailleRedressee(entete->taille), orientation};
    TPhotoChargee photo;
    if (!ChargerPhotoRedressee(source, photo, erreur))
        return std::nullopt;
    return std::pair{photo.tailleRedressee, photo.orientation};
}

TResultat Traiter(const TOptions &options, const QString &source, const QString &prevu,
                  std::optional<QRect> cropManuel) {
    if (const QString refus = VerifierDemande(options);
        !refus.isEmpty() && !(cropManuel && options.taille.mode == TModeTaille::Aucun))
        return Echec(refus);
    QString erreur;
    const auto taille = TailleRedressee(source, &erreur);
    if (!taille) {
        TResultat r;
        r.issue = TIssue::Ignore;
        r.message = erreur.isEmpty()
                        ? QStringLiteral("Impossible de lire l'image « %1 ».").arg(NomCourt(source))
                        : erreur;
        return r;
    }
    const auto [dimensions, orientation] = *taille;
    const bool estJpeg = LireEnteteJpeg(source).has_value();
    const bool redimensionner = options.taille.mode != TModeTaille::Aucun;
    const QRect image(QPoint(0, 0), dimensions);
    QRect crop =
        cropManuel ? cropManuel->intersected(image) : RecadrageCentre(dimensions, options.rapport);
    if (crop.isEmpty())
        return Echec(QStringLiteral("Le recadrage demandé est vide."));

    // Copy only: nothing to crop or already at the ratio, and no resize.
    if (!cropManuel && !redimensionner &&
        (options.rapport.Nul() || RapportProche(dimensions, options.rapport))) {
        crop = image;
        if (orientation.EstNeutre() || !estJpeg) {
            const auto sortie =
                NomDefinitif(options, prevu.isEmpty() ? NomPrevu(options, source, true) : prevu);
            if (!sortie)
                return Echec(QStringLiteral("Aucun nom libre pour « %1 ».").arg(NomCourt(source)));
            TResultat r;
            r.sortie = *sortie;
            r.recadrage = crop;
            if (MemeFichier(source, *sortie)) {
                r.issue = TIssue::Ignore;
                r.message = QStringLiteral("La photo est déjà au format demandé.");
                return r;
            }
            vistarel::files::CopyOptions copie;
            copie.replaceExisting = options.ecraser;
            std::string raison;
            const auto res = vistarel::files::CopyFileSafely(
                QFile::encodeName(source).toStdString(), QFile::encodeName(*sortie).toStdString(),
                copie, &raison);
            if (res != vistarel::files::CopyResult::Copied)
                return Echec(QString::fromUtf8(vistarel::files::CopyResultText(res)));
            r.issue = TIssue::Copie;
            return r;
        }
    }

    const auto sortie = NomDefinitif(options, prevu.isEmpty() ? NomPrevu(options, source) : prevu);
    if (!sortie)
        return Echec(QStringLiteral("Aucun nom libre pour « %1 ».").arg(NomCourt(source)));
    if (!redimensionner && estJpeg) {
        if (auto r = SansPerte(options, source, *sortie, crop, orientation))
            return *r;
    }
    if (options.sansPerteSeulement && !redimensionner)
        return Echec(QStringLiteral("Le recadrage sans perte de « %1 » est impossible.")
                         .arg(NomCourt(source)));
    return Reencoder(options, source, *sortie, crop, redimensionner);
}

} // namespace

TResultat EnregistreImage(const TOptions &options, const QString &source) {
    return Traiter(options, source, {}, std::nullopt);
}

TResultat EnregistrerRecadrage(const TOptions &options, const QString &source,
                               const QString &sortiePrevue, const QRect &crop) {
    return Traiter(options, source, sortiePrevue, crop);
}

} // namespace vistarel::recadrage
