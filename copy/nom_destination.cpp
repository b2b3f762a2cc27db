/*
 * Chooses the name under which a file is copied, so that one stem is free in every destination
 * folder and for every companion extension. NomFichier drives it: it takes a counter value, fills
 * the mask or keeps the source's own stem, rejects unusable names, adapts the rest to the drives,
 * then settles clashes through Libre and Suffixer. The chosen name is reserved before it is
 * returned, so later calls see it even if nothing is on disk yet. The counter, the reservations
 * and the last suffixes live in the object, so one instance must serve a whole job and the order
 * of calls decides the numbers.
 */
#include "copy/nom_destination.h"

#include "app/fichiers.h"
#include "metadata/date_time.h"
#include "metadata/exif_data.h"
#include "platform/file_names.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

using vistarel::platform::NativePath;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

namespace {

const QString kFormatDate = QStringLiteral("yyyy-MM-dd HH-mm-ss");
const QString kDateNulle = QStringLiteral("0000-00-00 00-00-00");

// Replaces the first occurrence of a token, whatever its case.
void RemplacerPremier(QString &texte, QLatin1StringView jeton, const QString &valeur) {
    const qsizetype position = texte.indexOf(jeton, 0, Qt::CaseInsensitive);
    if (position >= 0)
        texte.replace(position, jeton.size(), valeur);
}

// "yyyy?mm?dd?hh?mm?ss" read at its fixed positions, whatever the separators.
QDateTime LireDateFixe(const QString &texte) {
    if (texte.size() < 19)
        return {};
    // A field that is not a number becomes -1, which makes the QDate or QTime invalid and so the
    // whole result empty.
    auto champ = [&](int debut, int longueur) {
        bool ok = false;
        const int valeur = texte.mid(debut, longueur).toInt(&ok);
        return ok ? valeur : -1;
    };
    const QDate jour(champ(0, 4), champ(5, 2), champ(8, 2));
    const QTime heure(champ(11, 2), champ(14, 2), champ(17, 2));
    if (!jour.isValid() || !heure.isValid())
        return {};
    // UTC serves as a plain clock without daylight saving: the digits read are the digits written
    // back, and no hour is missing or doubled.
    return QDateTime(jour, heure, Qt::UTC);
}

// Names differing only in case share one key, so "IMG.jpg" and "img.JPG" cannot both be given out,
// as they would collide on a drive that ignores case.
QString CleReservation(const QString &chemin) {
    return chemin.toCaseFolded();
}

// Separates a file without metadata, returned as constructed, from one whose metadata holds no
// usable shooting date; TexteDate handles the two differently. A standard exception is rethrown as
// ErreurLectureDate with the file's path, so the caller knows which file failed.
TDateExif LireDateExifSysteme(const QString &fichier) {
    TDateExif resultat;
    try {
        orvex::TExifData donnees;
        if (!donnees.LoadFromGraphic(NativePath(fichier)) || donnees.Empty())
            return resultat;
        const orvex::TDateTimeTagValue valeur = donnees.DateTimeOriginal();
        const auto champs = valeur.MissingOrInvalid()
                                ? std::nullopt
                                : orvex::TryDecodeDateTime(valeur.AsDateTime());
        if (!champs) {
            resultat.Etat = TDateExif::SansDatePrise;
            return resultat;
        }
        resultat.Etat = TDateExif::Date;
        resultat.Valeur = QDateTime(QDate(champs->year, champs->month, champs->day),
                                    QTime(champs->hour, champs->minute, champs->second), Qt::UTC);
        // Decoded fields can still form an impossible date, such as 31 February; this counts as
        // having no shooting date.
        if (!resultat.Valeur.isValid())
            resultat.Etat = TDateExif::SansDatePrise;
        return resultat;
    } catch (const std::exception &e) {
        throw ErreurLectureDate{fichier, QString::fromUtf8(e.what())};
    }
}

QDateTime DateFichierSysteme(const QString &fichier) {
    const PathInfo info(fichier);
    if (!info.exists())
        return {};
    const QDateTime locale = info.lastModified();
    // The local wall-clock time is relabelled as UTC, not converted, so that it can be shifted and
    // formatted like the EXIF dates.
    return QDateTime(locale.date(), locale.time(), Qt::UTC);
}

} // namespace

