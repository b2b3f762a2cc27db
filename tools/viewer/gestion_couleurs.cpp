#include "tools/viewer/gestion_couleurs.h"

#include "app/utilitaires.h"

#include <QFile>
#include <QThread>

#include <lcms2.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// QImage's 32-bit pixels in memory order: B, G, R, A on a little-endian machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr cmsUInt32Number kFormat32 = TYPE_BGRA_8;
#else
constexpr cmsUInt32Number kFormat32 = TYPE_ARGB_8;
#endif

// Below this many pixels the threads cost more than they save.
constexpr qsizetype kPixelsParThread = qsizetype(1) << 19;

const char kNomProfilDest[] = "sRGB Color Space Profile.icm";

void ErreurSilencieuse(cmsContext, cmsUInt32Number, const char *) {}

bool ProfilRgbUtilisable(cmsHPROFILE profil) {
    if (!profil || cmsGetColorSpace(profil) != cmsSigRgbData)
        return false;
    const cmsProfileClassSignature classe = cmsGetDeviceClass(profil);
    return classe == cmsSigInputClass || classe == cmsSigDisplayClass ||
           classe == cmsSigOutputClass || classe == cmsSigColorSpaceClass;
}

// Rows [debut, fin) of a picture whose memory was detached beforehand: the threads only touch
// raw rows, never the QImage (whose non-const access is not thread-safe).
struct Lignes {
    uchar *pixels;
    qsizetype pas;
    cmsUInt32Number largeur;
};

void TransformerLignes(cmsHTRANSFORM transform, Lignes lignes, int debut, int fin) {
    for (int y = debut; y < fin; ++y) {
        uchar *ligne = lignes.pixels + qsizetype(y) * lignes.pas;
        cmsDoTransform(transform, ligne, ligne, lignes.largeur);
    }
}

} // namespace

struct TGestionCouleurs::Etat {
    cmsContext contexte = nullptr;
    cmsHPROFILE profilDest = nullptr;
    bool profilFichier = false;
    // Little CMS reads a profile's tags lazily: one transform built at a time.
    std::mutex creation;

    ~Etat() {
        if (profilDest)
            cmsCloseProfile(profilDest);
        if (contexte)
            cmsDeleteContext(contexte);
    }
};

TGestionCouleurs::TGestionCouleurs() : etat_(std::make_unique<Etat>()) {
    // A context of our own keeps Little CMS's error reports silent without touching the
    // process-wide handler.
    etat_->contexte = cmsCreateContext(nullptr, nullptr);
    if (etat_->contexte)
        cmsSetLogErrorHandlerTHR(etat_->contexte, ErreurSilencieuse);

    QFile fichier(RepertoireAppli + QLatin1String(kNomProfilDest));
    if (fichier.open(QIODevice::ReadOnly)) {
        const QByteArray octets = fichier.readAll();
        cmsHPROFILE profil = octets.isEmpty()
                                 ? nullptr
                                 : cmsOpenProfileFromMemTHR(etat_->contexte, octets.constData(),
                                                            cmsUInt32Number(octets.size()));
        // A damaged or non-RGB file would make every photo lose its colours.
        if (ProfilRgbUtilisable(profil)) {
            etat_->profilDest = profil;
            etat_->profilFichier = true;
        } else if (profil) {
            cmsCloseProfile(profil);
        }
    }
    if (!etat_->profilDest)
        etat_->profilDest = cmsCreate_sRGBProfileTHR(etat_->contexte);
}

TGestionCouleurs::~TGestionCouleurs() = default;

bool TGestionCouleurs::ProfilDestFichier() const {
    return etat_->profilFichier;
}

bool TGestionCouleurs::Appliquer(QImage &image, const QByteArray &iccSource) {
    if (image.isNull() || iccSource.isEmpty() || !etat_->profilDest)
        return false;

    cmsHTRANSFORM transform = nullptr;
    {
        std::lock_guard verrou(etat_->creation);
        cmsHPROFILE source = cmsOpenProfileFromMemTHR(etat_->contexte, iccSource.constData(),
                                                      cmsUInt32Number(iccSource.size()));
        if (ProfilRgbUtilisable(source))
            transform = cmsCreateTransformTHR(etat_->contexte, source, kFormat32, etat_->profilDest,
                                              kFormat32, INTENT_PERCEPTUAL,
                                              cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
        if (source)
            cmsCloseProfile(source);
    }
    if (!transform)
        return false;

    // Straight 32-bit pixels are converted where they are; other layouts go through one.
    const QImage::Format format = image.format();
    const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    QImage travail;
    if (!direct)
        travail = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                : QImage::Format_RGB32);
    QImage &cible = direct ? image : travail;
    uchar *pixels = cible.isNull() ? nullptr : cible.bits(); // detaches once, here
    if (!pixels) {                                           // out of memory
        cmsDeleteTransform(transform);
        return false;
    }
    const Lignes lignes{pixels, cible.bytesPerLine(), cmsUInt32Number(cible.width())};

    const int hauteur = cible.height();
    const qsizetype nbPixels = qsizetype(cible.width()) * hauteur;
    // The cores this process may run on (affinity counts), not all the machine's.
    const int coeurs = std::max(1, QThread::idealThreadCount());
    const int taches = int(std::clamp<qsizetype>(nbPixels / kPixelsParThread, 1, coeurs));
    if (taches == 1) {
        TransformerLignes(transform, lignes, 0, hauteur);
    } else {
        std::vector<std::thread> fils;
        fils.reserve(std::size_t(taches - 1));
        const int bande = (hauteur + taches - 1) / taches;
        for (int t = 1; t < taches; ++t) {
            const int debut = std::min(hauteur, t * bande);
            const int fin = std::min(hauteur, debut + bande);
            try {
                fils.emplace_back(TransformerLignes, transform, lignes, debut, fin);
            } catch (const std::system_error &) { // no thread to be had: this one does it
                TransformerLignes(transform, lignes, debut, fin);
            }
        }
        TransformerLignes(transform, lignes, 0, std::min(hauteur, bande));
        for (std::thread &fil : fils)
            fil.join();
    }
    cmsDeleteTransform(transform);

    if (!direct)
        image = travail.convertToFormat(format);
    return true;
}
