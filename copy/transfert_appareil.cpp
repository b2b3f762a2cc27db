#include "copy/transfert_appareil.h"

#include "copy/raisons_copie.h"
#include "platform/base/copy_batch.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <optional>
#include <system_error>
#include <utility>

using vistarel::platform::NativePath;
using vistarel::platform::PathFromBytes;

namespace vistarel::copie {

using platform::ObjectData;
using platform::PortableObject;
using platform::TransferResult;

namespace {

std::filesystem::path Chemin(const QString &chemin) {
    return NativePath(chemin);
}

// Names are given up on after this many taken ones.
constexpr int kEssaisNom = 10000;

// Whether the disk holding an open file has no room left for `manque` more bytes.
bool DisquePlein(int fd, std::int64_t manque) {
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0)
        return false;
    // A drive that tells nothing of its size (FAT through fusefat: 0 blocks) says nothing here.
    if (st.f_blocks == 0)
        return false;
    const std::uint64_t libre = std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
    return libre == 0 || (manque > 0 && libre < std::uint64_t(manque));
}

// A work file that removes itself unless handed over.
struct Travail {
    files::WorkFile fichier;
    ~Travail() {
        if (fichier.fd >= 0) {
            ::unlink(fichier.path.c_str());
            ::close(fichier.fd);
        }
    }
};

} // namespace

QStringList TRapportTransfert::FichiersLocaux() const {
    QStringList r;
    for (const auto &[appareil, local] : Recuperes)
        r << local;
    return r;
}

TTransfertAppareil::TTransfertAppareil(platform::PortableDeviceSession &session,
                                       QString dossierLocal)
    : session_(session), dossier_(std::move(dossierLocal)) {}

TRapportTransfert TTransfertAppareil::Executer(const QList<PortableObject> &objets) {
    TRapportTransfert rapport;
    QList<const PortableObject *> fichiers;
    for (const auto &o : objets)
        if (!o.folder)
            fichiers.append(&o);
    etat_ = TEtatTransfert{};
    etat_.Nombre = int(fichiers.size());
    // A fetch killed in this folder left its work files there.
    files::RemoveStaleWorkFiles(Chemin(dossier_));

    // The files fetched wait in the batch for their names until the disk has them.
    struct TAttente {
        QString appareil;
        files::CopyBatch::Id id = 0;
        std::int64_t octets = 0;
    };
    QList<TAttente> attente;
    files::CopyBatch lot;
    // The files named, for what a failed last flush takes back: id -> device path, bytes.
    QHash<files::CopyBatch::Id, std::pair<QString, std::int64_t>> nommes;
    const auto valider = [&] {
        const auto issues = lot.Commit();
        for (const TAttente &a : attente)
            for (const auto &issue : issues)
                if (issue.id == a.id) {
                    if (issue.error == 0) {
                        rapport.Recuperes.append(
                            {a.appareil, PathFromBytes(issue.destination.c_str())});
                        rapport.Octets += a.octets;
                        nommes.insert(a.id, {a.appareil, a.octets});
                    } else {
                        rapport.Echecs.append(
                            {a.appareil,
                             issue.error == EEXIST
                                 ? QStringLiteral("Aucun nom libre pour ce fichier "
                                                  "dans %1.")
                                       .arg(QDir::toNativeSeparators(dossier_))
                                 : RaisonNomRefuse(
                                       issue.error,
                                       PathFromBytes(issue.destination.filename().c_str()))});
                    }
                }
        attente.clear();
    };

    std::int64_t enAttente = 0; // bytes fetched and not yet named
    for (qsizetype i = 0; i < fichiers.size(); ++i) {
        const PortableObject &objet = *fichiers.at(i);
        if (arret_ && arret_()) {
            rapport.Arrete = true;
            for (qsizetype j = i; j < fichiers.size(); ++j)
                rapport.NonTraites << fichiers.at(j)->id;
            break;
        }
        etat_.Index = int(i + 1);
        etat_.Nom = objet.originalFileName.isEmpty() ? objet.id : objet.originalFileName;
        etat_.OctetsFichier = 0;
        etat_.TailleFichier = objet.size.value_or(0);
        etat_.OctetsTotal = rapport.Octets + enAttente;
        if (progression_)
            progression_(etat_);
        QString raison;
        std::int64_t octets = 0;
        files::WorkFile fichier;
        const Issue issue = CopierObjetVersFichier(objet, &fichier, &octets, &raison);
        if (issue == Issue::Arret) {
            rapport.Arrete = true;
            for (qsizetype j = i; j < fichiers.size(); ++j)
                rapport.NonTraites << fichiers.at(j)->id;
            break;
        }
        if (issue == Issue::Copie) {
            const QString nomAppareil =
                objet.originalFileName.isEmpty() ? objet.id : objet.originalFileName;
            const QDir dossier(dossier_);
            const QString nom = noms_.Reserver(nomAppareil);
            int essais = 0;
            const files::CopyBatch::Id id = lot.Adopt(
                files::StagedFile(std::move(fichier)), Chemin(dossier.filePath(nom)), false,
                [this, nomAppareil, dossier, essais](
                    const std::filesystem::path &) mutable -> std::optional<std::filesystem::path> {
                    if (++essais > kEssaisNom)
                        return std::nullopt;
                    return Chemin(dossier.filePath(noms_.Reserver(nomAppareil)));
                });
            attente.append({objet.id, id, octets});
            enAttente += octets;
            if (lot.ShouldCommit()) {
                valider();
                enAttente = 0;
            }
        } else {
            rapport.Echecs.append({objet.id, raison});
        }
        etat_.OctetsTotal = rapport.Octets + enAttente;
    }
    valider();
    // A file whose name no flush could vouch for is a failure, not a file fetched.
    for (const auto &issue : lot.Finish()) {
        rapport.Erreur = QStringLiteral("L'écriture des fichiers sur le disque n'a pas pu être "
                                        "confirmée : %1")
                             .arg(RaisonErreurSysteme(issue.error));
        const auto nomme = nommes.constFind(issue.id);
        if (nomme == nommes.cend())
            continue;
        const QString local = PathFromBytes(issue.destination.c_str());
        rapport.Recuperes.removeIf([&](const auto &r) { return r.second == local; });
        rapport.Octets -= nomme->second;
        rapport.Echecs.append({nomme->first, RaisonErreurSysteme(issue.error)});
    }
    // A fetch in which every file failed did not complete, however far it went.
    rapport.Termine = !rapport.Arrete && rapport.Erreur.isEmpty() &&
                      (rapport.Echecs.isEmpty() || !rapport.Recuperes.isEmpty());
    return rapport;
}

