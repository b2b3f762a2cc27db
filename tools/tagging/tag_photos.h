// The work of the tagging tool on one photo, without any window: the overlay (a signature or
// logo) scaled, placed at a corner of the upright photo and blended with its own alpha times
// the chosen opacity; the result written as a new JPEG.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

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
};

// The name with the suffix, in the source's folder (the example label's name); the source
// itself without a suffix. A photo that is not a JPEG gets ".jpg".
QString NomAvecSuffixe(const TOptions &options, const QString &source);
// Where the tagged photo goes.
QString NomSortie(const TOptions &options, const QString &source);

// The upright photo with its visible overlay.
QImage Composer(const QImage &photo, const TOptions &options);

struct TResultat {
    enum { Ecrit, Ignore, Echec } issue = Echec;
    QString sortie;
    QString message;
};
TResultat TaggerPhoto(const TOptions &options, const QString &source);

} // namespace vistarel::tag
