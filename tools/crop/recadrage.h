// The work of the crop-to-ratio and resize tool on one photo, without any window: the
// automatic mode and the manual window call it on their worker, the probe headless.
//
// Every output is cut from the upright picture and written with Orientation 1. Without
// resizing, a JPEG is cropped losslessly by jpegtran: the crop keeps its exact size and its
// top-left corner moves to the nearest boundary of the JPEG's block grid (the iMCU, 16 pixels
// for 4:2:0) inside the picture, so the result is the ratio asked and at most half a block off
// centre. A photo whose orientation cannot be turned without loss, or which is not a JPEG, is
// decoded, cropped and encoded instead.
#pragma once

#include "tools/crop/geometrie_recadrage.h"

#include <QRect>
#include <QString>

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
};

// Whether there is anything to do; the French message of the tool when not.
QString VerifierDemande(const TOptions &options);

// The output name before the check for an existing file. A picture that will be encoded
// anew gets ".jpg" whatever its own extension; `copie` keeps the source's extension.
QString NomPrevu(const TOptions &options, const QString &source, bool copie = false);

enum class TIssue { Ecrit, Copie, Ignore, Echec };
struct TResultat {
    TIssue issue = TIssue::Echec;
    QString sortie;
    QString message; // why it failed or was skipped
    bool sansPerte = false;
    QRect recadrage; // the crop taken, in upright pixels
};

// The automatic mode: centred crop at the ratio and/or resize.
TResultat EnregistreImage(const TOptions &options, const QString &source);
// The manual mode: the crop placed by the user (upright pixels), into the name fixed when
// the window opened (a new number when that name was taken since, unless replacing).
TResultat EnregistrerRecadrage(const TOptions &options, const QString &source,
                               const QString &sortiePrevue, const QRect &crop);

} // namespace vistarel::recadrage
