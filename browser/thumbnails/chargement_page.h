// The load function of a page fill: each cell's file loaded by the thumbnail frame's own
// loader, with the load options shared by the page's cells (replaced before each fill, read
// by the decoding threads).
#pragma once

#include "browser/thumbnails/cache_vignettes.h"
#include "browser/thumbnails/chargement_apercu.h"

#include <QMutex>

#include <memory>

struct OptionsChargementPartagees {
    QMutex mutex;
    std::shared_ptr<const TOptionsApercu> options = std::make_shared<TOptionsApercu>();

    void Definir(TOptionsApercu nouvelles);
    std::shared_ptr<const TOptionsApercu> Lire();
};

// A file that cannot be shown still gets its frame (name, hint, the damaged picture), as
// when the frame loads it itself: the result is always ok, its infos a TApercuCharge.
vistarel::browser::VignetteDecodee ChargerPourPage(const QString &chemin,
                                                   OptionsChargementPartagees &partagees);

// The bits of the options that change what a load gives, for the cache key.
quint32 BitsOptions(const TOptionsApercu &options);

Q_DECLARE_METATYPE(TApercuCharge)
