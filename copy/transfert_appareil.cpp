#include "copy/transfert_appareil.h"

#include "platform/base/atomic_file.h"
#include "platform/base/safe_copy.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <memory>
#include <system_error>

namespace vistarel::copie {

using platform::ObjectData;
using platform::PortableObject;
using platform::TransferResult;

namespace {

std::filesystem::path Chemin(const QString &chemin) {
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

QString Raison(const std::system_error &e) {
    return QString::fromLocal8Bit(e.code().message().c_str());
}

// Names are given up on after this many taken ones.
constexpr int kEssaisNom = 10000;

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
        etat_.OctetsTotal = rapport.Octets;
        if (progression_)
            progression_(etat_);
        QString local, raison;
        std::int64_t octets = 0;
        const Issue issue = CopierObjetVersFichier(objet, &local, &octets, &raison);
        if (issue == Issue::Arret) {
            rapport.Arrete = true;
            for (qsizetype j = i; j < fichiers.size(); ++j)
                rapport.NonTraites << fichiers.at(j)->id;
            break;
        }
        if (issue == Issue::Copie) {
            rapport.Recuperes.append({objet.id, local});
            rapport.Octets += octets;
        } else {
            rapport.Echecs.append({objet.id, raison});
        }
        etat_.OctetsTotal = rapport.Octets;
    }
    rapport.Termine = !rapport.Arrete;
    // The files were renamed into place unflushed; they count once the disk has them.
    std::string erreur;
    if (!rapport.Recuperes.isEmpty() && !files::FlushFileSystem(Chemin(dossier_), &erreur))
        rapport.Erreur = QStringLiteral("L'écriture des fichiers sur le disque n'a pas pu être "
                                        "confirmée : %1")
                             .arg(QString::fromLocal8Bit(erreur.c_str()));
    return rapport;
}

TTransfertAppareil::Issue TTransfertAppareil::CopierObjetVersFichier(const PortableObject &objet,
                                                                     QString *local,
                                                                     std::int64_t *octets,
                                                                     QString *raison) {
    const QString nomAppareil =
        objet.originalFileName.isEmpty() ? objet.id : objet.originalFileName;
    QString nom = noms_.Reserver(nomAppareil);
    const QDir dossier(dossier_);
    std::unique_ptr<files::AtomicFileWriter> fichier;
    try {
        fichier = std::make_unique<files::AtomicFileWriter>(Chemin(dossier.filePath(nom)));
    } catch (const std::system_error &e) {
        *raison = QStringLiteral("Impossible d'écrire dans le dossier %1 : %2")
                      .arg(QDir::toNativeSeparators(dossier_), Raison(e));
        return Issue::Echec;
    }
    fichier->setFlushOnCommit(false);

    const std::int64_t avant = etat_.OctetsTotal;
    const auto progression = [&](std::int64_t faits, std::int64_t total) {
        etat_.OctetsFichier = faits;
        if (total > 0)
            etat_.TailleFichier = total;
        etat_.OctetsTotal = avant + faits;
        if (progression_)
            progression_(etat_);
    };
    const TransferResult lu =
        session_.read(objet, ObjectData::Normal, fichier->fd(), progression, arret_);
    if (lu.status == TransferResult::Status::Cancelled)
        return Issue::Arret;
    if (!lu.ok()) {
        *raison = lu.error.isEmpty() ? QStringLiteral("Lecture impossible.") : lu.error;
        return Issue::Echec;
    }
    if (objet.size && lu.bytes < *objet.size) {
        *raison = QStringLiteral("Fichier incomplet : %1 octets reçus sur %2.")
                      .arg(lu.bytes)
                      .arg(*objet.size);
        return Issue::Echec;
    }
    // Renaming falls back on the file's date when it has no EXIF date (videos): the date the
    // device keeps, not the time of the transfer.
    if (objet.modified) {
        const timespec dates[2] = {{0, UTIME_OMIT}, {time_t(*objet.modified), 0}};
        ::futimens(fichier->fd(), dates);
    }
    try {
        for (int essai = 0; !fichier->commitAsNew(Chemin(dossier.filePath(nom))); ++essai) {
            if (essai >= kEssaisNom) {
                *raison = QStringLiteral("Aucun nom libre pour ce fichier dans %1.")
                              .arg(QDir::toNativeSeparators(dossier_));
                return Issue::Echec;
            }
            nom = noms_.Reserver(nomAppareil);
        }
    } catch (const std::system_error &e) {
        *raison = QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(nom, Raison(e));
        return Issue::Echec;
    }
    *local = dossier.filePath(nom);
    *octets = lu.bytes;
    return Issue::Copie;
}

} // namespace vistarel::copie
