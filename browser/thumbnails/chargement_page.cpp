/*
 * Hands the decoding threads one unchanging set of load options and turns each loaded file into a
 * page cell. Definir swaps the shared pointer under the mutex, so a load that already called Lire
 * finishes with its old options while later ones take the new.
 */
#include "browser/thumbnails/chargement_page.h"

#include <QMutexLocker>

void OptionsChargementPartagees::Definir(TOptionsApercu nouvelles) {
    auto partagees = std::make_shared<const TOptionsApercu>(std::move(nouvelles));
    QMutexLocker verrou(&mutex);
    options = std::move(partagees);
}

std::shared_ptr<const TOptionsApercu> OptionsChargementPartagees::Lire() {
    QMutexLocker verrou(&mutex);
    return options;
}

vistarel::browser::VignetteDecodee ChargerPourPage(const QString &chemin,
                                                   OptionsChargementPartagees &partagees) {
    const std::shared_ptr<const TOptionsApercu> options = partagees.Lire();
    TApercuCharge charge = ChargerApercu(chemin, *options);
    vistarel::browser::VignetteDecodee v;
    v.ok = true;
    // Read before the next line moves charge away.
    v.image = charge.Image;
    v.infos = QVariant::fromValue(std::move(charge));
    return v;
}

quint32 BitsOptions(const TOptionsApercu &o) {
    const quint32 bits =
        (o.AfficheQueSiApercu ? 1u : 0u) | (o.ApercuVideo ? 2u : 0u) | (o.UtiliserPIV ? 4u : 0u);
    const size_t empreinte = qHash(o.ExtensionsPhotos.join(QLatin1Char('\n')) + QLatin1Char('|') +
                                   o.ExtensionsRaw.join(QLatin1Char('\n')));
    // Flags stay in bits 0 to 2, the hash above them: AfficheQueSiApercu with UtiliserPIV gives 5
    // there.
    return bits | (quint32(empreinte) << 3);
}
