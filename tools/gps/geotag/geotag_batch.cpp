/*
 * Writes a GPS position into the EXIF data of a list of photos, in batches, and reports what
 * became of them. InjecterGPS checks the options, then gives the photos one by one to an
 * Injection, whose Traiter locks the photo and has Preparer write the changed copy to a separate
 * file. These copies wait in a batch until Terminer flushes them, renames them over the photos,
 * flushes again and only then writes the RAW companions. Finir has to close the run, as it
 * completes the last batch and fills in the end of the report.
 */
#include "tools/gps/geotag/geotag_batch.h"

#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_segments.h"
#include "metadata/stream.h"
#include "metadata/tiff_parser.h"
#include "platform/base/atomic_file.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_error.h"
#include "platform/base/file_identity.h"
#include "platform/base/system_error_text.h"
#include "platform/base/work_files.h"
#include "tools/gps/geotag/raw_companion.h"
#include "tools/gps/geotag/track_folder.h"
#include "tools/gps/geotag/track_time.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>

namespace vistarel::gps {

namespace fs = std::filesystem;

namespace {

// A photo whose new file is written and waits for its batch's flush and rename.
struct PhotoEcrite {
    fs::path photo;
    // The decimal value of the degrees, minutes and seconds written to the photo, not the raw fix,
    // so that the RAW companion receives the same rounded position.
    TPosition position;
    // Held from the photo's read to its rename.
    files::EditLock verrou;
    std::unique_ptr<files::AtomicFileWriter> nouveau;
    // Device number from stat; Terminer uses it to find the flush result that applies to this
    // photo.
    dev_t disque = 0;
};

// Why a photo was not written. Traiter starts with echec true, so a path that fills in only the
// reason counts as a failure; passing a photo over has to be said explicitly.
struct Refus {
    bool echec; // else passed over
    std::string raison;
    int code = 0; // the system's error number behind a failure, when there is one
};

// The system's error number behind a failure of the file or metadata layers.
int CodeSysteme(const std::exception &x) {
    // Stream errors carry their number in their own Code(), so they are asked before the general
    // lookup.
    if (const auto *flux = dynamic_cast<const orvex::EStreamError *>(&x))
        return flux->Code();
    return files::SystemErrorCode(x);
}

// The saver of the file's format, the new content written to the output.
void Sauver(orvex::TExifData &exif, orvex::Stream &entree, orvex::Stream &sortie) {
    // The format is judged by the content, not the file name. Each header test moves the read
    // position, so the stream is rewound before every test and again before the save.
    entree.SetPosition(0);
    orvex::TEndianness ordre;
    if (orvex::HasJPEGHeader(entree)) {
        entree.SetPosition(0);
        exif.SaveToJPEGStream(entree, sortie);
    } else if (entree.SetPosition(0), orvex::HasPSDHeader(entree)) {
        entree.SetPosition(0);
        exif.SaveToPSDStream(entree, sortie);
    } else if (entree.SetPosition(0), orvex::TryReadTiffHeader(entree, ordre)) {
        entree.SetPosition(0);
        exif.SaveToTIFFStream(entree, sortie);
    } else {
        throw orvex::EUnsupportedGraphicFormat();
    }
}

orvex::TTiffLongWordFraction Secondes(const TCoordonneeDMS &c) {
    // Seconds as an exact fraction: 123456 ten-thousandths become 123456/10000, that is 12.3456 s.
    return {c.DixMilliemesDeSeconde, 10000};
}

void EcrirePosition(orvex::TExifData &exif, const TPositionDMS &p, const TOptionsInjection &o) {
    orvex::TCustomExifData::TUpdateGuard miseAJour(exif);
    // A GPS directory made here gets its version, as cameras write it.
    if (exif.Sections(orvex::esGPS).Count() == 0) {
        exif.GPSVersion().SetMajor(2);
        exif.GPSVersion().SetMinor(2);
    }
    // Any reference other than 'S' is written as north, and below any other than 'W' as east.
    exif.GPSLatitude().Assign(p.Latitude.Degres, p.Latitude.Minutes, Secondes(p.Latitude),
                              p.Latitude.Reference == 'S' ? orvex::TGPSLatitudeRef::ltSouth
                                                          : orvex::TGPSLatitudeRef::ltNorth);
    exif.GPSLongitude().Assign(p.Longitude.Degres, p.Longitude.Minutes, Secondes(p.Longitude),
                               p.Longitude.Reference == 'W' ? orvex::TGPSLongitudeRef::lnWest
                                                            : orvex::TGPSLongitudeRef::lnEast);
    // An empty subject or author means "leave alone": the photo keeps the one it already has.
    if (!o.Sujet.empty())
        exif.SetSubject(o.Sujet);
    if (!o.Auteur.empty())
        exif.SetAuthor(o.Auteur);
}

std::string HeureUtc(std::int64_t t) {
    // In C++ the remainder keeps the sign, so instants before 1970 need the second step: t = -1
    // gives -1, then 86399, shown as 23:59:59.
    const std::int64_t s = ((t % 86400) + 86400) % 86400;
    return fmt::format("{} {:02}:{:02}:{:02} UTC", DateIso(t), s / 3600, s / 60 % 60, s % 60);
}

// The state of one run. It keeps references to the options and the report, so both must outlive
// it.
class Injection {
public:
    Injection(const TOptionsInjection &o, TBilanInjection &b)
        : options_(o), bilan_(b), compagnons_(o.ExtensionsRaw) {
        // The folder is opened only when no single track file is given. In track mode a photo is
        // therefore matched through either trace_ or traces_, never both.
        if (o.Mode == TModeInjection::Traces && o.FichierTrace.empty())
            traces_.emplace(o.DossierTraces, o.DossierTravail);
    }

