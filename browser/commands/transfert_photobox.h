// The transfer of the marked files into the Dropbox folder from which the PhotoBox printing
// service takes them, without its windows: the JPEG files left there by an earlier transfer,
// their removal, and the copy of the marked files under their own names. Every copy goes
// through the safe copier, named once on disk; no copy replaces a file: a name taken (by a
// file of the folder, or by another marked file of that name) gets a free suffix, which the
// report tells; every failure is counted and told why in French.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vistarel::browser {

// The "*.jpg" files directly in a folder (any case: Dropbox does not tell "A.JPG" from
// "a.jpg"), sorted.
QStringList ListerJpeg(const QString &dossier);

struct TBilanTransfert {
    int Total = 0;                             // files the job was given
    QStringList Copies;                        // sources copied
    QList<QPair<QString, QString>> Renommes;   // source -> the name it got instead of its own
    QList<QPair<QString, QString>> Echecs;     // source -> why it was not copied
    QList<QPair<QString, QString>> NonEffaces; // earlier JPEG -> why it stayed
    bool Interrompu = false;                   // stopped before the end
    bool Complet() const { return !Interrompu && Echecs.isEmpty() && int(Copies.size()) == Total; }
};

// Told after each file; false stops before the next one.
using TProgressionTransfert = std::function<bool(int fait, int total)>;

// Removes the earlier JPEG files (to the trash when `corbeille`), then copies each file into
// `dossier` under its own name, or a free suffixed one when that name is taken.
TBilanTransfert TransfererVersPhotoBox(const QStringList &fichiers, const QString &dossier,
                                       const QStringList &jpegAEffacer, bool corbeille,
                                       const TProgressionTransfert &progression = {});

// The final message: the usual sentence when everything was copied, else the counts and
// the files concerned.
QString TexteBilanTransfert(const TBilanTransfert &bilan);

} // namespace vistarel::browser
