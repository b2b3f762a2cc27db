// The criteria of the advanced selection and the rule that tests one photo's facts against
// them: camera, size, format, name and shooting date. A photo is selected when at least one
// criterion that is set holds for it. Dates are compared as dates. No widgets here: the
// selection window, the folder walks and vistarel-probe share these functions.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace vistarel::browser {

// In the order of the window's lists (their item index).
enum class TestTaille { Inferieur, InferieurEgal, Superieur, SuperieurEgal, Egal };
enum class TestFormat {
    Aucun,
    Portrait,
    Paysage,
    Carre,
    QuatreTiersPaysage,
    QuatreTiersPortrait,
    SeizeNeuviemesPaysage,
    SeizeNeuviemesPortrait,
    TroisDemisPaysage,
    TroisDemisPortrait,
};
enum class TestNom { Aucun, CommencePar, Contient, NeContientPas };
enum class TestDate { Aucun, Avant, ALaDate, Apres, AvantEtApres, Entre };

struct TCriteresSelection {
    QString Appareil; // empty: no camera criterion
    bool AutresAppareils = false;
    std::optional<TestTaille> TestHauteur; // none: no criterion on the height
    int RefHauteur = 0;
    std::optional<TestTaille> TestLargeur;
    int RefLargeur = 0;
    TestFormat Format = TestFormat::Aucun;
    TestNom Nom = TestNom::Aucun;
    QString RefNom;
    bool SensibleCase = false;
    TestDate Date = TestDate::Aucun;
    QDate Date1, Date2;
    std::optional<QTime> Heure1, Heure2; // none: the bound is the whole day

    bool AuMoinsUnCritere() const;
};

// What the criteria look at. A missing date is an invalid QDateTime; unknown sizes are 0.
struct TFaitsPhoto {
    QString Fichier;
    QString Appareil;
    int Largeur = 0;
    int Hauteur = 0;
    QDateTime Date;
};

bool CritereSurAppareil(const TFaitsPhoto &photo, const TCriteresSelection &c);
bool CritereSurFormat(const TFaitsPhoto &photo, const TCriteresSelection &c);
bool CritereSurHauteur(const TFaitsPhoto &photo, const TCriteresSelection &c);
bool CritereSurLargeur(const TFaitsPhoto &photo, const TCriteresSelection &c);
bool CritereSurNom(const TFaitsPhoto &photo, const TCriteresSelection &c);
bool CritereSurDate(const TFaitsPhoto &photo, const TCriteresSelection &c);
// At least one of the criteria set holds.
bool PhotoSelectionnee(const TFaitsPhoto &photo, const TCriteresSelection &c);

// The part of a file's name the name criterion looks at: without the folder, up to its first
// "." (empty for a name without a dot).
QString NomPourRecherche(const QString &chemin);

// "yyyy:MM:dd HH:mm:ss" (EXIF); an invalid QDateTime for anything else.
QDateTime DateDepuisTexteExif(const QString &texte);

// The criteria written as JSON, for vistarel-probe:
// {"camera": "X", "other_cameras": false,
//  "height": {"op": "<"|"<="|">"|">="|"=", "value": N}, "width": {...},
//  "format": "portrait"|"landscape"|"square"|"4/3 landscape"|"4/3 portrait"|
//            "16/9 landscape"|"16/9 portrait"|"3/2 landscape"|"3/2 portrait",
//  "name": {"test": "starts"|"contains"|"not_contains", "text": "X", "case_sensitive": false},
//  "date": {"test": "before"|"on"|"after"|"outside"|"between", "date1": "2020-01-31",
//           "time1": "12:00:00", "date2": "...", "time2": "..."}}
// Every key may be left out. Nothing, with the reason in *erreur, for a text that does not
// follow this form.
std::optional<TCriteresSelection> CriteresDepuisJson(const QByteArray &json,
                                                     QString *erreur = nullptr);

} // namespace vistarel::browser
