/*
 * Carries out the actions asked for on a photo file: turning a JPEG without loss, reading, pasting
 * and removing its GPS position, renaming it with its companion files, and copying it. A turn
 * writes its result to a work file, keeps a copy of the original bytes, and only then gives the
 * result the photo's name; a mark left on the copy lets the following turn recognise it. Both GPS
 * edits go through ModifierExif, which puts the checks, the lock and the save around a small
 * change function. Refusals come back in the result with a text for the user.
 */
#include "browser/thumbnails/actions_photo.h"

#include "app/fichiers.h"
#include "app/orientation_photo.h"
#include "app/outils_externes.h"
#include "app/rotation_jpeg.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_segments.h"
#include "metadata/stream.h"
#include "metadata/xmp_property.h"
#include "platform/base/atomic_file.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_error.h"
#include "platform/base/file_identity.h"
#include "platform/base/safe_copy.h"
#include "platform/base/work_files.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

using vistarel::platform::NativePath;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFile;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;

namespace vistarel::browser {

namespace {

namespace fs = std::filesystem;

fs::path Chemin(const QString &chemin) {
    return NativePath(chemin);
}

TResultatAction Echec(const QString &texte) {
    TResultatAction r;
    r.Erreur = texte;
    return r;
}

TResultatAction Reussite() {
    TResultatAction r;
    r.Reussi = true;
    return r;
}

QString Texte(const std::exception &e) {
    return QString::fromStdString(orvex::UserMessage(e));
}

// The mark a turn leaves on the copy of a photo's original: the photo's name and the state the
// turn left it in. While the photo is still in that state, its next turn keeps that copy.
constexpr char kMarqueSauvegarde[] = "user.vistarel.rotation";

// Name, inode, size and modification time, as in "a.jpg", a line break, then "12:3400:1700.5" for
// 5 nanoseconds past second 1700. The text is only compared, never read back, so the nanoseconds
// need no padding. A photo that cannot be examined gives an empty state, which GarderOriginal must
// not match with anything.
std::string EtatPhoto(const fs::path &photo) {
    struct stat e {};
    if (::stat(photo.c_str(), &e) != 0)
        return {};
    return photo.filename().string() + '\n' + std::to_string(e.st_ino) + ':' +
           std::to_string(e.st_size) + ':' + std::to_string(e.st_mtim.tv_sec) + '.' +
           std::to_string(e.st_mtim.tv_nsec);
}

// Reads the mark of the entry itself, not of a file a link leads to. The value has no closing
// zero, so its length comes from `n`. A missing mark, an error and a value longer than the buffer
// give the same empty string.
std::string MarqueSauvegarde(const fs::path &copie) {
    char valeur[1024];
    const ssize_t n = ::lgetxattr(copie.c_str(), kMarqueSauvegarde, valeur, sizeof valeur);
    return n > 0 ? std::string(valeur, size_t(n)) : std::string();
}

// File systems without extended attributes (memory cards) keep no mark: each turn there then
// makes a copy of its own under a new name, which is safe.
void MarquerSauvegarde(const fs::path &copie, const std::string &etat) {
    ::lsetxattr(copie.c_str(), kMarqueSauvegarde, etat.data(), etat.size(), 0);
}

// The copy of the photo's bytes before this turn: the copy the last turn made or kept when the
// photo is still as that turn left it, else a new copy under the first free name. No file is
// ever replaced. Throws FileError when the new copy cannot be written.
fs::path GarderOriginal(const fs::path &photo, const struct stat &etat) {
    const std::string etatActuel = EtatPhoto(photo);
    // The first free name is remembered, not used at once: the marked copy may stand at a higher
    // number, after a gap left by a deleted copy. The loop therefore tries "x.old", then
    // "x_01.old" to "x_98.old", before a new copy is made.
    std::optional<fs::path> libre;
    for (int numero = 0; numero <= 98; ++numero) {
        const fs::path candidat =
            Chemin(CheminSauvegardeRotation(PathFromBytes(photo.c_str()), numero));
        struct stat c {};
        // lstat counts a dangling link as a taken name, where stat would report it as absent. An
        // error other than ENOENT does not prove the name free, so that name is passed over.
        if (::lstat(candidat.c_str(), &c) != 0) {
            if (errno == ENOENT && !libre)
                libre = candidat;
            continue;
        }
        // The test for an empty state is needed: a file without a mark also reads as empty, and
        // the two would be equal, so an unrelated file would pass for the photo's original.
        if (S_ISREG(c.st_mode) && !etatActuel.empty() && MarqueSauvegarde(candidat) == etatActuel)
            return candidat;
    }
    if (!libre)
        throw vistarel::files::FileError(EEXIST, "Aucun nom libre pour la copie de la photo");
    vistarel::files::AtomicFileWriter copie(*libre);
    {
        // The stream gets a duplicate descriptor, so closing it leaves the writer's own open for
        // the owner and mode set below. The block ends the stream before the copy receives its
        // name.
        orvex::TFileStream sortie(::dup(copie.fd()));
        CopierOctets(photo, 0, -1, sortie);
    }
    // The copy is the photo's as much as the photo itself (where the drive holds owners; only
    // the superuser may give a file away).
    if (::geteuid() == 0)
        if (const int code = vistarel::files::GiveOwner(copie.fd(), etat.st_uid, etat.st_gid))
            throw vistarel::files::FileError(code, "Impossible de donner la copie au "
                                                   "propriétaire de la photo");
    // Set after the owner, because a change of owner may clear the set-user-ID and set-group-ID
    // bits. The mask drops the file type bits of st_mode and keeps the permissions.
    copie.setMode(etat.st_mode & 07777);
    // Another program may have taken the name since the search above; that ends as an error, and
    // the exception stops the turn before the photo is replaced.
    if (!copie.commitAsNew(*libre))
        throw vistarel::files::FileError(EEXIST, "La copie de la photo n'a pas pu être nommée");
    return *libre;
}

// Names only the sides that lose something: a loss of 3 x 0 gives "3 colonne(s)", a loss of 3 x 5
// gives "3 colonne(s) et 5 ligne(s)". At least one side must be above zero for the sentence to
// make sense.
QString TextePerte(const QString &photo, QSize stockee, QSize perdus) {
    QStringList pertes;
    if (perdus.width() > 0)
        pertes << QStringLiteral("%1 colonne(s)").arg(perdus.width());
    if (perdus.height() > 0)
        pertes << QStringLiteral("%1 ligne(s)").arg(perdus.height());
    return QStringLiteral("La taille de « %1 » (%2 x %3 pixels) ne permet pas de la tourner sans "
                          "perte : ses bords perdraient %4 de pixels.")
        .arg(photo)
        .arg(stockee.width())
        .arg(stockee.height())
        .arg(pertes.join(QStringLiteral(" et ")));
}

// An inode number is unique only within one file system, so the device is compared too. A symbolic
// link and its target count as two files, since lstat looks at the link itself; a path that cannot
// be examined matches nothing.
bool MemeFichier(const QString &a, const QString &b) {
    struct stat ea {
    }, eb{};
    return ::lstat(PathBytes(a).constData(), &ea) == 0 &&
           ::lstat(PathBytes(b).constData(), &eb) == 0 && ea.st_dev == eb.st_dev &&
           ea.st_ino == eb.st_ino;
}

bool EstJpegParNom(const QString &chemin) {
    const QString extension = PathInfo(chemin).suffix().toUpper();
    return extension == QLatin1String("JPG") || extension == QLatin1String("JPEG");
}

} // namespace

// Looks at the content, whatever the name: a JPEG starts with the marker FF D8, followed by the FF
// of the next marker. A file that cannot be opened or has fewer than three bytes is not one.
bool EstFichierJpeg(const QString &chemin) {
    PathFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray debut = f.read(3);
    return debut.size() == 3 && quint8(debut[0]) == 0xFF && quint8(debut[1]) == 0xD8 &&
           quint8(debut[2]) == 0xFF;
}

// Goes by the name, without opening the file. A PNG named "x.jpg" is thus offered the turn, and
// TournerPhoto, which reads the first bytes, refuses it.
bool RotationProposee(const QString &chemin) {
    return EstJpegParNom(chemin);
}

// Builds a name only, without looking at the disk; GarderOriginal tries the numbers in turn. For
// "/d/IMG.JPG", number 0 gives "/d/IMG.old" and number 3 gives "/d/IMG_03.old".
QString CheminSauvegardeRotation(const QString &photo, int numero) {
    const PathInfo info(photo);
    QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    if (info.suffix().isEmpty())
        base = info.absoluteFilePath();
    QString fin = QStringLiteral(".old");
    if (numero > 0) {
        fin = QStringLiteral("_%1.old").arg(numero, 2, 10, QLatin1Char('0'));
        // A name may take 255 bytes: the photo's own part is cut, on a character boundary.
        QString nom = PathInfo(base).fileName();
        // The limit counts encoded bytes, not characters: an accented letter takes two in UTF-8.
        // The ending "_01.old" takes 7, which leaves 248 for the photo's part. Both halves of a
        // surrogate pair go together, since half of one cannot be encoded.
        while (!nom.isEmpty() && PathBytes(nom + fin).size() > 255)
            nom.chop(nom.size() >= 2 && nom.at(nom.size() - 1).isLowSurrogate() &&
                             nom.at(nom.size() - 2).isHighSurrogate()
                         ? 2
                         : 1);
        base = info.absolutePath() + QLatin1Char('/') + nom;
    }
    QString sauvegarde = base + fin;
    // A photo named "x.old" keeps its copy as "x.old.old", never as itself.
    if (PathInfo(sauvegarde).absoluteFilePath() == info.absoluteFilePath())
        sauvegarde = info.absoluteFilePath() + fin;
    return sauvegarde;
}

// The order of the steps protects the photo: checks that change nothing, the lock, the turned
// version in a work file, the copy of the original, then the rename. The photo's name keeps its
// old content until commit(), so a refusal or an error before that point leaves it as it was.
TResultatAction TournerPhoto(const QString &photo, int angle, bool rognageAccepte) {
    const QString erreurRotation = QStringLiteral("Erreur à la rotation de l'image");
    if (angle != 90 && angle != 270)
        return Echec(QStringLiteral("Angle de rotation invalide : %1.").arg(angle));
    const PathInfo info(photo);
    if (!info.isFile())
        return Echec(QStringLiteral("La photo « %1 » n'existe plus.").arg(photo));
    if (!EstFichierJpeg(photo))
        return Echec(QStringLiteral("Seules les photos JPEG peuvent être tournées sans perte : "
                                    "« %1 » n'en est pas une.")
                         .arg(info.fileName()));
    if (CheminJpegTran.isEmpty())
        return Echec(QStringLiteral("Le logiciel jpegtran est nécessaire pour tourner les photos "
                                    "sans perte."));
    // The photo itself, behind its symbolic links: its copy and work files go beside it.
    // No other edit of the photo from its read below to the rename of its turned version: the
    // photo behind the link is then the one the lock holds.
    const vistarel::files::EditLock verrou(Chemin(photo));
    const fs::path reel = vistarel::files::FollowLinks(Chemin(photo));
    const QString cheminReel = PathFromBytes(reel.c_str());
    if (const std::string refus = vistarel::files::EditRefusal(reel); !refus.empty())
        return Echec(
            QStringLiteral("« %1 » : %2").arg(info.fileName(), QString::fromStdString(refus)));
    // Read before the turn, while the photo still has its old content: GarderOriginal gives this
    // owner and mode to the copy.
    struct stat etat {};
    if (::stat(reel.c_str(), &etat) != 0)
        return Echec(QStringLiteral("La photo « %1 » n'existe plus.").arg(photo));
    // Comes before this turn opens its own work file, so the sweep has only leftovers to find.
    vistarel::files::RemoveStaleWorkFiles(reel.parent_path());

    // The turn is added to the orientation the file already declares, so it applies to the picture
    // as seen, not as stored. A photo that needs a quarter turn to the right for display, turned
    // right once more, gets a half turn of its pixels.
    const OrientationPhoto transformation =
        LireOrientationPhoto(cheminReel)
            .Puis(angle == 90 ? OrientationPhoto::Droite() : OrientationPhoto::Gauche());

    try {
        vistarel::files::AtomicFileWriter nouvellePhoto(reel);
        const TTourJpeg tour = TournerJpegVers(
            cheminReel, transformation, rognageAccepte, cheminReel, nouvellePhoto.fd(),
            PathFromBytes(nouvellePhoto.temporaryPath().c_str()));
        // A JPEG is turned without loss by whole blocks, so an incomplete block at an edge may
        // have to go. With 3000 x 4003 wanted and 3000 x 4000 possible, PixelsPerdus is 0 x 3. The
        // separate flag lets the caller tell this from a failure and call again with
        // `rognageAccepte` set.
        if (tour.RognageNecessaire) {
            TResultatAction r;
            r.RognageNecessaire = true;
            r.PixelsPerdus = QSize(tour.TailleVoulue.width() - tour.Taille.width(),
                                   tour.TailleVoulue.height() - tour.Taille.height());
            r.Erreur = TextePerte(info.fileName(), tour.TailleStockee, r.PixelsPerdus);
            return r;
        }
        if (!tour.Reussi)
            return Echec(tour.Erreur);

        // The photo's bytes as they are now stay beside it before its new content takes the
        // name, both on the disk.
        fs::path copie;
        // Done only once the turned version is ready, so a refused or failed turn leaves no
        // needless copy. The inner try gives a failed backup its own message; returning here skips
        // commit(), and the photo is not replaced without its copy.
        try {
            copie = GarderOriginal(reel, etat);
        } catch (const std::exception &e) {
            return Echec(QStringLiteral("Erreur au backup de la photo d'origine : ") +
                         QString::fromUtf8(e.what()));
        }
        nouvellePhoto.commit();
        // The state must be read after commit(), since the rename gives the photo's name to
        // another inode with its own size and time. Two turns in a row then share "IMG.old", which
        // keeps the bytes from before the first; an edit between them breaks the match, and the
        // second turn makes "IMG_01.old".
        MarquerSauvegarde(copie, EtatPhoto(reel));
        TResultatAction r = Reussite();
        // An accepted crop is a success that still reports what was cut.
        if (tour.Taille != tour.TailleVoulue)
            r.PixelsPerdus = QSize(tour.TailleVoulue.width() - tour.Taille.width(),
                                   tour.TailleVoulue.height() - tour.Taille.height());
        return r;
    } catch (const std::exception &e) {
        return Echec(QStringLiteral("Une erreur est survenue pendant la rotation de l'image : ") +
                     Texte(e));
    }
}

// An unreadable file, a missing coordinate and an exception give the same empty result: the caller
// learns that there is no position, not why. Both coordinates must be valid, since one alone is no
// position.
std::optional<TPositionGPS> LirePositionGPS(const QString &photo) {
    try {
        orvex::TExifData exif;
        if (!exif.LoadFromGraphic(Chemin(photo)))
            return std::nullopt;
        const auto &latitude = exif.GPSLatitude();
        const auto &longitude = exif.GPSLongitude();
        if (latitude.MissingOrInvalid() || longitude.MissingOrInvalid())
            return std::nullopt;
        // The fractions are carried over as they are, not turned into decimal degrees, so a
        // position pasted into another photo keeps its exact numerators and denominators.
        const auto fraction = [](orvex::TTiffLongWordFraction f) {
            return TFractionGPS{f.Numerator, f.Denominator};
        };
        TPositionGPS p;
        p.LatitudeDegres = fraction(latitude.Degrees());
        p.LatitudeMinutes = fraction(latitude.Minutes());
        p.LatitudeSecondes = fraction(latitude.Seconds());
        // These numbers are cast straight to the library's reference types in CollerPositionGPS,
        // so they must follow the order of those enums: N is 1 and S is 2, but W is 1 and E is 2
        // below. Any other direction gives 0.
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

// `quoi` completes the sentence "Impossible de ...", so it must be a French infinitive phrase.
// `changer` works on the data in memory: the photo is written only by the save at the end, and an
// exception thrown by `changer` skips that save and becomes an error text.
TResultatAction ModifierExif(const QString &photo, const QString &quoi,
                             const std::function<void(orvex::TExifData &)> &changer) {
    if (const std::string refus = vistarel::files::EditRefusal(Chemin(photo)); !refus.empty())
        return Echec(QStringLiteral("Impossible de %1 de « %2 » : %3")
                         .arg(quoi, PathInfo(photo).fileName(), QString::fromStdString(refus)));
    // The work files a killed edit left beside the photo go first.
    vistarel::files::RemoveStaleWorkFiles(
        vistarel::files::FollowLinks(Chemin(photo)).parent_path());
    try {
        // No other edit of the photo between this read and the rename of its new version.
        const vistarel::files::EditLock verrou(Chemin(photo));
        orvex::TExifData exif;
        if (!orvex::TExifData::IsSupportedGraphic(Chemin(photo)) ||
            !exif.LoadFromGraphic(Chemin(photo)))
            return Echec(QStringLiteral("Impossible de %1 : « %2 » n'est ni un JPEG, ni un TIFF, "
                                        "ni un PSD.")
                             .arg(quoi, PathInfo(photo).fileName()));
        {
            // The guard groups the changes made by `changer`; the block ends it, so the update is
            // closed before the data is saved.
            orvex::TCustomExifData::TUpdateGuard miseAJour(exif);
            changer(exif);
        }
        exif.SaveToGraphic(Chemin(photo));
        return Reussite();
    } catch (const std::exception &e) {
        return Echec(QStringLiteral("Impossible de %1 de « %2 » : %3")
                         .arg(quoi, PathInfo(photo).fileName(),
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
                // A GPS section that already has tags keeps the version it declares.
                exif.GPSVersion().SetMajor(2);
                exif.GPSVersion().SetMinor(2);
            }
            // Replaces the position with the fractions given, unconverted. A reference above 2,
            // which LirePositionGPS does not produce, is written as 0 instead of being cast to a
            // value the enum may not have.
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
            // The null pointers are cast to say which Assign overload is meant. The coordinates
            // are taken out by their own call first; Clear() then empties the section of its
            // remaining tags, such as an altitude.
            exif.GPSLatitude().Assign(static_cast<const orvex::TCustomGPSCoordinate *>(nullptr));
            exif.GPSLongitude().Assign(static_cast<const orvex::TCustomGPSCoordinate *>(nullptr));
            exif.Sections(orvex::esGPS).Clear();
            // The XMP copies of the other GPS tags go too.
            if (orvex::TXMPSchema *schema = exif.XMPPacket().FindSchema(orvex::xsExif)) {
                // The names are gathered first and removed afterwards, because removing a property
                // during the walk would change the collection under its iterator.
                std::vector<std::string> noms;
                for (const orvex::TXMPProperty &propriete : *schema)
                    if (propriete.Name().rfind("GPS", 0) == 0)
                        noms.push_back(propriete.Name());
                for (const std::string &nom : noms)
                    schema->RemoveProperty(nom);
            }
        });
}

// The photo goes first and alone decides success: if it cannot be renamed, its companions are not
// touched. Once it has its new name, a companion that cannot follow only adds to the warning, and
// nothing is renamed back.
TResultatRenommage RenommerPhoto(const QString &photo, const QString &nouveauNom,
                                 const QString &fichierRaw) {
    TResultatRenommage r;
    const PathInfo info(photo);
    // A slash would send the file to another folder, and "." and ".." are folders themselves.
    if (nouveauNom.isEmpty() || nouveauNom == QLatin1String(".") ||
        nouveauNom == QLatin1String("..") || nouveauNom.contains(QLatin1Char('/'))) {
        r.Erreur =
            QStringLiteral("Le nom « %1 » n'est pas un nom de fichier valide.").arg(nouveauNom);
        return r;
    }
    const QString dossier = info.absolutePath() + QLatin1Char('/');
    // `nouveauNom` comes without an extension, and each file keeps its own: with "plage",
    // "IMG_1.JPG" becomes "plage.JPG" and "IMG_1.NEF" becomes "plage.NEF". The companions' new
    // paths are in the photo's folder too.
    const auto avecExtension = [&](const QString &fichier) {
        const QString extension = PathInfo(fichier).suffix();
        return dossier + nouveauNom +
               (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    };
    const QString cible = avecExtension(photo);
    // The name is already the one asked for: this is a success with nothing to do, and the
    // companions are left alone as well.
    if (cible == info.absoluteFilePath()) {
        r.Reussi = true;
        r.NouvellePhoto = photo;
        return r;
    }
    // On a drive that ignores case (exFAT, FAT) the new name may reach the photo itself: that
    // is a change of case, not another file.
    if (CheminExiste(cible) && !MemeFichier(cible, photo)) {
        r.Erreur = QStringLiteral("Le fichier « %1 » existe déjà : la photo n'a pas été renommée.")
                       .arg(PathInfo(cible).fileName());
        return r;
    }
    // QFile::rename never replaces an existing file.
    PathFile fichier(photo);
    if (!fichier.rename(cible)) {
        r.Erreur = QStringLiteral("La photo « %1 » n'a pas pu être renommée : %2")
                       .arg(info.fileName(), fichier.errorString());
        return r;
    }
    r.Reussi = true;
    r.NouvellePhoto = cible;

    // Collects the failures of both companions, so that one does not hide the other and a single
    // warning can list them.
    QStringList echecs;
    if (!fichierRaw.isEmpty() && PathInfo::exists(fichierRaw)) {
        const QString cibleRaw = avecExtension(fichierRaw);
        PathFile raw(fichierRaw);
        if (CheminExiste(cibleRaw))
            echecs << QStringLiteral("le fichier « %1 » existe déjà")
                          .arg(PathInfo(cibleRaw).fileName());
        else if (!raw.rename(cibleRaw))
            echecs << raw.errorString();
        else
            r.NouveauRaw = cibleRaw;
    }
    // The search uses the photo's old path although that name is gone by now, since the companion
    // still bears it. The file found follows only when the photo's extension is not in
    // ExtensionsPhotos; otherwise it keeps its name.
    const QString piv = TrouverCompagnon(photo, {QStringLiteral("piv")});
    if (!piv.isEmpty() && !ExtensionsPhotos.contains(info.suffix(), Qt::CaseInsensitive)) {
        const QString ciblePiv = avecExtension(piv);
        PathFile image(piv);
        if (CheminExiste(ciblePiv))
            echecs << QStringLiteral("le fichier « %1 » existe déjà")
                          .arg(PathInfo(ciblePiv).fileName());
        else if (!image.rename(ciblePiv))
            echecs << image.errorString();
        else {
            // Both paths are filled together, and only after the rename went through, so the
            // caller can pass from the old one to the new one.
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

// A file already at the destination is left as it is, and that case has its own message, because
// the user can answer it by choosing another name.
TResultatAction EnregistrerCopieSous(const QString &photo, const QString &destination) {
    std::string erreur;
    const auto resultat = vistarel::files::CopyFileSafely(Chemin(photo), Chemin(destination),
                                                          {.replaceExisting = false}, &erreur);
    if (resultat == vistarel::files::CopyResult::Copied)
        return Reussite();
    if (resultat == vistarel::files::CopyResult::DestinationExists)
        return Echec(QStringLiteral(
            "La photo n'a pas pu être copiée (raison possible : fichier existant déjà)."));
    // Any other failure says its own reason.
    return Echec(QStringLiteral("La photo n'a pas pu être copiée : %1.")
                     .arg(QString::fromUtf8(vistarel::files::CopyResultText(resultat))));
}

} // namespace vistarel::browser
