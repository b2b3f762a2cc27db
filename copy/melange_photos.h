// The shuffle: the marked photos copied in a random order into a folder under numbered names
// (base name + number + the photo's extension), for a slideshow, with "Correspondance.csv"
// telling which new name came from which photo. The order is a uniform permutation (seed
// injectable for the tests); nothing is ever overwritten and a folder holding any of the
// photos is refused, so no photo can be lost. The copies are named in batches once their data
// is on disk. Runs on a worker thread, stoppable between files.
#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <optional>

namespace vistarel::copie {

// The photos in a uniformly random order.
QStringList MelangerListe(QStringList photos, std::uint64_t graine);

// Digits of the numbers for n photos: 2 below 100, 3 below 1000, 4 below 10000, 5 below
// 100000, and as many as n - 1 has beyond.
int NombreChiffresMelange(qsizetype n);

// Base name + i on `chiffres` digits + the source's extension (with its dot). The base name
// is plain text, never a pattern.
QString NomNumeroteMelange(const QString &base, qsizetype i, int chiffres, const QString &source);

// Empty when `base` may start a file name in the destination; else the French message.
QString ErreurBaseNom(const QString &base);

struct TOptionsMelange {
    QStringList Photos;
    QString Dossier;
    QString BaseNom = QStringLiteral("Photo ");
    bool CreerFichierCorrespondance = false;
    std::optional<std::uint64_t> Graine; // none: from the system's entropy
};

struct TResultatMelange {
    QStringList Ordre;             // the shuffled photos
    QMap<QString, QString> Ecrits; // source -> new name
    // source -> the name taken where the drive refused a character of the numbered name
    QMap<QString, QString> Renommes;
    QStringList Echecs;             // sources not copied
    QMap<QString, QString> Raisons; // source -> why it was not copied (French)
    QStringList NonTraites;         // left after a stop or the third failure
    QStringList Lignes;             // the correspondence lines, as written
    QString Correspondance;         // the file written, if any
    QString Erreur;                 // French, when the job stopped on its own
    bool Arrete = false;
    bool Termine = false; // every photo went through without failure
};

class TTravailMelange : public QThread {
    Q_OBJECT
public:
    explicit TTravailMelange(TOptionsMelange options, QObject *parent = nullptr);
    ~TTravailMelange() override;

    void Arreter() { arret_.store(true); }

    // The checks before starting (French message, empty when the job may run): a destination,
    // a usable base name, a folder that holds none of the photos and none of the new names.
    static QString Refus(const TOptionsMelange &options);

signals:
    void Progression(int faits, int total);
    void Fin(const vistarel::copie::TResultatMelange &resultat);

protected:
    void run() override;

private:
    TOptionsMelange options_;
    std::atomic<bool> arret_{false};
};

// One correspondence line: fields separated by tabs, quoted as CSV where a field holds a tab,
// a double quote or a line break.
QString LigneCorrespondance(const QStringList &champs);

} // namespace vistarel::copie

Q_DECLARE_METATYPE(vistarel::copie::TResultatMelange)
