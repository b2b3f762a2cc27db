/*
 * Builds a Zip archive from a list of files on a thread of its own and reports what became of
 * them. TTravailZip::run calls Executer, which checks the target, hands libzip a SortieZip to
 * write through and registers the readable files. Their contents are read and compressed only
 * inside zip_close, which drives SortieZip through begin, write and commit and runs the progress
 * and cancel callbacks on the same thread. Files noted in Ajoutes are provisional until that close
 * succeeds: when it fails they move to Echecs or NonTraites.
 */
#include "copy/zip_photos.h"

#include "copy/raisons_copie.h"
#include "platform/base/atomic_file.h"
#include "platform/base/drive_names.h"
#include "platform/base/naming.h"
#include "platform/base/work_files.h"
#include "platform/file_names.h"

#include <QFile>
#include <QSet>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

namespace {

// The returned string owns the bytes, so a c_str() taken from the temporary is valid only until
// the end of the full expression that uses it.
std::string Systeme(const QString &chemin) {
    return PathBytes(chemin).toStdString();
}

// Why libzip failed, in French: the system's reason where it has one.
QString RaisonZip(const zip_error_t *erreur) {
    auto *e = const_cast<zip_error_t *>(erreur);
    // A full disk recorded as ZIP_ER_WRITE with ENOSPC thus gets the system's own explanation, not
    // the general "Écriture impossible" below.
    if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0)
        return RaisonErreurSysteme(zip_error_code_system(e));
    switch (zip_error_code_zip(e)) {
    case ZIP_ER_CANCELLED:
        return QStringLiteral("Opération interrompue");
    case ZIP_ER_MEMORY:
        return QStringLiteral("Mémoire insuffisante");
    case ZIP_ER_NOENT:
        return QStringLiteral("Fichier introuvable");
    case ZIP_ER_READ:
    case ZIP_ER_OPEN:
        return QStringLiteral("Un fichier à mettre dans l'archive n'a pas pu être lu");
    case ZIP_ER_EXISTS:
        return QStringLiteral("Aucun nom libre pour l'archive");
    case ZIP_ER_CHANGED:
        return QStringLiteral("Un fichier a changé pendant la création de l'archive");
    case ZIP_ER_WRITE:
    case ZIP_ER_TMPOPEN:
        return QStringLiteral("Écriture impossible");
    default:
        return QStringLiteral("Erreur de création de l'archive (code %1)")
            .arg(zip_error_code_zip(e));
    }
}

// The chosen name, then the same with "_01" to "_98" before its extension.
std::filesystem::path NomNumerote(const QString &archive, int numero) {
    // "photos.zip" with 3 gives "photos_03.zip", and "photos" gives "photos_03". Only the last
    // suffix counts: "a.tar.gz" with 1 gives "a.tar_01.gz".
    if (numero == 0)
        return Systeme(archive);
    const QFileInfo info(archive);
    const QString suffixe = info.suffix();
    const QString radical =
        suffixe.isEmpty() ? archive : archive.left(archive.size() - suffixe.size() - 1);
    return Systeme(radical + QStringLiteral("_%1").arg(numero, 2, 10, QLatin1Char('0')) +
                   (suffixe.isEmpty() ? QString() : QLatin1Char('.') + suffixe));
}

// Where libzip writes the new archive: a work file of ours beside it, flushed and renamed to
// the chosen name (over the file there only when allowed, else to the first free name) when
// libzip commits it, removed when it gives up. The archive it starts from is always empty.
class SortieZip {
public:
    SortieZip(QString cible, bool remplacer) : archive_(std::move(cible)), remplacer_(remplacer) {
        cible_ = Systeme(archive_);
        zip_error_init(&erreur_);
    }
    // A work file that was never committed goes away with the object, whichever way the job ended.
    ~SortieZip() {
        Abandonner();
        zip_error_fini(&erreur_);
    }
    // libzip holds this object's address and the object owns an open descriptor, so it must not be
    // copied.
    SortieZip(const SortieZip &) = delete;
    SortieZip &operator=(const SortieZip &) = delete;