namespace {

// The limit is in encoded bytes, not characters, so an accented letter may count for more than
// one.
constexpr qsizetype kOctetsNom = 255;

qsizetype Octets(const QString &texte) {
    return vistarel::platform::PathBytes(texte).size();
}

// `radical` cut, never inside a character, to leave `octetsSuite` bytes of a name.
QString RadicalCoupe(const QString &radical, qsizetype octetsSuite) {
    // Cuts from the end until stem and suffix fit: a stem of 250 bytes with 9 bytes to follow is
    // cut to 246. If what follows exceeds the limit alone, the stem ends up empty and the total is
    // still too long.
    QString r = radical;
    qsizetype octets = Octets(r);
    while (!r.isEmpty() && octets + octetsSuite > kOctetsNom) {
        // A low surrogate goes together with the high one before it, otherwise half a character
        // would remain.
        const qsizetype n = r.size() >= 2 && r.at(r.size() - 1).isLowSurrogate() ? 2 : 1;
        // The tail must be measured before it is chopped.
        octets -= Octets(r.right(n));
        r.chop(n);
    }
    return r;
}

} // namespace

QString NomDansLaLimite(const QString &radical, const QString &suite) {
    return RadicalCoupe(radical, Octets(suite)) + suite;
}

// The width counts digits only and the sign comes on top: -5 on 4 digits gives "-0005". A number
// longer than the width is kept whole, and widening to long long lets the lowest int have an
// absolute value.
QString FormaterNombre(int valeur, int chiffres) {
    const QString absolu = QString::number(std::llabs(static_cast<long long>(valeur)));
    const QString texte = absolu.rightJustified(qMax(chiffres, 0), QLatin1Char('0'));
    return valeur < 0 ? QLatin1Char('-') + texte : texte;
}

TSourcesNom TSourcesNom::Systeme() {
    TSourcesNom sources;
    sources.DateExif = LireDateExifSysteme;
    sources.InfosVideo = [](const QString &fichier, TInfosVideo &infos) {
        return LireInfosVideo(fichier, infos);
    };
    sources.DateFichier = DateFichierSysteme;
    sources.Existe = [](const QString &chemin) { return CheminExiste(chemin); };
    sources.NomSurLeDisque = [](const QString &chemin) {
        return vistarel::platform::PathTheDriveTakes(chemin);
    };
    return sources;
}

// The start index is read from options_, after the parameter has been moved from, so options_ must
// stay declared before indice_ in the class.
TNomDestination::TNomDestination(TOptionsNom options, TSourcesNom sources)
    : options_(std::move(options)), sources_(std::move(sources)), indice_(options_.IndiceDepart) {
    // Each source left empty gets the system's version, so a caller can replace just one of them.
    const TSourcesNom systeme = TSourcesNom::Systeme();
    if (!sources_.DateExif)
        sources_.DateExif = systeme.DateExif;
    if (!sources_.InfosVideo)
        sources_.InfosVideo = systeme.InfosVideo;
    if (!sources_.DateFichier)
        sources_.DateFichier = systeme.DateFichier;
    if (!sources_.Existe)
        sources_.Existe = systeme.Existe;
    if (!sources_.NomSurLeDisque)
        sources_.NomSurLeDisque = systeme.NomSurLeDisque;
}

QString TNomDestination::Masque() const {
    if (options_.RenommageSimple)
        return QStringLiteral("<Nom><Idx>");
    return options_.MasqueRenommage.isEmpty() ? QStringLiteral("P_<Idx>")
                                              : options_.MasqueRenommage;
}

// Only the bracket counts and the empty pair are tested. Token names are not: an unknown token
// passes and stays in the name as text.
bool TNomDestination::MasqueValide(const QString &masque) {
    return masque.count(QLatin1Char('<')) == masque.count(QLatin1Char('>')) &&
           !masque.contains(QLatin1String("<>"));
}

