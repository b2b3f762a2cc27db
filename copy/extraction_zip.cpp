/*
 * Lists the files of a zip archive and extracts chosen ones into a destination folder, with copies
 * in the backup folders. The listing keeps each entry's archive index, and the extraction reopens
 * the archive and reads by that index. An entry is streamed into a temporary file, checked against
 * its stated size, dated, named, and only then committed under a free name; the backups are copied
 * from that committed file, so this order matters. When present copies are to be skipped, the
 * verdict on each existing copy decides what is written. The thread class runs the same extraction
 * and shares only its atomic stop flag with the caller while running.
 */
#include "copy/extraction_zip.h"

#include "copy/nom_destination.h"

#include "platform/base/atomic_file.h"
#include "platform/base/existing_copy.h"
#include "platform/base/safe_copy.h"
#include "platform/file_names.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;
using vistarel::platform::PathTheDriveTakes;

namespace vistarel::copie {

namespace fs = std::filesystem;

namespace {

// Discarding rather than closing: the archive is only read, so there is nothing to write back, and
// zip_discard cannot fail and leave the handle open as zip_close can.
struct FermerZip {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct FermerFichierZip {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, FermerZip>;
using FichierZipPtr = std::unique_ptr<zip_file_t, FermerFichierZip>;

fs::path Chemin(const QString &s) {
    return vistarel::platform::NativePath(s);
}
QString Texte(const fs::path &p) {
    return vistarel::platform::PathFromNative(p);
}

// Returns a null pointer with `erreur` filled when the archive cannot be opened. libzip gives only
// a code at that point, with no handle to ask, so a temporary zip_error_t turns it into text and
// must be released afterwards.
ZipPtr OuvrirZip(const QString &fichier, QString &erreur) {
    int code = 0;
    zip_t *z = zip_open(PathBytes(fichier).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        erreur = QStringLiteral("Le fichier zip %1 ne peut pas être lu (%2).")
                     .arg(fichier, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
    }
    return ZipPtr(z);
}

// A usable name is exactly one path component: a slash would lead into another folder, "." and
// ".." name folders, and a null character would cut the path short in the C calls. It judges both
// the archive's names and those given by the Nommer callback.
bool NomUtilisable(const QString &nom) {
    return !nom.isEmpty() && nom != QLatin1String(".") && nom != QLatin1String("..") &&
           !nom.contains(QLatin1Char('/')) && !nom.contains(QChar(0));
}

// Copies a finished file into a backup folder under its name, numbered when taken.
bool Sauvegarder(const QString &fichier, const QString &dossier, int chiffres, QString &copie,
                 QString &erreur) {
    const QString nom = PathInfo(fichier).fileName();
    // The first try uses the plain name, the next ones a number: with 4 digits, IMG.jpg, then
    // IMG-0001.jpg, IMG-0002.jpg. Only a taken name moves on to the next try; another error ends
    // the loop at once with its message.
    for (int essai = 0; essai < 10000; ++essai) {
        const QString cible =
            QDir(dossier).filePath(essai == 0 ? nom : NomNumerote(nom, essai, chiffres));
        std::string message;
        fs::path prise;
        switch (files::CopyFileSafely(Chemin(fichier), Chemin(cible), {.nameGiven = &prise},
                                      &message)) {
        case files::CopyResult::Copied:
            // The path reported is the one the copy says it took, not the one asked for.
            copie = Texte(prise);
            return true;
        case files::CopyResult::DestinationExists:
            continue;
        default:
            erreur = QString::fromStdString(message);
            return false;
        }
    }
    erreur = QStringLiteral("aucun nom libre");
    return false;
}

// What the destination (first) and each backup folder hold under `final`'s name, against the
// extracted file.
QList<files::ExistingCopy> CopiesPresentes(const fs::path &extrait, const QString &final,
                                           const QStringList &sauvegardes) {
    // The order is a contract with ExtraireZip: verdict 0 is the destination's, verdict k + 1 that
    // of backup folder k.
    std::vector<fs::path> copies{Chemin(final)};
    for (const QString &dossier : sauvegardes)
        copies.push_back(Chemin(QDir(dossier).filePath(PathInfo(final).fileName())));
    QList<files::ExistingCopy> r;
    for (const files::ExistingCopy verdict : files::CheckExistingCopies(extrait, copies))
        r << verdict;
    return r;
}

// Makes a backup copy again under the file's own name: over a copy cut short, or where it is
// missing.
bool Refaire(const QString &fichier, const QString &dossier, bool remplacer, QString &copie,
             QString &erreur) {
    // No numbering here, unlike Sauvegarder: the aim is to complete the set under the one name
    // already chosen. `remplacer` is true only for a copy found incomplete; for a missing one, a
    // file that appeared meanwhile is not to be replaced.
    copie = QDir(dossier).filePath(PathInfo(fichier).fileName());
    std::string message;
    files::CopyOptions options;
    options.replaceExisting = remplacer;
    fs::path prise;
    options.nameGiven = &prise;
    if (files::CopyFileSafely(Chemin(fichier), Chemin(copie), options, &message) ==
        files::CopyResult::Copied) {
        copie = Texte(prise);
        return true;
    }
    erreur = QString::fromStdString(message);
    return false;
}

} // namespace

// Ok becomes true only once the archive was opened and walked through; until then Erreur tells
// why. An entry whose details or name cannot be read is left out without failing the listing.
TContenuZip ListerZip(const QString &fichierZip) {
    TContenuZip r;
    ZipPtr z = OuvrirZip(fichierZip, r.Erreur);
    if (!z)
        return r;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString nom = QString::fromUtf8(st.name);
        if (nom.endsWith(QLatin1Char('/')) || nom.endsWith(QLatin1Char('\\')))
            continue; // a folder entry
        TEntreeZip e;
        // The archive position, not the rank in the list: folders and unreadable entries are
        // skipped, so the two can differ.
        e.Index = zip_uint64_t(i);
        e.Nom = nom;
        e.Taille = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
        r.Entrees << e;
    }
    r.Ok = true;
    return r;
}

QString NomEntreeSur(const QString &nomStocke) {
    QString nom = nomStocke;
    // Backslashes count as separators too, since some archives store them. "a\b/../IMG.jpg" gives
    // "IMG.jpg"; without a separator lastIndexOf gives -1, so mid(0) keeps the whole name, and a
    // name ending in a slash gives an empty one.
    nom.replace(QLatin1Char('\\'), QLatin1Char('/'));
    nom = nom.mid(nom.lastIndexOf(QLatin1Char('/')) + 1);
    QString propre;
    for (QChar c : nom)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            propre += c;
    // Trimming comes before the check, so that " .. " is refused like "..".
    propre = propre.trimmed();
    return NomUtilisable(propre) ? propre : QString();
}

QString NomNumerote(const QString &nom, int n, int chiffres) {
    // A dot in first place does not start an extension: ".photo" is all base. With 4 digits, n = 3
    // turns "IMG.a.jpg" into "IMG.a-0003.jpg"; the digits are a minimum width, so 12345 keeps all
    // five.
    const int point = nom.lastIndexOf(QLatin1Char('.'));
    const QString base = point > 0 ? nom.left(point) : nom;
    const QString ext = point > 0 ? nom.mid(point) : QString();
    return NomDansLaLimite(
        base, QLatin1Char('-') + QStringLiteral("%1").arg(n, chiffres, 10, QLatin1Char('0')) + ext);
}

TResultatExtraction ExtraireZip(const TOptionsExtraction &o, const std::atomic<bool> &arret,
                                const std::function<void(int, int)> &progression) {
    TResultatExtraction r;
    // Set before the archive is opened, so the total is known even when the opening fails and the
    // lists stay empty.
    r.Total = int(o.Entrees.size());
    ZipPtr z = OuvrirZip(o.Archive, r.ErreurArchive);
    if (!z)
        return r;
    // One buffer of 1 MiB serves all the entries. Its size also sets how much is read between two
    // looks at the stop flag.
    std::vector<char> tampon(1 << 20);
    int faits = 0;
    int rang = 0;
    for (const TEntreeZip &e : o.Entrees) {
        if (arret) {
            r.Arrete = true;
            break;
        }
        const QString nomSur = NomEntreeSur(e.Nom);
        // Records the failure under the stored name, which is how the archive knows the entry, and
        // lets the loop go on with the next one.
        auto echec = [&](const QString &raison) {
            r.Echecs << QStringLiteral("%1 : %2").arg(e.Nom, raison);
        };
        if (nomSur.isEmpty()) {
            echec(QStringLiteral("nom inutilisable"));
        } else {
            // Declared inside the loop, so each entry is closed before the next one opens and
            // before the archive itself is discarded.
            FichierZipPtr f(zip_fopen_index(z.get(), e.Index, 0));
            if (!f) {
                echec(QString::fromUtf8(zip_strerror(z.get())));
            } else {
                try {
                    // The writer belongs to this block: leaving it without a commit, by a failure,
                    // a stop or an exception, abandons the temporary file.
                    auto w = files::AtomicFileWriter::ForOutput(
                        Chemin(QDir(o.Destination).filePath(nomSur)));
                    bool lu = true;
                    std::int64_t total = 0;
                    for (;;) {
                        if (arret) {
                            r.Arrete = true;
                            break;
                        }
                        const zip_int64_t n = zip_fread(f.get(), tampon.data(), tampon.size());
                        // A negative count is a read or decompression error, zero the end of the
                        // entry. Bytes already written are in the temporary file only.
                        if (n < 0) {
                            echec(QStringLiteral("archive abîmée ou incomplète (%1)")
                                      .arg(QString::fromUtf8(zip_file_strerror(f.get()))));
                            lu = false;
                            break;
                        }
                        if (n == 0)
                            break;
                        w.write(tampon.data(), size_t(n));
                        total += n;
                    }
                    // This leaves the loop over the entries, not just the reading: the entry cut
                    // by the stop is neither committed nor counted as done.
                    if (r.Arrete)
                        break;
                    // A clean end of data is not enough: an entry stated at 5000 bytes that yields
                    // 4200 is refused before it can get a final name.
                    if (lu && total != e.Taille) {
                        echec(QStringLiteral("archive abîmée ou incomplète"));
                        lu = false;
                    }
                    if (lu) {
                        // The date is set after the last write, which would otherwise change it
                        // again, and before Nommer is called, since that callback may read it from
                        // the temporary file. An entry without a date keeps the one of its
                        // writing.
                        zip_stat_t st;
                        zip_stat_init(&st);
                        if (zip_stat_index(z.get(), e.Index, 0, &st) == 0 &&
                            (st.valid & ZIP_STAT_MTIME)) {
                            // The entry's own date, which names the file when it has no EXIF.
                            struct timespec t[2] = {{st.mtime, 0}, {st.mtime, 0}};
                            ::futimens(w.fd(), t);
                        }
                        QString nom =
                            o.Nommer ? o.Nommer(Texte(w.temporaryPath()), e, rang) : QString();
                        // The callback's answer goes through the same check as the archive's
                        // names, so it cannot lead out of the destination either.
                        if (!NomUtilisable(nom))
                            nom = nomSur;
                        // Only entries read in full take a rank: if the second of three is
                        // damaged, the third gets rank 1 and the numbering has no hole.
                        ++rang;
                        bool place = false;
                        bool ecrit = false; // the entry was written into the destination
                        QString final;
                        // Under "On ne fait pas la copie": what the destination and each backup
                        // folder hold under the name taken (empty: nothing, all written).
                        QList<files::ExistingCopy> presence;
                        // `place` means that the name is settled, `ecrit` that this entry's bytes
                        // were put in the destination. They differ when a complete copy was
                        // already there: the name is settled, with nothing written.
                        for (int essai = 0; essai < 10000 && !place; ++essai) {
                            // The name as the destination's drive can hold it.
                            final = PathTheDriveTakes(
                                QDir(o.Destination)
                                    .filePath(essai == 0
                                                  ? nom
                                                  : NomNumerote(nom, essai, o.ChiffresSuffixe)));
                            // The same name is judged in the destination and all the backups
                            // together, so a different file in just one backup is enough to pass
                            // to the next number everywhere. When all are absent, the ordinary
                            // commit below applies.
                            if (o.IgnorerSiPresent) {
                                const auto verdicts =
                                    CopiesPresentes(w.temporaryPath(), final, o.Sauvegardes);
                                // Another file under the name: the entry takes the next one.
                                if (verdicts.contains(files::ExistingCopy::Different))
                                    continue;
                                if (verdicts.count(files::ExistingCopy::Absent) !=
                                    verdicts.size()) {
                                    // At least one copy of this entry exists under the name. The
                                    // verdicts are kept for the backup loop, which then repairs
                                    // instead of numbering.
                                    presence = verdicts;
                                    place = true;
                                    if (verdicts.first() == files::ExistingCopy::Complete)
                                        break;
                                    // A copy cut short is replaced by the complete one.
                                    if (verdicts.first() == files::ExistingCopy::Incomplete)
                                        ::unlink(Chemin(final).c_str());
                                    // Reached when the destination's copy is missing or was just
                                    // removed. If the commit does not succeed, `place` goes back
                                    // to false and the next numbered name is tried; otherwise
                                    // `continue` ends the loop through its condition.
                                    ecrit = w.commitAsNew(Chemin(final));
                                    if (!ecrit)
                                        place = false;
                                    else
                                        r.Repares << final;
                                    continue;
                                }
                            }
                            // A refused commit leaves the temporary file in hand for the next
                            // number, so the entry need not be read again.
                            place = ecrit = w.commitAsNew(Chemin(final));
                        }
                        if (!place) {
                            echec(QStringLiteral("aucun nom libre"));
                        } else {
                            if (ecrit)
                                r.Extraits << final;
                            bool sauvegarde = false;
                            for (qsizetype k = 0; k < o.Sauvegardes.size(); ++k) {
                                // The source is the file in the destination, whether just written
                                // or already complete, so the backups carry the name settled
                                // there.
                                const QString &dossier = o.Sauvegardes.at(k);
                                QString copie, erreur;
                                bool ok = true;
                                if (presence.isEmpty()) {
                                    // No earlier copy was found or looked for: each backup folder
                                    // numbers on its own if the name is taken there.
                                    ok = Sauvegarder(final, dossier, o.ChiffresSuffixe, copie,
                                                     erreur);
                                } else if (presence.at(k + 1) != files::ExistingCopy::Complete) {
                                    // Its copy missing or cut there: made again.
                                    ok = Refaire(final, dossier,
                                                 presence.at(k + 1) ==
                                                     files::ExistingCopy::Incomplete,
                                                 copie, erreur);
                                    // A backup made again appears both in Repares and in
                                    // Sauvegardes.
                                    if (ok)
                                        r.Repares << copie;
                                } else {
                                    continue;
                                }
                                if (ok) {
                                    r.Sauvegardes << copie;
                                    sauvegarde = true;
                                } else {
                                    // A failed backup undoes nothing: the extracted file stays and
                                    // the other backup folders are still tried.
                                    r.Echecs << QStringLiteral("%1 : sauvegarde dans %2 "
                                                               "impossible (%3)")
                                                    .arg(final, dossier, erreur);
                                }
                            }
                            if (!ecrit && !sauvegarde && !presence.isEmpty())
                                r.Ignores << e.Nom;
                        }
                    }
                } catch (const std::system_error &ex) {
                    // A full disk or an exhausted quota ends the whole extraction, as the next
                    // entries would meet it too. Other system errors cost only this entry.
                    if (ex.code().value() == ENOSPC || ex.code().value() == EDQUOT) {
                        r.DisquePlein = true;
                        echec(QStringLiteral("le disque de destination est plein"));
                        break;
                    }
                    echec(QString::fromLocal8Bit(ex.what()));
                }
            }
        }
        // Failed entries count as well, so the progress reaches the total; a stop or a full disk
        // leaves the loop before this point.
        ++faits;
        if (progression)
            progression(faits, r.Total);
    }
    return r;
}

TExtractionZip::TExtractionZip(TOptionsExtraction options, QObject *parent)
    : QThread(parent), options_(std::move(options)) {}

// A QThread must not be destroyed while running. The flag makes the extraction end at its next
// check, and the wait lasts until then.
TExtractionZip::~TExtractionZip() {
    arret_ = true;
    wait();
}

void TExtractionZip::run() {
    // Runs on the extraction's thread, and so do the signal's emission and the Nommer callback in
    // the options.
    resultat_ = ExtraireZip(options_, arret_,
                            [this](int faits, int total) { emit Progression(faits, total); });
}

} // namespace vistarel::copie
