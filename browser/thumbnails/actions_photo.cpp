#include "browser/thumbnails/actions_photo.h"

#include "app/fichiers.h"
#include "app/orientation_photo.h"
#include "app/outils_externes.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/xmp_property.h"
#include "platform/base/safe_copy.h"
#include "platform/jpeg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace vistarel::browser {

namespace {

namespace fs = std::filesystem;

fs::path Chemin(const QString &chemin) {
    return fs::path(QFile::encodeName(chemin).toStdString());
}

TResultatAction Echec(const QString &texte) {
    return {false, texte};
}

// A new file beside the photo, hidden and with an extension no page shows, removed unless
// it was renamed into place.
class FichierVoisin {
public:
    explicit FichierVoisin(const QString &photo) {
        const QFileInfo info(photo);
        QTemporaryFile f(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                         QStringLiteral("-vistarel-XXXXXX.tmp"));
        f.setAutoRemove(false);
        if (f.open())
            chemin_ = f.fileName();
    }
    ~FichierVoisin() {
        if (!chemin_.isEmpty())
            QFile::remove(chemin_);
    }
    FichierVoisin(const FichierVoisin &) = delete;
    FichierVoisin &operator=(const FichierVoisin &) = delete;
    const QString &Chemin() const { return chemin_; }
    // The file now lives under another name.
    void Oublier() { chemin_.clear(); }

private:
    QString chemin_;
};

// The stored size of a JPEG, read by decoding it wholly at one eighth (a cut or damaged file
// fails here).
std::optional<QSize> TailleJpegLisible(const QString &chemin) {
    vistarel::jpeg::Decoded decode;
    vistarel::jpeg::DecodeOptions options;
    options.divisor = 8;
    if (!vistarel::jpeg::DecodeFile(chemin, decode, options))
        return std::nullopt;
    return QSize(decode.sourceWidth, decode.sourceHeight);
}

// The Exif block of the turned picture: upright as stored, with its own size.
void MettreAJourExifTournee(const QString &travail, QSize taille) {
    orvex::TExifData exif;
    if (!exif.LoadFromGraphic(Chemin(travail)) || exif.Empty())
        return;
    orvex::TCustomExifData::TUpdateGuard miseAJour(exif);
    if (exif.Orientation() != orvex::TTiffOrientation::toUndefined)
        exif.SetOrientation(orvex::TTiffOrientation::toTopLeft);
    if (exif.ThumbnailOrientation() != orvex::TTiffOrientation::toUndefined)
        exif.SetThumbnailOrientation(orvex::TTiffOrientation::toTopLeft);
    if (!exif.ExifImageWidth().MissingOrInvalid())
        exif.SetExifImageWidth(orvex::TLongWordTagValue(std::uint32_t(taille.width())));
    if (!exif.ExifImageHeight().MissingOrInvalid())
        exif.SetExifImageHeight(orvex::TLongWordTagValue(std::uint32_t(taille.height())));
    exif.SaveToGraphic(Chemin(travail));
}

// Replaces `cible` by a copy of `source`, atomically: a new file beside it renamed over it.
bool RemplacerParCopie(const QString &source, const QString &cible) {
    FichierVoisin temporaire(cible);
    if (temporaire.Chemin().isEmpty())
        return false;
    std::string erreur;
    const auto resultat = vistarel::files::CopyFileSafely(
        Chemin(source), Chemin(temporaire.Chemin()), {.replaceExisting = true}, &erreur);
    if (resultat != vistarel::files::CopyResult::Copied)
        return false;
    std::error_code ec;
    fs::rename(Chemin(temporaire.Chemin()), Chemin(cible), ec);
    if (ec)
        return false;
    temporaire.Oublier();
    return true;
}

bool EstJpegParNom(const QString &chemin) {
    const QString extension = QFileInfo(chemin).suffix().toUpper();
    return extension == QLatin1String("JPG") || extension == QLatin1String("JPEG");
}

} // namespace

bool EstFichierJpeg(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray debut = f.read(3);
    return debut.size() == 3 && quint8(debut[0]) == 0xFF && quint8(debut[1]) == 0xD8 &&
           quint8(debut[2]) == 0xFF;
}

bool RotationProposee(const QString &chemin) {
    return EstJpegParNom(chemin);
}

QString CheminSauvegardeRotation(const QString &photo) {
    const QFileInfo info(photo);
    QString sauvegarde =
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".old");
    if (info.suffix().isEmpty())
        sauvegarde = info.absoluteFilePath() + QStringLiteral(".old");
    // A photo named "x.old" keeps its copy as "x.old.old", never as itself.
    if (QFileInfo(sauvegarde).absoluteFilePath() == info.absoluteFilePath())
        sauvegarde = info.absoluteFilePath() + QStringLiteral(".old");
    return sauvegarde;
}

