#include "copy/thread_copier_photos.h"

#include "copy/espace_disque.h"
#include "copy/listing_dossiers.h"
#include "copy/noms_presents.h"
#include "copy/raisons_copie.h"
#include "copy/sorties_outils.h"
#include "platform/base/existing_copy.h"
#include "platform/base/read_ahead.h"
#include "platform/file_names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using vistarel::platform::NativePath;
using vistarel::platform::PathFile;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

namespace {

QString AvecBarre(QString dossier) {
    if (!dossier.isEmpty() && !dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    return dossier;
}

QString OuiNon(bool valeur) {
    return valeur ? QStringLiteral("Oui") : QStringLiteral("Non");
}

bool DansListe(const QStringList &liste, const QString &extensionSansPoint) {
    for (const QString &element : liste)
        if (element.trimmed().compare(extensionSansPoint, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::filesystem::path CheminSysteme(const QString &chemin) {
    return NativePath(chemin);
}

QString CompagnonDans(TListingDossiers &listing, const QString &fichier,
                      const QStringList &rawExtensions) {
    const PathInfo info(fichier);
    const QString dossier = AvecBarre(info.absolutePath());
    for (const QString &extension : rawExtensions) {
        const QString voulu = info.completeBaseName() + QLatin1Char('.') + extension.trimmed();
        const QString trouve = listing.Trouver(dossier, voulu);
        if (!trouve.isEmpty() && trouve != info.fileName())
            return dossier + trouve;
    }
    return {};
}

} // namespace

QString TProgressionCopie::Texte() const {
    return QStringLiteral("%1/%2 Copié(s)").arg(Avancement).arg(NombreFichiers);
}

QString TrouverCompagnonRaw(const QString &fichier, const QStringList &rawExtensions) {
    TListingDossiers listing;
    return CompagnonDans(listing, fichier, rawExtensions);
}

QList<TEspaceDisque> EspaceNecessaire(const TOptionsCopie &options) {
    qint64 parDossier = 0;
    TListingDossiers listing; // each source folder read once
    for (const QString &fichier : options.FichiersACopier) {
        const PathInfo info(fichier);
        if (!info.exists())
            continue;
        const bool video = DansListe(options.VideoExtensions, info.suffix());
        if (options.CopierJPG)
            parDossier += info.size();
        if (options.CopierRAW && (!video || !options.Renommage.Renomme)) {
            const QString compagnon = CompagnonDans(listing, fichier, options.RawExtensions);
            if (!compagnon.isEmpty())
                parDossier += PathInfo(compagnon).size();
        }
    }
    QStringList dossiers{options.RepDest1};
    if (options.FaireCopieSauvegarde1 && !options.RepDest2.isEmpty())
        dossiers << options.RepDest2;
    if (options.FaireCopieSauvegarde2 && !options.RepDest3.isEmpty())
        dossiers << options.RepDest3;

    return EspaceParDisque(dossiers, parDossier);
}

namespace {

// Only the job's videos ask exiftool for their dates: a photo without metadata has nothing
// more to say than its file date, and a process per photo would dominate the copy.
TOptionsNom OptionsNom(const TOptionsCopie &options) {
    TOptionsNom nom = options.Renommage;
    if (nom.ExtensionsVideo.isEmpty())
        nom.ExtensionsVideo = options.VideoExtensions;
    return nom;
}

// A name the destination folders do not hold, as last read, is not asked of the drive.
TSourcesNom AvecNomsPresents(TSourcesNom sources, TNomsPresents &presents) {
    if (!sources.Existe)
        sources.Existe = TSourcesNom::Systeme().Existe;
    sources.Existe = [&presents, existe = std::move(sources.Existe)](const QString &chemin) {
        return presents.PeutExister(chemin) && existe(chemin);
    };
    return sources;
}

} // namespace

// Reads the shooting dates a few files ahead of the copy on a thread of its own, so the next
// files' metadata reads overlap the copy in progress.
class LecteurDates {
public:
    LecteurDates(const TNomDestination &nom, const QStringList &fichiers)
        : nom_(nom), fichiers_(fichiers), resultats_(std::size_t(fichiers.size())) {
        // A QThread, not a bare thread: a video's dates come from exiftool through QProcess.
        thread_.reset(QThread::create([this] { Lire(); }));
        thread_->start();
    }
    ~LecteurDates() {
        {
            std::lock_guard<std::mutex> verrou(mutex_);
            fin_ = true;
        }
        condition_.notify_all();
        thread_->wait();
    }
    LecteurDates(const LecteurDates &) = delete;
    LecteurDates &operator=(const LecteurDates &) = delete;

    // The date text of file i, or its reading error thrown again.
    QString Date(qsizetype i) {
        std::unique_lock<std::mutex> verrou(mutex_);
        demande_ = std::max(demande_, i);
        condition_.notify_all();
        condition_.wait(verrou, [&] { return prets_ > i; });
        const Resultat &resultat = resultats_[std::size_t(i)];
        if (resultat.erreur)
            throw *resultat.erreur;
        return resultat.texte;
    }

private:
    static constexpr qsizetype kAvance = 16;

    struct Resultat {
        QString texte;
        std::optional<ErreurLectureDate> erreur;
    };

    void Lire() {
        for (qsizetype i = 0; i < fichiers_.size(); ++i) {
            {
                std::unique_lock<std::mutex> verrou(mutex_);
                condition_.wait(verrou, [&] { return fin_ || i <= demande_ + kAvance; });
                if (fin_)
                    return;
            }
            Resultat resultat;
            try {
                resultat.texte = nom_.TexteDate(fichiers_.at(i));
            } catch (const ErreurLectureDate &e) {
                resultat.erreur = e;
            } catch (const std::exception &e) {
                resultat.erreur = ErreurLectureDate{fichiers_.at(i), QString::fromUtf8(e.what())};
            }
            {
                std::lock_guard<std::mutex> verrou(mutex_);
                resultats_[std::size_t(i)] = std::move(resultat);
                prets_ = i + 1;
            }
            condition_.notify_all();
        }
    }

    const TNomDestination &nom_;
    const QStringList &fichiers_;
    std::vector<Resultat> resultats_;
    std::mutex mutex_;
    std::condition_variable condition_;
    qsizetype prets_ = 0;   // results 0 .. prets_ - 1 are there
    qsizetype demande_ = 0; // the file the copy is at
    bool fin_ = false;
    std::unique_ptr<QThread> thread_;
};

// One run of the job; lives on the job's thread.
class TThreadCopierPhotos::Travail {
public:
    Travail(TThreadCopierPhotos &thread)
        : thread_(thread), o_(thread.options_),
          nom_(OptionsNom(o_), AvecNomsPresents(thread.sources_, presents_)),
          lot_(thread.fichiersParLot_) {
        if (thread.panneVidage_)
            lot_.flushFault = [panne = thread.panneVidage_](const std::filesystem::path &dossier) {
                return panne(PathFromBytes(dossier.c_str()));
            };
    }

    void Executer();

private:
    enum class Fin { Continuer, Arreter };
    enum Genre { GenreJpeg, GenreRaw, GenrePiv };

    // A file written for a source, waiting in the batch for its name.
    struct TElement {
        files::CopyBatch::Id id = 0;
        Genre genre = GenreJpeg;
        qint64 taille = -1;  // the size the check may expect, -1 when none
        bool repare = false; // it replaces an incomplete copy
    };
    // A source whose files wait for their names: it is told copied once they all have one.
    struct TAttente {
        QString source;
        QList<TElement> elements;
        bool copie = false;
        QString nomChange; // without renaming, the name it took instead of its own
    };

    // What the folders hold under a file's name, folder by folder (dossiers_), under "On ne
    // fait pas la copie": its complete copies are kept, the missing or cut ones made again.
    using TPresence = QList<files::ExistingCopy>;
    // How one file (a photo, a video or a RAW file) is written into the folders.
    struct TEcriture {
        QString source; // where its bytes are read
        QString nom;    // its name in every folder
        Genre genre = GenreJpeg;
        TPresence presence; // empty: nothing there before, every folder is written
        bool remplacer = false;
        // The name was found free in every folder when it was chosen.
        bool nomLibre = false;
        qint64 taille = -1;     // the size the check may expect
        qint64 progression = 0; // the source's size when this write is the file's progress
        files::StagedFile *travail = nullptr; // a tool's result, adopted for the first folder
    };
    struct TBilan {
        bool ecrit = false; // something was written
        bool garde = false; // a folder kept a complete copy
        bool echec = false;
        files::CopyBatch::Id premier = 0; // the first copy written
    };

    Fin TraiterFichier(const QString &source, qint64 taille);
    // Writes a file into every folder that needs it; Arreter on a full disk or a stop.
    Fin Ecrire(const TEcriture &e, TBilan &bilan);
    TPresence Presence(const QString &donnees, const QString &nom) const;
    // The date text of the file in progress, when the mask uses one.
    QString Date() { return dates_ ? dates_->Date(index_) : QString(); }
    // Writes a copy into the batch; on success the file joins the source in progress.
    files::CopyResult Copier(const QString &source, const QString &destination,
                             files::CopyOptions options, qint64 octetsAvant, qint64 tailleSource,
                             QString *message, const TElement &element,
                             files::CopyBatch::Id *id = nullptr);
    // Where a pending file's data can be read, for its backups.
    QString Donnees(files::CopyBatch::Id id) const {
        return PathFromBytes(lot_.DataPath(id).c_str());
    }
    // Sends the batch off to be flushed in the background and names the files of the batch
    // sent before, once on disk; the last time, waits for both. Tells what became of their
    // sources.
    void Valider(bool dernier);
    void Conclure(QList<TAttente> &sources,
                  const QHash<files::CopyBatch::Id, files::CopyBatch::Outcome> &issues);
    void Journal(const QString &ligne) { r_.FichierLog << ligne; }
    void Signaler(bool forcer);
    Fin Echec(files::CopyResult resultat, const QString &destination, const QString &message);
    Fin DisquePlein(const QString &destination);
    // A source that failed, with why (the first reason met for it is kept).
    void Echoue(const QString &source, const QString &raison);

    TThreadCopierPhotos &thread_;
    const TOptionsCopie &o_;
    TNomsPresents presents_; // read again at each batch
    TNomDestination nom_;
    TOnFinTraitement r_;
    files::CopyBatch lot_;
    QList<TAttente> attente_; // sources with files in the batch, in order
    QList<TAttente> enVol_;   // those of the batch being flushed
    TListingDossiers listing_;
    QStringList dossiers_; // destination first, then the ticked backups
    qint64 octetsFaits_ = 0;
    qint64 octetsTotal_ = 0;
    int avancement_ = 0;
    int dernierPourcentage_ = -1;
    int dernierAvancement_ = -1;
    QElapsedTimer horloge_;
    QString raison_; // why the last copy of the file in progress failed
    // The copies named, for what a failed last flush takes back: id -> source, kind.
    QHash<files::CopyBatch::Id, std::pair<QString, Genre>> nommes_;
    LecteurDates *dates_ = nullptr; // with a date mask
    qsizetype index_ = 0;           // of the file in progress
};

void TThreadCopierPhotos::Travail::Signaler(bool forcer) {
    TProgressionCopie etat;
    etat.Avancement = avancement_;
    etat.NombreFichiers = int(o_.FichiersACopier.size());
    etat.OctetsCopies = octetsFaits_;
    etat.OctetsTotal = octetsTotal_;
    if (octetsTotal_ > 0)
        etat.Pourcentage = int(
            std::lround(100.0 * double(qMin(octetsFaits_, octetsTotal_)) / double(octetsTotal_)));
    else if (etat.NombreFichiers > 0)
        etat.Pourcentage = int(std::lround(100.0 * avancement_ / etat.NombreFichiers));
    const bool change =
        etat.Pourcentage != dernierPourcentage_ || avancement_ != dernierAvancement_;
    if (!forcer && (!change || (horloge_.isValid() && horloge_.elapsed() < 50)))
        return;
    dernierPourcentage_ = etat.Pourcentage;
    dernierAvancement_ = avancement_;
    horloge_.start();
    emit thread_.Progression(etat);
}

files::CopyResult TThreadCopierPhotos::Travail::Copier(const QString &source,
                                                       const QString &destination,
                                                       files::CopyOptions options,
                                                       qint64 octetsAvant, qint64 tailleSource,
                                                       QString *message, const TElement &element,
                                                       files::CopyBatch::Id *id) {
    files::CopyControl controle;
    int codeErreur = 0;
    controle.errorCode = &codeErreur;
    controle.progress = [&](std::uint64_t ecrits, std::uint64_t) {
        if (tailleSource > 0) {
            octetsFaits_ = octetsAvant + qMin<qint64>(qint64(ecrits), tailleSource);
            Signaler(false);
        }
        return !thread_.ArretDemande();
    };
    std::string erreur;
    files::CopyBatch::Id nouveau = 0;
    const files::CopyResult resultat =
        thread_.copieur_(lot_, source, destination, options, &erreur, controle, &nouveau);
    if (tailleSource > 0)
        octetsFaits_ = octetsAvant;
    const bool ok = resultat == files::CopyResult::Copied;
    Journal((ok ? QStringLiteral("CopyFile=OK ") : QStringLiteral("CopyFile=Non ")) + source +
            QStringLiteral("->") + destination +
            (ok ? QString()
                : QStringLiteral(" (") + QString::fromUtf8(files::CopyResultText(resultat)) +
                      QLatin1Char(')')));
    if (message)
        *message = QString::fromStdString(erreur);
    if (ok) {
        TElement e = element;
        e.id = nouveau;
        attente_.last().elements << e;
        if (id)
            *id = nouveau;
    } else if (raison_.isEmpty()) {
        raison_ = RaisonEchecCopie(resultat, codeErreur);
    }
    return resultat;
}

TThreadCopierPhotos::Travail::Fin
TThreadCopierPhotos::Travail::DisquePlein(const QString &destination) {
    r_.Erreur = QStringLiteral("Le disque de destination est plein (%1) : la copie est "
                               "arrêtée. Le fichier incomplet a été supprimé, les fichiers "
                               "déjà copiés sont intacts.")
                    .arg(PathInfo(destination).absolutePath());
    Journal(r_.Erreur);
    return Fin::Arreter;
}

// A failed write: the job goes on, except on a full disk or a stop.
TThreadCopierPhotos::Travail::Fin TThreadCopierPhotos::Travail::Echec(files::CopyResult resultat,
                                                                      const QString &destination,
                                                                      const QString &message) {
    if (resultat == files::CopyResult::Stopped)
        return Fin::Arreter;
    if (resultat == files::CopyResult::DiskFull)
        return DisquePlein(destination);
    if (!message.isEmpty())
        Journal(QStringLiteral("\t") + message);
    return Fin::Continuer;
}

void TThreadCopierPhotos::Travail::Echoue(const QString &source, const QString &raison) {
    // Every failed source has its reason: the map says whether it is listed already.
    if (r_.Raisons.contains(source))
        return;
    r_.Echecs << source;
    r_.Raisons.insert(source, raison);
}

void TThreadCopierPhotos::Travail::Valider(bool dernier) {
    presents_.Oublier();
    QHash<files::CopyBatch::Id, files::CopyBatch::Outcome> issues;
    for (auto &issue : dernier ? lot_.Commit() : lot_.CommitInBackground())
        issues.insert(issue.id, std::move(issue));
    Conclure(enVol_, issues);
    if (dernier)
        Conclure(attente_, issues);
    else
        enVol_ = std::move(attente_);
    attente_.clear();
}

void TThreadCopierPhotos::Travail::Conclure(
    QList<TAttente> &sources,
    const QHash<files::CopyBatch::Id, files::CopyBatch::Outcome> &issues) {
    for (const TAttente &a : sources) {
        QString raison;
        for (const TElement &e : a.elements) {
            // Every file of the batch has its outcome; one without would be no copy at all.
            const files::CopyBatch::Outcome issue =
                issues.value(e.id, files::CopyBatch::Outcome{e.id, {}, EIO});
            const QString destination = PathFromBytes(issue.destination.c_str());
            if (issue.error != 0) {
                const QString pourquoi =
                    issue.error == EEXIST
                        ? QStringLiteral("Le fichier de destination existe déjà")
                        : RaisonNomRefuse(issue.error, PathInfo(destination).fileName());
                Journal(QStringLiteral("CopyFile=Non ") + a.source + QStringLiteral("->") +
                        destination + QStringLiteral(" (") + pourquoi + QLatin1Char(')'));
                // A first-frame picture that is missing is not a failed copy.
                if (e.genre == GenrePiv)
                    continue;
                if (e.genre == GenreJpeg)
                    r_.JPGOk = false;
                else
                    r_.RAWOk = false;
                if (raison.isEmpty())
                    raison = pourquoi;
                continue;
            }
            if (e.genre == GenrePiv) {
                nommes_.insert(e.id, {a.source, e.genre});
                r_.ListePIV << destination;
                continue;
            }
            nommes_.insert(e.id, {a.source, e.genre});
            (e.genre == GenreJpeg ? r_.ListeJPEG : r_.ListeRAW) << destination;
            r_.Destinations[a.source] << destination;
            if (e.taille >= 0)
                r_.TaillesAttendues.insert(destination, e.taille);
            if (e.repare)
                r_.Repares << destination;
        }
        if (!raison.isEmpty()) {
            Echoue(a.source, raison);
        } else if (a.copie && !r_.Raisons.contains(a.source)) {
            r_.Copies << a.source;
            if (!a.nomChange.isEmpty())
                r_.NomsChanges.insert(a.source, a.nomChange);
        }
    }
    sources.clear();
}

TThreadCopierPhotos::Travail::TPresence
TThreadCopierPhotos::Travail::Presence(const QString &donnees, const QString &nom) const {
    std::vector<std::filesystem::path> copies;
    for (const QString &dossier : dossiers_)
        copies.push_back(CheminSysteme(dossier + nom));
    TPresence presence;
    for (const files::ExistingCopy verdict :
         files::CheckExistingCopies(CheminSysteme(donnees), copies))
        presence << verdict;
    return presence;
}

TThreadCopierPhotos::Travail::Fin TThreadCopierPhotos::Travail::Ecrire(const TEcriture &e,
                                                                       TBilan &bilan) {
    QString message;
    for (qsizetype i = 0; i < dossiers_.size(); ++i) {
        const files::ExistingCopy avant =
            e.presence.isEmpty() ? files::ExistingCopy::Absent : e.presence.at(i);
        if (avant == files::ExistingCopy::Complete) {
            bilan.garde = true;
            continue;
        }
        const QString destination = dossiers_.at(i) + e.nom;
        // A name partly there before the job: its copy missing or cut here is made again.
        const bool repare = !e.presence.isEmpty();
        const bool coupee = avant == files::ExistingCopy::Incomplete;
        if (repare)
            Journal((coupee ? QStringLiteral("\tCopie incomplète remplacée : ")
                            : QStringLiteral("\tCopie manquante refaite : ")) +
                    destination);
        const bool remplacer = e.remplacer || coupee;
        files::CopyBatch::Id id = 0;
        files::CopyResult resultat = files::CopyResult::Copied;
        if (i == 0 && e.travail && e.travail->valid()) {
            // The tool's result lies in this folder already: it takes the name itself.
            id = lot_.Adopt(std::move(*e.travail), CheminSysteme(destination), remplacer);
            attente_.last().elements << TElement{id, e.genre, e.taille, repare};
            Journal(QStringLiteral("CopyFile=OK ") + e.source + QStringLiteral("->") + destination);
        } else {
            // Backups are copied from the copy just made, read back from its disk.
            const QString depuis = bilan.premier != 0 ? Donnees(bilan.premier) : e.source;
            const bool avecProgression = bilan.premier == 0 && e.progression > 0;
            files::CopyOptions options;
            options.replaceExisting = remplacer;
            options.nameFoundFree = e.nomLibre;
            resultat = Copier(depuis, destination, options, octetsFaits_,
                              avecProgression ? e.progression : 0, &message,
                              TElement{0, e.genre, e.taille, repare}, &id);
        }
        if (resultat != files::CopyResult::Copied) {
            (e.genre == GenreRaw ? r_.RAWOk : r_.JPGOk) = false;
            bilan.echec = true;
            if (Echec(resultat, destination, message) == Fin::Arreter)
                return Fin::Arreter;
            continue;
        }
        bilan.ecrit = true;
        if (bilan.premier == 0)
            bilan.premier = id;
    }
    return Fin::Continuer;
}

TThreadCopierPhotos::Travail::Fin
TThreadCopierPhotos::Travail::TraiterFichier(const QString &source, qint64 taille) {
    raison_.clear();
    attente_.append(TAttente{source, {}, false, {}});
    const PathInfo info(source);
    const QString extensionOrigine =
        info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const bool video = DansListe(o_.VideoExtensions, info.suffix());
    const QString extensionNom =
        o_.Renommage.Renomme ? extensionOrigine.toLower() : extensionOrigine;
    const bool jpeg = extensionOrigine.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0 ||
                      extensionOrigine.compare(QLatin1String(".jpeg"), Qt::CaseInsensitive) == 0;
    const bool remplacer = o_.Renommage.ActionSiDoublon == DoublonRemplacer;
    const bool garderCopies = o_.Renommage.ActionSiDoublon == DoublonPasDeCopie;

    QString compagnon;
    if (o_.CopierRAW && (!video || !o_.Renommage.Renomme))
        compagnon = CompagnonDans(listing_, source, o_.RawExtensions);
    const QString extensionCompagnon =
        compagnon.isEmpty() ? QString() : QLatin1Char('.') + PathInfo(compagnon).suffix();

    // The photo turned upright; removed with the file's turn unless the batch took it.
    files::StagedFile redressee;

    TBilan photo, raw;
    bool disquePleinAuRedressement = false;

    // Chooses the name of the file read from `donnees` (and of its RAW companion, read from
    // `donneesCompagnon`): under "On ne fait pas la copie" a name on disk is this file's only
    // when every file there is its copy, complete or cut, never another photo.
    TPresence presence, presenceCompagnon;
    const auto choisir = [&](const QString &nommeDepuis, const QString &extension,
                             const QString &donnees, const QStringList &compagnons,
                             const QString &donneesCompagnon) {
        const TCopieAcceptable acceptable = [&](const QString &candidat) {
            TPresence p = Presence(donnees, candidat);
            TPresence pc;
            if (!compagnons.isEmpty())
                pc = Presence(donneesCompagnon,
                              TNomDestination::NomCompagnon(candidat, compagnons.first()));
            const bool autre = p.contains(files::ExistingCopy::Different) ||
                               pc.contains(files::ExistingCopy::Different);
            if (!autre) {
                presence = p;
                presenceCompagnon = pc;
            }
            return !autre;
        };
        presence.clear();
        presenceCompagnon.clear();
        return nom_.NomFichier(nommeDepuis, extension, dossiers_, compagnons,
                               o_.Renommage.Renomme ? Date() : QString(),
                               garderCopies ? acceptable : TCopieAcceptable());
    };
    const auto refuser = [&](const QString &fichier, const TNomChoisi &choix, bool estRaw) {
        Journal(QStringLiteral("CopyFile=Non ") + fichier + QStringLiteral(" : ") + choix.Erreur);
        (estRaw ? r_.RAWOk : r_.JPGOk) = false;
        Echoue(source, choix.Erreur);
    };
    // `fichier` is the one named: the source, or its RAW file copied alone.
    const auto nomChange = [&](const TNomChoisi &choix, const QString &fichier) {
        if (choix.Deplace)
            Journal(QStringLiteral("\tUn autre fichier porte le nom voulu pour %1 : copié sous %2")
                        .arg(fichier, choix.Nom));
        if (choix.CaracteresRemplaces)
            Journal(QStringLiteral("\tNom refusé par le disque pour %1 : copié sous %2")
                        .arg(fichier, choix.Nom));
        if (choix.Deplace || choix.CaracteresRemplaces ||
            (!o_.Renommage.Renomme && choix.Nom != PathInfo(fichier).fileName()))
            attente_.last().nomChange = choix.Nom;
    };

    QString nomPhoto;
    bool nomPhotoLibre = false; // its companions' names were found free with it
    if (o_.CopierJPG) {
        // The bytes the copies are to hold: the photo turned upright when asked.
        QString donnees = source;
        if (o_.Autorotation && jpeg) {
            TSortieOutil sortie = RedresserVersTravail(source, dossiers_.first() + info.fileName());
            if (sortie.Fichier.valid()) {
                redressee = std::move(sortie.Fichier);
                donnees = PathFromBytes(redressee.dataPath().c_str());
            } else if (!sortie.Inutile) {
                // The copy is made as it came; the user is told it is not upright.
                raison_ = QStringLiteral("Photo copiée mais non redressée : %1").arg(sortie.Raison);
                Journal(QStringLiteral("\t") + raison_ + QStringLiteral(" : ") + source);
                r_.JPGOk = false;
                photo.echec = true;
                disquePleinAuRedressement = sortie.Code == ENOSPC || sortie.Code == EDQUOT;
            }
        }
        const QStringList compagnons =
            compagnon.isEmpty() ? QStringList() : QStringList{extensionCompagnon};
        const TNomChoisi choix = choisir(source, extensionNom, donnees, compagnons, compagnon);
        if (!choix.Valide()) {
            refuser(source, choix, false);
            return Fin::Continuer;
        }
        nomPhoto = choix.Nom;
        nomPhotoLibre = !choix.DejaPresent;
        nomChange(choix, source);
        TEcriture e;
        e.source = donnees;
        e.nom = choix.Nom;
        e.presence = garderCopies && choix.DejaPresent ? presence : TPresence();
        e.remplacer = remplacer;
        e.nomLibre = !choix.DejaPresent;
        e.taille = redressee.valid() ? -1 : taille;
        e.progression = taille;
        e.travail = &redressee;
        const bool dossierPrincipalEcrit =
            e.presence.isEmpty() || e.presence.first() != files::ExistingCopy::Complete;
        if (Ecrire(e, photo) == Fin::Arreter)
            return Fin::Arreter;
        if (disquePleinAuRedressement) {
            Echoue(source, raison_);
            return DisquePlein(dossiers_.first() + choix.Nom);
        }
        // A video's first frame beside it, when the video was written into the destination.
        if (video && o_.CreerPIV && o_.Renommage.Renomme && dossierPrincipalEcrit &&
            photo.premier != 0 && !photo.echec) {
            const QString piv = TNomDestination::NomCompagnon(dossiers_.first() + choix.Nom,
                                                              QStringLiteral(".piv"));
            TSortieOutil image = PremiereImageVersTravail(source, piv);
            if (image.Fichier.valid()) {
                const files::CopyBatch::Id idPiv =
                    lot_.Adopt(std::move(image.Fichier), CheminSysteme(piv), true);
                attente_.last().elements << TElement{idPiv, GenrePiv, -1, false};
                for (qsizetype i = 1; i < dossiers_.size(); ++i)
                    Copier(Donnees(idPiv), dossiers_.at(i) + PathInfo(piv).fileName(),
                           files::CopyOptions{.replaceExisting = true}, 0, 0, nullptr,
                           TElement{0, GenrePiv, -1, false});
            } else {
                Journal(QStringLiteral("\t%1 : %2").arg(image.Raison, source));
            }
        }
    }

    if (!compagnon.isEmpty()) {
        TEcriture e;
        e.source = compagnon;
        e.genre = GenreRaw;
        e.remplacer = remplacer;
        e.taille = PathInfo(compagnon).size();
        if (o_.CopierJPG) {
            // The companion takes its photo's final stem; its copies were weighed with it.
            e.nom = TNomDestination::NomCompagnon(nomPhoto, extensionCompagnon);
            e.presence = presenceCompagnon;
            e.nomLibre = nomPhotoLibre;
        } else {
            const TNomChoisi choix =
                choisir(o_.Renommage.Renomme ? source : compagnon, extensionCompagnon, compagnon,
                        QStringList(), QString());
            if (!choix.Valide()) {
                refuser(compagnon, choix, true);
                return Fin::Continuer;
            }
            nomChange(choix, compagnon);
            e.nom = choix.Nom;
            e.presence = garderCopies && choix.DejaPresent ? presence : TPresence();
            e.nomLibre = !choix.DejaPresent;
            e.progression = taille;
        }
        if (Ecrire(e, raw) == Fin::Arreter)
            return Fin::Arreter;
    }

    if (photo.echec || raw.echec) {
        Echoue(source, raison_);
    } else if (photo.ecrit || raw.ecrit) {
        attente_.last().copie = true;
    } else if (photo.garde || raw.garde) {
        Journal(QStringLiteral("CopyFile=Non ") + source + QStringLiteral(" (déjà copié)"));
        r_.Ignores << source;
    } else {
        // Only RAW files were asked for and this file has none.
        Journal(QStringLiteral("\tPas de fichier RAW pour ") + source);
        r_.Ignores << source;
    }
    return Fin::Continuer;
}

void TThreadCopierPhotos::Travail::Executer() {
    r_.NomThread = o_.Nom;
    r_.RAWDemandes = o_.CopierRAW;
    const QStringList &fichiers = o_.FichiersACopier;
    Journal(QStringLiteral("Début copie de %1 fichiers.").arg(fichiers.size()));
    Journal(QStringLiteral("CopierJPG=%1 CopierRAW=%2 Renomme=%3")
                .arg(OuiNon(o_.CopierJPG), OuiNon(o_.CopierRAW), OuiNon(o_.Renommage.Renomme)));
    Journal(QStringLiteral("Autorotation=%1 DecalDate=%2")
                .arg(OuiNon(o_.Autorotation), OuiNon(o_.Renommage.DecalDate)));
    Journal(QStringLiteral("FaireCopieSauvegarde1=%1 FaireCopieSauvegarde2=%2")
                .arg(OuiNon(o_.FaireCopieSauvegarde1), OuiNon(o_.FaireCopieSauvegarde2)));

    dossiers_ << AvecBarre(o_.RepDest1);
    if (o_.FaireCopieSauvegarde1 && !o_.RepDest2.isEmpty())
        dossiers_ << AvecBarre(o_.RepDest2);
    if (o_.FaireCopieSauvegarde2 && !o_.RepDest3.isEmpty())
        dossiers_ << AvecBarre(o_.RepDest3);

    octetsTotal_ = o_.fTailleFichiersMarques;
    if (octetsTotal_ <= 0)
        for (const QString &fichier : fichiers)
            octetsTotal_ += PathInfo(fichier).size();

    qsizetype i = 0;
    for (const QString &dossier : dossiers_) {
        if (!PathInfo(dossier).isDir()) {
            r_.Erreur =
                QStringLiteral("Le répertoire « %1 » n'existe pas : aucune photo n'a été copiée.")
                    .arg(dossier);
            Journal(r_.Erreur);
            i = fichiers.size();
            r_.NonTraites = fichiers;
        }
    }
    if (o_.Renommage.Renomme && r_.Erreur.isEmpty()) {
        const QString erreur = TNomDestination::ErreurNom(nom_.Exemple());
        if (!erreur.isEmpty()) {
            r_.Erreur = erreur;
            Journal(erreur);
            i = fichiers.size();
            r_.NonTraites = fichiers;
        }
    }
    // A run killed in these folders left its work files there.
    if (r_.Erreur.isEmpty())
        for (const QString &dossier : dossiers_)
            files::RemoveStaleWorkFiles(CheminSysteme(dossier));

    std::optional<LecteurDates> lecteur;
    if (o_.Renommage.Renomme && nom_.MasqueAvecDate() && i < fichiers.size()) {
        lecteur.emplace(nom_, fichiers);
        dates_ = &*lecteur;
    }
    // The next sources are read from their disk while this one is written.
    std::vector<std::filesystem::path> aLire;
    aLire.reserve(std::size_t(fichiers.size() - i));
    for (qsizetype j = i; j < fichiers.size(); ++j)
        aLire.push_back(CheminSysteme(fichiers.at(j)));
    std::optional<files::ReadAhead> lectureAvance(std::in_place, std::move(aLire));
    const qsizetype premier = i;
    Signaler(true);
    for (; i < fichiers.size(); ++i) {
        if (thread_.ArretDemande())
            break;
        const QString &source = fichiers.at(i);
        lectureAvance->At(std::size_t(i - premier));
        index_ = i;
        avancement_ = int(i + 1);
        const PathInfo info(source);
        if (!info.isFile()) {
            const bool dossier = info.isDir();
            Journal((dossier ? QStringLiteral("Dossier, pas un fichier : ")
                             : QStringLiteral("Fichier introuvable : ")) +
                    source);
            Echoue(source, dossier ? RaisonEchecCopie(files::CopyResult::SourceUnreadable, EISDIR)
                                   : QStringLiteral("Fichier source introuvable"));
            r_.JPGOk = false;
            continue;
        }
        const qint64 taille = info.size();
        PathFile lecture(source);
        if (!lecture.open(QIODevice::ReadOnly)) {
            Journal(QStringLiteral("Fichier illisible : ") + source);
            Echoue(source, QStringLiteral("Fichier source illisible"));
            r_.JPGOk = false;
            octetsFaits_ += taille;
            Signaler(false);
            continue;
        }
        lecture.close();
        Fin fin = Fin::Continuer;
        try {
            fin = TraiterFichier(source, taille);
        } catch (const ErreurLectureDate &e) {
            r_.Erreur =
                QStringLiteral("La date de prise de vue de « %1 » n'a pas pu être lue (%2) : "
                               "la copie est arrêtée.")
                    .arg(e.Fichier, e.Message);
            Journal(r_.Erreur);
            Echoue(source, QStringLiteral("Date de prise de vue illisible"));
            r_.JPGOk = false;
            ++i;
            break;
        }
        if (fin == Fin::Arreter) {
            // The file in progress is incomplete when something was written for it.
            if (!attente_.last().elements.isEmpty() || !r_.Erreur.isEmpty())
                Echoue(source, raison_.isEmpty() ? QStringLiteral("Copie interrompue") : raison_);
            else
                r_.NonTraites << source;
            ++i;
            break;
        }
        if (o_.IncrementeIndice)
            nom_.AvancerIndice();
        octetsFaits_ += taille;
        Signaler(false);
        if (lot_.ShouldCommit())
            Valider(false);
    }
    dates_ = nullptr;
    lecteur.reset();
    lectureAvance.reset();
    for (; i < fichiers.size(); ++i)
        r_.NonTraites << fichiers.at(i);
    // What was written is named once on disk, a stop and an error included.
    Valider(true);
    // Names no flush could vouch for: their sources are not copied, whatever stands there.
    QSet<QString> dossiersEnPanne;
    for (const files::CopyBatch::Outcome &issue : lot_.Finish()) {
        const QString destination = PathFromBytes(issue.destination.c_str());
        const QString dossier = PathInfo(destination).absolutePath();
        if (!dossiersEnPanne.contains(dossier)) {
            dossiersEnPanne.insert(dossier);
            const QString message =
                QStringLiteral("Les fichiers copiés dans « %1 » n'ont pas pu être écrits sur le "
                               "disque (%2) : vérifiez-les avant d'effacer les originaux.")
                    .arg(dossier, RaisonErreurSysteme(issue.error));
            Journal(message);
            if (r_.Erreur.isEmpty())
                r_.Erreur = message;
        }
        Journal(QStringLiteral("CopyFile=Non ") + destination + QStringLiteral(" (") +
                RaisonErreurSysteme(issue.error) + QLatin1Char(')'));
        const auto nomme = nommes_.constFind(issue.id);
        if (nomme == nommes_.cend() || nomme->second == GenrePiv)
            continue;
        (nomme->second == GenreRaw ? r_.RAWOk : r_.JPGOk) = false;
        // Neither copied, nor copied under another name, nor a copy made again.
        r_.Copies.removeAll(nomme->first);
        r_.NomsChanges.remove(nomme->first);
        r_.Repares.removeAll(destination);
        Echoue(nomme->first, RaisonErreurSysteme(issue.error));
    }
    r_.Arrete = thread_.ArretDemande() && r_.Erreur.isEmpty();
    // A job in which every file failed did not complete, however far it went.
    const bool toutEchoue = r_.Copies.isEmpty() && r_.Ignores.isEmpty() && !r_.Echecs.isEmpty();
    r_.Termine = r_.NonTraites.isEmpty() && !r_.Arrete && r_.Erreur.isEmpty() && !toutEchoue;
    if (!r_.NonTraites.isEmpty()) {
        r_.JPGOk = false;
        if (o_.CopierRAW)
            r_.RAWOk = false;
    }
    Journal(QStringLiteral("Fin de la copie de %1 fichiers.").arg(fichiers.size()));
    Signaler(true);
    emit thread_.FinTraitement(r_);
}

TThreadCopierPhotos::TThreadCopierPhotos(TOptionsCopie options, QObject *parent)
    : QThread(parent), options_(std::move(options)), sources_(TSourcesNom::Systeme()) {
    qRegisterMetaType<TOnFinTraitement>();
    qRegisterMetaType<TProgressionCopie>();
    copieur_ = [](files::CopyBatch &lot, const QString &source, const QString &destination,
                  files::CopyOptions copie, std::string *erreur, const files::CopyControl &controle,
                  files::CopyBatch::Id *id) {
        return lot.Stage(CheminSysteme(source), CheminSysteme(destination), copie, erreur, controle,
                         id);
    };
}

TThreadCopierPhotos::~TThreadCopierPhotos() {
    Arreter();
    wait();
}

void TThreadCopierPhotos::Arreter() {
    arret_.store(true);
}

void TThreadCopierPhotos::run() {
    Travail travail(*this);
    travail.Executer();
}

} // namespace vistarel::copie