    // Reads the one track file of the options; false with the reason in the report.
    bool ChargerFichierTrace() {
        std::string erreur;
        // The run must not go on when this fails: with neither trace_ nor traces_ set,
        // PositionPhoto would use an empty optional.
        trace_ = LireTrace(options_.FichierTrace, &erreur, &bilan_.Avertissements);
        if (!trace_)
            bilan_.ErreurGenerale = erreur;
        return trace_.has_value();
    }

    // False when the photo failed for a reason that concerns its whole disk (full, read-only,
    // gone): the run then stops, since every later photo would fail the same way.
    bool Traiter(const fs::path &photo) {
        Refus refus{true, {}};
        // Another edit of the photo is under way: the batch's photos are renamed (and their
        // locks let go) before this one waits, so that two batches never wait for each other.
        files::EditLock verrou(photo, false);
        if (verrou.busy()) {
            Terminer();
            verrou = files::EditLock(photo);
        }
        // The lock goes along with the photo: into the PhotoEcrite on success, or released when
        // Preparer returns on a refusal.
        auto ecrite = Preparer(photo, std::move(verrou), refus);
        if (ecrite) {
            lot_.push_back(std::move(*ecrite));
            // A TailleLot of 0 acts as 1: each photo is then flushed and renamed on its own.
            if (lot_.size() >= std::max<std::size_t>(1, options_.TailleLot))
                Terminer();
            return true;
        }
        (refus.echec ? bilan_.Echecs : bilan_.Ignorees).push_back({photo, refus.raison});
        // Only a failure can stop the run, never a photo passed over. Photos already waiting in
        // the batch are still completed by Finir.
        return !(refus.echec && files::IsDiskWideError(refus.code));
    }