TResultatAction TournerPhoto(const QString &photo, int angle) {
    if (angle != 90 && angle != 270)
        return Echec(QStringLiteral("Angle de rotation invalide : %1.").arg(angle));
    const QFileInfo info(photo);
    if (!info.isFile())
        return Echec(QStringLiteral("La photo « %1 » n'existe plus.").arg(photo));
    if (!EstFichierJpeg(photo))
        return Echec(QStringLiteral("Seules les photos JPEG peuvent être tournées sans perte : "
                                    "« %1 » n'en est pas une.")
                         .arg(info.fileName()));
    if (CheminJHead.isEmpty() || CheminJpegTran.isEmpty())
        return Echec(QStringLiteral("Les logiciels jhead et jpegtran sont nécessaires pour "
                                    "tourner les photos sans perte."));
    const auto tailleStockee = TailleJpegLisible(photo);
    if (!tailleStockee)
        return Echec(QStringLiteral("Erreur à la rotation de l'image") +
                     QStringLiteral(" : la photo est illisible ou endommagée."));

    const OrientationPhoto transformation = LireOrientationPhoto(photo).Puis(
        angle == 90 ? OrientationPhoto::Droite() : OrientationPhoto::Gauche());
    const QSize tailleVoulue = transformation.TailleRedressee(*tailleStockee);

    bool miniature = false;
    try {
        orvex::TExifData exif;
        miniature = exif.LoadFromGraphic(Chemin(photo)) && exif.HasThumbnail();
    } catch (const std::exception &) {
        // A damaged Exif block: the turn goes on; its save below says whether it can be kept.
    }

    FichierVoisin travail(photo);
    if (travail.Chemin().isEmpty())
        return Echec(QStringLiteral("Erreur à la rotation de l'image") +
                     QStringLiteral(" : impossible d'écrire dans le dossier de la photo."));

    bool rogne = false;
    if (transformation.EstNeutre()) {
        // The stored pixels already are the picture asked for: only the tag changes.
        std::string erreur;
        if (vistarel::files::CopyFileSafely(Chemin(photo), Chemin(travail.Chemin()),
                                            {.replaceExisting = true},
                                            &erreur) != vistarel::files::CopyResult::Copied)
            return Echec(QStringLiteral("Erreur à la rotation de l'image"));
        miniature = false;
    } else if (!TransformerJpegSansPerte(transformation.ArgumentsJpegtran(), photo,
                                         travail.Chemin(), &rogne)) {
        return Echec(QStringLiteral("Erreur à la rotation de l'image"));
    }

    if (miniature) {
        const FichierTravail ancienne(QStringLiteral("Thumbnail.old"));
        const FichierTravail tournee(QStringLiteral("Thumbnail.jpg"));
        if (ancienne.Chemin().isEmpty() || !SauverMiniatureExif(photo, ancienne.Chemin()))
            return Echec(QStringLiteral("Erreur à la sauvegarde de la vignette"));
        if (tournee.Chemin().isEmpty() ||
            !TransformerMiniature(transformation.ArgumentsJpegtran(), ancienne.Chemin(),
                                  tournee.Chemin()))
            return Echec(QStringLiteral("Erreur à la rotation de la vignette"));
        if (!RemplacerMiniatureExif(tournee.Chemin(), travail.Chemin()))
            return Echec(QStringLiteral("Erreur à la ré-implantation de la vignette"));
    }

    const auto tailleTournee = TailleJpegLisible(travail.Chemin());
    const auto tailleAdmise = [&](QSize t) {
        if (!rogne)
            return t == tailleVoulue;
        // -trim drops less than one block row or column (16 pixels at most).
        return t.width() <= tailleVoulue.width() && t.width() > tailleVoulue.width() - 16 &&
               t.height() <= tailleVoulue.height() && t.height() > tailleVoulue.height() - 16;
    };
    if (!tailleTournee || !tailleAdmise(*tailleTournee))
        return Echec(QStringLiteral("Erreur à la rotation de l'image"));

    try {
        MettreAJourExifTournee(travail.Chemin(), *tailleTournee);
    } catch (const std::exception &e) {
        return Echec(QStringLiteral("Erreur à la réimplantation des données Exif d'origine") +
                     QStringLiteral(" : ") + QString::fromStdString(orvex::UserMessage(e)));
    }
    if (!LireOrientationPhoto(travail.Chemin()).EstNeutre() ||
        TailleJpegLisible(travail.Chemin()) != tailleTournee)
        return Echec(QStringLiteral("Erreur à la réimplantation des données Exif d'origine"));

    // The turned photo is complete: the previous content goes to ".old", then the new one
    // takes the photo's name in one rename.
    if (!RemplacerParCopie(photo, CheminSauvegardeRotation(photo)))
        return Echec(QStringLiteral("Erreur au backup de la photo d'origine"));
    struct stat etat {};
    if (::stat(QFile::encodeName(photo).constData(), &etat) == 0)
        ::chmod(QFile::encodeName(travail.Chemin()).constData(), etat.st_mode & 07777);
    std::error_code ec;
    fs::rename(Chemin(travail.Chemin()), Chemin(photo), ec);
    if (ec)
        return Echec(QStringLiteral("Une erreur est survenue pendant la rotation de l'image") +
                     QStringLiteral(" : ") + QString::fromStdString(ec.message()));
    travail.Oublier();
    return {true, {}};
}

