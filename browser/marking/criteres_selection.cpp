/*
 * Decides whether a photo meets a set of selection criteria, and reads such a set from JSON. Each
 * criterion has its own test, which answers false while that criterion is off, so
 * `PhotoSelectionnee` can join them with a plain OR. `CriteresDepuisJson` stops at the first
 * invalid entry, so its caller gets a complete set or nothing. No state is shared between calls.
 */
#include "browser/marking/criteres_selection.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace vistarel::browser {

// `AutresAppareils` does not count by itself, because it only reverses the comparison with a
// camera that is set.
bool TCriteresSelection::AuMoinsUnCritere() const {
    return !Appareil.isEmpty() || TestHauteur || TestLargeur || Format != TestFormat::Aucun ||
           Nom != TestNom::Aucun || Date != TestDate::Aucun;
}

// A photo whose camera is unknown never matches, not even under `AutresAppareils`: nothing shows
// that it came from another camera.
bool CritereSurAppareil(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    if (c.Appareil.isEmpty() || photo.Appareil.isEmpty())
        return false;
    return c.AutresAppareils ? photo.Appareil != c.Appareil : photo.Appareil == c.Appareil;
}

bool CritereSurFormat(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    const int h = photo.Hauteur, l = photo.Largeur;
    // Besides skipping an inactive criterion, this guards the division below against a zero width.
    if (c.Format == TestFormat::Aucun || h <= 0 || l <= 0)
        return false;
    const auto rapport = [&](double r) {
        const double q = double(h) / double(l);
        // The tolerance is 5% on either side, bounds excluded. For 3/4 the ratio must lie between
        // 0.7125 and 0.7875, so 3000 high by 4000 wide (0.75) passes, while 2000 by 3000 (0.667)
        // fails and belongs to the 2/3 band. The bands of the six ratios used below do not
        // overlap.
        return r - 0.05 * r < q && q < r + 0.05 * r;
    };
    switch (c.Format) {
    case TestFormat::Portrait:
        // Strict comparisons leave a square photo out of both portrait and landscape.
        return h > l;
    case TestFormat::Paysage:
        return h < l;
    case TestFormat::Carre:
        return h == l;
    // The ratio is height over width: a landscape photo's is below 1.
    case TestFormat::QuatreTiersPaysage:
        return rapport(3.0 / 4.0);
    case TestFormat::QuatreTiersPortrait:
        return rapport(4.0 / 3.0);
    case TestFormat::SeizeNeuviemesPaysage:
        return rapport(9.0 / 16.0);
    case TestFormat::SeizeNeuviemesPortrait:
        return rapport(16.0 / 9.0);
    case TestFormat::TroisDemisPaysage:
        return rapport(2.0 / 3.0);
    case TestFormat::TroisDemisPortrait:
        return rapport(3.0 / 2.0);
    case TestFormat::Aucun:
        break;
    }
    return false;
}

namespace {

// A size of zero or less counts as unknown and fails every operator; otherwise a photo without
// dimensions would satisfy "< 1000".
bool Comparer(int valeur, TestTaille test, int reference) {
    if (valeur <= 0)
        return false;
    switch (test) {
    case TestTaille::Inferieur:
        return valeur < reference;
    case TestTaille::InferieurEgal:
        return valeur <= reference;
    case TestTaille::Superieur:
        return valeur > reference;
    case TestTaille::SuperieurEgal:
        return valeur >= reference;
    case TestTaille::Egal:
        return valeur == reference;
    }
    return false;
}

// photo < bound (or photo's day before the bound's day without a time).
bool AvantBorne(const QDateTime &photo, QDate jour, const std::optional<QTime> &heure) {
    // With a bound on 10 May at 12:00, a photo taken that day at 08:00 is before it; with no time
    // it is not, because only the days are compared.
    return heure ? photo < QDateTime(jour, *heure) : photo.date() < jour;
}
// Strict like `AvantBorne`: a photo exactly on the bound is neither before nor after it, which is
// what makes `Entre` include its ends.
bool ApresBorne(const QDateTime &photo, QDate jour, const std::optional<QTime> &heure) {
    return heure ? photo > QDateTime(jour, *heure) : photo.date() > jour;
}

} // namespace

bool CritereSurHauteur(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    // The optional operator doubles as the on/off switch and must be tested before it is
    // dereferenced.
    return c.TestHauteur && Comparer(photo.Hauteur, *c.TestHauteur, c.RefHauteur);
}

