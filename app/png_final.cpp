/*
 * Finds the last PNG signature by searching backwards from the end, then copies everything from
 * there to the end into the destination. The search and the copy share one buffer, resized for
 * each use. Nothing is written until a signature is found, but a copy that fails midway leaves the
 * bytes already written in the destination.
 */
#include "app/png_final.h"
#include "platform/file_names.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <array>

using vistarel::platform::PathFile;

namespace {

constexpr std::array<char, 8> kSignaturePng = {char(137), 'P',  'N',      'G',
                                               '\r',      '\n', char(26), '\n'};
constexpr std::int64_t kTailleCopie = std::int64_t(1) << 20;

// Offset of the last signature starting in [premier, dernier], or -1. Reads the block of
// those start offsets plus the 7 bytes that complete a signature at `dernier`.
std::int64_t ChercherDansBloc(QFile &fichier, std::int64_t premier, std::int64_t dernier,
                              QByteArray &tampon, bool &erreur) {
    const std::int64_t longueur = dernier - premier + std::int64_t(kSignaturePng.size());
    tampon.resize(qsizetype(longueur));
    // A short read counts as an error, kept apart from a plain -1 so that the caller stops instead
    // of searching on.
    if (!fichier.seek(premier) || fichier.read(tampon.data(), longueur) != longueur) {
        erreur = true;
        return -1;
    }
    const auto fin = tampon.cend();
    // The last match in the block is wanted: as blocks are visited from the end, it is also the
    // last of the whole range.
    const auto trouve =
        std::find_end(tampon.cbegin(), fin, kSignaturePng.begin(), kSignaturePng.end());
    return trouve == fin ? -1 : premier + (trouve - tampon.cbegin());
}

} // namespace

bool ExtrairePngFinal(QIODevice &destination, const QString &fichier, std::int64_t tailleBloc) {
    PathFile source(fichier);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const std::int64_t taille = source.size();
    constexpr std::int64_t kLongueur = std::int64_t(kSignaturePng.size());
    if (taille < 2 * kLongueur)
        return false;
    // With a size of 0, premier would be dernier + 1 and dernier would never move down, so the
    // loop would not end.
    tailleBloc = std::max<std::int64_t>(tailleBloc, 1);

    // Start offsets are examined from the last possible one down to 8, block by block; each
    // block overlaps the next by the 7 bytes a signature may straddle.
    std::int64_t position = -1;
    QByteArray tampon;
    bool erreur = false;
    for (std::int64_t dernier = taille - kLongueur; dernier >= kLongueur && position < 0;) {
        // With 100 bytes and blocks of 10, the first pass tests offsets 83 to 92 (reading bytes 83
        // to 99), the next 73 to 82.
        const std::int64_t premier = std::max(kLongueur, dernier - tailleBloc + 1);
        position = ChercherDansBloc(source, premier, dernier, tampon, erreur);
        if (erreur)
            return false;
        dernier = premier - 1;
    }
    if (position < 0)
        return false;

    if (!source.seek(position))
        return false;
    tampon.resize(qsizetype(std::min(kTailleCopie, taille - position)));
    for (std::int64_t reste = taille - position; reste > 0;) {
        const std::int64_t bloc = std::min<std::int64_t>(reste, tampon.size());
        if (source.read(tampon.data(), bloc) != bloc ||
            destination.write(tampon.constData(), bloc) != bloc)
            return false;
        reste -= bloc;
    }
    return true;
}

bool ExtrairePngFinal(QByteArray &destination, const QString &fichier, std::int64_t tailleBloc) {
    // Append mode keeps what the array already holds and adds the picture after it.
    QBuffer tampon(&destination);
    if (!tampon.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return ExtrairePngFinal(tampon, fichier, tailleBloc);
}
