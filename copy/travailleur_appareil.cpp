/*
 * Answers the requests made about a portable device: searching for devices, listing a folder,
 * previewing an object and fetching files into a local folder. Each listing, preview or fetch
 * opens its own session, closes it, then emits its one closing signal. Listings and previews carry
 * a request number, and work whose number is no longer the current one stops and ends without an
 * error. Fermeture cuts all of them short, and Copier leaves the fetch itself to
 * TTransfertAppareil.
 */
#include "copy/travailleur_appareil.h"

#include "copy/apercu_objet.h"

#include <QElapsedTimer>

namespace vistarel::copie {

using platform::ObjectData;
using platform::PortableDeviceInfo;
using platform::PortableObject;
using platform::TransferResult;

namespace {

// A listing's lots and a fetch's progress reach the window at most this often.
constexpr qint64 kIntervalleMs = 50;

} // namespace

TTravailleurAppareil::TTravailleurAppareil(TFabrique fabrique, QObject *parent)
    : QObject(parent), fabrique_(std::move(fabrique)) {}

TTravailleurAppareil::~TTravailleurAppareil() = default;

// The access is created at the first need and kept. A factory that gave nothing is asked again at
// the next call, and the pointer returned stays owned by appareils_.
platform::PortableDevices *TTravailleurAppareil::Appareils(QString *erreur) {
    if (!appareils_ && fabrique_)
        appareils_ = fabrique_();
    if (!appareils_ && erreur)
        *erreur = QStringLiteral("Accès aux appareils impossible.");
    return appareils_.get();
}

// Returns null on failure. When the access itself is missing, Appareils has already written the
// message.
std::unique_ptr<platform::PortableDeviceSession>
TTravailleurAppareil::OuvrirPeripherique(const PortableDeviceInfo &appareil, QString *erreur) {
    platform::PortableDevices *appareils = Appareils(erreur);
    if (!appareils)
        return nullptr;
    QString raison;
    auto session = appareils->open(appareil, &raison);
    if (!session && erreur)
        *erreur = QStringLiteral("Impossible d'ouvrir « %1 » : %2").arg(appareil.name, raison);
    return session;
}

void TTravailleurAppareil::Rechercher() {
    QList<PortableDeviceInfo> retenus;
    QStringList erreurs;
    QString erreur;
    if (platform::PortableDevices *appareils = Appareils(&erreur)) {
        const QList<PortableDeviceInfo> trouves = appareils->listDevices(&erreur);
        for (PortableDeviceInfo appareil : trouves) {
            if (Fermeture)
                break;
            // Trimmed before the filter, so the test, the list sent and the error text all use the
            // same name.
            appareil.name = appareil.name.trimmed();
            appareil.port = appareil.port.trimmed();
            if (!platform::IsWantedPortableDevice(appareil))
                continue;
            retenus.append(appareil);
            QString raison;
            // Opened just to learn whether it can be: the session closes at once, and a device
            // that refuses stays in the list with its reason reported.
            if (!OuvrirPeripherique(appareil, &raison))
                erreurs << raison;
        }
    }
    if (!erreur.isEmpty())
        erreurs.prepend(erreur);
    emit AppareilsTrouves(retenus, erreurs.join(QLatin1Char('\n')));
}

void TTravailleurAppareil::Lister(const PortableDeviceInfo &appareil, const QString &dossier,
                                  quint64 demande) {
    const auto perime = [this, demande] { return Fermeture || ListeCourante != demande; };
    if (perime()) {
        // A request already out of date still gets its ListeTerminee, so each one ends exactly
        // once.
        emit ListeTerminee(demande, QString());
        return;
    }
    QString erreur;
    auto session = OuvrirPeripherique(appareil, &erreur);
    if (!session) {
        emit ListeTerminee(demande, erreur);
        return;
    }
    QList<PortableObject> lot;
    QElapsedTimer depuis;
    depuis.start();
    const auto envoyer = [&] {
        if (!lot.isEmpty())
            emit ObjetsLus(demande, lot);
        lot.clear();
        depuis.restart();
    };
    const QString parent = dossier.isEmpty() ? session->rootId() : dossier;
    const bool lu = session->enumerateChildren(
        parent,
        [&](const PortableObject &objet) {
            lot.append(objet);
            // The clock is read only when an object arrives: with objects at 10 ms and 60 ms and
            // the lot not full, both leave together at 60 ms.
            if (lot.size() >= kLot || depuis.elapsed() >= kIntervalleMs)
                envoyer();
            return !perime();
        },
        perime, &erreur);
    session.reset();
    // What is left of the lot goes out even after a failed listing, ahead of the end signal.
    if (!perime())
        envoyer();
    // A listing cut short by perime may return false; that is a stop, not an error to show.
    emit ListeTerminee(demande, lu || perime() ? QString() : erreur);
}

void TTravailleurAppareil::Apercu(const PortableDeviceInfo &appareil, const PortableObject &objet,
                                  quint64 demande) {
    const auto perime = [this, demande] { return Fermeture || ApercuCourant != demande; };
    const TGenreApercu genre =
        GenreApercu(objet.originalFileName.isEmpty() ? objet.id : objet.originalFileName);
    if (perime() || genre == TGenreApercu::Aucun) {
        emit ApercuPret(demande, QImage(), QString());
        return;
    }
    QString erreur;
    auto session = OuvrirPeripherique(appareil, &erreur);
    if (!session) {
        emit ApercuPret(demande, QImage(), erreur);
        return;
    }
    QImage image;
    QByteArray octets;
    // The photo itself when it is small enough, else (or when it cannot be read) the
    // device's own preview.
    if (!objet.size || *objet.size <= kTailleApercuMax) {
        const TransferResult lu =
            session->readToMemory(objet, ObjectData::Normal, &octets, kTailleApercuMax, perime);
        if (lu.ok())
            image = DecoderApercu(octets, genre, objet.originalFileName, &erreur);
        else
            erreur = lu.error;
    } else {
        erreur = QStringLiteral("Fichier trop volumineux pour un aperçu.");
    }
    // The first failure's reason is kept: if the preview of an oversized file fails too, the
    // message is still the one about its size.
    if (image.isNull() && !perime()) {
        const TransferResult lu =
            session->readToMemory(objet, ObjectData::Preview, &octets, kTailleApercuMax, perime);
        if (lu.ok()) {
            QString raison;
            image = DecoderApercuAppareil(octets, &raison);
            if (erreur.isEmpty())
                erreur = raison;
        } else if (erreur.isEmpty()) {
            erreur = lu.error;
        }
    }
    session.reset();
    if (perime()) {
        image = QImage();
        erreur.clear();
    }
    emit ApercuPret(demande, image, image.isNull() ? erreur : QString());
}

void TTravailleurAppareil::Copier(const PortableDeviceInfo &appareil,
                                  const QList<PortableObject> &objets,
                                  const QString &dossierLocal) {
    TRapportTransfert rapport;
    QString erreur;
    auto session = OuvrirPeripherique(appareil, &erreur);
    if (!session) {
        for (const auto &o : objets)
            if (!o.folder)
                rapport.Echecs.append({o.id, erreur});
        // Nothing could be fetched: the fetch did not complete.
        rapport.Termine = rapport.Echecs.isEmpty();
        emit CopieTerminee(rapport);
        return;
    }
    TTransfertAppareil transfert(*session, dossierLocal);
    QElapsedTimer depuis;
    int dernierIndex = 0;
    transfert.DefinirArret([this] { return Fermeture || AnnulerCopie; });
    transfert.DefinirProgression([&](const TEtatTransfert &etat) {
        // A change of file always passes: file 2 starting 5 ms after the last signal is sent, its
        // next block at 20 ms is not.
        if (etat.Index != dernierIndex || !depuis.isValid() || depuis.elapsed() >= kIntervalleMs) {
            dernierIndex = etat.Index;
            depuis.start();
            emit ProgressionCopie(etat);
        }
    });
    rapport = transfert.Executer(objets);
    // transfert keeps a reference to this session, so it must not be used past this point.
    session.reset();
    emit CopieTerminee(rapport);
}

} // namespace vistarel::copie
