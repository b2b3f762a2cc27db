/*
 * Collects a video's facts from exiftool's JSON output, falling back on the file name for the
 * recording date. LireInfosVideo runs TagsExiftool, reads each tag through Texte, and passes dates
 * to DateExiftool and the position to DmsVersDecimal; DateDuNom is tried only when no recording
 * date was found. The coordinate parser is a chain of small readers sharing one string_view as a
 * cursor: each removes what it recognised from the front, and the first mismatch ends the parse.
 */
#include "app/infos_video.h"

#include "app/commandes.h"
#include "app/utilitaires.h"
#include "platform/file_names.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

using vistarel::platform::PathInfo;

namespace {

// "yyyy:mm:dd hh:mm:ss[+zz:zz]" to "yyyy-mm-dd hh-mm-ss"; empty for a missing or zero date.
QString DateExiftool(const QString &valeur) {
    // The first 19 characters hold the date and time, so "2023:08:14 15:30:12+02:00" loses its
    // zone and becomes "2023-08-14 15-30-12". An all-zero date fails the validity test, having no
    // month 0.
    const QString date = valeur.left(19);
    if (!QDateTime::fromString(date, QStringLiteral("yyyy:MM:dd HH:mm:ss")).isValid())
        return {};
    QString texte = date;
    texte.replace(QLatin1Char(':'), QLatin1Char('-'));
    return texte;
}

QString AvecBarreFinale(QString dossier) {
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    return dossier;
}

// The date of a camera-style name: 20230814_153012... gives 2023-08-14 15-30-12.
QString DateDuNom(const QString &nom) {
    // The name must begin with the date, so "VID_20230814_153012.mp4" does not match.
    static const QRegularExpression motif(QStringLiteral("^20[0-9]{6}_[0-9]{6}"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!motif.match(nom).hasMatch())
        return {};
    // Index 8 is the underscore, which is why the time starts at 9.
    const QString date = nom.mid(0, 4) + QLatin1Char('-') + nom.mid(4, 2) + QLatin1Char('-') +
                         nom.mid(6, 2) + QLatin1Char(' ') + nom.mid(9, 2) + QLatin1Char('-') +
                         nom.mid(11, 2) + QLatin1Char('-') + nom.mid(13, 2);
    return date;
}

QString Texte(const QJsonObject &tags, const char *nom) {
    const QJsonValue valeur = tags.value(QLatin1String(nom));
    if (valeur.isString())
        return valeur.toString();
    // exiftool writes values that look like numbers without quotes, so a file type or name may
    // arrive as a JSON number. A missing tag gives an empty text.
    if (valeur.isDouble())
        return valeur.toVariant().toString();
    return {};
}

std::optional<QJsonObject> TagsExiftool(const QString &fichier) {
    if (CheminExifTool.isEmpty())
        return std::nullopt;
    // LargeFileSupport lets exiftool read files over 2 GB. No coordinate format is requested,
    // because DmsVersDecimal expects exiftool's default wording.
    const TReponse reponse = ExecuterConsole(
        CheminExifTool,
        {QStringLiteral("-j"), QStringLiteral("-api"), QStringLiteral("LargeFileSupport=1"),
         QStringLiteral("-FileName"), QStringLiteral("-Directory"), QStringLiteral("-CreateDate"),
         QStringLiteral("-CreationDate"), QStringLiteral("-FileModifyDate"),
         QStringLiteral("-Duration"), QStringLiteral("-FileType"), QStringLiteral("-FileSize"),
         QStringLiteral("-GPSCoordinates"), fichier});
    if (reponse.Erreur)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reponse.Retour.toUtf8());
    // exiftool -j prints an array with one object per file; a single file was given, so the first
    // object is the one wanted.
    if (!document.isArray() || document.array().isEmpty() || !document.array().first().isObject())
        return std::nullopt;
    return document.array().first().toObject();
}

// Reads a non-negative decimal number at the cursor, without the locale.
std::optional<double> Nombre(std::string_view &texte) {
    double valeur = 0;
    // from_chars skips no leading blanks, hence the calls to SauterBlancs. It stops at the first
    // character that is not part of the number: "48 deg" gives 48 and leaves " deg".
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur,
                                               std::chars_format::fixed);
    if (erreur != std::errc() || !std::isfinite(valeur) || valeur < 0)
        return std::nullopt;
    texte.remove_prefix(size_t(fin - texte.data()));
    return valeur;
}

bool Attendu(std::string_view &texte, std::string_view attendu) {
    // substr shortens its result when less text remains, so a text that ends early is just a
    // mismatch. The cursor then stays where it was.
    if (texte.substr(0, attendu.size()) != attendu)
        return false;
    texte.remove_prefix(attendu.size());
    return true;
}