QString TNomDestination::ErreurNom(const QString &nom) {
    if (nom.isEmpty())
        return QStringLiteral("Le nom de fichier obtenu est vide : vérifiez le masque de renommage "
                              "et le nom racine.");
    // Paths are formed by joining folder and name, so a slash would lead into another folder.
    if (nom.contains(QLatin1Char('/')))
        return QStringLiteral("Le nom « %1 » contient le caractère « / » : une photo ne peut pas "
                              "être copiée hors du répertoire de destination. Vérifiez le masque "
                              "de renommage et le nom racine.")
            .arg(nom);
    if (nom == QLatin1String(".") || nom == QLatin1String("..") || nom.contains(QChar(0)))
        return QStringLiteral("« %1 » n'est pas un nom de fichier valide. Vérifiez le masque de "
                              "renommage et le nom racine.")
            .arg(nom);
    return {};
}

// Lets callers skip reading the file's date, which means opening the file, when the mask does not
// use it.
bool TNomDestination::MasqueAvecDate() const {
    const QString haut = Masque().toUpper();
    return haut.contains(QLatin1String("<D>")) || haut.contains(QLatin1String("<T>")) ||
           haut.contains(QLatin1String("<H>")) || haut.contains(QLatin1String("<DD>"));
}

QDateTime TNomDestination::Decaler(QDateTime date) const {
    if (!options_.DecalDate || !date.isValid())
        return date;
    // Years go first and follow the calendar: 29 February 2024 plus one year is 28 February 2025.
    // The order changes results: 28 February 2024 plus one year and one day gives 1 March 2025,
    // but adding the day first would give 28 February 2025.
    if (options_.DecalAns)
        date = date.addMonths(12 * options_.DecalAns);
    // The product is computed on 64 bits because an int would overflow beyond 24855 days.
    if (options_.DecalJours)
        date = date.addSecs(qint64(options_.DecalJours) * 86400);
    if (options_.DecalHeures)
        date = date.addSecs(qint64(options_.DecalHeures) * 3600);
    if (options_.DecalMinutes)
        date = date.addSecs(qint64(options_.DecalMinutes) * 60);
    if (options_.DecalSecondes)
        date = date.addSecs(options_.DecalSecondes);
    return date;
}

// Looks for a date in order: the EXIF shooting date, then, for a file without metadata, the
// video's creation or modification date, or the file's date when it is not read as a video. These
// are shifted by the user's offset; the last fallback is not.
QString TNomDestination::TexteDate(const QString &source) const {
    QString texte;
    const TDateExif exif = sources_.DateExif(source);
    if (exif.Etat == TDateExif::Date) {
        texte = Decaler(exif.Valeur).toString(kFormatDate);
    } else if (exif.Etat == TDateExif::PasDeMetadonnees) {
        TInfosVideo infos;
        QDateTime date;
        const QString suffixe = PathInfo(source).suffix();
        // With no extension list, any file without metadata is tried as a video.
        const bool video =
            options_.ExtensionsVideo.isEmpty() ||
            std::any_of(options_.ExtensionsVideo.cbegin(), options_.ExtensionsVideo.cend(),
                        [&](const QString &e) {
                            return e.trimmed().compare(suffixe, Qt::CaseInsensitive) == 0;
                        });
        // A video that is read but gives no valid date leaves the text empty, and so ends in the
        // unshifted fallback below.
        if (video && sources_.InfosVideo(source, infos)) {
            if (infos.DateCreationExiste)
                date = LireDateFixe(infos.DateCreation);
            else if (infos.DateModificationExiste)
                date = LireDateFixe(infos.DateModification);
        } else {
            date = sources_.DateFichier(source);
        }
        if (date.isValid())
            texte = Decaler(date).toString(kFormatDate);
    }
    if (texte.isEmpty() || texte == kDateNulle) {
        // Metadata without a shooting date: the file's own date, as it is.
        const QDateTime fichier = sources_.DateFichier(source);
        // With no date at all the text is all zeros: it still fills the tokens at their positions,
        // but LireDateFixe refuses it, so the day count becomes 0.
        texte = fichier.isValid() ? fichier.toString(kFormatDate) : kDateNulle;
    }
    return texte;
}