    // libzip calls a plain C function; `moi` is the SortieZip pointer given to
    // zip_source_function_create.
    static zip_int64_t Rappel(void *moi, void *data, zip_uint64_t taille, zip_source_cmd_t cmd) {
        return static_cast<SortieZip *>(moi)->Commande(data, taille, cmd);
    }
    const zip_error_t *Erreur() const { return &erreur_; }
    // The name the archive took; empty before the commit.
    const QString &Ecrite() const { return ecrite_; }

private:
    // Keeps the reason for the ZIP_SOURCE_ERROR command, by which libzip fetches it after a -1.
    zip_int64_t Echec(int codeZip, int codeSysteme) {
        zip_error_set(&erreur_, codeZip, codeSysteme);
        return -1;
    }
    // May be called again at any time: with no work file open it removes nothing, and after a
    // commit travail_ no longer refers to one.
    void Abandonner() {
        if (travail_.fd >= 0) {
            ::unlink(travail_.path.c_str());
            ::close(travail_.fd);
        }
        travail_ = files::WorkFile{};
    }

    zip_int64_t Commande(void *data, zip_uint64_t taille, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            // libzip relies on this set to know what the source can do; without the write commands
            // it would treat the source as read-only. The -1 ends the variable argument list.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
                ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_REMOVE:
            return 0; // the archive started from is empty; this object is the caller's
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            // Only the size is marked valid, and it is 0: libzip sees a source that exists and has
            // nothing in it. The size of the structure is the return value it expects on success.
            zip_stat_init(st);
            st->size = 0;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&erreur_, data, taille);
        case ZIP_SOURCE_BEGIN_WRITE:
            try {
                // The exception is turned into an error code here because it must not travel
                // through libzip's C functions.
                Abandonner();
                travail_ = files::CreateWorkFile(cible_);
                return 0;
            } catch (const std::system_error &e) {
                return Echec(ZIP_ER_TMPOPEN, e.code().value());
            }
        case ZIP_SOURCE_WRITE: {
            const char *p = static_cast<const char *>(data);
            zip_uint64_t reste = taille;
            while (reste > 0) {
                // write may take only part of the block: if 60 of 100 bytes go out, p moves on by
                // 60 and the loop sends the other 40. A call interrupted by a signal is simply
                // repeated.
                const ssize_t n = ::write(travail_.fd, p, reste);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    return Echec(ZIP_ER_WRITE, errno);
                }
                p += n;
                reste -= zip_uint64_t(n);
            }
            return zip_int64_t(taille);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            // On arguments of the wrong size the macro gives null and has already set erreur_, so
            // -1 alone is enough.
            const auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, taille, &erreur_);
            if (!args)
                return -1;
            // libzip moves back in the output to complete an entry's header once its sizes are
            // known, so the work file has to be seekable.
            if (::lseek(travail_.fd, off_t(args->offset), args->whence) < 0)
                return Echec(ZIP_ER_SEEK, errno);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t position = ::lseek(travail_.fd, 0, SEEK_CUR);
            return position < 0 ? Echec(ZIP_ER_TELL, errno) : zip_int64_t(position);
        }
        case ZIP_SOURCE_COMMIT_WRITE: {
            // On disk first, then under its name, then the name on disk.
            if (::fsync(travail_.fd) != 0)
                return Echec(ZIP_ER_WRITE, errno);
            std::filesystem::path nom;
            if (remplacer_) {
                // A link under the name is replaced as a name: rename never follows it. A
                // drive that refuses a character of the name takes it replaced by "_".
                nom = files::NameTheDriveTakes(cible_);
                if (const int code = files::NameReplacing(travail_.path, nom))
                    return Echec(ZIP_ER_WRITE, code);
            } else {
                // Only EEXIST leads to the next number. If "a.zip" and "a_01.zip" are taken, the
                // archive becomes "a_02.zip"; another error would most likely repeat under each
                // name, so it ends the commit. Trying the naming itself, with no existence test
                // before it, leaves no gap in which another program could take the name.
                for (int numero = 0; numero <= 98 && nom.empty(); ++numero) {
                    const auto essai = files::NameTheDriveTakes(NomNumerote(archive_, numero));
                    const int code = files::NameWithoutReplacing(travail_.path, essai);
                    if (code == 0)
                        nom = essai;
                    else if (code != EEXIST)
                        return Echec(ZIP_ER_WRITE, code);
                }
                // All 99 names are taken. There is no system error to report, so RaisonZip falls
                // through to its own text for ZIP_ER_EXISTS.
                if (nom.empty())
                    return Echec(ZIP_ER_EXISTS, 0);
            }
            ::close(travail_.fd);
            // The descriptor is closed and the work name is gone, so a later rollback or the
            // destructor must find nothing left to close or unlink.
            travail_ = files::WorkFile{};
            // Set before the folder is flushed, so that Executer can still name the archive when
            // that last step fails.
            ecrite_ = vistarel::platform::PathFromNative(nom);
            // The rename is the archive's last write: a disk that cannot confirm it fails the
            // archive like any other write.
            const auto dossier =
                nom.parent_path().empty() ? std::filesystem::path(".") : nom.parent_path();
            const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // A folder can be writable yet not readable; it then cannot be opened for flushing,
            // and EACCES is let through. errno is read here, before close can change it.
            const int code = fd < 0 ? (errno == EACCES ? 0 : errno) : ::fsync(fd) == 0 ? 0 : errno;
            if (fd >= 0)
                ::close(fd);
            // EINVAL is what a file system answers when it cannot flush a folder at all, so it
            // does not count as a failure.
            if (code != 0 && code != EINVAL) {
                // libzip only learns that the commit failed; this flag tells Executer that the
                // archive nevertheless stands under its name.
                nonConfirmee_ = true;
                return Echec(ZIP_ER_WRITE, code);
            }
            return 0;
        }
        case ZIP_SOURCE_ROLLBACK_WRITE:
            Abandonner();
            return 0;
        default:
            return Echec(ZIP_ER_OPNOTSUPP, 0);
        }
    }

