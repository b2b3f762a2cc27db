/*
 * Performs a plain copy under the files' own names by filling in the options of the general copy
 * thread, which does all the work.
 */
#include "copy/thread_copie_simple.h"

namespace vistarel::copie {

TOptionsCopie TThreadCopieSimple::Options(const QString &nom, const QString &repDest1,
                                          bool copierRaw, const QStringList &fichiersACopier,
                                          const QStringList &rawExtensions) {
    TOptionsCopie o;
    o.Nom = nom;
    o.RepDest1 = repDest1;
    o.CopierJPG = true;
    o.CopierRAW = copierRaw;
    o.FichiersACopier = fichiersACopier;
    o.RawExtensions = rawExtensions;
    // With renaming off, a name already on disk gets the next free suffix, so the existing file is
    // not replaced.
    o.Renommage.Renomme = false;
    o.Renommage.ActionSiDoublon = DoublonIndice;
    return o;
}

// Options runs before the base class is constructed, so it must work from its arguments alone.
TThreadCopieSimple::TThreadCopieSimple(const QString &nom, const QString &repDest1, bool copierRaw,
                                       const QStringList &fichiersACopier,
                                       const QStringList &rawExtensions, QObject *parent)
    : TThreadCopierPhotos(Options(nom, repDest1, copierRaw, fichiersACopier, rawExtensions),
                          parent) {}

} // namespace vistarel::copie
