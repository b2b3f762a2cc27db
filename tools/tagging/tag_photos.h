// The work of the tagging tool on one photo, without any window: the overlay (a signature or
// logo) scaled, placed at a corner of the upright photo and blended with its own alpha times
// the chosen opacity; the result written as a new JPEG.
//
// A run writes only what it was asked to write: a tagged photo whose name is taken (by any
// file, the source itself or an earlier output of the run included) gets a new number, and
// the result says so. Only "replace" without a suffix replaces a photo, and then exactly the
// source it read: behind its links, with its owner and mode; a source that is not a JPEG, or
// is read-only or hard-linked, is refused.
#pragma once

#include "tools/sortie_photo/lot_sorties.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace vistarel::tag {

// Position_Tag: 0 "Haut Gauche", 1 "Bas Gauche", 2 "Haut Droite", 3 "Bas Droite".
enum TPosition { HautGauche = 0, BasGauche = 1, HautDroite = 2, BasDroite = 3 };

// The layer's master alpha for a transparency of 0 (opaque) to 100 (invisible).
int AlphaMaitre(int transparence);
// The overlay's size at a scale in percent.
QSize TailleTag(QSize tag, int echelle);
// The overlay's rectangle in photo pixels.
QRect PlacementTag(QSize photo, QSize tag, int position, int dx, int dy);

// The overlay picture with its real alpha (a PNG's alpha channel, tRNS colour, grey + alpha
// or palette transparency), as ARGB32 premultiplied. False with the tool's message.
bool ChargerTag(const QString &fichier, QImage &tag, QString *erreur);

struct TOptions {
    bool avecImage = false; // TaggerAvecImage
    QImage tag;             // the overlay as loaded
    int echelle = 100;
    int position = BasDroite;
    int dx = 100;
    int dy = 100;
    int transparence = 10;
    bool ajouterSuffixe = false;
    QString suffixe;
    bool conserverExif = false;
    bool dansRepertoire = true; // else the tagged photos replace their sources
    QString repertoire;
    // Shared by the files of one run; a run of one file without it.
    std::shared_ptr<vistarel::outils::TLotSorties> lot;
};

// Whether the tagged photo replaces its source: "replace" and no suffix.
bool RemplaceSource(const TOptions &options);

// The name with the suffix, in the source's folder (the example label's name); the source
// itself without a suffix. A photo that is not a JPEG gets ".jpg".
QString NomAvecSuffixe(const TOptions &options, const QString &source);
// Where the tagged photo goes.
QString NomSortie(const TOptions &options, const QString &source);

// The upright photo with its visible overlay.
QImage Composer(const QImage &photo, const TOptions &options);

// Whether the overlay, placed as the options say, covers no pixel of a photo of that size:
// such a photo would carry no tag.
bool TagHorsPhoto(const TOptions &options, QSize photo);

struct TResultat {
    // NonAtteint: not done because an earlier photo of the run met a failure of its whole disk.
    // HorsPhoto: not written, the tag falling wholly outside the photo.
    enum { Ecrit, Echec, NonAtteint, HorsPhoto } issue = Echec;
    QString sortie;
    QString prevu;   // the name planned; sortie differs when that one was taken
    QString message; // why it failed, in French
    int code = 0;    // the system's error number behind a failure, when there is one
    bool Renomme() const { return !sortie.isEmpty() && !prevu.isEmpty() && sortie != prevu; }
};
TResultat TaggerPhoto(const TOptions &options, const QString &source);

} // namespace vistarel::tag