namespace {

// Fills the mask, replacing only the first occurrence of each token in any case. joursForces, when
// set, bypasses the day count worked out from the reference date.
QString Construire(const QString &masque, const TOptionsNom &options, int compteur,
                   const QString &texteDate, std::optional<int> joursForces) {
    const QString haut = masque.toUpper();
    const bool avecIndice = haut.contains(QLatin1String("<IDX>"));
    const bool avecJour = haut.contains(QLatin1String("<D>"));
    const bool avecHeure =
        haut.contains(QLatin1String("<T>")) || haut.contains(QLatin1String("<H>"));
    const bool avecDecompte = haut.contains(QLatin1String("<DD>"));

    QString nom = masque;
    RemplacerPremier(nom, QLatin1StringView("<Nom>"), options.EdRacine);
    if (avecIndice)
        RemplacerPremier(nom, QLatin1StringView("<Idx>"),
                         FormaterNombre(compteur, options.NbChiffres));
    // The date text is not touched without a date token, so callers may pass an empty one.
    if (!avecJour && !avecHeure && !avecDecompte)
        return nom;

    // Relies on the layout of kFormatDate: "2024-06-25 13-15-18" splits into "2024-06-25" and
    // "13-15-18".
    const QString jour = texteDate.left(10);
    const QString heure = texteDate.mid(11, 8);
    RemplacerPremier(nom, QLatin1StringView("<d>"), jour);
    RemplacerPremier(nom, QLatin1StringView("<t>"), heure);
    RemplacerPremier(nom, QLatin1StringView("<h>"), heure);
    if (avecDecompte) {
        int jours = 0;
        if (joursForces) {
            jours = *joursForces;
        } else {
            const QDateTime date = LireDateFixe(texteDate);
            // Counted from the reference date: 20 June to 25 June gives 5, so "J05" on two digits,
            // and a photo taken three days before it gives "J-03". If either date is invalid the
            // count stays 0.
            if (date.isValid() && options.DateRef.isValid())
                jours = int(options.DateRef.daysTo(date.date()));
        }
        RemplacerPremier(nom, QLatin1StringView("<dd>"),
                         QLatin1Char('J') + FormaterNombre(jours, options.NbChiffres_J0));
    }
    // Acts on the whole name, root name and mask text included, not just on the time.
    nom.replace(QLatin1Char(':'), QLatin1Char('-'));
    return nom;
}

bool AvecHeure(const QString &masque) {
    const QString haut = masque.toUpper();
    return haut.contains(QLatin1String("<T>")) || haut.contains(QLatin1String("<H>"));
}

} // namespace

QString TNomDestination::Radical(int compteur, const QString &texteDate) const {
    return Construire(Masque(), options_, compteur, texteDate, std::nullopt);
}

// The fixed date and the forced 5 days make the preview independent of any file and of the
// reference date.
QString TNomDestination::Exemple() const {
    return Construire(Masque(), options_, options_.IndiceDepart,
                      QStringLiteral("2024-06-25 13-15-18"), 5);
}

// A forecast for one file: it uses the start index without advancing the counter, reserves nothing
// and does not look for clashes, so NomFichier may return another name.
QString TNomDestination::NomAttendu(const QString &source, const QString &extension) const {
    if (!options_.Renomme)
        return PathInfo(source).fileName();
    const QString date = MasqueAvecDate() ? TexteDate(source) : QString();
    return Radical(options_.IndiceDepart, date) + extension;
}

QString TNomDestination::NomCompagnon(const QString &nomPhoto, const QString &extensionCompagnon) {
    const qsizetype point = nomPhoto.lastIndexOf(QLatin1Char('.'));
    // A dot in first position does not start an extension: ".photo" with ".xmp" gives
    // ".photo.xmp", while "a.b.jpg" gives "a.b.xmp".
    const QString radical = point > 0 ? nomPhoto.left(point) : nomPhoto;
    return radical + extensionCompagnon;
}

// True as soon as one folder and extension pair is reserved. Index -1 stands for the file's own
// extension, the others for the companions. Folders must already end with their separator, since
// none is added here.
bool TNomDestination::ReservePartout(const QString &radical, const QString &extension,
                                     const QStringList &dossiers,
                                     const QStringList &extensionsCompagnons) const {
    for (const QString &dossier : dossiers)
        for (qsizetype i = -1; i < extensionsCompagnons.size(); ++i)
            if (reserves_.contains(CleReservation(
                    dossier + radical + (i < 0 ? extension : extensionsCompagnons.at(i)))))
                return true;
    return false;
}

