// Geotagging a list of photos: one fixed position, or per photo the fix of the logger's track
// nearest to its shooting time. Each photo's metadata is loaded, given the position (and the
// subject and author when asked) and saved by the metadata library into a work file beside it;
// the work files of a batch are flushed together, once per disk, and only then renamed over
// the photos (behind their symbolic links, with their owner and mode), and the renames are
// flushed too: a disk that does not confirm them fails those photos. Each photo is locked
// against other edits from its read to its rename. A photo that cannot be read or written, a
// read-only one and one with several hard links are left byte-identical and reported in
// French; a full disk ends the run. The work files a killed run left in a photo's folder are
// removed. A RAW companion gets the same position through the caller's writer (exiftool),
// written as durably as the photo (raw_gps_write.h).
//
// Runs on any thread; the stop flag is read before each photo. No Qt here.
#pragma once

#include "tools/gps/geotag/gps_position.h"
#include "tools/gps/geotag/raw_gps_write.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vistarel::gps {

enum class TModeInjection { PositionFixe, Traces };

struct TOptionsInjection {
    TModeInjection Mode = TModeInjection::PositionFixe;
    TPositionDMS PositionFixe;
    std::filesystem::path DossierTraces;
    // When set, this one track file (CSV, KML or GPX) in place of the folder's daily files.
    std::filesystem::path FichierTrace;
    // Where track tables go when the track's folder refuses them.
    std::filesystem::path DossierTravail;
    // Subtracted from the shooting time (local) to give the GPS time (UTC).
    int DecalageMinutes = 0;
    // A fix counts for a photo shot at most this many seconds before or after it.
    int EcartMaxSecondes = 120;
    std::string Sujet;
    std::string Auteur;
    // RAW companions: looked up with these extensions and given the position by the writer
    // when both are set.
    std::vector<std::string> ExtensionsRaw;
    TEcrivainRaw EcrireRaw;
    // Photos written before their batch is flushed and renamed (bounded by open files).
    std::size_t TailleLot = 128;
};

struct TPhotoGeolocalisee {
    std::filesystem::path Photo;
    TPosition Position; // as written, to 1e-4 seconds of arc
    std::optional<std::filesystem::path> Raw;
};

struct TPhotoRefusee {
    std::filesystem::path Photo;
    std::string Raison; // French
};

struct TBilanInjection {
    // Set when the run could not start (nothing was read or written).
    std::string ErreurGenerale;
    std::vector<TPhotoGeolocalisee> Geolocalisees;
    // No shooting date, no track, no fix near enough, not a JPEG in the track mode.
    std::vector<TPhotoRefusee> Ignorees;
    // Unreadable, damaged, read-only, or a save the library refused or the disk failed (its
    // flush after the rename included).
    std::vector<TPhotoRefusee> Echecs;
    // RAW companions the writer could not give the position (their photo is geolocated).
    std::vector<TPhotoRefusee> EchecsRaw;
    std::vector<std::string> Avertissements;
    // Photos not looked at (the last ones of the list) because the stop was asked or their
    // disk failed (full, read-only, gone).
    std::size_t NonTraitees = 0;
    // In the folder mode: the days whose file photos looked for and did not find, as the
    // file's name without its extension ("20240714" for 2024-07-14 UTC: "20240714.gpx",
    // ".kml" or ".csv"), each once, sorted; and the folder's track files whose name is not a
    // day, which are never read ("Randonnée été.gpx").
    std::vector<std::string> NomsAttendus;
    std::vector<std::string> TracesMalNommees;
};

// Called before each photo with its index and the count, and once at the end with the count.
using TProgressionInjection = std::function<void(std::size_t fait, std::size_t total)>;

TBilanInjection InjecterGPS(const std::vector<std::filesystem::path> &photos,
                            const TOptionsInjection &options,
                            const std::atomic<bool> *arret = nullptr,
                            const TProgressionInjection &progression = {});

// Whether a name ends in ".jpg" or ".jpeg", any case (the photos of the track mode).
bool ExtensionJpeg(const std::filesystem::path &photo);

} // namespace vistarel::gps
