// The numbered copy: each marked ".JPG" photo is copied into a folder with a running number
// drawn in one corner of the picture as the user sees it (upright, whatever its EXIF
// Orientation), its metadata kept (EXIF, ICC profile, XMP, IPTC, comments) and its EXIF
// thumbnail redrawn. It never writes over a file: a name already taken gets a free suffix,
// and the source itself is refused. Runs on a worker thread, one file at a time, stoppable
// between two files.
#pragma once

#include "app/orientation_photo.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace vistarel::copie {

enum class TCoin { HautGauche, HautDroite, BasGauche, BasDroite };

struct TOptionsNumerotation {
    QStringList Fichiers; // the marked list, in order: a photo's number follows its position
    QString Dossier;      // destination folder
    int IndiceDepart = 1;
    TCoin Coin = TCoin::HautGauche;
    QString Police = QStringLiteral("Arial");
    QColor Couleur = Qt::black;
    bool AjouterSuffixe = false; // "Image 25.jpg" numbered 7 becomes "Image 25_N7.jpg"
    bool TraiterRAW = false;     // also copy the first RAW companion beside it
    QStringList RawExtensions;   // without dot, any case
};

struct TResultatNumerotation {
    QMap<QString, QString> Ecrits; // source -> numbered copy written
    QStringList Ignores;           // not ".JPG" files, or missing
    QMap<QString, QString> Echecs; // source -> why it was not written (French)
    QStringList Remarques;         // what the user should know (another name, old thumbnail)
    QStringList NonTraites;        // left after a stop
    bool Arrete = false;
};

// The copy's file name: with the suffix, "_N" + number before the last four characters.
QString NomNumerote(const QString &nomFichier, int numero, bool ajouterSuffixe);

// The number drawn on the upright picture (the stored one turned by `orientation`), its height
// a tenth of the upright height, half that as margin, in the chosen corner; the result is
// turned back to the stored orientation, so the file's Orientation stays true.
QImage DessinerNumero(const QImage &stockee, OrientationPhoto orientation, const QString &texte,
                      TCoin coin, const QString &police, const QColor &couleur);

// Numbers one photo: writes the numbered copy under `nom` in `dossier` (or under a free
// variant of it) and, with TraiterRAW, its RAW companion beside it. True with the path
// written; false with the French reason. `reserves` holds the names this job has written.
bool NumeroterPhoto(const QString &source, const QString &nom, int numero,
                    const TOptionsNumerotation &options, QStringList &reserves, QString *ecrit,
                    QString *erreur, QStringList *remarques);

class TTravailNumerotation : public QThread {
    Q_OBJECT
public:
    explicit TTravailNumerotation(TOptionsNumerotation options, QObject *parent = nullptr);
    ~TTravailNumerotation() override;

    // Stops before the next file; callable from any thread.
    void Arreter() { arret_.store(true); }

    // Checks made before starting (French message, empty when the job may run): the folder
    // must exist, and without a suffix it must not hold any of the photos.
    static QString Refus(const TOptionsNumerotation &options);

signals:
    // Before each photo: its position (from 0) and its file name.
    void Progression(int position, const QString &fichier);
    void Fin(const vistarel::copie::TResultatNumerotation &resultat);

protected:
    void run() override;

private:
    TOptionsNumerotation options_;
    std::atomic<bool> arret_{false};
};

} // namespace vistarel::copie

Q_DECLARE_METATYPE(vistarel::copie::TResultatNumerotation)