// Goes through every path without stopping early, because surDisque must be right even when a
// reservation already rules the name out. A reserved path is not looked up on disk, so a file
// already written by this job is not taken for an older one. surDisque must not be null.
bool TNomDestination::Libre(const QString &radical, const QString &extension,
                            const QStringList &dossiers, const QStringList &extensionsCompagnons,
                            bool *surDisque) const {
    bool libre = true;
    *surDisque = false;
    for (const QString &dossier : dossiers) {
        for (qsizetype i = -1; i < extensionsCompagnons.size(); ++i) {
            const QString chemin =
                dossier + radical + (i < 0 ? extension : extensionsCompagnons.at(i));
            if (reserves_.contains(CleReservation(chemin)))
                libre = false;
            else if (sources_.Existe(chemin))
                *surDisque = true;
        }
    }
    return libre && !*surDisque;
}

void TNomDestination::Reserver(const QString &radical, const QString &extension,
                               const QStringList &dossiers,
                               const QStringList &extensionsCompagnons) {
    for (const QString &dossier : dossiers) {
        reserves_.insert(CleReservation(dossier + radical + extension));
        for (const QString &autre : extensionsCompagnons)
            reserves_.insert(CleReservation(dossier + radical + autre));
    }
}

QString TNomDestination::Suffixer(const QString &radical, const QString &extension,
                                  const QStringList &dossiers,
                                  const QStringList &extensionsCompagnons, int chiffres,
                                  const TCopieAcceptable &acceptable, bool *surDisque) {
    // The longest of the name's extensions must fit behind the suffix.
    qsizetype extensionLongue = Octets(extension);
    for (const QString &autre : extensionsCompagnons)
        extensionLongue = std::max(extensionLongue, Octets(autre));
    QString retenu;
    // The line feed keeps stem and extension apart in the key, so that two different splits of the
    // same text do not share a counter.
    const QString cle = CleReservation(radical + QLatin1Char('\n') + extension);
    // Names found taken by another file stay taken for the rest of the job; with
    // `acceptable`, a taken name may still hold a copy of the file at hand.
    int i = acceptable ? 1 : dernierSuffixe_.value(cle, 0) + 1;
    // Stops at the first accepted name; if none is found up to 999999, the result is empty and the
    // caller must report it.
    for (; i < 1000000 && retenu.isEmpty(); ++i) {
        const QString suffixe = QLatin1Char('-') + FormaterNombre(i, chiffres);
        // The cut allows for the longest extension so that companions fit too: with "-0001" and
        // ".jpg" the stem keeps at most 246 bytes.
        const QString candidat = RadicalCoupe(radical, Octets(suffixe) + extensionLongue) + suffixe;
        bool occupe = false;
        if (Libre(candidat, extension, dossiers, extensionsCompagnons, &occupe)) {
            // Libre may report a file on disk while another path of the same name is reserved, so
            // reservations are checked again before asking whether the existing file is a copy.
            retenu = candidat;
        } else if (occupe && acceptable &&
                   !ReservePartout(candidat, extension, dossiers, extensionsCompagnons) &&
                   acceptable(candidat + extension)) {
            retenu = candidat;
            if (surDisque)
                *surDisque = true;
        }
    }
    // The loop has already stepped past the accepted number: found at 3, i is 4, 3 is stored and
    // the next search starts at 4.
    if (!acceptable)
        dernierSuffixe_.insert(cle, i - 1);
    return retenu;
}

TNomChoisi TNomDestination::NomFichier(const QString &source, const QString &extension,
                                       const QStringList &dossiers,
                                       const QStringList &extensionsCompagnons) {
    const bool date = options_.Renomme && MasqueAvecDate();
    return NomFichier(source, extension, dossiers, extensionsCompagnons,
                      date ? TexteDate(source) : QString());
}

