/*
 * Turns an Exif data object into a flat list of title and field rows, and that list into
 * tab-separated text. LignesStandard walks the directories in a fixed order: a local helper
 * decides whether a directory is shown and writes its title and load state, then each field is
 * formatted to a string and handed to Section, which drops empty ones. An empty string is thus the
 * common sign for "nothing to show", returned by the formatters of Rendu, by Code and by some
 * table entries. LignesProprietaire appends its rows directly, so there empty values stay visible,
 * and it takes captions and value texts from the ini object.
 */
#include "tools/exif_window/lignes_exif.h"

#include "metadata/date_time.h"
#include "metadata/exif_data.h"
#include "tools/exif_window/format_delphi.h"
#include "tools/exif_window/maker_notes_ini.h"

#include <QStringList>

#include <array>
#include <optional>

namespace vistarel::tools {

using namespace orvex;

namespace {

// One entry of a coded value table. Chercher scans the entries from the start, so the codes may
// have gaps and need no order, but a repeated code would only show its first text.
struct CodeTexte {
    int code;
    const char *texte; // UTF-8; "" shows nothing
};

// Code 0 has an entry because orientations are looked up without an absent marker; without it a 0
// would read "[Valeur inconnue (0)]".
constexpr CodeTexte kOrientation[] = {
    {0, "Normal"},
    {1, "Normal"},
    {2, "Miroir horizontal"},
    {3, "Rotation de 180°"},
    {4, "Miroir vertical"},
    {5, "Miroir horizontal and rotation de 270°"},
    {6, "Rotation de 90°"},
    {7, "Miroir hotizontal et rotation de 90°"},
    {8, "Rotation de 270°"},
};
// An empty text hides the row, whereas leaving the code out of the table would show it as an
// unknown value.
constexpr CodeTexte kEspaceCouleurs[] = {
    {0, ""},
    {1, "sRGB"},
    {2, "Adobe RGB"},
    {65533, "Wide gamut RGB (Sony)"},
    {65534, "ICC profile (Sony)"},
    {65535, "Non Calibré (maybe Adobe RGB)"},
};
constexpr CodeTexte kProgrammeExposition[] = {
    {0, "Undefined"},        {1, "Manuel"},  {2, "Normal"}, {3, "Priorité Ouverture"},
    {4, "Priorité Vitesse"}, {5, "Créatif"}, {6, "Action"}, {7, "Portrait"},
    {8, "Paysage"},
};
constexpr CodeTexte kSourceFichier[] = {
    {0, ""},
    {1, "Film scanner"},
    {2, "Reflection print scanner"},
    {3, "Appareil photos numérique"},
};
constexpr CodeTexte kModeFlash[] = {{0, ""}, {1, "forcé"}, {2, "interdit"}, {3, "Auto"}};
constexpr CodeTexte kLumiereStroboscope[] = {
    {0, "No detection function"}, {1, "Undetected"}, {2, "Detected"}};
constexpr CodeTexte kControleGain[] = {
    {0, "Sans"},          {1, "Low gain up"},    {2, "High gain up"},
    {3, "Low gain down"}, {4, "High gain down"},
};
// The codes have gaps: 16, for example, has no entry and reads "[Valeur inconnue (16)]".
constexpr CodeTexte kSourceLumiere[] = {
    {0, "Inconnu"},
    {1, "Lumière du jour"},
    {2, "Fluorescent"},
    {3, "Tungstene"},
    {4, "Flash"},
    {9, "Beau temps"},
    {10, "Temps nuageux"},
    {11, "Ombre"},
    {12, "Daylight fluorescent"},
    {13, "DayWhite fluorescent"},
    {14, "Cool white fluorescent"},
    {15, "White fluorescent"},
    {17, "Standard light A"},
    {18, "Standard light B"},
    {19, "Standard light C"},
    {20, "D55"},
    {21, "D65"},
    {22, "D75"},
    {23, "D50"},
    {24, "ISO studio tungstene"},
    {255, "Autre"},
};
constexpr CodeTexte kModeMesure[] = {
    {0, "Inconnu"},        {1, "Pondérée"}, {2, "Centrale pondérée"}, {3, "Spot"},
    {4, "Multiple spots"}, {5, "Pattern"},  {6, "Partial"},
};
constexpr CodeTexte kRendu[] = {{0, "Normal"}, {1, "Personalisé"}};
constexpr CodeTexte kTypeCaptureScene[] = {
    {0, "Standard"}, {1, "Paysage"}, {2, "Portrait"}, {3, "Scène de nuit"}};
constexpr CodeTexte kTypeScene[] = {{0, ""}, {1, "Directly photographed"}};
constexpr CodeTexte kMethodeMesure[] = {
    {1, "Monochrome"},
    {2, "One chip"},
    {3, "Two chip"},
    {4, "ThreeChip"},
    {5, "Colour sequential"},
    {7, "Trilinear"},
    {8, "Colour sequential linear"},
};
constexpr CodeTexte kPlageDistanceSujet[] = {
    {0, "Inconnu"}, {1, "Macro"}, {2, "Proche"}, {3, "Distant"}};
constexpr CodeTexte kBalanceBlancs[] = {{0, "Auto"}, {1, "Manuel"}};
constexpr CodeTexte kReferenceAltitude[] = {{0, "au dessus du niveau de la mer"},
                                            {1, "au dessous du niveau de la mer"}};
constexpr CodeTexte kDifferentielGPS[] = {{0, "Sans correction"}, {1, "Correction appliquée"}};

// The array is taken by reference so that its size is deduced and a table can grow without a count
// to update. The codes can come from the file, so a code without an entry is an expected case and
// is shown with its number.
template <size_t N> QString Chercher(const CodeTexte (&table)[N], int code) {
    for (const CodeTexte &c : table)
        if (c.code == code)
            return QString::fromUtf8(c.texte);
    return QStringLiteral("[Valeur inconnue (%1)]").arg(code);
}

// A text from the file as shown: up to its first NUL (texts are often padded with them) and
// with its control characters as blanks, so that a tab or a line break inside a value cannot
// break the lines and columns of the copied text.
QString Texte(const std::string &utf8) {
    // Without a NUL, find gives npos and substr keeps the whole text. The cut comes before the
    // decoding, so padding never reaches the loop below, which would turn it into blanks and make
    // an empty text look filled.
    QString texte = QString::fromStdString(utf8.substr(0, utf8.find('\0')));
    // Each character is replaced one for one, so the length stays the same. A text made only of
    // control characters becomes blanks, which Champ does not count as empty.
    for (QChar &c : texte)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return texte;
}

// Four is a minimum width: 271 gives "010F". The result is part of the section names looked up in
// the ini object, so its padding and capitals have to match the names used there.
QString Hex4(unsigned valeur) {
    return QStringLiteral("%1").arg(valeur, 4, 16, QLatin1Char('0')).toUpper();
}

// The rows of one section, added under its title.
class Section {
public:
    // Only a reference is kept, so the list must outlive the Section; rows land in the caller's
    // list at once, in the order of the calls.
    explicit Section(LignesExif &lignes) : lignes_(lignes) {}

