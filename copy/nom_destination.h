// The one name builder of the copies: the copy job, the copy window's example and the copy
// check all build a file's new name here, from a renaming mask with the tokens "<Nom>",
// "<Idx>", "<d>", "<t>", "<h>" and "<dd>" (any case, each replaced at its first occurrence
// only). Where the dates come from and whether a file exists are injected, so the builder is
// tested without a clock, a camera or a disk.
#pragma once

#include "app/infos_video.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace vistarel::copie {

// What to do when the destination already exists before the job.
enum TActionSiDoublon {
    DoublonPasDeCopie = 1, // "On ne fait pas la copie": the existing file is kept, no copy
    DoublonRemplacer = 2,  // "On remplace l'existant"
    DoublonIndice = 3,     // "On ajoute un indice et on copie": the next free suffix
};

// The renaming options of one copy, as the copy window sets them.
struct TOptionsNom {
    bool Renomme = true;          // rename at all; false keeps the source's own name
    bool RenommageSimple = false; // the "Simple" page: the mask is "<Nom><Idx>"
    QString MasqueRenommage;      // the "Avancé" mask; empty means "P_<Idx>"
    QString EdRacine = QStringLiteral("Photo_");
    int IndiceDepart = 1;   // the next counter value
    int NbChiffres = 2;     // minimum digits of the counter
    QDate DateRef;          // reference day "J0" of "<dd>"
    int NbChiffres_J0 = 2;  // minimum digits of the day offset
    bool DecalDate = false; // apply the shift below (each part may be negative)
    int DecalAns = 0, DecalJours = 0, DecalHeures = 0, DecalMinutes = 0, DecalSecondes = 0;
    int ActionSiDoublon = DoublonIndice;
    // Video extensions (without dot, any case): a file without metadata asks for its video
    // facts only when it is one of them; with an empty list every such file asks.
    QStringList ExtensionsVideo;
};

// The shooting date the metadata of a file gives.
struct TDateExif {
    enum TEtat {
        PasDeMetadonnees, // not a JPEG, TIFF or PSD, or no metadata in it
        SansDatePrise,    // metadata without a valid DateTimeOriginal
        Date,
    };
    TEtat Etat = PasDeMetadonnees;
    QDateTime Valeur; // Qt::UTC, used as a plain calendar date-time (no time zone)
};

// The metadata of a file could not be read: the job stops on it (its report says so).
struct ErreurLectureDate {
    QString Fichier;
    QString Message;
};

// The sources the builder reads. Every function may be replaced (tests, the example).
struct TSourcesNom {
    // DateTimeOriginal through the metadata library; throws ErreurLectureDate when the file
    // or its metadata cannot be read.
    std::function<TDateExif(const QString &fichier)> DateExif;
    // Video facts (see LireInfosVideo).
    std::function<bool(const QString &fichier, TInfosVideo &infos)> InfosVideo;
    // The file's modification time (Qt::UTC, plain calendar value); invalid when missing.
    std::function<QDateTime(const QString &fichier)> DateFichier;
    // Whether a file (or anything) of that path exists.
    std::function<bool(const QString &chemin)> Existe;
    // The path under which the folder's drive can hold a file of that name (see
    // platform::PathTheDriveTakes).
    std::function<QString(const QString &chemin)> NomSurLeDisque;

    static TSourcesNom Systeme();
};

// A name chosen for a file of the job.
struct TNomChoisi {
    QString Nom;              // file name with its extension, no folder; empty when refused
    QString Erreur;           // the French message when refused
    bool DejaPresent = false; // the name was there before the job in at least one folder
    // Its own name held another file (another photo, not its copy): this is the next one.
    bool Deplace = false;
    // A drive of the job refuses a character of the name: "_" stands in its place.
    bool CaracteresRemplaces = false;
    bool Valide() const { return !Nom.isEmpty(); }
};

// Under "On ne fait pas la copie": whether the files a name already holds (the file and its
// companions, in every folder) may be this file's copies, to keep or to make again; a name
// whose files are another's is passed over for the next suffix.
using TCopieAcceptable = std::function<bool(const QString &nom)>;

class TNomDestination {
public:
    explicit TNomDestination(TOptionsNom options, TSourcesNom sources = TSourcesNom::Systeme());

    const TOptionsNom &Options() const { return options_; }
    // The counter value the next renamed photo takes.
    int IndiceCourant() const { return indice_; }
    // One more counter step (the job's "add 1 after each file" option).
    void AvancerIndice() { ++indice_; }

