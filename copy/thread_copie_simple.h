// The simple copy job: the marked files under their own names, with their first RAW
// companion when asked, into one folder. It is the copy job without renaming, backups or
// turning, so it shares its queue, its progress, its stop and its end-of-copy report; a name
// already taken (on disk or by an earlier file of the same job) gets the next free suffix and
// the report lists it, nothing is ever overwritten.
#pragma once

#include "copy/thread_copier_photos.h"

namespace vistarel::copie {

class TThreadCopieSimple : public TThreadCopierPhotos {
    Q_OBJECT
public:
    TThreadCopieSimple(const QString &nom, const QString &repDest1, bool copierRaw,
                       const QStringList &fichiersACopier, const QStringList &rawExtensions,
                       QObject *parent = nullptr);

    // The copy job's options that make a simple copy.
    static TOptionsCopie Options(const QString &nom, const QString &repDest1, bool copierRaw,
                                 const QStringList &fichiersACopier,
                                 const QStringList &rawExtensions);
};

} // namespace vistarel::copie