public:
    // The archive has its name, but the disk did not confirm it.
    bool NonConfirmee() const { return nonConfirmee_; }

private:
    // Kept as text because NomNumerote derives the numbered names from it; cible_ is the same path
    // in native form.
    QString archive_;
    bool remplacer_;
    std::filesystem::path cible_;
    QString ecrite_;
    bool nonConfirmee_ = false;
    // Holds an open file from ZIP_SOURCE_BEGIN_WRITE until the commit or the rollback.
    files::WorkFile travail_;
    zip_error_t erreur_;
};

} // namespace

// Entries carry file names without folders, so photos from different folders can clash. The result
// has one name per file in the same order, which Executer relies on when it pairs the two lists by
// index.
QStringList NomsEntreesZip(const QStringList &fichiers) {
    QStringList noms;
    QSet<QString> pris;
    for (const QString &fichier : fichiers) {
        const PathInfo info(fichier);
        QString nom = info.fileName();
        const QString suffixe = info.suffix();
        const QString radical = suffixe.isEmpty() ? nom : nom.left(nom.size() - suffixe.size() - 1);
        // "/a/x.jpg", "/b/x.jpg" and "/c/x.jpg" become "x.jpg", "x-2.jpg" and "x-3.jpg". The test
        // runs again after each attempt, so a file really called "x-2.jpg" earlier in the list is
        // not overwritten either.
        for (int i = 2; pris.contains(nom); ++i)
            nom = radical + QLatin1Char('-') + QString::number(i) +
                  (suffixe.isEmpty() ? QString() : QLatin1Char('.') + suffixe);
        pris.insert(nom);
        noms << nom;
    }
    return noms;
}

TTravailZip::TTravailZip(QStringList fichiers, QString archive, bool remplacer, QObject *parent)
    : QThread(parent), fichiers_(std::move(fichiers)), archive_(std::move(archive)),
      remplacer_(remplacer) {
    // A queued connection can carry a TResultatZip to another thread only if the type is
    // registered.
    qRegisterMetaType<TResultatZip>();
}