    // Flushes and renames the photos written so far, flushes the renames, then writes their
    // RAW companions.
    void Terminer() {
        // The contents must be on the disk before the renames; otherwise a power cut could leave a
        // photo's name on a file whose data was never stored. With an empty batch the whole method
        // does nothing.
        const auto erreursDisque = FlushParDisque(lot_);
        std::vector<PhotoEcrite *> remplacees;
        for (PhotoEcrite &e : lot_) {
            // The key is always there, since FlushParDisque has just made an entry for each disk
            // of this same batch.
            const std::string &erreur = erreursDisque.at(e.disque);
            if (!erreur.empty()) {
                bilan_.Echecs.push_back(
                    {e.photo, fmt::format("Le disque n'a pas pu enregistrer la nouvelle version "
                                          "de la photo ({}) : elle n'est pas modifiée.",
                                          erreur)});
                // Dropping the writer without a commit gives up the new file; the photo keeps its
                // old content.
                e.nouveau.reset();
                continue;
            }
            try {
                e.nouveau->commit();
                remplacees.push_back(&e);
            } catch (const std::exception &x) {
                bilan_.Echecs.push_back(
                    {e.photo, fmt::format("La photo ne peut pas être remplacée par sa nouvelle "
                                          "version ({}) : elle n'est pas modifiée.",
                                          x.what())});
                e.nouveau.reset();
            }
        }
        // The renames on the disk before anyone is told the photos are geotagged.
        std::vector<PhotoEcrite> renommees;
        // The pointers lead into lot_, so the moves must come before the clear. Clearing then lets
        // go of the locks of the photos that failed.
        for (PhotoEcrite *e : remplacees)
            renommees.push_back(std::move(*e));
        lot_.clear();
        const auto erreursRenommage = FlushParDisque(renommees);
        for (PhotoEcrite &e : renommees) {
            // The photo's edit ends with its rename: its RAW companion is another file.
            e.verrou = files::EditLock();
            if (const std::string &erreur = erreursRenommage.at(e.disque); !erreur.empty()) {
                bilan_.Echecs.push_back(
                    {e.photo, fmt::format("La nouvelle version de la photo est en place, mais le "
                                          "disque n'a pas confirmé son enregistrement ({}).",
                                          erreur)});
                // The photo is listed as a failure although its new version is in place, and its
                // RAW companion is left alone.
                continue;
            }
            TPhotoGeolocalisee g{e.photo, e.position, std::nullopt};
            if (options_.EcrireRaw) {
                g.Raw = compagnons_.Compagnon(e.photo);
                if (g.Raw) {
                    // Links are followed so that the folder swept is the one where the RAW file
                    // really lies. Sweeping and repairing come before the write, so that leftovers
                    // of an earlier run are dealt with first.
                    nettoyage_.Sweep(files::FolderOf(files::FollowLinks(*g.Raw)));
                    if (std::string note = ReparerRestesExiftool(*g.Raw); !note.empty())
                        bilan_.Avertissements.push_back(std::move(note));
                    if (std::string raison =
                            EcrireRawDurablement(*g.Raw, e.position, options_.EcrireRaw);
                        !raison.empty())
                        bilan_.EchecsRaw.push_back({*g.Raw, std::move(raison)});
                }
            }
            // Reached even when the RAW companion failed: that failure has its own list, and the
            // photo itself is done.
            bilan_.Geolocalisees.push_back(std::move(g));
        }
    }

    void Finir() {
        // The last batch is usually not full, so Traiter has not completed it; without this call
        // its photos would be written but never renamed.
        Terminer();
        if (traces_)
            for (const std::string &a : traces_->Avertissements())
                bilan_.Avertissements.push_back(a);
        bilan_.NomsAttendus.assign(nomsAttendus_.begin(), nomsAttendus_.end());
        // Files named otherwise are worth a word only when a day's file was missed.
        if (traces_ && !nomsAttendus_.empty())
            bilan_.TracesMalNommees = traces_->TracesMalNommees();
    }

private:
    // One flush (syncfs) of each disk the photos lie on: the French reason of each disk's
    // failure, empty for a disk that confirmed.
    static std::map<dev_t, std::string> FlushParDisque(const std::vector<PhotoEcrite> &photos) {
        std::map<dev_t, std::string> erreurs;
        for (const PhotoEcrite &e : photos) {
            if (erreurs.count(e.disque))
                continue;
            // The first photo met on a disk stands for all the others there: three photos on two
            // disks cost two flushes. Links are followed because a link may lie on another disk
            // than its target, and the device number from stat is the target's.
            const int code = files::FlushFileSystemOf(files::FolderOf(files::FollowLinks(e.photo)));
            erreurs[e.disque] = code == 0 ? "" : files::SystemErrorText(code);
        }
        return erreurs;
    }