std::optional<TPositionGPS> LirePositionGPS(const QString &photo) {
    try {
        orvex::TExifData exif;
        if (!exif.LoadFromGraphic(Chemin(photo)))
            return std::nullopt;
        const auto &latitude = exif.GPSLatitude();
        const auto &longitude = exif.GPSLongitude();
        if (latitude.MissingOrInvalid() || longitude.MissingOrInvalid())
            return std::nullopt;
        const auto fraction = [](orvex::TTiffLongWordFraction f) {
            return TFractionGPS{f.Numerator, f.Denominator};
        };
        TPositionGPS p;
        p.LatitudeDegres = fraction(latitude.Degrees());
        p.LatitudeMinutes = fraction(latitude.Minutes());
        p.LatitudeSecondes = fraction(latitude.Seconds());
        p.LatitudeReference = latitude.Direction() == 'N' ? 1 : latitude.Direction() == 'S' ? 2 : 0;
        p.LongitudeDegres = fraction(longitude.Degrees());
        p.LongitudeMinutes = fraction(longitude.Minutes());
        p.LongitudeSecondes = fraction(longitude.Seconds());
        p.LongitudeReference = longitude.Direction() == 'W'   ? 1
                               : longitude.Direction() == 'E' ? 2
                                                              : 0;
        return p;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

namespace {

TResultatAction ModifierExif(const QString &photo, const QString &quoi,
                             const std::function<void(orvex::TExifData &)> &changer) {
    try {
        orvex::TExifData exif;
        if (!orvex::TExifData::IsSupportedGraphic(Chemin(photo)) ||
            !exif.LoadFromGraphic(Chemin(photo)))
            return Echec(QStringLiteral("Impossible de %1 : « %2 » n'est ni un JPEG, ni un TIFF, "
                                        "ni un PSD.")
                             .arg(quoi, QFileInfo(photo).fileName()));
        {
            orvex::TCustomExifData::TUpdateGuard miseAJour(exif);
            changer(exif);
        }
        exif.SaveToGraphic(Chemin(photo));
        return {true, {}};
    } catch (const std::exception &e) {
        return Echec(QStringLiteral("Impossible de %1 de « %2 » : %3")
                         .arg(quoi, QFileInfo(photo).fileName(),
                              QString::fromStdString(orvex::UserMessage(e))));
    }
}

orvex::TTiffLongWordFraction Fraction(const TFractionGPS &f) {
    return {f.Numerateur, f.Denominateur};
}

} // namespace

TResultatAction CollerPositionGPS(const QString &photo, const TPositionGPS &p) {
    return ModifierExif(
        photo, QStringLiteral("coller la position GPS"), [&](orvex::TExifData &exif) {
            // A GPS directory made here gets its version, as cameras write it.
            if (exif.Sections(orvex::esGPS).Count() == 0) {
                exif.GPSVersion().SetMajor(2);
                exif.GPSVersion().SetMinor(2);
            }
            exif.GPSLatitude().Assign(
                Fraction(p.LatitudeDegres), Fraction(p.LatitudeMinutes),
                Fraction(p.LatitudeSecondes),
                orvex::TGPSLatitudeRef(p.LatitudeReference <= 2 ? p.LatitudeReference : 0));
            exif.GPSLongitude().Assign(
                Fraction(p.LongitudeDegres), Fraction(p.LongitudeMinutes),
                Fraction(p.LongitudeSecondes),
                orvex::TGPSLongitudeRef(p.LongitudeReference <= 2 ? p.LongitudeReference : 0));
        });
}

TResultatAction SupprimerPositionGPS(const QString &photo) {
    return ModifierExif(
        photo, QStringLiteral("supprimer les données GPS"), [](orvex::TExifData &exif) {
            exif.GPSLatitude().Assign(static_cast<const orvex::TCustomGPSCoordinate *>(nullptr));
            exif.GPSLongitude().Assign(static_cast<const orvex::TCustomGPSCoordinate *>(nullptr));
            exif.Sections(orvex::esGPS).Clear();
            // The XMP copies of the other GPS tags go too.
            if (orvex::TXMPSchema *schema = exif.XMPPacket().FindSchema(orvex::xsExif)) {
                std::vector<std::string> noms;
                for (const orvex::TXMPProperty &propriete : *schema)
                    if (propriete.Name().rfind("GPS", 0) == 0)
                        noms.push_back(propriete.Name());
                for (const std::string &nom : noms)
                    schema->RemoveProperty(nom);
            }
        });
}

TResultatRenommage RenommerPhoto(const QString &photo, const QString &nouveauNom,
                                 const QString &fichierRaw) {
    TResultatRenommage r;
    const QFileInfo info(photo);
    if (nouveauNom.isEmpty() || nouveauNom == QLatin1String(".") ||
        nouveauNom == QLatin1String("..") || nouveauNom.contains(QLatin1Char('/'))) {
        r.Erreur =
            QStringLiteral("Le nom « %1 » n'est pas un nom de fichier valide.").arg(nouveauNom);
        return r;
    }
    const QString dossier = info.absolutePath() + QLatin1Char('/');
    const auto avecExtension = [&](const QString &fichier) {
        const QString extension = QFileInfo(fichier).suffix();
        return dossier + nouveauNom +
               (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    };
    const QString cible = avecExtension(photo);
    if (cible == info.absoluteFilePath()) {
        r.Reussi = true;
        r.NouvellePhoto = photo;
        return r;
    }
    if (CheminExiste(cible)) {
        r.Erreur = QStringLiteral("Le fichier « %1 » existe déjà : la photo n'a pas été renommée.")
                       .arg(QFileInfo(cible).fileName());
        return r;
    }
    // QFile::rename never replaces an existing file.
    QFile fichier(photo);
    if (!fichier.rename(cible)) {
        r.Erreur = QStringLiteral("La photo « %1 » n'a pas pu être renommée : %2")
                       .arg(info.fileName(), fichier.errorString());
        return r;
    }
    r.Reussi = true;
    r.NouvellePhoto = cible;

    QStringList echecs;
    if (!fichierRaw.isEmpty() && QFileInfo::exists(fichierRaw)) {
        const QString cibleRaw = avecExtension(fichierRaw);
        QFile raw(fichierRaw);
        if (CheminExiste(cibleRaw))
            echecs << QStringLiteral("le fichier « %1 » existe déjà")
                          .arg(QFileInfo(cibleRaw).fileName());
        else if (!raw.rename(cibleRaw))
            echecs << raw.errorString();
        else
            r.NouveauRaw = cibleRaw;
    }
    const QString piv = TrouverCompagnon(photo, {QStringLiteral("piv")});
    if (!piv.isEmpty() && !ExtensionsPhotos.contains(info.suffix(), Qt::CaseInsensitive)) {
        const QString ciblePiv = avecExtension(piv);
        QFile image(piv);
        if (CheminExiste(ciblePiv))
            echecs << QStringLiteral("le fichier « %1 » existe déjà")
                          .arg(QFileInfo(ciblePiv).fileName());
        else if (!image.rename(ciblePiv))
            echecs << image.errorString();
        else {
            r.AncienPiv = piv;
            r.NouveauPiv = ciblePiv;
        }
    }
    if (!echecs.isEmpty())
        r.Avertissement =
            QStringLiteral("La photo a été renommée, mais pas son fichier associé : ") +
            echecs.join(QStringLiteral(" ; ")) + QLatin1Char('.');
    return r;
}

TResultatAction EnregistrerCopieSous(const QString &photo, const QString &destination) {
    std::string erreur;
    const auto resultat = vistarel::files::CopyFileSafely(Chemin(photo), Chemin(destination),
                                                          {.replaceExisting = false}, &erreur);
    if (resultat == vistarel::files::CopyResult::Copied)
        return {true, {}};
    return Echec(QStringLiteral(
        "La photo n'a pas pu être copiée (raison possible : fichier existant déjà)."));
}

} // namespace vistarel::browser