bool CritereSurLargeur(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    return c.TestLargeur && Comparer(photo.Largeur, *c.TestLargeur, c.RefLargeur);
}

// Cuts at the first dot, not the last: "/a/IMG_1.edit.jpg" gives "IMG_1". A name with no dot, or
// one starting with a dot, gives an empty string.
QString NomPourRecherche(const QString &chemin) {
    const QString nom = QFileInfo(chemin).fileName();
    const qsizetype point = nom.indexOf(QLatin1Char('.'));
    return point < 0 ? QString() : nom.left(point);
}

bool CritereSurNom(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    // An empty search text turns the criterion off; Qt finds an empty string in every name, so
    // "contains" would otherwise accept all photos.
    if (c.Nom == TestNom::Aucun || c.RefNom.isEmpty())
        return false;
    const Qt::CaseSensitivity casse = c.SensibleCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString nom = NomPourRecherche(photo.Fichier);
    switch (c.Nom) {
    case TestNom::CommencePar:
        return nom.startsWith(c.RefNom, casse);
    case TestNom::Contient:
        return nom.contains(c.RefNom, casse);
    case TestNom::NeContientPas:
        return !nom.contains(c.RefNom, casse);
    case TestNom::Aucun:
        break;
    }
    return false;
}

bool CritereSurDate(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    if (c.Date == TestDate::Aucun || !photo.Date.isValid() || !c.Date1.isValid())
        return false;
    const QDateTime &d = photo.Date;
    switch (c.Date) {
    case TestDate::Avant:
        return AvantBorne(d, c.Date1, c.Heure1);
    case TestDate::ALaDate:
        // Only the day is compared here; `Heure1` plays no part.
        return d.date() == c.Date1;
    case TestDate::Apres:
        return ApresBorne(d, c.Date1, c.Heure1);
    case TestDate::AvantEtApres:
        // The photos outside the span from date 1 to date 2.
        return c.Date2.isValid() &&
               (AvantBorne(d, c.Date1, c.Heure1) || ApresBorne(d, c.Date2, c.Heure2));
    // With two valid dates this is the exact opposite of `AvantEtApres`. An end date without a
    // time includes that whole day.
    case TestDate::Entre:
        return c.Date2.isValid() && !AvantBorne(d, c.Date1, c.Heure1) &&
               !ApresBorne(d, c.Date2, c.Heure2);
    case TestDate::Aucun:
        break;
    }
    return false;
}

// One satisfied criterion is enough: a photo from the wanted camera is selected whatever its size
// or date. With no active criterion nothing is selected.
bool PhotoSelectionnee(const TFaitsPhoto &photo, const TCriteresSelection &c) {
    return CritereSurAppareil(photo, c) || CritereSurFormat(photo, c) ||
           CritereSurHauteur(photo, c) || CritereSurLargeur(photo, c) || CritereSurNom(photo, c) ||
           CritereSurDate(photo, c);
}

