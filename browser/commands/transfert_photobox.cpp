/*
 * Removes given files from a folder, copies others into it without replacing any, and words the
 * outcome in French. TransfererVersPhotoBox keeps a strict order: it notes the real paths of the
 * sources, removes the old files that are not among them, reserves the names of sources already in
 * the folder, then copies one by one. NomLibre chooses each name against both the disk and the set
 * of names taken, which grows as the job advances. Failures do not stop the job; they collect in
 * the TBilanTransfert that TexteBilanTransfert turns into text.
 */
#include "browser/commands/transfert_photobox.h"

#include "copy/raisons_copie.h"
#include "platform/base/safe_copy.h"
#include "platform/file_names.h"
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

using vistarel::platform::ListFolder;
using vistarel::platform::NativePath;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;

namespace vistarel::browser {

namespace {

std::filesystem::path Chemin(const QString &chemin) {
    return NativePath(chemin);
}

// Folding the case makes "A.jpg" and "a.JPG" one name in the set of names taken, even on a disk
// that tells them apart.
QString Cle(const QString &nom) {
    return nom.toCaseFolded();
}

// The name a file takes in the folder: its own, or with "-0001", "-0002"... before the
// extension when this job already wrote that name or a file of the folder has it (the user
// agreed to remove only the earlier JPEG files; nothing else there is replaced).
QString NomLibre(const QString &dossier, const QString &nom, const QSet<QString> &pris) {
    // The set catches names that differ only in case, the disk tests catch files this job did not
    // write. Links are tested apart, so a link holds its name even when exists() says no.
    const auto libre = [&](const QString &essai) {
        const PathInfo chemin(QDir(dossier).filePath(essai));
        return !pris.contains(Cle(essai)) && !chemin.exists() && !chemin.isSymLink();
    };
    if (libre(nom))
        return nom;
    const PathInfo info(nom);
    const QString radical = info.completeBaseName();
    const QString extension =
        info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // "plage.jpg" is tried as "plage-0001.jpg", then "plage-0002.jpg". Four digits are a minimum
    // width, so 10000 simply gives a longer name; the loop ends only on a free one.
    for (int i = 1;; ++i) {
        const QString essai =
            radical + QStringLiteral("-%1").arg(i, 4, 10, QLatin1Char('0')) + extension;
        if (libre(essai))
            return essai;
    }
}

} // namespace

QStringList ListerJpeg(const QString &dossier) {
    QStringList jpeg;
    for (const QString &nom : ListFolder(dossier, QDir::Files | QDir::Hidden)) {
        const PathInfo f(QDir(dossier).filePath(nom));
        // Only the suffix "jpg" counts: a ".jpeg" file is not listed and so is not offered for
        // removal.
        if (f.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
            jpeg << f.absoluteFilePath();
    }
    std::sort(jpeg.begin(), jpeg.end());
    return jpeg;
}

TBilanTransfert TransfererVersPhotoBox(const QStringList &fichiers, const QString &dossier,
                                       const QStringList &jpegAEffacer, bool corbeille,
                                       const TProgressionTransfert &progression) {
    TBilanTransfert bilan;
    bilan.Total = int(fichiers.size());
    // A marked photo that lies in the folder already is the transfer's own file: it stays.
    QSet<QString> aTransferer;
    // Canonical paths, so that a source reached through a link is still recognised among the files
    // to remove.
    for (const QString &f : fichiers)
        aTransferer.insert(PathInfo(f).canonicalFilePath());
    for (const QString &ancien : jpegAEffacer) {
        if (aTransferer.contains(PathInfo(ancien).canonicalFilePath()))
            continue;
        // A file that is gone by now counts as removed, here as with ENOENT below. One that stays
        // is only reported, and a copy of the same name will take a suffix.
        if (corbeille) {
            QString raison;
            if (!vistarel::platform::MoveToTrash(ancien, &raison) && PathInfo::exists(ancien))
                bilan.NonEffaces.append(
                    {ancien,
                     QStringLiteral("Impossible de le mettre à la corbeille (%1)").arg(raison)});
        } else if (::unlink(PathBytes(ancien).constData()) != 0 && errno != ENOENT) {
            bilan.NonEffaces.append({ancien, copie::RaisonErreurSysteme(errno)});
        }
    }
    // Nor may another file of the same name replace it.
    QSet<QString> pris;
    // The disk test alone could miss "X.JPG" against an "x.jpg" in place. Reserving these names
    // before the first copy makes the incoming file "X-0001.JPG", wherever the two stand in the
    // list.
    const QString dossierReel = PathInfo(dossier).canonicalFilePath();
    for (const QString &f : fichiers)
        if (PathInfo(f).isFile() && PathInfo(f).canonicalPath() == dossierReel)
            pris.insert(Cle(PathInfo(f).fileName()));
    for (int i = 0; i < fichiers.size(); ++i) {
        const QString &source = fichiers.at(i);
        const QString propre = PathInfo(source).fileName();
        const bool dejaEnPlace =
            PathInfo(source).isFile() && PathInfo(source).canonicalPath() == dossierReel;
        QString nom = dejaEnPlace ? propre : NomLibre(dossier, propre, pris);
        std::string erreur;
        int code = 0;
        files::CopyControl controle;
        controle.errorCode = &code;
        // This value stands when the source is not a regular file: no copy is tried and the file
        // goes to the failures.
        files::CopyResult r = files::CopyResult::SourceUnreadable;
        if (dejaEnPlace) {
            // Copying a file onto itself is avoided; it counts as copied and keeps its name.
            r = files::CopyResult::Copied;
        } else if (PathInfo(source).isFile()) {
            // Named only once on disk, and never over a file: a name taken meanwhile gets
            // the next suffix.
            for (int essai = 0; essai < 100; ++essai) {
                r = files::CopyFileSafely(Chemin(source), Chemin(QDir(dossier).filePath(nom)), {},
                                          &erreur, controle);
                if (r != files::CopyResult::DestinationExists)
                    break;
                pris.insert(Cle(nom));
                // The search restarts from the file's own name, so suffixes do not pile up: after
                // "a-0001.jpg" comes "a-0002.jpg". After 100 refusals the result is still
                // DestinationExists and the file is reported as a failure.
                nom = NomLibre(dossier, propre, pris);
            }
        }
        if (r == files::CopyResult::Copied) {
            // Later files of the job must see this name as taken.
            pris.insert(Cle(nom));
            bilan.Copies << source;
            if (nom != propre)
                bilan.Renommes.append({source, nom});
        } else {
            // Existence is checked again here to tell a vanished source from a copy that failed.
            bilan.Echecs.append({source, PathInfo::exists(source)
                                             ? copie::RaisonEchecCopie(r, code)
                                             : QStringLiteral("Fichier source introuvable")});
        }
        // The callback also hears of the last file, but a stop asked then interrupts nothing:
        // false after 3 of 3 leaves Interrompu unset. After 2 of 3, the third file appears in no
        // list and only the counts show it.
        if (progression && !progression(i + 1, int(fichiers.size())) && i + 1 < fichiers.size()) {
            bilan.Interrompu = true;
            break;
        }
    }
    return bilan;
}

QString TexteBilanTransfert(const TBilanTransfert &bilan) {
    // Complet() looks at neither the renamed files nor those that could not be removed, so both
    // are tested here before the short sentence is used.
    if (bilan.Complet() && bilan.Renommes.isEmpty() && bilan.NonEffaces.isEmpty())
        return QStringLiteral("Les photos sélectionnées ont été copiées dans le répertoire pour "
                              "leur transfert vers Dropbox.");
    QStringList lignes;
    lignes << QStringLiteral("%1 fichier(s) sur %2 ont été copiés dans le répertoire pour leur "
                             "transfert vers Dropbox.")
                  .arg(bilan.Copies.size())
                  .arg(bilan.Total);
    if (bilan.Interrompu)
        lignes << QStringLiteral("Le transfert a été interrompu.");
    if (!bilan.Echecs.isEmpty()) {
        lignes << QString() << QStringLiteral("Ces fichiers n'ont pas pu être copiés :");
        // The two-argument arg() replaces both markers in one pass, so a "%2" inside a file name
        // is left as it is.
        for (const auto &[source, raison] : bilan.Echecs)
            lignes << QStringLiteral("  %1 (%2)").arg(QDir::toNativeSeparators(source), raison);
    }
    if (!bilan.Renommes.isEmpty()) {
        lignes << QString()
               << QStringLiteral("Ces fichiers portaient le nom d'un fichier déjà présent dans "
                                 "le répertoire ou d'un autre fichier copié et ont été "
                                 "renommés :");
        for (const auto &[source, nom] : bilan.Renommes)
            lignes << QStringLiteral("  %1 -> %2").arg(QDir::toNativeSeparators(source), nom);
    }
    if (!bilan.NonEffaces.isEmpty()) {
        lignes << QString()
               << QStringLiteral("Ces fichiers du répertoire n'ont pas pu être effacés :");
        for (const auto &[fichier, raison] : bilan.NonEffaces)
            lignes << QStringLiteral("  %1 (%2)").arg(QDir::toNativeSeparators(fichier), raison);
    }
    return lignes.join(QLatin1Char('\n'));
}

} // namespace vistarel::browser
