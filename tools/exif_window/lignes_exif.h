// The rows of the EXIF window, built from the Exif data object: the standard directories
// (main, Exif, interoperability, GPS and thumbnail directories, each with its load state and
// its fields in French) and the maker note described through "MakerNotes.ini". Kept apart
// from the widgets so that the texts can be checked on their own.
#pragma once

#include "metadata/tiff_types.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace orvex {
class TCustomExifData;
}

namespace vistarel::tools {

class MakerNotesIni;

// A section title has a caption only; a field row has an indented caption and a value.
struct LigneExif {
    QString legende;
    QString valeur;
    bool aValeur = false;

    bool operator==(const LigneExif &) const = default;
};
using LignesExif = QList<LigneExif>;

// The caption of a field row: three blanks, then the text.
QString Indenter(const QString &legende);

// "Oui", or "Non :" followed by the problems found (", mauvais IFD offset", ...), the first
// comma dropped. `vignetteIlisible`: the thumbnail directory whose picture could not be read.
QString EtatChargement(orvex::TMetadataLoadErrors erreurs, bool vignetteIlisible = false);

// The coded value tables: the text of a code, empty for the codes shown as nothing, and
// "[Valeur inconnue (n)]" for a code outside the table.
enum class TableCodes {
    Orientation,
    EspaceCouleurs,
    ProgrammeExposition,
    SourceFichier,
    ModeFlash,
    LumiereStroboscope,
    ControleGain,
    SourceLumiere,
    ModeMesure,
    Rendu,
    TypeCaptureScene,
    TypeScene,
    MethodeMesure,
    PlageDistanceSujet,
    BalanceBlancs,
    ReferenceAltitude,
    DifferentielGPS,
};
QString TexteCode(TableCodes table, int code);

// `vignetteLisible`: the data object's thumbnail bytes make a picture.
LignesExif LignesStandard(const orvex::TCustomExifData &exif, bool vignetteLisible,
                          const QLocale &locale = QLocale());
// The single row shown when the photo holds no Exif data.
LignesExif LignesSansExif();
// The rows of a block the data object rejected as a whole.
LignesExif LignesBlocRejete();

// The maker-note page ("Pas de MakerNote" without maker note). May raise what the data
// object raises while parsing the maker note.
LignesExif LignesProprietaire(const orvex::TCustomExifData &exif, const MakerNotesIni &ini);

// One line a row ("caption", a tab and the value when the row has one), each ended by CR LF.
QString TexteCopie(const LignesExif &lignes);

} // namespace vistarel::tools
