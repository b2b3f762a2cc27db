/*
 * Copies photos into a folder under numbered names in shuffled order, and can write a
 * tab-separated table of which copy came from which source. On its thread, run() has Refus check
 * the options, shuffles the list, stages each copy in a CopyBatch and commits in groups, then
 * builds the result and the table from what became of each copy. The batch's id ties a copy to its
 * later outcome, and an id of 0 means it failed. The outcome leaves through the Fin signal,
 * refusals included.
 */
#include "copy/melange_photos.h"

#include "copy/nom_destination.h"
#include "copy/raisons_copie.h"
#include "platform/base/atomic_file.h"
#include "platform/base/copy_batch.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <random>

using vistarel::platform::NativePath;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;
using vistarel::platform::PathTheDriveTakes;

namespace vistarel::copie {

namespace {

std::filesystem::path Systeme(const QString &chemin) {
    return NativePath(chemin);
}

// Compares device and inode, so a folder reached through a symbolic link is still recognised. A
// path that cannot be examined counts as different.
bool MemeDossier(const QString &a, const QString &b) {
    struct stat sa {
    }, sb{};
    return ::stat(Systeme(a).c_str(), &sa) == 0 && ::stat(Systeme(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The dot comes with the suffix, so a source without one gives no trailing dot.
QString Extension(const QString &source) {
    const QString suffixe = PathInfo(source).suffix();
    return suffixe.isEmpty() ? QString() : QLatin1Char('.') + suffixe;
}

QString AvecBarre(QString dossier) {
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    return dossier;
}

const QString kCorrespondance = QStringLiteral("Correspondance.csv");

} // namespace

// The same list and seed give the same order with a given standard library; the standard does not
// fix how std::shuffle uses its generator, so another library may order them differently.
QStringList MelangerListe(QStringList photos, std::uint64_t graine) {
    std::mt19937_64 generateur(graine);
    std::shuffle(photos.begin(), photos.end(), generateur);
    return photos;
}

// One width for the whole shuffle, so that the names sort by number. The steps follow the count,
// not the last number: 99 photos get two digits, and 100 get three (000 to 099). From 100000 on,
// the width is that of the last number, n - 1.
int NombreChiffresMelange(qsizetype n) {
    if (n < 100)
        return 2;
    if (n < 1000)
        return 3;
    if (n < 10000)
        return 4;
    if (n < 100000)
        return 5;
    return int(QString::number(n - 1).size());
}

// The end given with the base is the padded number and the source's extension: i = 7 with 3 digits
// and a.JPG give "007.JPG".
QString NomNumeroteMelange(const QString &base, qsizetype i, int chiffres, const QString &source) {
    return NomDansLaLimite(base, QStringLiteral("%1").arg(i, chiffres, 10, QLatin1Char('0')) +
                                     Extension(source));
}

// An empty answer means the base is accepted.
QString ErreurBaseNom(const QString &base) {
    if (base.isEmpty())
        return QStringLiteral("La base du nom de fichier doit contenir au moins 1 caractère.");
    if (base.contains(QLatin1Char('/')) || base.contains(QChar(0)) || base == QLatin1String(".") ||
        base == QLatin1String(".."))
        return QStringLiteral("La base du nom de fichier ne peut contenir ni « / » ni être « . » "
                              "ou « .. » : elle fait partie d'un nom de fichier.");
    return {};
}

QString LigneCorrespondance(const QStringList &champs) {
    QStringList sortie;
    for (const QString &champ : champs) {
        // A tab, quote or line break inside a field would shift the columns or split the row, so
        // such a field is quoted and its quotes doubled: a"b becomes "a""b".
        if (champ.contains(QLatin1Char('\t')) || champ.contains(QLatin1Char('"')) ||
            champ.contains(QLatin1Char('\n')) || champ.contains(QLatin1Char('\r'))) {
            QString c = champ;
            c.replace(QLatin1String("\""), QLatin1String("\"\""));
            sortie << QLatin1Char('"') + c + QLatin1Char('"');
        } else {
            sortie << champ;
        }
    }
    return sortie.join(QLatin1Char('\t'));
}

TTravailMelange::TTravailMelange(TOptionsMelange options, QObject *parent)
    : QThread(parent), options_(std::move(options)) {
    // Registered so that Fin can carry its result through a queued connection to a receiver in
    // another thread.
    qRegisterMetaType<TResultatMelange>();
}

// Stops and waits, as a QThread must not be destroyed while its run() goes on.
TTravailMelange::~TTravailMelange() {
    Arreter();
    wait();
}

// Gives the first reason not to start, or an empty string. run() asks it before it touches the
// folder.
QString TTravailMelange::Refus(const TOptionsMelange &o) {
    if (o.Dossier.trimmed().isEmpty())
        return QStringLiteral("Merci de spécifier un répertoire de destination.");
    const QString erreurBase = ErreurBaseNom(o.BaseNom);
    if (!erreurBase.isEmpty())
        return erreurBase;
    if (!PathInfo(o.Dossier).isDir())
        return QStringLiteral("Le répertoire de destination « %1 » n'existe pas.").arg(o.Dossier);
    if (o.Photos.isEmpty())
        return QStringLiteral("Il n'y a aucune photo à mélanger.");
    const QString dossier = AvecBarre(o.Dossier);
    QSet<QString> extensions;
    for (const QString &photo : o.Photos) {
        if (MemeDossier(PathInfo(photo).absolutePath(), dossier))
            return QStringLiteral("Le répertoire de destination contient des photos à mélanger : "
                                  "choisissez-en un autre, les copies ne doivent pas côtoyer "
                                  "leurs originaux.");
        extensions.insert(Extension(photo));
    }
    const int chiffres = NombreChiffresMelange(o.Photos.size());
    // The order is not drawn yet, so any number may fall to any extension and each pair is tried:
    // 200 photos in .JPG and .NEF make 400 names.
    for (qsizetype i = 0; i < o.Photos.size(); ++i)
        for (const QString &ext : extensions) {
            const QString voulu = NomDansLaLimite(
                o.BaseNom, QStringLiteral("%1").arg(i, chiffres, 10, QLatin1Char('0')) + ext);
            const QString erreurNom = TNomDestination::ErreurNom(voulu);
            if (!erreurNom.isEmpty())
                return erreurNom;
            const QString nom = PathInfo(PathTheDriveTakes(dossier + voulu)).fileName();
            // Tested under the name the drive will take, which may differ from the wanted one. The
            // separate link test catches a dangling link, which a test that follows links reports
            // as absent.
            if (PathInfo::exists(dossier + nom) || PathInfo(dossier + nom).isSymLink())
                return QStringLiteral("Le répertoire de destination contient déjà « %1 » : "
                                      "choisissez un autre répertoire ou une autre base de nom.")
                    .arg(nom);
        }
    if (o.CreerFichierCorrespondance && PathInfo::exists(dossier + kCorrespondance))
        return QStringLiteral("Le répertoire de destination contient déjà « %1 » d'un mélange "
                              "précédent : choisissez un autre répertoire.")
            .arg(kCorrespondance);
    return {};
}

void TTravailMelange::run() {
    TResultatMelange r;
    const QString refus = Refus(options_);
    if (!refus.isEmpty()) {
        r.Erreur = refus;
        r.NonTraites = options_.Photos;
        emit Fin(r);
        return;
    }
    const QString dossier = AvecBarre(options_.Dossier);
    // A shuffle killed in this folder left its work files there.
    files::RemoveStaleWorkFiles(Systeme(dossier));
    // A given seed makes the order repeatable; otherwise two draws of the random device fill the
    // upper and lower halves.
    const std::uint64_t graine =
        options_.Graine ? *options_.Graine
                        : (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    r.Ordre = MelangerListe(options_.Photos, graine);
    const qsizetype n = r.Ordre.size();
    const int chiffres = NombreChiffresMelange(n);

    // Each photo's copy in order, named once the disk has its data; the correspondence lines
    // are written from what became of each.
    struct TCopie {
        QString source;
        QString voulu;               // the name the base and number give
        QString nom;                 // the name taken
        files::CopyBatch::Id id = 0; // 0: failed when written
    };
    QList<TCopie> copies;
    files::CopyBatch lot;
    // Gives the staged copies their outcome. A failure resets the id to 0, the mark the final loop
    // reads, and EEXIST means that a file took the name after Refus had looked.
    const auto valider = [&] {
        for (const auto &issue : lot.Commit()) {
            for (TCopie &c : copies) {
                if (c.id != issue.id)
                    continue;
                if (issue.error != 0) {
                    c.id = 0;
                    r.Raisons.insert(c.source,
                                     issue.error == EEXIST
                                         ? QStringLiteral("Le fichier de destination existe déjà")
                                         : RaisonNomRefuse(issue.error, c.nom));
                } else {
                    // The name the drive took (a character it refuses replaced).
                    c.nom = PathInfo(PathFromBytes(issue.destination.c_str())).fileName();
                }
            }
        }
    };
    // Counts failures at staging, in total and not in a row; those found at a commit are not
    // included.
    int echecs = 0;
    QString fin;
    // Declared outside the loop because, after an early end, it marks where the untreated photos
    // begin.
    qsizetype i = 0;
    emit Progression(0, int(n));
    for (; i < n; ++i) {
        const QString &source = r.Ordre.at(i);
        const QString voulu = NomNumeroteMelange(options_.BaseNom, i, chiffres, source);
        // The name as the folder's drive can hold it (exFAT and FAT refuse some characters).
        const QString nom = PathInfo(PathTheDriveTakes(dossier + voulu)).fileName();
        files::CopyControl controle;
        int code = 0;
        controle.errorCode = &code;
        // Returning false stops the copy within a file, so a large one need not be finished first.
        controle.progress = [this](std::uint64_t, std::uint64_t) { return !arret_.load(); };
        std::string erreur;
        files::CopyBatch::Id id = 0;
        const files::CopyResult resultat =
            lot.Stage(Systeme(source), Systeme(dossier + nom), {}, &erreur, controle, &id);
        // i is not advanced here: the photo cut short belongs with the untreated ones.
        if (resultat == files::CopyResult::Stopped) {
            fin = QStringLiteral("Interruption utilisateur. Copiés : %1/%2").arg(i).arg(n);
            r.Arrete = true;
            break;
        }
        // Recorded before the failure test, so that a failed copy also gets its line in the table.
        copies << TCopie{source, voulu, nom, resultat == files::CopyResult::Copied ? id : 0};
        if (resultat != files::CopyResult::Copied) {
            const QString raison = RaisonEchecCopie(resultat, code);
            r.Raisons.insert(source, raison);
            if (++echecs >= 3) {
                fin = QStringLiteral("Copies interrompues en raison du trop grand nombre "
                                     "d'erreurs.");
                r.Erreur = QStringLiteral("Trois copies ont échoué (la dernière : %1, %2) : le "
                                          "mélange est arrêté.")
                               .arg(PathInfo(source).fileName(), raison);
                // This photo is already recorded as failed and must not count as untreated too.
                // With the third failure at i = 6 of 10, photos 7 to 9 are left.
                ++i;
                break;
            }
        }
        if (lot.ShouldCommit())
            valider();
        emit Progression(int(i + 1), int(n));
        if (arret_.load()) {
            fin = QStringLiteral("Interruption utilisateur. Copiés : %1/%2").arg(i + 1).arg(n);
            r.Arrete = true;
            ++i;
            break;
        }
    }
    // Commits what is still staged, also after a stop or too many errors, so that copies already
    // staged are kept.
    valider();
    // A copy whose name no flush could vouch for is not counted as made.
    for (const auto &issue : lot.Finish()) {
        // Replaces an earlier message, even the one about three failed copies.
        r.Erreur = QStringLiteral("Les copies n'ont pas pu être écrites sur le disque (%1).")
                       .arg(RaisonErreurSysteme(issue.error));
        for (TCopie &c : copies)
            if (c.id == issue.id) {
                c.id = 0;
                r.Raisons.insert(c.source, RaisonErreurSysteme(issue.error));
            }
    }
    for (const TCopie &c : copies) {
        if (c.id != 0) {
            r.Ecrits.insert(c.source, c.nom);
            if (c.nom != c.voulu)
                r.Renommes.insert(c.source, c.nom);
            // The first column is left empty, so a line starts with a tab, then holds the copy's
            // name and the source's path. Lines follow the shuffled order.
            r.Lignes << LigneCorrespondance({QString(), c.nom, c.source});
        } else {
            r.Echecs << c.source;
            r.Lignes << LigneCorrespondance(
                {QString(), QStringLiteral("Erreur copie ") + c.nom, c.source});
        }
    }
    if (!fin.isEmpty())
        r.Lignes << fin;
    for (; i < n; ++i)
        r.NonTraites << r.Ordre.at(i);
    if (options_.CreerFichierCorrespondance) {
        // A source name that is not UTF-8 keeps its own bytes, so that it can be found again.
        const QByteArray texte =
            vistarel::platform::PathBytes(r.Lignes.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        const QString chemin = dossier + kCorrespondance;
        try {
            // A link under its name is replaced itself, never written through.
            auto fichier = files::AtomicFileWriter::ForOutput(Systeme(chemin));
            fichier.write(texte.constData(), std::size_t(texte.size()));
            fichier.commit();
            // Set only after the commit, so a path here means that the table was written.
            r.Correspondance = chemin;
        } catch (const std::exception &e) {
            // An error about the copies is kept rather than hidden by this one.
            if (r.Erreur.isEmpty())
                r.Erreur = QStringLiteral("Le fichier « %1 » n'a pas pu être écrit (%2).")
                               .arg(chemin, RaisonErreurSysteme(files::SystemErrorCode(e)));
        }
    }
    // A table that could not be written also makes this false, even when every copy was made; a
    // copy renamed for the drive does not.
    r.Termine = !r.Arrete && r.Echecs.isEmpty() && r.NonTraites.isEmpty() && r.Erreur.isEmpty();
    emit Fin(r);
}

} // namespace vistarel::copie