    // The mask in use: "<Nom><Idx>" on the "Simple" page, "P_<Idx>" for an empty mask.
    QString Masque() const;
    // The window's check of a mask: as many "<" as ">" and no "<>".
    static bool MasqueValide(const QString &masque);
    // Empty when nom can be a file name in the destination folder, else the French message
    // (a name holding "/" or a NUL, ".", ".." or an empty name would leave the folder).
    static QString ErreurNom(const QString &nom);

    // The name of the window's example: the date 2024-06-25 13-15-18, the day offset 5 and
    // the start value of the counter; no folder, no extension, nothing read from a file.
    QString Exemple() const;

    // The date text "yyyy-mm-dd hh-mm-ss" a file is named from: DateTimeOriginal (shifted),
    // else a video's dates (shifted), else the file's date (shifted); a file with metadata
    // but no shooting date takes its file date as it is. Throws ErreurLectureDate.
    QString TexteDate(const QString &source) const;
    // The mask with its tokens replaced (no folder, no extension, no suffix).
    QString Radical(int compteur, const QString &texteDate) const;
    // Whether the mask uses the date at all (only then is a file's metadata read).
    bool MasqueAvecDate() const;

    // The name of a photo or video (or of a RAW file copied on its own) for this job, free
    // in every folder of `dossiers` (each ending with "/") together with the names of its
    // companions (the same stem with each extension of `extensionsCompagnons`, with dots).
    // With renaming the counter advances by one. Within one job no name is given twice;
    // under DoublonIndice a name already on disk gets the next free suffix "-01" (with a
    // time in the mask) or "-0001", put just before the extension; under the two other
    // policies a name on disk is kept and DejaPresent set. A character that the drive of one
    // of the folders refuses is replaced by "_" in the name (CaracteresRemplaces). Throws
    // ErreurLectureDate.
    TNomChoisi NomFichier(const QString &source, const QString &extension,
                          const QStringList &dossiers,
                          const QStringList &extensionsCompagnons = {});
    // The same with the file's date text already read (TexteDate, read ahead by the job).
    // Under DoublonPasDeCopie, `acceptable` (when given) says which names on disk hold this
    // file's copies: the first of its own name and its suffixed names that is free or
    // acceptable is chosen (DejaPresent when it is on disk), so that a name holding another
    // file is never taken for the copy and a rerun finds the copies it made.
    TNomChoisi NomFichier(const QString &source, const QString &extension,
                          const QStringList &dossiers, const QStringList &extensionsCompagnons,
                          const QString &texteDate, const TCopieAcceptable &acceptable = {});

    // A RAW companion's name: its photo's final stem with the companion's extension.
    static QString NomCompagnon(const QString &nomPhoto, const QString &extensionCompagnon);

    // The name the copy check expects for a source: mask, counter at its start value, date
    // as above; no suffix and nothing reserved.
    QString NomAttendu(const QString &source, const QString &extension) const;

private:
    // Whether any of the name's files was given or promised earlier in this job.
    bool ReservePartout(const QString &radical, const QString &extension,
                        const QStringList &dossiers, const QStringList &extensionsCompagnons) const;
    bool Libre(const QString &radical, const QString &extension, const QStringList &dossiers,
               const QStringList &extensionsCompagnons, bool *surDisque) const;
    void Reserver(const QString &radical, const QString &extension, const QStringList &dossiers,
                  const QStringList &extensionsCompagnons);
    QDateTime Decaler(QDateTime date) const;
    // The first free "radical-NN" (or -NNNN) name, empty when there is none; with
    // `acceptable`, the first that is free or acceptable (from -01 on), `surDisque` telling
    // which.
    QString Suffixer(const QString &radical, const QString &extension, const QStringList &dossiers,
                     const QStringList &extensionsCompagnons, int chiffres,
                     const TCopieAcceptable &acceptable = {}, bool *surDisque = nullptr);

    TOptionsNom options_;
    TSourcesNom sources_;
    int indice_;
    QSet<QString> reserves_; // folder + name, case-folded: written or promised in this job
    // Per stem and extension, the last suffix number taken in this job: the names below it
    // were already found taken, so a thousand photos of one name are not a quadratic search.
    QHash<QString, int> dernierSuffixe_;
};

// At least `chiffres` digits, the sign before the zeros (-3 with 2 digits gives "-03").
QString FormaterNombre(int valeur, int chiffres);

// The free-name helper of every copy: `radical` cut (on a character boundary) so that it and
// `suite` (a number, an extension) make a name the disk takes, 255 bytes at most. A name
// numbered because its own is taken is thus shortened rather than refused as too long.
QString NomDansLaLimite(const QString &radical, const QString &suite);

} // namespace vistarel::copie