    std::optional<TPositionDMS> PositionPhoto(orvex::TExifData &exif, Refus &refus) {
        if (options_.Mode == TModeInjection::PositionFixe)
            return options_.PositionFixe;
        const orvex::TDateTimeTagValue date = exif.DateTimeOriginal();
        const auto locale = date.MissingOrInvalid() ? std::nullopt : SecondesDeDateExif(date);
        if (!locale) {
            refus = {false, "La photo n'a pas de date de prise de vue."};
            return std::nullopt;
        }
        // The camera's clock shows local time: a photo taken at 14:00 with an offset of 120
        // minutes gives 14:00 - 7200 s = 12:00 UTC.
        const std::int64_t utc = *locale - std::int64_t(options_.DecalageMinutes) * 60;
        // Track times keep their milliseconds: a fix 120.2 s away is not within 120 s.
        const std::int64_t utcMs = utc * 1000;
        const std::int64_t ecartMs = std::int64_t(options_.EcartMaxSecondes) * 1000;
        const auto point =
            trace_ ? trace_->PlusProche(utcMs, ecartMs) : traces_->Chercher(utcMs, ecartMs);
        if (!point) {
            // Two different refusals: the day's track exists but has no fix near enough, or the
            // folder has no track for that day. A single given file always falls under the first.
            if (trace_ || traces_->JourPresent(utc)) {
                refus = {false, fmt::format("Aucune position de la trace à moins de {} s de sa "
                                            "prise de vue ({}).",
                                            options_.EcartMaxSecondes, HeureUtc(utc))};
            } else {
                // The day's file is found by its name only: say which name was looked for.
                const std::string jour = NomJour(utc);
                nomsAttendus_.insert(jour);
                refus = {false, fmt::format("Aucun fichier de trace pour le jour de sa prise de "
                                            "vue ({}) : le dossier devrait contenir « {}.gpx », "
                                            "« {}.kml » ou « {}.csv ».",
                                            HeureUtc(utc), jour, jour, jour)};
            }
            return std::nullopt;
        }
        return PositionDMS({point->Latitude, point->Longitude});
    }

    std::optional<PhotoEcrite> Preparer(const fs::path &photo, files::EditLock verrou,
                                        Refus &refus) {
        // This test goes by the extension, before the file is opened. With a fixed position, the
        // content alone decides whether the format is accepted.
        if (options_.Mode == TModeInjection::Traces && !ExtensionJpeg(photo)) {
            refus = {false, "Seules les photos JPEG sont géolocalisées par les traces."};
            return std::nullopt;
        }
        struct stat etat {};
        // stat follows links, so a link to a photo is accepted; folders, pipes and devices are
        // not.
        if (::stat(photo.c_str(), &etat) != 0 || !S_ISREG(etat.st_mode)) {
            refus.raison = "La photo n'existe pas ou ne peut pas être lue.";
            return std::nullopt;
        }
        // A read-only photo stays as it is, even for a user whose rights would let the
        // replacement through; so does one whose owner or other names would not be kept.
        if (std::string raison = files::EditRefusal(photo); !raison.empty()) {
            refus.raison = std::move(raison);
            return std::nullopt;
        }
        // The work files a killed run left in the photo's folder go first.
        nettoyage_.Sweep(files::FollowLinks(photo).parent_path());
        // The photo is only read here, and the new content goes to another file. The handlers run
        // from the particular to the general, since std::exception placed earlier would hide the
        // more precise messages. On an exception the PhotoEcrite is destroyed, which drops its
        // uncommitted file.
        try {
            orvex::TFileStream entree(photo, orvex::TFileStream::Mode::Read);
            orvex::TExifData exif;
            if (!exif.LoadFromGraphic(entree)) {
                refus.raison = "Ce fichier n'est ni un JPEG, ni un TIFF, ni un PSD.";
                return std::nullopt;
            }
            const auto position = PositionPhoto(exif, refus);
            if (!position)
                return std::nullopt;
            EcrirePosition(exif, *position, options_);
            PhotoEcrite e;
            e.photo = photo;
            e.verrou = std::move(verrou);
            e.position = position->Decimale();
            e.disque = etat.st_dev;
            e.nouveau = std::make_unique<files::AtomicFileWriter>(photo);
            // The commit does not flush by itself because Terminer flushes the whole batch once
            // per disk. A photo must therefore never be committed without passing through that
            // flush.
            e.nouveau->setFlushOnCommit(false);
            {
                // The stream works on a duplicate descriptor, so closing it leaves the writer's
                // own one open for the commit. The inner block ends the stream before the photo
                // joins the batch.
                orvex::TFileStream sortie(::dup(e.nouveau->fd()));
                Sauver(exif, entree, sortie);
                // Ends the file at the last byte written, so nothing can remain after it.
                sortie.SetSize(sortie.Position());
            }
            return e;
        } catch (const orvex::EExifSaveRefused &x) {
            refus.raison = fmt::format("La photo ne peut pas être modifiée sans perte de données "
                                       "({}) : elle n'est pas modifiée.",
                                       x.FrenchMessage());
        } catch (const orvex::EWriteError &x) {
            refus.raison = fmt::format("La nouvelle version de la photo ne peut pas être écrite "
                                       "({}) : elle n'est pas modifiée.",
                                       x.what());
            // The number lets Traiter recognise a trouble of the whole disk, such as a full one,
            // and stop the run.
            refus.code = x.Code();
        } catch (const orvex::EStreamError &x) {
            refus.raison = fmt::format("La photo ne peut pas être lue ({}).", x.what());
            refus.code = x.Code();
        } catch (const files::FileError &x) {
            refus.raison = fmt::format("La nouvelle version de la photo ne peut pas être écrite "
                                       "({}) : elle n'est pas modifiée.",
                                       x.what());
            refus.code = x.code().value();
        } catch (const std::exception &x) {
            refus.raison = fmt::format("La photo est endommagée ou ne peut pas être écrite ({}) : "
                                       "elle n'est pas modifiée.",
                                       x.what());
            refus.code = CodeSysteme(x);
        }
        return std::nullopt;
    }

