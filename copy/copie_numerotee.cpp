/*
 * Turns each ".JPG" file of a list into a new JPEG with its number drawn in. run() walks the list
 * and hands each photo to NumeroterPhoto, which decodes it, draws, writes the result with the
 * source's metadata under a work name, flushes it and only then names it. One `reserves` list
 * passes from photo to photo, so that a name given earlier in the job is not given again. A photo
 * that fails is recorded with its reason and the walk goes on; the results leave together in the
 * Fin signal.
 */
#include "copy/copie_numerotee.h"

#include "app/outils_externes.h"
#include "app/utilitaires.h"
#include "copy/nom_destination.h"
#include "copy/raisons_copie.h"
#include "copy/thread_copier_photos.h"
#include "metadata/light/img_data.h"
#include "metadata/light/jpeg_image.h"
#include "platform/base/naming.h"
#include "platform/base/safe_copy.h"
#include "platform/base/system_error_text.h"
#include "platform/base/work_files.h"
#include "platform/file_names.h"
#include "platform/jpeg.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFile;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;
using vistarel::platform::PathTheDriveTakes;

namespace vistarel::copie {

namespace {

std::string Systeme(const QString &chemin) {
    return PathBytes(chemin).toStdString();
}

// Compares device and inode, so two spellings of a path, a symbolic link or a hard link to the
// same file all count as one. False when either path cannot be read, which is the usual case of a
// destination not yet written.
bool MemeFichierDisque(const QString &a, const QString &b) {
    struct stat sa {
    }, sb{};
    return ::stat(Systeme(a).c_str(), &sa) == 0 && ::stat(Systeme(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString AvecBarre(QString dossier) {
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    return dossier;
}

// The stem (from `radical`, or `radical` + "-" + i) whose names with every extension are free
// in the folder and were not written by this job.
QString RadicalLibre(const QString &dossier, const QString &radical, const QStringList &extensions,
                     const QStringList &reserves) {
    // The longest extension, in bytes, is the one reckoned with when the stem is shortened, so
    // that a stem that fits with it fits with the others.
    QString extensionLongue;
    for (const QString &ext : extensions)
        if (PathBytes(ext).size() > PathBytes(extensionLongue).size())
            extensionLongue = ext;
    for (int i = 0; i < 100000; ++i) {
        const QString suffixe = QLatin1Char('-') + QString::number(i);
        // For "IMG" with ".JPG" and ".CR2", i = 0 tries "IMG" and i = 1 tries "IMG-1". The
        // extension is added only to measure the name, then chopped off.
        const QString candidat = i == 0 ? radical
                                        : NomDansLaLimite(radical, suffixe + extensionLongue)
                                              .chopped(extensionLongue.size());
        bool libre = true;
        for (const QString &ext : extensions) {
            const QString chemin = dossier + candidat + ext;
            // exists() follows links and is false for a broken one, so isSymLink is asked too: a
            // broken link holds the name all the same.
            if (reserves.contains(chemin) || PathInfo::exists(chemin) ||
                PathInfo(chemin).isSymLink()) {
                libre = false;
                break;
            }
        }
        if (libre)
            return candidat;
    }
    return {};
}

// Forces a file's data, or a folder's entries, to disk. Read-only opening is enough for fsync and
// is the only kind a folder accepts, so NumeroterPhoto can use this for both.
bool Vider(const QString &chemin) {
    const int fd = ::open(Systeme(chemin).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::uint8_t> PixelsRgb(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const std::size_t ligne = std::size_t(rgb.width()) * 3;
    std::vector<std::uint8_t> pixels(ligne * std::size_t(rgb.height()));
    // QImage pads its rows to multiples of four bytes: 5 pixels take 15 bytes but fill 16. Copying
    // row by row leaves the padding out of the packed buffer.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels.data() + ligne * std::size_t(y), rgb.constScanLine(y), ligne);
    return pixels;
}

// The EXIF thumbnail of the numbered copy redrawn from the numbered picture: 160 pixels on
// its long side, JPEG quality 80, put in by jhead.
QString RemplacerMiniature(const QImage &dessinee, const QString &photo) {
    if (CheminJHead.isEmpty())
        return QStringLiteral("jhead est introuvable : la vignette EXIF n'a pas été refaite");
    // 4000 x 3000 gives 160 x 120, and 3000 x 4000 gives 120 x 160. A strip of 20000 x 100 would
    // come to a height of 0, hence the floor of 1.
    const bool paysage = dessinee.width() >= dessinee.height();
    const int w =
        paysage ? 160 : std::max(1, int(qint64(dessinee.width()) * 160 / dessinee.height()));
    const int h =
        paysage ? std::max(1, int(qint64(dessinee.height()) * 160 / dessinee.width())) : 160;
    const QImage miniature = dessinee.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTemporaryDir temp;
    const QString fichier = temp.filePath(QStringLiteral("Thumbnail.jpg"));
    QString erreur;
    if (!temp.isValid() || !jpeg::EncodeToFile(miniature, 80, fichier, &erreur))
        return QStringLiteral("la vignette EXIF n'a pas pu être préparée (%1)").arg(erreur);
    if (!RemplacerMiniatureExif(fichier, photo))
        return QStringLiteral("jhead n'a pas pu remplacer la vignette EXIF");
    return {};
}

} // namespace

QString NomNumerote(const QString &nomFichier, int numero, bool ajouterSuffixe) {
    if (!ajouterSuffixe)
        return nomFichier;
    // The cut counts characters and does not look for a dot; run() passes only names ending in
    // ".JPG" in any case, so the tail is the extension. A name under four characters is cut at 0
    // and gets the suffix in front.
    const qsizetype coupure = std::max<qsizetype>(0, nomFichier.size() - 4);
    return NomDansLaLimite(nomFichier.left(coupure), QStringLiteral("_N") +
                                                         QString::number(numero) +
                                                         nomFichier.mid(coupure));
}

QImage DessinerNumero(const QImage &stockee, OrientationPhoto orientation, const QString &texte,
                      TCoin coin, const QString &police, const QColor &couleur) {
    QImage droite = orientation.Appliquer(stockee).convertToFormat(QImage::Format_RGB32);
    const int h = droite.height() / 10;
    // An upright picture less than ten pixels high gives h = 0 and comes back without a number. At
    // 3000 high, the font is 300 pixels and the margin 150.
    if (h >= 1) {
        const int m = h / 2;
        QFont fonte(police);
        fonte.setPixelSize(h);
        fonte.setStyleStrategy(QFont::PreferAntialias);
        const QFontMetrics mesures(fonte);
        const int largeur = mesures.horizontalAdvance(texte);
        const int hauteur = mesures.height();
        const bool droiteCoin = coin == TCoin::HautDroite || coin == TCoin::BasDroite;
        const bool basCoin = coin == TCoin::BasGauche || coin == TCoin::BasDroite;
        const int x = droiteCoin ? droite.width() - m - largeur : m;
        const int y = basCoin ? droite.height() - m - hauteur : m;
        QPainter peintre(&droite);
        peintre.setRenderHint(QPainter::TextAntialiasing);
        peintre.setRenderHint(QPainter::Antialiasing);
        peintre.setFont(fonte);
        peintre.setPen(couleur);
        // drawText wants the baseline, while y is the top of the text: the ascent makes up the
        // difference.
        peintre.drawText(x, y + mesures.ascent(), texte);
    }
    return orientation.Inverse().Appliquer(droite);
}

// `ecrit` must come in empty, since it is tested later to learn whether a name was obtained. The
// refusal and the decoding come before anything is written, and each error return between the
// creation of the work file and its naming removes that file. Thumbnail and RAW problems only add
// a remark: the numbered photo still counts as written.
bool NumeroterPhoto(const QString &source, const QString &nomDemande, int numero,
                    const TOptionsNumerotation &options, QStringList &reserves, QString *ecrit,
                    QString *erreur, QStringList *remarques) {
    const QString dossier = AvecBarre(options.Dossier);
    // The name as the folder's drive can hold it (exFAT and FAT refuse some characters).
    const QString nom = PathInfo(PathTheDriveTakes(dossier + nomDemande)).fileName();
    const QString voulu = dossier + nom;
    if (MemeFichierDisque(source, voulu)) {
        *erreur = QStringLiteral("la copie numérotée aurait remplacé la photo elle-même");
        return false;
    }
    const QString raw =
        options.TraiterRAW ? TrouverCompagnonRaw(source, options.RawExtensions) : QString();
    const PathInfo infoNom(nom);
    const QString extension =
        infoNom.suffix().isEmpty() ? QString() : QLatin1Char('.') + infoNom.suffix();
    const QString extensionRaw =
        raw.isEmpty() ? QString() : QLatin1Char('.') + PathInfo(raw).suffix();
    // Both extensions are looked up together so that the photo and its RAW keep one stem: if
    // "IMG_1.CR2" is already in the folder, the pair becomes "IMG_1-1.JPG" and "IMG_1-1.CR2".
    QStringList extensions{extension};
    if (!raw.isEmpty())
        extensions << extensionRaw;
    const QString radicalVoulu = nom.left(nom.size() - extension.size());

    jpeg::Decoded decodee;
    QString message;
    if (!jpeg::DecodeFile(source, decodee, {}, &message)) {
        *erreur = QStringLiteral("la photo n'a pas pu être lue (%1)").arg(message);
        return false;
    }
    const QImage dessinee =
        DessinerNumero(decodee.image, LireOrientationPhoto(source), QString::number(numero),
                       options.Coin, options.Police, options.Couleur);

    lightexif::TimgData donnees;
    // A false result does not refuse the photo; it only changes the last value given to FromPixels
    // from 90 to 80.
    const bool metadonnees = donnees.ReadExifInfo(Systeme(source));
    const bool miniature = donnees.HasThumbnail();
    const lightexif::JpegImage image = lightexif::JpegImage::FromPixels(
        dessinee.width(), dessinee.height(), 3, PixelsRgb(dessinee), metadonnees ? 90 : 80);

    // Written under a hidden name of its own, finished there (thumbnail, mode, flush), and
    // only then given its name, which is never taken from another file.
    QString temporaire;
    try {
        // A name the program knows, so that a run killed here leaves nothing a later one does
        // not remove.
        const files::WorkFile travail = files::CreateWorkFile(Systeme(dossier + nom));
        ::close(travail.fd);
        // Only the name is kept: the descriptor is already closed, because the following steps all
        // open the file by its path.
        temporaire = PathFromBytes(travail.path.c_str());
    } catch (const std::system_error &e) {
        *erreur = QStringLiteral("la copie numérotée n'a pas pu être écrite (%1)")
                      .arg(RaisonErreurSysteme(e.code().value()));
        return false;
    }
    std::string erreurEcriture;
    if (!donnees.WriteEXIFJpeg(image, Systeme(temporaire), false, Systeme(source),
                               &erreurEcriture)) {
        PathFile::remove(temporaire);
        *erreur = QStringLiteral("la copie numérotée n'a pas pu être écrite (%1)")
                      .arg(QString::fromStdString(erreurEcriture));
        return false;
    }
    // The thumbnail carried over from the source shows the picture without its number. It is
    // replaced before the flush below, which must cover the last change made to the contents.
    if (miniature) {
        const QString probleme = RemplacerMiniature(dessinee, temporaire);
        if (!probleme.isEmpty())
            *remarques << PathInfo(source).fileName() + QStringLiteral(" : ") + probleme;
    }
    // The copy takes the source's read, write and execute rights; the mask drops the set-user,
    // set-group and sticky bits. If the source can no longer be read, the work file keeps the mode
    // it has.
    struct stat infoSource {};
    if (::stat(Systeme(source).c_str(), &infoSource) == 0)
        ::chmod(Systeme(temporaire).c_str(), infoSource.st_mode & 0777);
    // The contents must reach the disk before the name does: otherwise a power cut could leave the
    // final name on an empty or partial picture.
    if (!Vider(temporaire)) {
        PathFile::remove(temporaire);
        *erreur = QStringLiteral("la copie numérotée n'a pas pu être écrite sur le disque");
        return false;
    }

    QString radical;
    int refus = 0;
    // Another program can take the name between the lookup and the naming. That gives EEXIST, and
    // a new free stem is sought, five times at most; a different error would come back on each
    // try, so it ends the loop at once.
    for (int essai = 0; essai < 5; ++essai) {
        radical = RadicalLibre(dossier, radicalVoulu, extensions, reserves);
        if (radical.isEmpty())
            break;
        const QString cible = dossier + radical + extension;
        refus = files::NameWithoutReplacing(Systeme(temporaire), Systeme(cible));
        if (refus == 0) {
            *ecrit = cible;
            break;
        }
        if (refus != EEXIST)
            break;
    }
    // Reached with no free stem, with five names lost in a row, or with a refusal by the system.
    // `refus` tells them apart: only the last has a reason of its own to show.
    if (ecrit->isEmpty()) {
        PathFile::remove(temporaire);
        *erreur = refus != 0 && refus != EEXIST
                      ? QStringLiteral("la copie numérotée n'a pas pu être nommée : %1")
                            .arg(RaisonNomRefuse(refus, radical + extension))
                      : QStringLiteral("aucun nom libre n'a pu être donné à la copie numérotée");
        return false;
    }
    reserves << *ecrit;
    // Its name is on disk only once the folder is: until then it is no copy the user may
    // count on.
    if (!Vider(dossier)) {
        *erreur = QStringLiteral("la copie numérotée n'a pas pu être écrite sur le disque");
        return false;
    }
    // When the drive changed the name and the result was taken as well, only this first remark is
    // made; it already gives the final name.
    if (radical != radicalVoulu)
        *remarques << QStringLiteral("%1 existait déjà : la copie numérotée s'appelle %2")
                          .arg(nom, radical + extension);
    else if (nom != nomDemande)
        *remarques << QStringLiteral("%1 : nom refusé par ce disque, la copie numérotée "
                                     "s'appelle %2")
                          .arg(nomDemande, nom);

    // The RAW follows under the stem the photo really got, so it is copied after the naming. Its
    // name is reserved only once the copy succeeded.
    if (!raw.isEmpty()) {
        const QString cibleRaw = dossier + radical + extensionRaw;
        std::string erreurRaw;
        const files::CopyResult r =
            files::CopyFileSafely(std::filesystem::path(Systeme(raw)),
                                  std::filesystem::path(Systeme(cibleRaw)), {}, &erreurRaw);
        if (r == files::CopyResult::Copied)
            reserves << cibleRaw;
        else
            *remarques << QStringLiteral("%1 : le RAW n'a pas été copié (%2)")
                              .arg(PathInfo(raw).fileName(),
                                   QString::fromUtf8(files::CopyResultText(r)));
    }
    return true;
}

TTravailNumerotation::TTravailNumerotation(TOptionsNumerotation options, QObject *parent)
    : QThread(parent), options_(std::move(options)) {
    qRegisterMetaType<TResultatNumerotation>();
}

// Destroying a QThread that still runs ends the program, so the destructor asks for a stop and
// waits. The wait can last as long as the photo in progress.
TTravailNumerotation::~TTravailNumerotation() {
    Arreter();
    wait();
}

QString TTravailNumerotation::Refus(const TOptionsNumerotation &options) {
    if (options.Dossier.trimmed().isEmpty())
        return QStringLiteral("Merci de choisir le répertoire de destination des photos "
                              "numérotées.");
    if (!PathInfo(options.Dossier).isDir())
        return QStringLiteral("Le répertoire de destination « %1 » n'existe pas.")
            .arg(options.Dossier);
    // Folders are compared by inode too, so a link to the photos' own folder is caught. Missing
    // photos are passed over here because run() merely ignores them. With the suffix the names
    // differ, and the same folder is accepted.
    if (!options.AjouterSuffixe)
        for (const QString &fichier : options.Fichiers)
            if (PathInfo::exists(fichier) &&
                MemeFichierDisque(PathInfo(fichier).absolutePath(), options.Dossier))
                return QStringLiteral(
                    "Le répertoire de destination contient les photos à numéroter : leurs copies "
                    "prendraient leur nom. Cochez « Rajouter un suffixe au nom des fichiers » ou "
                    "choisissez un autre répertoire.");
    return {};
}

void TTravailNumerotation::run() {
    TResultatNumerotation r;
    // A numbered copy killed in this folder left its work files there.
    files::RemoveStaleWorkFiles(Systeme(options_.Dossier));
    QStringList reserves;
    const QStringList &fichiers = options_.Fichiers;
    for (qsizetype p = 0; p < fichiers.size(); ++p) {
        const QString &source = fichiers.at(p);
        // The photo at p has not been started, so it belongs to the untreated ones: a stop seen at
        // p = 2 in a list of 5 leaves positions 2, 3 and 4.
        if (arret_.load()) {
            r.Arrete = true;
            r.NonTraites = fichiers.mid(p);
            break;
        }
        const PathInfo info(source);
        emit Progression(int(p), info.fileName());
        if (!info.isFile() || info.fileName().right(4).toUpper() != QLatin1String(".JPG")) {
            r.Ignores << source;
            continue;
        }
        // Ignored and failed files use up their number: starting at 10, the third file gets 12
        // even if the second was skipped.
        const int numero = options_.IndiceDepart + int(p);
        QString ecrit, erreur;
        // An exception leaving run() would end the whole program; caught here, it costs one photo.
        try {
            if (NumeroterPhoto(source,
                               NomNumerote(info.fileName(), numero, options_.AjouterSuffixe),
                               numero, options_, reserves, &ecrit, &erreur, &r.Remarques))
                r.Ecrits.insert(source, ecrit);
            else
                r.Echecs.insert(source, erreur);
        } catch (const std::exception &e) {
            // A system error in French; the library's own words only as the detail of a
            // French reason.
            const int code = files::SystemErrorCode(e);
            r.Echecs.insert(
                source, code != 0 ? QStringLiteral("la copie numérotée n'a pas pu être écrite (%1)")
                                        .arg(RaisonErreurSysteme(code))
                                  : QStringLiteral("La photo n'a pas pu être numérotée (%1).")
                                        .arg(QString::fromUtf8(e.what())));
        }
    }
    // Sent after a stop as well, so the receiver gets what was done until then.
    emit Fin(r);
}

} // namespace vistarel::copie
