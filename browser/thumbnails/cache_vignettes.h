// Decoded thumbnails kept for a while, least recently used first out, bounded in bytes. A
// thumbnail is found again only for the same file (path, size, modification time) shown
// with the same frame size and display options. Safe to use from the decoding threads.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <list>
#include <optional>

namespace vistarel::browser {

struct CleVignette {
    QString chemin;
    qint64 tailleFichier = 0;
    qint64 dateModification = 0; // milliseconds since the epoch
    int tailleApercu = 0;
    quint32 optionsAffichage = 0;
    bool operator==(const CleVignette &) const = default;
};
size_t qHash(const CleVignette &cle, size_t seed = 0);

// What a load gives a frame: the picture, and whatever facts the frame keeps beside it.
struct VignetteDecodee {
    bool ok = false;
    QImage image;
    QVariant infos;
    qint64 dureeMs = 0; // time the load took; 0 when it came from the cache
};

class TCacheVignettes {
public:
    explicit TCacheVignettes(qint64 capaciteOctets = 256ll * 1024 * 1024);

    std::optional<VignetteDecodee> Trouver(const CleVignette &cle);
    // A thumbnail larger than the whole capacity is not kept.
    void Inserer(const CleVignette &cle, const VignetteDecodee &vignette);
    void Vider();
    qint64 Octets() const;
    int Nombre() const;

private:
    struct Entree {
        CleVignette cle;
        VignetteDecodee vignette;
        qint64 octets;
    };
    static qint64 Poids(const VignetteDecodee &v);

    mutable QMutex mutex_;
    std::list<Entree> entrees_; // most recently used first
    QHash<CleVignette, std::list<Entree>::iterator> index_;
    qint64 capacite_;
    qint64 octets_ = 0;
};

} // namespace vistarel::browser
