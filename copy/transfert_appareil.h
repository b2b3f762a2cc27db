// Fetching files from an open phone or camera into a local folder: the first of the two steps
// of a copy from a smartphone (the copy window does the second). Each file is written into a
// work file beside its final name and named, in batches, only once its data is on disk, under
// a safe name that replaces nothing, dated from the device's own date; a stop is honoured
// within a file and a partial file never stays. Every failure says why in French. Runs on the
// caller's thread (the device's thread), never blocks on anything but the device and the disk.
#pragma once

#include "copy/nom_local_appareil.h"
#include "platform/base/work_files.h"
#include "platform/portable_devices.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vistarel::copie {

// Where the fetch is.
struct TEtatTransfert {
    int Index = 0;  // the file in progress, from 1
    int Nombre = 0; // files to fetch (folders left out)
    QString Nom;    // its name on the device
    std::int64_t OctetsFichier = 0;
    std::int64_t TailleFichier = 0; // 0 when the device did not tell
    std::int64_t OctetsTotal = 0;   // bytes of every file fetched so far, this one included
};

struct TEchecTransfert {
    QString Chemin; // on the device
    QString Raison; // French
};

struct TRapportTransfert {
    QList<std::pair<QString, QString>> Recuperes; // device path -> local path, in order
    QList<TEchecTransfert> Echecs;
    QStringList NonTraites; // device paths not fetched because of a stop
    std::int64_t Octets = 0;
    bool Termine = false; // the whole list was gone through, and not every file failed
    bool Arrete = false;  // stopped on request
    QString Erreur;       // what went wrong for the whole fetch (the files not confirmed on disk)

    QStringList FichiersLocaux() const;
};

class TTransfertAppareil {
public:
    TTransfertAppareil(platform::PortableDeviceSession &session, QString dossierLocal);

    // Told before each file and as its blocks arrive.
    void DefinirProgression(std::function<void(const TEtatTransfert &)> progression) {
        progression_ = std::move(progression);
    }
    // Asked between blocks; true stops within the file in progress.
    void DefinirArret(std::function<bool()> arret) { arret_ = std::move(arret); }

    // Fetches the files of the list, in order; folders are passed over.
    TRapportTransfert Executer(const QList<platform::PortableObject> &objets);

private:
    enum class Issue { Copie, Echec, Arret };
    // One file into a work file of the folder, or the reason of the failure.
    Issue CopierObjetVersFichier(const platform::PortableObject &objet, files::WorkFile *fichier,
                                 std::int64_t *octets, QString *raison);

    platform::PortableDeviceSession &session_;
    QString dossier_;
    std::function<void(const TEtatTransfert &)> progression_;
    std::function<bool()> arret_;
    TEtatTransfert etat_;
    TNomsLocaux noms_;
};

} // namespace vistarel::copie

Q_DECLARE_METATYPE(vistarel::copie::TEtatTransfert)
Q_DECLARE_METATYPE(vistarel::copie::TRapportTransfert)
