/*
 * Entries sit in a list ordered by last use, and a hash maps each key to its place there, so that
 * neither a look-up nor an eviction walks the list. The public methods hold the mutex while they
 * touch the list, the hash and octets_, which must change together: octets_ is the sum of the
 * listed weights.
 */
#include "browser/thumbnails/cache_vignettes.h"

#include <QHashFunctions>

namespace vistarel::browser {

size_t qHash(const CleVignette &cle, size_t seed) {
    return qHashMulti(seed, cle.chemin, cle.tailleFichier, cle.dateModification, cle.tailleApercu,
                      cle.optionsAffichage);
}

TCacheVignettes::TCacheVignettes(qint64 capaciteOctets) : capacite_(capaciteOctets) {}

qint64 TCacheVignettes::Poids(const VignetteDecodee &v) {
    // The facts beside the picture are small; count a fixed share for them.
    return qint64(v.image.sizeInBytes()) + 256;
}

std::optional<VignetteDecodee> TCacheVignettes::Trouver(const CleVignette &cle) {
    QMutexLocker verrou(&mutex_);
    const auto it = index_.find(cle);
    if (it == index_.end())
        return std::nullopt;
    // splice moves the node without copying the picture, and the iterator kept in index_ stays
    // valid.
    entrees_.splice(entrees_.begin(), entrees_, it.value());
    VignetteDecodee v = entrees_.front().vignette;
    v.dureeMs = 0;
    return v;
}

void TCacheVignettes::Inserer(const CleVignette &cle, const VignetteDecodee &vignette) {
    const qint64 poids = Poids(vignette);
    QMutexLocker verrou(&mutex_);
    // The old entry goes first, even when its replacement proves too large to keep.
    if (const auto it = index_.find(cle); it != index_.end()) {
        octets_ -= it.value()->octets;
        entrees_.erase(it.value());
        index_.erase(it);
    }
    if (poids > capacite_)
        return;
    entrees_.push_front(Entree{cle, vignette, poids});
    index_.insert(cle, entrees_.begin());
    octets_ += poids;
    while (octets_ > capacite_ && !entrees_.empty()) {
        octets_ -= entrees_.back().octets;
        // The key is read from the last entry, so the hash is updated before pop_back destroys it.
        index_.remove(entrees_.back().cle);
        entrees_.pop_back();
    }
}

void TCacheVignettes::Vider() {
    QMutexLocker verrou(&mutex_);
    entrees_.clear();
    index_.clear();
    octets_ = 0;
}

qint64 TCacheVignettes::Octets() const {
    QMutexLocker verrou(&mutex_);
    return octets_;
}

int TCacheVignettes::Nombre() const {
    QMutexLocker verrou(&mutex_);
    return int(entrees_.size());
}

} // namespace vistarel::browser
