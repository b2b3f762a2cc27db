/*
 * Works out the path each photo's copy should have, looks for it on disk and records the outcome.
 * Avancer runs Verifier on the next photos of the list and appends to resultats_, so a long check
 * can be spread over several calls; Absentes and Trouvees filter what has been recorded so far.
 * Refus is to be asked first, since Avancer does not repeat its tests on the folder and the mask.
 */
#include "copy/verification_copies.h"

#include "app/orientation_photo.h"
#include "platform/file_names.h"

#include <QSet>

using vistarel::platform::PathInfo;

namespace vistarel::copie {

namespace {

TOptionsNom OptionsNom(const TOptionsVerification &o) {
    TOptionsNom n;
    n.Renomme = o.CopieAvancee;
    n.MasqueRenommage = o.Masque.trimmed();
    n.EdRacine = o.Racine;
    return n;
}

bool EstJpeg(const QString &chemin) {
    const QString ext = PathInfo(chemin).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
}

} // namespace

QString TexteEtatCopie(TEtatCopie etat) {
    switch (etat) {
    case TEtatCopie::Trouvee:
        return QStringLiteral("retrouvée");
    case TEtatCopie::Absente:
        return QStringLiteral("absente");
    case TEtatCopie::TailleDifferente:
        return QStringLiteral("copie de taille différente (incomplète ?)");
    case TEtatCopie::DateIllisible:
        return QStringLiteral("date de prise de vue illisible");
    }
    return {};
}

// options_ is initialised before nom_, which is built from it, so the order of the two fields in
// the class matters.
TVerificationCopies::TVerificationCopies(TOptionsVerification options, TSourcesNom sources)
    : options_(std::move(options)), nom_(OptionsNom(options_), std::move(sources)) {
    // Verifier joins folder and name by plain concatenation, so "/media/tri" becomes
    // "/media/tri/". An empty folder stays empty, or it would turn into "/" and pass the folder
    // test in Refus.
    if (!options_.Dossier.isEmpty() && !options_.Dossier.endsWith(QLatin1Char('/')))
        options_.Dossier += QLatin1Char('/');
}

QString TVerificationCopies::Refus() const {
    if (options_.Dossier.isEmpty())
        return QStringLiteral("Merci de choisir le répertoire des photos copiées.");
    if (!PathInfo(options_.Dossier).isDir())
        return QStringLiteral("Le répertoire « %1 » n'existe pas.").arg(options_.Dossier);
    if (options_.CopieAvancee) {
        const QString m = nom_.Masque();
        if (!TNomDestination::MasqueValide(m))
            return QStringLiteral("Le masque « %1 » n'est pas valide.").arg(m);
        if (m.contains(QLatin1String("<Idx>"), Qt::CaseInsensitive) ||
            m.contains(QLatin1String("<dd>"), Qt::CaseInsensitive))
            return QStringLiteral(
                       "Le masque « %1 » contient <Idx> ou <dd> : les noms donnés par la copie ne "
                       "peuvent pas être reconstitués. Seuls les masques faits de date, d'heure, "
                       "de "
                       "<Nom> et de texte peuvent être vérifiés.")
                .arg(m);
    }
    return {};
}

TVerificationPhoto TVerificationCopies::Verifier(const QString &photo) const {
    TVerificationPhoto v;
    v.Photo = photo;
    const PathInfo source(photo);
    try {
        // The advanced name takes its extension in lower case ("IMG_1.JPG" gives ".jpg"); the
        // simple one keeps the photo's file name unchanged.
        const QString extension =
            source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix().toLower();
        v.Attendu = options_.Dossier +
                    (options_.CopieAvancee ? nom_.NomAttendu(photo, extension) : source.fileName());
    } catch (const ErreurLectureDate &) {
        // The exception comes before the assignment, so Attendu stays empty here.
        v.Etat = TEtatCopie::DateIllisible;
        return v;
    }
    // On a drive that ignores case, or that refused a character of the name (replaced by
    // "_"), the copy stands under another spelling of the name.
    const QString trouvee = TrouverCopie(v.Attendu, listing_);
    if (trouvee.isEmpty()) {
        v.Etat = TEtatCopie::Absente;
        return v;
    }
    v.Attendu = trouvee;
    const PathInfo copie(trouvee);
    // A copy turned upright by jhead has another size than its photo.
    const bool peutEtreTournee =
        options_.CopieAvancee && EstJpeg(photo) && !LireOrientationPhoto(photo).EstNeutre();
    // Sizes are compared only while the photo itself is still a file; once it is gone, a copy
    // under the right name is enough.
    if (!peutEtreTournee && source.isFile() && copie.size() != source.size())
        v.Etat = TEtatCopie::TailleDifferente;
    else
        v.Etat = TEtatCopie::Trouvee;
    return v;
}

// With five photos and `nombre` at 2, three calls bring suivant_ to 2, 4 and 5, and the third
// returns true.
bool TVerificationCopies::Avancer(int nombre) {
    for (int i = 0; i < nombre && !Fini(); ++i)
        resultats_ << Verifier(options_.ListePhotos.at(suivant_++));
    return Fini();
}

QStringList TVerificationCopies::Absentes() const {
    QStringList liste;
    QSet<QString> vus;
    for (const TVerificationPhoto &v : resultats_)
        if (v.Etat != TEtatCopie::Trouvee && !vus.contains(v.Photo)) {
            vus.insert(v.Photo);
            liste << v.Photo;
        }
    return liste;
}

// Unlike in Absentes, a photo listed twice comes out twice.
QStringList TVerificationCopies::Trouvees() const {
    QStringList liste;
    for (const TVerificationPhoto &v : resultats_)
        if (v.Etat == TEtatCopie::Trouvee)
            liste << v.Photo;
    return liste;
}

} // namespace vistarel::copie