TTransfertAppareil::Issue TTransfertAppareil::CopierObjetVersFichier(const PortableObject &objet,
                                                                     files::WorkFile *resultat,
                                                                     std::int64_t *octets,
                                                                     QString *raison) {
    const QString nomAppareil =
        objet.originalFileName.isEmpty() ? objet.id : objet.originalFileName;
    const QDir dossier(dossier_);
    Travail travail;
    try {
        travail.fichier = files::CreateWorkFile(Chemin(dossier.filePath(NomLocalSur(nomAppareil))));
    } catch (const std::system_error &e) {
        *raison =
            QStringLiteral("Impossible d'écrire dans le dossier %1 : %2")
                .arg(QDir::toNativeSeparators(dossier_), RaisonErreurSysteme(e.code().value()));
        return Issue::Echec;
    }
    const int fd = travail.fichier.fd;
    // Room for the whole file is taken first where the device tells its size: a full disk is
    // found before the transfer, and said as such.
    if (objet.size && *objet.size > 0 &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(*objet.size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        *raison = QString::fromStdString(files::SystemErrorText(errno));
        return Issue::Echec;
    }

    const std::int64_t avant = etat_.OctetsTotal;
    const auto progression = [&](std::int64_t faits, std::int64_t total) {
        etat_.OctetsFichier = faits;
        if (total > 0)
            etat_.TailleFichier = total;
        etat_.OctetsTotal = avant + faits;
        if (progression_)
            progression_(etat_);
    };
    const TransferResult lu = session_.read(objet, ObjectData::Normal, fd, progression, arret_);
    if (lu.status == TransferResult::Status::Cancelled)
        return Issue::Arret;
    const std::int64_t manque = objet.size ? *objet.size - lu.bytes : 0;
    if (!lu.ok() || (objet.size && lu.bytes < *objet.size)) {
        // The device's own words, unless the disk could not take the rest.
        if (DisquePlein(fd, manque))
            *raison = QString::fromStdString(files::SystemErrorText(ENOSPC));
        else if (!lu.ok())
            *raison = lu.error.isEmpty() ? QStringLiteral("Lecture impossible.") : lu.error;
        else
            *raison = QStringLiteral("Fichier incomplet : %1 octets reçus sur %2.")
                          .arg(lu.bytes)
                          .arg(*objet.size);
        return Issue::Echec;
    }
    // Renaming falls back on the file's date when it has no EXIF date (videos): the date the
    // device keeps, not the time of the transfer.
    if (objet.modified) {
        const timespec dates[2] = {{0, UTIME_OMIT}, {time_t(*objet.modified), 0}};
        ::futimens(fd, dates);
    }
    *resultat = std::exchange(travail.fichier, files::WorkFile{});
    *octets = lu.bytes;
    return Issue::Copie;
}

} // namespace vistarel::copie
