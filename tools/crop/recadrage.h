// The work of the crop-to-ratio and resize tool on one photo, without any window: the
// automatic mode and the manual window call it on their worker, the probe headless.
//
// Every output is cut from the upright picture and written with Orientation 1. Without
// resizing, a JPEG is cropped losslessly by jpegtran: the crop keeps its exact size and its
// top-left corner moves to the nearest boundary of the JPEG's block grid (the iMCU, 16 pixels
// for 4:2:0) inside the picture, so the result is the ratio asked and at most half a block off
// centre. A photo whose orientation cannot be turned without loss, or which is not a JPEG, is
// decoded, cropped and encoded instead.
//
// A run writes only what it was asked to write: an output whose name is taken gets a new
// number (the result says so), "replace" replaces only an earlier output of that name (never
// one this run wrote, never a file whose extension the output does not share), and an
// in-place edit writes exactly the photo it read, behind its links and with its owner and
// mode, or refuses (a photo that is not a JPEG, a read-only or hard-linked one).
#pragma once

#include "tools/crop/geometrie_recadrage.h"
#include "tools/sortie_photo/lot_sorties.h"

#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vistarel::recadrage {

struct TFormat {
    QString texte;
    TRapport rapport; // nul for "Pas de recadrage" and for the custom format
    QString suffixe;
};
// The nine entries of the format list, in order; index 8 is the custom ratio.
const std::vector<TFormat> &Formats();
constexpr int kFormatPersonnalise = 8;

struct TOptions {
    TRapport rapport; // nul: no crop
    TTailleVoulue taille;
    bool garderNom = false; // else the suffix goes before the extension
    QString suffixe = QStringLiteral("_16x9");
    bool conserverExif = true;
    bool conserverRepertoire = false; // else into `repertoire`
    QString repertoire;
    bool ecraser = false; // an existing output is replaced (atomically); else a new name
    int qualite = 90;
    // Without resizing: a photo that cannot be cropped losslessly fails instead of being
    // encoded anew (the probe's --lossless).
    bool sansPerteSeulement = false;
    // Shared by the files of one run; a run of one file without it.
    std::shared_ptr<vistarel::outils::TLotSorties> lot;
};

// With "replace", no suffix and the photo's own folder: the cropped photo replaces its source.
bool EditionEnPlace(const TOptions &options, const QString &source);

// Whether there is anything to do; the French message of the tool when not.
QString VerifierDemande(const TOptions &options);

// The output name before the check for an existing file. A picture that will be encoded
// anew gets ".jpg" whatever its own extension; `copie` keeps the source's extension.
QString NomPrevu(const TOptions &options, const QString &source, bool copie = false);

// NonAtteint: not done because an earlier file of the run met a failure of its whole disk.
enum class TIssue { Ecrit, Copie, Ignore, Echec, NonAtteint };
struct TResultat {
    TIssue issue = TIssue::Echec;
    QString sortie;
    QString prevu;   // the name planned; sortie differs when that one was taken
    QString message; // why it failed or was skipped, in French
    int code = 0;    // the system's error number behind a failure, when there is one
    bool sansPerte = false;
    QRect recadrage; // the crop taken, in upright pixels
    bool Renomme() const { return !sortie.isEmpty() && !prevu.isEmpty() && sortie != prevu; }
};

// The automatic mode: centred crop at the ratio and/or resize.
TResultat EnregistreImage(const TOptions &options, const QString &source);
// The manual mode: the crop placed by the user (upright pixels), into the name fixed when
// the window opened (a new number when that name was taken since, unless replacing).
TResultat EnregistrerRecadrage(const TOptions &options, const QString &source,
                               const QString &sortiePrevue, const QRect &crop);

} // namespace vistarel::recadrage