    // The false flag marks a row without a value column, which TexteCopie writes without a tab.
    void Titre(const QString &titre) { lignes_.append({titre, {}, false}); }
    // A field row, left out when its text is empty.
    void Champ(const char *legende, const QString &valeur) {
        // This is the single place where missing fields disappear, so callers can pass each
        // formatter's result without testing it. Captions are decoded as UTF-8 because many of
        // them hold accents.
        if (!valeur.isEmpty())
            lignes_.append({Indenter(QString::fromUtf8(legende)), valeur, true});
    }

private:
    LignesExif &lignes_;
};

// Formats typed values for one locale. Missing or invalid values give an empty string, which Champ
// then drops; Booleen has no such case, so its callers must check for presence themselves.
class Rendu {
public:
    explicit Rendu(const QLocale &locale) : locale_(locale), sep_(SeparateurDecimal(locale)) {}

    QString G(double valeur) const { return FormatG(valeur, sep_); }
    // "%g %s"; nothing when missing.
    QString Fraction(TTiffLongWordFraction f, const QString &suffixe = QString()) const {
        // Tested before the quotient is taken, so an absent or invalid fraction never reaches the
        // division.
        if (f.MissingOrInvalid())
            return {};
        // The blank is part of the format even without a suffix: 28/10 with a comma separator
        // gives "2,8 ", while 1/200 with "secondes" gives "0,005 secondes".
        return G(f.Quotient()) + QLatin1Char(' ') + suffixe;
    }
    QString FractionSignee(TTiffLongIntFraction f) const {
        // Signed values take no suffix and no trailing blank. A present zero is still shown, as
        // "0".
        return f.MissingOrInvalid() ? QString() : G(f.Quotient());
    }
    static QString Entier(int64_t valeur) {
        // Zero counts as nothing to show, so a stored 0 and an absent value look the same.
        return valeur == 0 ? QString() : QString::number(valeur);
    }
    // Serves the tag value types that have MissingOrInvalid and Value. The cast to int64_t selects
    // the overload above instead of calling this template again. A plain int argument would match
    // this template better than that overload and fail to compile, so it has to be cast first.
    template <class T> static QString Entier(const T &v) {
        return v.MissingOrInvalid() ? QString() : Entier(int64_t(v.Value()));
    }
    static QString Booleen(bool valeur) {
        return valeur ? QStringLiteral("Oui") : QStringLiteral("Non");
    }
    QString Date(TDateTimeTagValue date) const {
        if (date.MissingOrInvalid())
            return {};
        // A value that cannot be split into calendar fields gives no text, so the row is left out
        // rather than shown with a wrong date.
        const auto champs = TryDecodeDateTime(date.AsDateTime());
        if (!champs)
            return {};
        // Only the date and the time of day are read back from this object, so its local time zone
        // shifts nothing and a UTC value is shown as stored.
        const QDateTime dateHeure(QDate(champs->year, champs->month, champs->day),
                                  QTime(champs->hour, champs->minute, champs->second));
        return DateHeureLongue(dateHeure, locale_);
    }
    QString Resolution(const TCustomExifResolution &r) const {
        if (r.MissingOrInvalid())
            return {};
        // Any unit code other than 2 or 3 leaves the unit empty and the text ends with the blank.
        // With unit 2, 72 by 72 gives "72 x 72 inches".
        QString unite;
        if (r.Units() == 2)
            unite = QStringLiteral("inches");
        else if (r.Units() == 3)
            unite = QStringLiteral("centimetres");
        return G(r.X().Quotient()) + QStringLiteral(" x ") + G(r.Y().Quotient()) +
               QLatin1Char(' ') + unite;
    }
    static QString Point(TSmallPoint p) {
        // A value-initialised point stands for an absent one and gives no row.
        if (p == TSmallPoint{})
            return {};
        return QStringLiteral("(%1, %2)").arg(p.x).arg(p.y);
    }

private:
    QLocale locale_;
    // Taken once from the same locale as the dates, so numbers and dates within one Rendu agree.
    QString sep_;
};

// Any reference other than miles or knots reads as km/h. The text is computed even when the speed
// is absent; Fraction then discards it along with the value.
QString TexteVitesse(TGPSSpeedRef ref) {
    switch (ref) {
    case TGPSSpeedRef::srMilesPerHour:
        return QStringLiteral("mph");
    case TGPSSpeedRef::srKnots:
        return QStringLiteral("knots");
    default:
        return QStringLiteral("km/h");
    }
}

// Everything except magnetic north, an unset reference included, reads as geographic north.
QString TexteDirection(TGPSDirectionRef ref) {
    return ref == TGPSDirectionRef::drMagneticNorth ? QStringLiteral("nord magnétique")
                                                    : QStringLiteral("nord géographique");
}

QString TexteDistance(TGPSDistanceRef ref) {
    switch (ref) {
    case TGPSDistanceRef::dsMiles:
        return QStringLiteral("miles");
    case TGPSDistanceRef::dsKnots:
        return QStringLiteral("knots");
    // Kilometres are the fallback for every reference that is neither miles nor knots.
    default:
        return QStringLiteral("kilomètres");
    }
}

// A coded value: nothing for the data object's marker of an absent tag.
QString Code(TableCodes table, int valeur, int absent) {
    // The marker differs by field (-1, 0 or 255 in the calls below) and is compared before the
    // lookup; otherwise an absent tag would read "[Valeur inconnue (-1)]". With -1 as marker a
    // real code 0 is still shown, with 0 it is hidden.
    return valeur == absent ? QString() : TexteCode(table, valeur);
}

QString Ordre(TEndianness ordre) {
    return ordre == TEndianness::BigEndian ? QStringLiteral("Big endian")
                                           : QStringLiteral("Small endian");
}

} // namespace

QString Indenter(const QString &legende) {
    return QStringLiteral("   ") + legende;
}

// Each problem is added with a leading ", " so that none needs to know whether it is the first.
// Bad offset and bad tag count together give "Non : mauvais IFD offset, mauvais tag count".
QString EtatChargement(TMetadataLoadErrors erreurs, bool vignetteIlisible) {
    QString problemes;
    if (erreurs & leBadOffset)
        problemes += QStringLiteral(", mauvais IFD offset");
    if (erreurs & leBadTagCount)
        problemes += QStringLiteral(", mauvais tag count");
    if (erreurs & leBadTagHeader)
        problemes += QStringLiteral(", un ou plus de mauvais headers de tag");
    if (vignetteIlisible)
        problemes += QStringLiteral(", mauvais image offset");
    // The whole mask is tested rather than the collected text, so an error without a text of its
    // own still gives "Non :" and not "Oui".
    if (erreurs == 0 && !vignetteIlisible)
        return QStringLiteral("Oui");
    // Other kinds of error add no text of their own.
    return QStringLiteral("Non :") + problemes.mid(1);
}

// There is no default label, so a compiler with switch warnings enabled can point out a table
// added to TableCodes but not handled here.
QString TexteCode(TableCodes table, int code) {
    switch (table) {
    case TableCodes::Orientation:
        return Chercher(kOrientation, code);
    case TableCodes::EspaceCouleurs:
        return Chercher(kEspaceCouleurs, code);
    case TableCodes::ProgrammeExposition:
        return Chercher(kProgrammeExposition, code);
    case TableCodes::SourceFichier:
        return Chercher(kSourceFichier, code);
    case TableCodes::ModeFlash:
        return Chercher(kModeFlash, code);
    case TableCodes::LumiereStroboscope:
        return Chercher(kLumiereStroboscope, code);
    case TableCodes::ControleGain:
        return Chercher(kControleGain, code);
    case TableCodes::SourceLumiere:
        return Chercher(kSourceLumiere, code);
    case TableCodes::ModeMesure:
        return Chercher(kModeMesure, code);
    case TableCodes::Rendu:
        return Chercher(kRendu, code);
    case TableCodes::TypeCaptureScene:
        return Chercher(kTypeCaptureScene, code);
    case TableCodes::TypeScene:
        return Chercher(kTypeScene, code);
    case TableCodes::MethodeMesure:
        return Chercher(kMethodeMesure, code);
    case TableCodes::PlageDistanceSujet:
        return Chercher(kPlageDistanceSujet, code);
    case TableCodes::BalanceBlancs:
        return Chercher(kBalanceBlancs, code);
    case TableCodes::ReferenceAltitude:
        return Chercher(kReferenceAltitude, code);
    case TableCodes::DifferentielGPS:
        return Chercher(kDifferentielGPS, code);
    }
    // Reached only by a value that is none of the enumerators; the empty text hides the row.
    return {};
}

LignesExif LignesSansExif() {
    return {{QStringLiteral("Pas de metadata Exif trouvée"), {}, false}};
}

// Needs no data object. The captions repeat those LignesStandard uses for the main directory, so a
// change of wording there belongs here too; the state reads "Non : mauvais IFD offset".
LignesExif LignesBlocRejete() {
    // The block is there but its header or first directory cannot be read.
    return {{QStringLiteral("Général"), {}, false},
            {QStringLiteral(" IFD Principal"), {}, false},
            {Indenter(QStringLiteral("Changé normalement")), EtatChargement(leBadOffset), true}};
}

// The rows appear in the order of the calls below, and the same order goes into the copied text,
// so moving a line moves the field for the user.
LignesExif LignesStandard(const TCustomExifData &exif, bool vignetteLisible,
                          const QLocale &locale) {
    LignesExif lignes;
    // Writes into lignes, which therefore has to be declared first.
    Section s(lignes);
    const Rendu r(locale);
    s.Titre(QStringLiteral("Général"));
    s.Champ("Ordre des Bits", Ordre(exif.Endianness()));

    // Errors of the block itself (a first directory that cannot be reached) belong to no
    // section: they are shown with the main directory.
    TMetadataLoadErrors desSections = 0;
    for (const TExifSection *section : exif.SectionList())
        if (section->Kind() != esMakerNote)
            desSections |= section->LoadErrors();
    // Removes the flags that some section already reports. If the block has bad offset and bad tag
    // count and the GPS section has bad tag count, only bad offset remains for the main directory.
    const TMetadataLoadErrors duBloc = TMetadataLoadErrors(exif.ExifLoadErrors() & ~desSections);

    // Opens a directory: writes its title and load state and returns true, or writes nothing and
    // returns false so that the caller skips the fields. Extra error flags in autres are merged
    // with the section's own.
    const auto entete = [&](TExifSectionKind kind, const char *titre,
                            TMetadataLoadErrors autres = 0, bool vignetteIlisible = false) {
        const TExifSection &section = exif[kind];
        const TMetadataLoadErrors erreurs = TMetadataLoadErrors(section.LoadErrors() | autres);
        // An empty directory is still shown when it has errors. An unreadable thumbnail picture is
        // deliberately no reason on its own: without a thumbnail directory there would be a title
        // for something the photo does not have.
        if (section.Count() == 0 && erreurs == 0)
            return false;
        s.Titre(QString::fromUtf8(titre));
        // This row is always present, since EtatChargement never returns an empty text.
        s.Champ("Changé normalement", EtatChargement(erreurs, vignetteIlisible));
        return true;
    };

    // Passing the block's errors makes this section appear even when the main directory is empty,
    // so that they are shown somewhere.
    if (entete(esGeneral, " IFD Principal", duBloc)) {
        s.Champ("Fabriquant", Texte(exif[esGeneral].GetStringValue(271)));
        s.Champ("Modèle", Texte(exif[esGeneral].GetStringValue(272)));
        s.Champ("Software", Texte(exif[esGeneral].GetStringValue(305)));
        s.Champ("Date/Heure", r.Date(exif.DateTime()));
        s.Champ("Image description", Texte(exif[esGeneral].GetStringValue(270)));
        s.Champ("Copyright", Texte(exif[esGeneral].GetStringValue(33432)));
        // Looked up without an absent marker, so this row is present whenever the section is; code
        // 0 reads "Normal".
        s.Champ("Orientation", TexteCode(TableCodes::Orientation, int(exif.Orientation())));
        s.Champ("Résolution", r.Resolution(exif.Resolution()));
        s.Champ("Auteur", Texte(exif.Author()));
        s.Champ("Commentairess", Texte(exif.Comments()));
        // The Windows Explorer tags hold UTF-16 text in byte form, so they need another reader
        // than the plain string tags above.
        s.Champ("Mots clef", Texte(exif[esGeneral].GetWindowsStringValue(40094)));
        s.Champ("Sujet", Texte(exif[esGeneral].GetWindowsStringValue(40095)));
        s.Champ("Titre", Texte(exif[esGeneral].GetWindowsStringValue(40091)));
    }

    if (entete(esDetails, "Exif sub-IFD")) {
        const TExifSection &d = exif[esDetails];
        s.Champ("Exif version", Texte(exif.ExifVersion().AsString()));
        s.Champ("Ouverture", r.Fraction(exif.ApertureValue()));
        s.Champ("N° de série", Texte(d.GetStringValue(42033)));
        s.Champ("Luminosité", r.FractionSignee(exif.BrightnessValue()));
        s.Champ("Propriétaire de l'appareil", Texte(d.GetStringValue(42032)));
        // With 0 as the absent marker, the lookup is not even made for that code.
        s.Champ("Espace de couleurs", Code(TableCodes::EspaceCouleurs, exif.ColorSpace(), 0));
        s.Champ("Bits par pixel", r.Fraction(exif.CompressedBitsPerPixel()));
        s.Champ("Date/Heure prise de vue", r.Date(exif.DateTimeOriginal()));
        s.Champ("Zoom numérique", r.Fraction(exif.DigitalZoomRatio()));
        s.Champ("Largeur Image", Rendu::Entier(exif.ExifImageWidth()));
        s.Champ("Hauteur Image", Rendu::Entier(exif.ExifImageHeight()));
        // Here the marker is -1, which lets the valid code 0 appear as "Undefined".
        s.Champ("Programme d'exposition",
                Code(TableCodes::ProgrammeExposition, exif.ExposureProgram(), -1));
        s.Champ("Temps d'exposition", r.Fraction(exif.ExposureTime(), QStringLiteral("secondes")));
        s.Champ("Exposure index", r.Fraction(exif.ExposureIndex()));
        s.Champ("Compensation d'exposition", r.FractionSignee(exif.ExposureBiasValue()));
        s.Champ("File source", Code(TableCodes::SourceFichier, int(exif.FileSource()), 0));
        const TExifFlashInfo &flash = exif.Flash();
        // Without this test a photo that has no flash tag would still get "Non" rows, because
        // Booleen never returns an empty text.
        if (!flash.MissingOrInvalid()) {
            s.Champ("Flash present", Rendu::Booleen(flash.Present()));
            s.Champ("Flash mode", Code(TableCodes::ModeFlash, int(flash.Mode()), 0));
            s.Champ("Flash déclenché", Rendu::Booleen(flash.Fired()));
            s.Champ("Flash réduction yeux rouges", Rendu::Booleen(flash.RedEyeReduction()));
            s.Champ("Flash strobe energy", r.Fraction(flash.StrobeEnergy()));
            // Has no absent marker: once the flash value is present, code 0 appears as "No
            // detection function".
            s.Champ("Flash strobe light",
                    TexteCode(TableCodes::LumiereStroboscope, int(flash.StrobeLight())));
        }
        s.Champ("F number", r.Fraction(exif.FNumber()));
        s.Champ("Focale", r.Fraction(exif.FocalLength()));
        s.Champ("Focale équivalente 35 mm", Rendu::Entier(exif.FocalLengthIn35mmFilm()));
        s.Champ("Focal plane resolution", r.Resolution(exif.FocalPlaneResolution()));
        s.Champ("Gain control", Code(TableCodes::ControleGain, exif.GainControl(), -1));
        s.Champ("Image unique ID", Texte(d.GetStringValue(42016)));
        s.Champ("ISO speed rating(s)", Texte(exif.ISOSpeedRatings().AsString()));
        s.Champ("Fabriquant Objectif", Texte(d.GetStringValue(42035)));
        s.Champ("Modèle Objectif", Texte(d.GetStringValue(42036)));
        s.Champ("N° série Objectif", Texte(d.GetStringValue(42037)));
        s.Champ("Source de lumière", Code(TableCodes::SourceLumiere, exif.LightSource(), -1));
        s.Champ("MakerNote data offset", Rendu::Entier(exif.OffsetSchema()));
        s.Champ("Ouverture maximale", r.Fraction(exif.MaxApertureValue()));
        s.Champ("Mode de Mesure ", Code(TableCodes::ModeMesure, exif.MeteringMode(), -1));
        s.Champ("Fichier son associé", Texte(d.GetStringValue(40964)));
        s.Champ("Rendu", Code(TableCodes::Rendu, exif.CustomRendered(), -1));
        s.Champ("Scene capture type",
                Code(TableCodes::TypeCaptureScene, exif.SceneCaptureType(), -1));
        s.Champ("Type de scène", Code(TableCodes::TypeScene, int(exif.SceneType()), 0));
        s.Champ("Méthode de mesure", Code(TableCodes::MethodeMesure, exif.SensingMethod(), -1));
        const double vitesse = exif.ShutterSpeedInMSecs();
        // The unit is joined to the number here, so the text is never empty and Champ could not
        // drop a zero. Four significant digits turn 16.6667 into "16,67 milliseconds" with a comma
        // separator.
        if (vitesse != 0)
            s.Champ("Vitesse exposition", FormatGeneral(vitesse, 4, SeparateurDecimal(locale)) +
                                              QStringLiteral(" milliseconds"));
        s.Champ("Distance du sujet", r.Fraction(exif.SubjectDistance()));
        s.Champ("Sensibilité Spectrale", Texte(d.GetStringValue(34852)));
        s.Champ("Plage de distance du sujet",
                Code(TableCodes::PlageDistanceSujet, exif.SubjectDistanceRange(), -1));
        s.Champ("Position du sujet", Rendu::Point(exif.SubjectLocation()));
        s.Champ("Balance des blancs", Code(TableCodes::BalanceBlancs, exif.WhiteBalance(), -1));
    }

    if (entete(esInterop, "Interoperability sub-IFD")) {
        s.Champ("Interoperability type", Texte(exif.InteropTypeName()));
        s.Champ("Interoperability version", Texte(exif.InteropVersion().AsString()));
    }

    if (entete(esGPS, "GPS sub-IFD")) {
        s.Champ("GPS version", Texte(exif.GPSVersion().AsString()));
        s.Champ("GPS date/time (UTC)", r.Date(exif.GPSDateTimeUTC()));
        s.Champ("GPS latitude", Texte(exif.GPSLatitude().ToString()));
        s.Champ("GPS longitude", Texte(exif.GPSLongitude().ToString()));
        // 255 marks an absent reference and leaves the suffix at "mètres ". With reference 0, an
        // altitude of 35 reads "35 mètres au dessus du niveau de la mer". If the altitude itself
        // is missing, Fraction ignores the suffix and the row is dropped.
        const uint8_t refAltitude = exif.GPSAltitude().AltitudeRef();
        s.Champ("GPS altitude",
                r.Fraction(exif.GPSAltitude().Value(),
                           QStringLiteral("mètres ") +
                               Code(TableCodes::ReferenceAltitude, refAltitude, 255)));
        s.Champ("GPS Nb satellites", Texte(exif[esGPS].GetStringValue(8)));
        // Only the two known states have a text; any other value gives an empty one and no row.
        const TGPSStatus statut = exif.GPSStatus();
        s.Champ("GPS status", statut == TGPSStatus::stMeasurementActive
                                  ? QStringLiteral("Measurement active/in progress")
                              : statut == TGPSStatus::stMeasurementVoid
                                  ? QStringLiteral("Measurement void/in interop")
                                  : QString());
        // Same pattern as the status: a mode that is neither 2D nor 3D leaves the row out.
        const TGPSMeasureMode mesure = exif.GPSMeasureMode();
        s.Champ("GPS measure mode", mesure == TGPSMeasureMode::mm2D   ? QStringLiteral("2D")
                                    : mesure == TGPSMeasureMode::mm3D ? QStringLiteral("3D")
                                                                      : QString());
        s.Champ("GPS DOP", r.Fraction(exif.GPSDOP()));
        s.Champ("GPS speed",
                r.Fraction(exif.GPSSpeed().Value(), TexteVitesse(exif.GPSSpeed().RefEnum())));
        // Value and reference are separate tags, so a value without a usable reference is still
        // shown, with the fallback wording of TexteDirection.
        s.Champ("GPS track",
                r.Fraction(exif.GPSTrack().Value(), TexteDirection(exif.GPSTrack().RefEnum())));
        s.Champ("GPS image direction",
                r.Fraction(exif.GPSImgDirection().Value(),
                           TexteDirection(exif.GPSImgDirection().RefEnum())));
        s.Champ("GPS map datum", Texte(exif[esGPS].GetStringValue(18)));
        s.Champ("GPS destination latitude", Texte(exif.GPSDestLatitude().ToString()));
        s.Champ("GPS destination longitude", Texte(exif.GPSDestLongitude().ToString()));
        s.Champ("GPS Cap de destination",
                r.Fraction(exif.GPSDestBearing().Value(),
                           TexteDirection(exif.GPSDestBearing().RefEnum())));
        s.Champ("GPS destination distance",
                r.Fraction(exif.GPSDestDistance().Value(),
                           TexteDistance(exif.GPSDestDistance().RefEnum())));
        s.Champ("GPS differential", Code(TableCodes::DifferentielGPS, exif.GPSDifferential(), -1));
    }

    // The only directory that also reports on its picture: readable entries with an unreadable
    // image give "Non : mauvais image offset".
    if (entete(esThumbnail, "Thumbnail IFD", 0, !vignetteLisible)) {
        s.Champ("Thumbnail orientation",
                TexteCode(TableCodes::Orientation, int(exif.ThumbnailOrientation())));
        s.Champ("Thumbnail résolution", r.Resolution(exif.ThumbnailResolution()));
    }
    return lignes;
}

LignesExif LignesProprietaire(const TCustomExifData &exif, const MakerNotesIni &ini) {
    // The two early returns each give a single title row, so a page always has at least one row.
    // This test comes before MakerNote is called.
    if (!exif.HasMakerNote())
        return {{QStringLiteral("Pas de MakerNote"), {}, false}};
    const TExifMakerNote &note = exif.MakerNote();
    // Types are compared by address, which works as long as each maker-note type is one shared
    // descriptor object rather than a copy.
    if (&note.Type() == &TUnrecognizedMakerNote)
        return {{QStringLiteral("Format inconnu"), {}, false}};

    const QString classe = QString::fromLatin1(note.Type().Name);
    // Lets one class use the tag descriptions stored under another name; without the key the class
    // name itself is the prefix. Only the lookups use it, while the type row below keeps the real
    // class.
    const QString prefixe = ini.LireTexte(classe, QStringLiteral("UseTagsFrom"), classe);
    const QString description = QStringLiteral("TagDescription");
    LignesExif tags;
    const TExifSection &section = note.Tags();
    for (int i = 0; i < section.Count(); ++i) {
        const TExifTag &tag = *section.Tag(i);
        // With prefix "X", tag 1 is looked up in section "X.$0001".
        const QString nomSection = prefixe + QStringLiteral(".$") + Hex4(tag.ID());
        // A tag group is an array whose elements each have a meaning of their own. The header is
        // checked first, so a badly formed tag is never split into elements and takes the general
        // path below.
        if (tag.WellFormed() && ini.LireEntier(nomSection, QStringLiteral("TreatAsTagGroup"), 0)) {
            const QString descTag = ini.LireTexte(nomSection, description);
            for (int n = 0; n < tag.ElementCount(); ++n) {
                // The fallback caption for one element: a group described as "Settings" gives
                // "Settings (2)" for element 2, an undescribed tag 1 gives "Unknown ($0001, 2)". A
                // description of the element's own section, "X.$0001(2)", replaces it below.
                QString legende =
                    descTag.isEmpty()
                        ? QStringLiteral("Unknown ($%1, %2)").arg(Hex4(tag.ID())).arg(n)
                        : QStringLiteral("%1 (%2)").arg(descTag).arg(n);
                QString valeur = Texte(tag.ElementAsString(n));
                const QString nomElement = nomSection + QStringLiteral("(%1)").arg(n);
                legende = ini.LireTexte(nomElement, description, legende);
                // The value itself is the key that is looked up, with the value as default, so a
                // raw code can be replaced by a readable text. An empty value is not used as a
                // key.
                if (!valeur.isEmpty())
                    valeur = ini.LireTexte(nomElement, valeur, valeur);
                // Appended directly rather than through Champ, so an element with an empty value
                // keeps its row.
                tags.append({Indenter(legende), valeur, true});
            }
            // The group has been written element by element and gets no row of its own.
            continue;
        }
        QString valeur;
        if (!tag.WellFormed()) {
            valeur = QStringLiteral("[Badly formed tag header]");
        } else {
            const QString texte = Texte(tag.AsString());
            // Untyped data is put in braces. Beyond 50 elements only the first 100 characters of
            // the text are shown: the limit counts elements, the cut counts characters.
            if (tag.DataType() == tdUndefined)
                valeur = tag.ElementCount() <= 50
                             ? QLatin1Char('{') + texte + QLatin1Char('}')
                             : QLatin1Char('{') + texte.left(100) + QStringLiteral("...}");
            else
                valeur = texte;
            // The key is the full text without braces or shortening, so entries for untyped data
            // are matched on the bare text. The braced or shortened form is only the default.
            if (!texte.isEmpty())
                valeur = ini.LireTexte(nomSection, texte, valeur);
        }
        // Looked up for badly formed tags as well, so their rows still carry a description when
        // there is one.
        const QString legende = ini.LireTexte(nomSection, description,
                                              QStringLiteral("Unconnu ($%1)").arg(Hex4(tag.ID())));
        tags.append({Indenter(legende), valeur, true});
    }

    LignesExif lignes;
    lignes.append({QStringLiteral("Général"), {}, false});
    // Cuts the first character and the last nine, the "T" and "MakerNote" around the name:
    // "TAbcMakerNote" has 13 characters, so mid(1, 3) gives "Abc". A class name of another shape
    // would be cut in the same way.
    lignes.append({Indenter(QStringLiteral("Type")), classe.mid(1, classe.size() - 10), true});
    lignes.append({Indenter(QStringLiteral("Ordre des Bits")), Ordre(note.Endianness()), true});
    // The maker note's own errors; they are not mixed with those of the standard directories.
    lignes.append({Indenter(QStringLiteral("Changé normalement")),
                   EtatChargement(section.LoadErrors()), true});
    lignes.append({QStringLiteral("Tags"), {}, false});
    // Adds the collected rows one by one after their title, which is present even when there are
    // no tags.
    lignes.append(tags);
    return lignes;
}

QString TexteCopie(const LignesExif &lignes) {
    QString texte;
    for (const LigneExif &ligne : lignes) {
        texte += ligne.legende;
        // The flag decides, not the value: a field with an empty value still gets its tab, so
        // pasted rows keep two columns, while titles have one.
        if (ligne.aValeur)
            texte += QLatin1Char('\t') + ligne.valeur;
        texte += QStringLiteral("\r\n");
    }
    return texte;
}

} // namespace vistarel::tools