void SauterBlancs(std::string_view &texte) {
    while (!texte.empty() && texte.front() == ' ')
        texte.remove_prefix(1);
}

// One coordinate: degrees " deg " minutes "'" seconds "\"" and the hemisphere letter.
std::optional<double> Coordonnee(std::string_view &texte, char positif, char negatif) {
    SauterBlancs(texte);
    const auto degres = Nombre(texte);
    if (!degres || !Attendu(texte, " deg "))
        return std::nullopt;
    const auto minutes = Nombre(texte);
    if (!minutes || !Attendu(texte, "'"))
        return std::nullopt;
    SauterBlancs(texte);
    const auto secondes = Nombre(texte);
    if (!secondes || !Attendu(texte, "\""))
        return std::nullopt;
    SauterBlancs(texte);
    // For 48 deg 51' 29.14" this is 48 + 0.85 + 0.00809444 = 48.85809444.
    double valeur = *degres + *minutes / 60.0 + *secondes / 3600.0;
    if (!texte.empty() && (texte.front() == positif || texte.front() == negatif)) {
        // Zero is not negated, as -0.0 would be printed with a minus sign.
        if (texte.front() == negatif && valeur != 0)
            valeur = -valeur;
        texte.remove_prefix(1);
    } else {
        // Without a hemisphere letter the sign is unknown, so the coordinate is rejected.
        return std::nullopt;
    }
    return valeur;
}

} // namespace

QString DmsVersDecimal(const QString &texte) {
    // The string needs a name of its own: the view points into it and must not outlive it.
    const std::string octets = texte.toStdString();
    std::string_view reste(octets);
    const auto latitude = Coordonnee(reste, 'N', 'S');
    if (!latitude || !Attendu(reste, ","))
        return {};
    const auto longitude = Coordonnee(reste, 'E', 'W');
    // What follows the longitude, such as an altitude, is ignored.
    if (!longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return {};
    return QString::fromStdString(fmt::format("{:.8f}|{:.8f}", *latitude, *longitude));
}

// Pass a fresh TInfosVideo: without tags the earlier values stay, and a DateCreationExiste already
// true would prevent the file name from being tried.
bool LireInfosVideo(const QString &fichier, TInfosVideo &infos) {
    const PathInfo infosFichier(fichier);
    // An absolute path starts with a slash, so exiftool cannot take a name such as "-x.mp4" for an
    // option.
    const QString chemin = infosFichier.absoluteFilePath();
    bool renseigne = false;

    if (const auto tags = TagsExiftool(chemin)) {
        renseigne = true;
        infos.NomFichier = Texte(*tags, "FileName");
        const QString dossier = Texte(*tags, "Directory");
        // An empty folder stays empty; adding the slash would turn it into the root.
        infos.Repertoire = dossier.isEmpty() ? QString() : AvecBarreFinale(dossier);
        infos.Duree = Texte(*tags, "Duration");
        infos.TypeVideo = Texte(*tags, "FileType");
        infos.TailleFichier = Texte(*tags, "FileSize");

        const QString creation = DateExiftool(Texte(*tags, "CreationDate"));
        const QString creationQuickTime = DateExiftool(Texte(*tags, "CreateDate"));
        const bool quickTime =
            infos.TypeVideo == QLatin1String("MOV") || infos.TypeVideo == QLatin1String("MP4");
        // MOV and MP4: CreationDate is the local time of the recording; CreateDate (UTC by
        // the format's rule) only stands in when a camera wrote no CreationDate.
        infos.DateCreation = quickTime && !creation.isEmpty() ? creation : creationQuickTime;
        infos.DateCreationExiste = !infos.DateCreation.isEmpty();

        infos.DateModification = DateExiftool(Texte(*tags, "FileModifyDate"));
        infos.DateModificationExiste = !infos.DateModification.isEmpty();

        infos.GPS.clear();
        const QString coordonnees = Texte(*tags, "GPSCoordinates");
        if (!coordonnees.isEmpty())
            infos.GPS = DmsVersDecimal(coordonnees);
        infos.InfosGPSExiste = !infos.GPS.isEmpty();
    }

    // This also runs when exiftool answered without a usable recording date; the duration, type
    // and position it gave are kept.
    if (!infos.DateCreationExiste) {
        const QString nom = infosFichier.fileName();
        const QString date = DateDuNom(nom);
        if (!date.isEmpty()) {
            infos.NomFichier = nom;
            infos.Repertoire = AvecBarreFinale(infosFichier.absolutePath());
            infos.DateCreation = date;
            infos.DateCreationExiste = true;
            renseigne = true;
        }
    }
    return renseigne;
}