// run uses the members of this object, and destroying a QThread that is still running is fatal, so
// the destructor waits for it to end.
TTravailZip::~TTravailZip() {
    Arreter();
    wait();
}

// Fin is emitted for refusals and failures as well as for success; the result tells them apart.
void TTravailZip::run() {
    emit Fin(Executer());
}

// Each early return leaves Termine unset by this method and fills Erreur; Termine becomes true
// only after zip_close has succeeded.
TResultatZip TTravailZip::Executer() {
    TResultatZip r;
    r.Archive = archive_;
    const PathInfo cible(archive_);
    // A path that ends in "/" has no file name and is refused like an empty one.
    if (archive_.isEmpty() || cible.fileName().isEmpty()) {
        r.Erreur = QStringLiteral("Merci de choisir le fichier Zip à créer.");
        return r;
    }
    if (!PathInfo(cible.absolutePath()).isDir()) {
        r.Erreur = QStringLiteral("Le répertoire « %1 » n'existe pas.").arg(cible.absolutePath());
        return r;
    }
    if (cible.isDir()) {
        r.Erreur = QStringLiteral("« %1 » est un répertoire.").arg(archive_);
        return r;
    }
    // Canonical paths also match through symbolic links, so an archive name that links to one of
    // the photos is caught. Both must exist, since a missing path has no canonical form to
    // compare.
    for (const QString &fichier : fichiers_)
        if (cible.exists() && PathInfo(fichier).exists() &&
            PathInfo(fichier).canonicalFilePath() == cible.canonicalFilePath()) {
            r.Erreur = QStringLiteral("L'archive ne peut pas remplacer l'un des fichiers à y "
                                      "mettre : « %1 ».")
                           .arg(archive_);
            return r;
        }

    // A zip job killed in this folder left its work file there.
    files::RemoveStaleWorkFiles(Systeme(cible.absolutePath()));
    // Turns the provisional successes into failures that share one reason; files that had already
    // failed keep their own.
    const auto sansArchive = [&r](const QString &raison) {
        for (auto it = r.Ajoutes.cbegin(); it != r.Ajoutes.cend(); ++it) {
            r.Echecs << it.key();
            r.Raisons.insert(it.key(), raison);
        }
        r.Ajoutes.clear();
    };
    // Must outlive the zip handle: libzip keeps this address until zip_close succeeds or
    // zip_discard is called, and ZIP_SOURCE_FREE does not delete the object.
    SortieZip sortie(archive_, remplacer_);
    zip_error_t erreur;
    zip_error_init(&erreur);
    zip_source_t *cibleZip = zip_source_function_create(&SortieZip::Rappel, &sortie, &erreur);
    zip_t *zip =
        cibleZip ? zip_open_from_source(cibleZip, ZIP_CREATE | ZIP_TRUNCATE, &erreur) : nullptr;
    if (!zip) {
        // A failed open leaves the source with the caller; a successful one hands it to the
        // archive.
        if (cibleZip)
            zip_source_free(cibleZip);
        // The text is made before zip_error_fini clears the error.
        const QString raison = RaisonZip(&erreur);
        zip_error_fini(&erreur);
        r.Erreur =
            QStringLiteral("L'archive « %1 » n'a pas pu être créée : %2.").arg(archive_, raison);
        for (const QString &fichier : fichiers_) {
            r.Echecs << fichier;
            r.Raisons.insert(fichier, raison);
        }
        return r;
    }
    zip_error_fini(&erreur);
    const QStringList noms = NomsEntreesZip(fichiers_);
    for (qsizetype i = 0; i < fichiers_.size(); ++i) {
        const QString &fichier = fichiers_.at(i);
        // A file that cannot be read now is left out, or it would spoil the whole archive
        // when libzip reads it at the end.
        const int fd = ::open(Systeme(fichier).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        const int code = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        // A folder opens for reading without an error, so the type is tested too; code is then 0
        // and the last of the three messages applies.
        if (code != 0 || !S_ISREG(st.st_mode)) {
            r.Echecs << fichier;
            r.Raisons.insert(fichier, code == ENOENT ? QStringLiteral("Fichier introuvable")
                                      : code != 0    ? RaisonErreurSysteme(code)
                                                     : QStringLiteral("Ce n'est pas un fichier"));
            continue;
        }
        // From offset 0 to the end of the file, which -1 stands for. This only notes the path; the
        // contents are read during zip_close.
        zip_source_t *source = zip_source_file(zip, Systeme(fichier).c_str(), 0, -1);
        // A name that is not UTF-8 goes in with its own bytes, unmarked, as unzip gives it back.
        const QByteArray nom = PathBytes(noms.at(i));
        const zip_flags_t codage =
            vistarel::platform::HasEscapedBytes(noms.at(i)) ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8;
        const zip_int64_t index = source ? zip_file_add(zip, nom.constData(), source, codage) : -1;
        // Once added, the source belongs to the archive; after a failure it is still ours to free.
        // A source that could not be created also ends up here, through the index of -1.
        if (index < 0) {
            if (source)
                zip_source_free(source);
            r.Echecs << fichier;
            r.Raisons.insert(fichier, RaisonZip(zip_get_error(zip)));
            continue;
        }
        // The last 0 asks for the default compression level, not for storing without compression.
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        r.Ajoutes.insert(fichier, noms.at(i));
    }
    // Also reached with an empty list. Discarding ends the job before any output is begun, and the
    // files that failed are already in Echecs with their reasons.
    if (r.Ajoutes.isEmpty()) {
        zip_discard(zip);
        r.Erreur = QStringLiteral("Aucun des fichiers n'a pu être lu : l'archive n'a pas été "
                                  "créée.");
        return r;
    }
    // libzip reports at steps of about half a percent, so 0.500 and 0.504 both round to 50;
    // comparing with dernierPourcentage_ avoids sending the same value twice in a row.
    zip_register_progress_callback_with_state(
        zip, 0.005,
        [](zip_t *, double avancement, void *moi) {
            auto *travail = static_cast<TTravailZip *>(moi);
            const int p = int(std::lround(avancement * 100.0));
            if (p != travail->dernierPourcentage_) {
                travail->dernierPourcentage_ = p;
                emit travail->Progression(p);
            }
        },
        nullptr, this);
    // A non-zero answer makes zip_close give up and fail; arret_ is read atomically because the
    // request can come from another thread.
    zip_register_cancel_callback_with_state(
        zip,
        [](zip_t *, void *moi) { return static_cast<TTravailZip *>(moi)->arret_.load() ? 1 : 0; },
        nullptr, this);
    if (zip_close(zip) != 0) {
        r.Arrete = arret_.load();
        // The error belongs to the handle, so its text is taken before zip_discard frees it. A
        // failed zip_close leaves the handle open, which makes the discard necessary.
        const QString raison = RaisonZip(zip_get_error(zip));
        zip_discard(zip);
        if (r.Arrete) {
            r.Erreur = QStringLiteral("La création de l'archive a été interrompue : aucun "
                                      "fichier Zip n'a été créé.");
            // After a stop the files are not at fault, so they are listed as untreated and get no
            // reason.
            for (auto it = r.Ajoutes.cbegin(); it != r.Ajoutes.cend(); ++it)
                r.NonTraites << it.key();
            r.Ajoutes.clear();
        } else if (sortie.NonConfirmee()) {
            // The file exists, so its real name is reported, yet its entries still count as failed
            // because the disk may not have kept it.
            r.Archive = sortie.Ecrite();
            r.Erreur = QStringLiteral("L'archive « %1 » a été écrite, mais le disque n'a pas "
                                      "confirmé son enregistrement : %2.")
                           .arg(r.Archive, raison);
            sansArchive(raison);
        } else {
            r.Erreur = QStringLiteral("L'archive « %1 » n'a pas pu être écrite : %2. Aucun "
                                      "fichier Zip n'a été créé.")
                           .arg(archive_, raison);
            sansArchive(raison);
        }
        return r;
    }
    // This can differ from the name asked for, by a number or by characters the drive refused.
    r.Archive = sortie.Ecrite();
    r.Termine = true;
    return r;
}

} // namespace vistarel::copie