    const TOptionsInjection &options_;
    TBilanInjection &bilan_;
    TCompagnonsRaw compagnons_;
    std::optional<TDossierTraces> traces_;
    std::optional<TTraceJour> trace_;
    // Photos written but not yet renamed, with their locks held; emptied by Terminer alone.
    std::vector<PhotoEcrite> lot_;
    files::StaleWorkFileSweeper nettoyage_;
    std::set<std::string> nomsAttendus_;
};

} // namespace

bool ExtensionJpeg(const fs::path &photo) {
    std::string ext = photo.extension().string();
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // can hold in accented names. "IMG_1.JPG" gives ".jpg".
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg";
}

TBilanInjection InjecterGPS(const std::vector<fs::path> &photos, const TOptionsInjection &options,
                            const std::atomic<bool> *arret,
                            const TProgressionInjection &progression) {
    TBilanInjection bilan;
    // All the checks on the options come before the first photo is opened, so a general error
    // means that no photo was touched.
    if (options.Mode == TModeInjection::PositionFixe &&
        !PositionValide(options.PositionFixe.Decimale())) {
        bilan.ErreurGenerale = "La position GPS donnée n'est pas valide : aucune photo n'est "
                               "modifiée.";
        return bilan;
    }
    if (options.Mode == TModeInjection::Traces) {
        std::error_code ec;
        // A single track file takes precedence, and the folder is then not even checked. With the
        // error code, a folder that cannot be examined counts as missing instead of throwing.
        if (options.FichierTrace.empty() &&
            (options.DossierTraces.empty() || !fs::is_directory(options.DossierTraces, ec))) {
            bilan.ErreurGenerale = fmt::format("Le dossier des fichiers de position « {} » "
                                               "n'existe pas.",
                                               options.DossierTraces.string());
            return bilan;
        }
        // Zero is allowed and asks for a fix at the very second of the photo.
        if (options.EcartMaxSecondes < 0) {
            bilan.ErreurGenerale = "L'écart maximal entre une photo et sa position doit être "
                                   "positif.";
            return bilan;
        }
    }
    Injection injection(options, bilan);
    if (options.Mode == TModeInjection::Traces && !options.FichierTrace.empty() &&
        !injection.ChargerFichierTrace())
        return bilan;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (arret && arret->load()) {
            // Photo i has not been started, so it is counted: a stop at i = 3 of 10 leaves 7.
            bilan.NonTraitees = photos.size() - i;
            break;
        }
        if (progression)
            progression(i, photos.size());
        if (!injection.Traiter(photos[i])) {
            // Photo i is already in the report as a failure, so it is not counted again: at i = 3
            // of 10, 6 are left.
            bilan.NonTraitees = photos.size() - i - 1;
            break;
        }
    }
    // Also runs after a stop or a disk failure, so that photos already written are still renamed
    // and reported.
    injection.Finir();
    // The last call gives the number really handled: 10 photos with 7 left give 3 of 10, not a
    // full bar.
    if (progression)
        progression(photos.size() - bilan.NonTraitees, photos.size());
    return bilan;
}

} // namespace vistarel::gps