TNomChoisi TNomDestination::NomFichier(const QString &source, const QString &extensionVoulue,
                                       const QStringList &dossiers,
                                       const QStringList &extensionsCompagnons,
                                       const QString &texteDate,
                                       const TCopieAcceptable &acceptable) {
    QString extension = extensionVoulue;
    TNomChoisi choix;
    QString radical;
    bool suffixeCourt = false;
    if (options_.Renomme) {
        // The counter advances before any check, so a file that then fails still uses up its
        // number. Files that keep their name do not consume one.
        const int compteur = indice_++;
        radical = Radical(compteur, texteDate);
        suffixeCourt = AvecHeure(Masque());
    } else {
        const QString nom = PathInfo(source).fileName();
        // The extension is stripped whatever its case and the requested one is put back: "IMG.JPG"
        // with ".jpg" becomes "IMG.jpg". If the name ends otherwise, it is kept whole and the
        // extension is added to it.
        radical = nom.endsWith(extension, Qt::CaseInsensitive)
                      ? nom.left(nom.size() - extension.size())
                      : nom;
    }
    // An empty stem is tested alone, since with its extension it would read ".jpg" and pass as a
    // name.
    QString erreur = radical.isEmpty() ? ErreurNom(QString()) : ErreurNom(radical + extension);
    if (erreur.isEmpty()) {
        for (const QString &autre : extensionsCompagnons) {
            erreur = ErreurNom(radical + autre);
            if (!erreur.isEmpty())
                break;
        }
    }
    if (!erreur.isEmpty()) {
        choix.Erreur = erreur;
        return choix;
    }
    // The name as every folder's drive can hold it: where one refuses a character, "_" takes
    // its place in every folder, so that the copies of a file keep one name. (Each refused
    // character is replaced by one, so the stem and the extension keep their lengths.)
    for (const QString &dossier : dossiers) {
        const QString voulu = dossier + radical + extension;
        const QString pris = sources_.NomSurLeDisque(voulu);
        // The slices below go by position, so the drive's answer is used only if the folder is
        // unchanged and the length is the same. Each folder starts from the name already altered
        // for the previous ones.
        if (pris != voulu && pris.startsWith(dossier) && pris.size() == voulu.size()) {
            radical = pris.mid(dossier.size(), radical.size());
            extension = pris.mid(dossier.size() + radical.size());
            choix.CaracteresRemplaces = true;
        }
    }

    bool surDisque = false;
    QString retenu;
    // Only the "do not copy" choice consults the callback; otherwise copie is empty. The reference
    // keeps the temporary alive until the end of the function.
    const TCopieAcceptable &copie =
        options_.ActionSiDoublon == DoublonPasDeCopie ? acceptable : TCopieAcceptable();
    if (Libre(radical, extension, dossiers, extensionsCompagnons, &surDisque)) {
        retenu = radical;
    } else {
        const bool reserve = ReservePartout(radical, extension, dossiers, extensionsCompagnons);
        // The plain name is kept only when the clash comes from disk alone. A name given out
        // earlier in this job always leads to a suffix, even in replace mode, so two sources
        // called "IMG_1.jpg" do not overwrite each other: the second gets "IMG_1-0001.jpg" if that
        // is free.
        if (!reserve && options_.ActionSiDoublon != DoublonIndice &&
            (!copie || copie(radical + extension))) {
            // The user chose what happens to a file that was there before the job.
            retenu = radical;
            choix.DejaPresent = true;
        } else {
            bool copieSurDisque = false;
            retenu = Suffixer(radical, extension, dossiers, extensionsCompagnons,
                              suffixeCourt ? 2 : 4, copie, &copieSurDisque);
            choix.DejaPresent = copieSurDisque;
            // Set when the plain name was occupied on disk only and the callback did not accept
            // that file as a copy.
            choix.Deplace = copie && !reserve;
            if (retenu.isEmpty()) {
                choix.Erreur = QStringLiteral("Aucun nom libre n'a été trouvé pour %1.")
                                   .arg(radical + extension);
                return choix;
            }
        }
    }
    // Names already present on disk are reserved too, so that no later file of the job receives
    // them.
    Reserver(retenu, extension, dossiers, extensionsCompagnons);
    choix.Nom = retenu + extension;
    return choix;
}

} // namespace vistarel::copie