QDateTime DateDepuisTexteExif(const QString &texte) {
    // The format is 19 characters long, so trailing text such as fractions of a second is cut off
    // before parsing. A text that is not a real date, such as "0000:00:00 00:00:00", gives a null
    // date, which `CritereSurDate` rejects.
    const QDateTime d =
        QDateTime::fromString(texte.trimmed().left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return d.isValid() ? d : QDateTime();
}

namespace {

// Turns a text into the enumerator whose value is its index in `noms`: "<=" is at index 1 and
// gives `E(1)`. The tables below must therefore keep the order of their enums, and adding an
// enumerator means adding its text at the same place. The comparison is exact and case-sensitive.
template <class E, size_t N>
std::optional<E> Parmi(const QString &texte, const std::array<const char *, N> &noms) {
    for (size_t i = 0; i < N; ++i)
        if (texte == QLatin1String(noms[i]))
            return E(int(i));
    return std::nullopt;
}

} // namespace

std::optional<TCriteresSelection> CriteresDepuisJson(const QByteArray &json, QString *erreur) {
    // `erreur` may be null, and it is written only on refusal, so its content means nothing after
    // a success.
    const auto refuser = [&](const QString &pourquoi) -> std::optional<TCriteresSelection> {
        if (erreur)
            *erreur = pourquoi;
        return std::nullopt;
    };
    QJsonParseError analyse{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &analyse);
    // Valid JSON whose root is an array is refused too, since the criteria are read by key.
    if (!document.isObject())
        return refuser(QStringLiteral("critères JSON illisibles : ") + analyse.errorString());
    const QJsonObject o = document.object();
    TCriteresSelection c;
    // Missing keys read as an empty string and false, which leaves the camera criterion off.
    c.Appareil = o.value(QStringLiteral("camera")).toString();
    c.AutresAppareils = o.value(QStringLiteral("other_cameras")).toBool();

    constexpr std::array<const char *, 5> operateurs{"<", "<=", ">", ">=", "="};
    // The tuples carry pointers into `c`, so one loop body fills both the height and the width
    // criteria.
    for (const auto &[cle, test, reference] :
         {std::tuple{"height", &c.TestHauteur, &c.RefHauteur},
          std::tuple{"width", &c.TestLargeur, &c.RefLargeur}}) {
        const QJsonValue v = o.value(QLatin1String(cle));
        // Only an absent key leaves the criterion off. A key that is present but is null or not an
        // object yields no operator, and the whole set is refused.
        if (v.isUndefined())
            continue;
        const auto op = Parmi<TestTaille>(v[QStringLiteral("op")].toString(), operateurs);
        if (!op || !v[QStringLiteral("value")].isDouble())
            return refuser(QStringLiteral("critère « %1 » invalide").arg(QLatin1String(cle)));
        *test = op;
        *reference = v[QStringLiteral("value")].toInt();
    }

    if (const QJsonValue v = o.value(QStringLiteral("format")); !v.isUndefined()) {
        constexpr std::array<const char *, 10> formats{"",
                                                       "portrait",
                                                       "landscape",
                                                       "square",
                                                       "4/3 landscape",
                                                       "4/3 portrait",
                                                       "16/9 landscape",
                                                       "16/9 portrait",
                                                       "3/2 landscape",
                                                       "3/2 portrait"};
        // An empty text is accepted and means `Aucun`, the first entry of the table.
        const auto f = Parmi<TestFormat>(v.toString(), formats);
        if (!f)
            return refuser(QStringLiteral("format « %1 » inconnu").arg(v.toString()));
        c.Format = *f;
    }

    if (const QJsonValue v = o.value(QStringLiteral("name")); !v.isUndefined()) {
        constexpr std::array<const char *, 4> tests{"", "starts", "contains", "not_contains"};
        const auto t = Parmi<TestNom>(v[QStringLiteral("test")].toString(), tests);
        if (!t)
            return refuser(QStringLiteral("critère « name » invalide"));
        c.Nom = *t;
        // A missing text is not an error here; the criterion then matches no photo, as
        // `CritereSurNom` requires a text.
        c.RefNom = v[QStringLiteral("text")].toString();
        c.SensibleCase = v[QStringLiteral("case_sensitive")].toBool();
    }

    if (const QJsonValue v = o.value(QStringLiteral("date")); !v.isUndefined()) {
        constexpr std::array<const char *, 6> tests{"",      "before",  "on",
                                                    "after", "outside", "between"};
        const auto t = Parmi<TestDate>(v[QStringLiteral("test")].toString(), tests);
        if (!t)
            return refuser(QStringLiteral("critère « date » invalide"));
        c.Date = *t;
        c.Date1 = QDate::fromString(v[QStringLiteral("date1")].toString(), Qt::ISODate);
        c.Date2 = QDate::fromString(v[QStringLiteral("date2")].toString(), Qt::ISODate);
        for (const auto &[cle, heure] :
             {std::pair{"time1", &c.Heure1}, std::pair{"time2", &c.Heure2}}) {
            const QString texte = v[QLatin1String(cle)].toString();
            // Times are optional: without one, the bound covers the day as a whole. A time that is
            // given must have its seconds, so "14:30" is refused.
            if (texte.isEmpty())
                continue;
            const QTime t2 = QTime::fromString(texte, QStringLiteral("HH:mm:ss"));
            if (!t2.isValid())
                return refuser(QStringLiteral("heure « %1 » invalide").arg(texte));
            *heure = t2;
        }
        // `date1` is required as soon as the "date" key is present, `date2` only for the two tests
        // that use a span.
        if (!c.Date1.isValid() ||
            ((c.Date == TestDate::Entre || c.Date == TestDate::AvantEtApres) && !c.Date2.isValid()))
            return refuser(QStringLiteral("date du critère « date » invalide"));
    }
    return c;
}

} // namespace vistarel::browser
