// The logger's track files (KML and GPX) read as rows of the day's track table, and that
// table written as CSV ("time,lon,lat,elevation", the values as they stood in the source).
// XML goes through pugixml without any DTD: a file that declares a document type is refused,
// and entities other than XML's five and character references are never expanded. No Qt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TMemTable;

namespace vistarel::gps {

// One position of a track as written in its file.
struct TLigneTrace {
    std::string Temps;
    std::string Longitude;
    std::string Latitude;
    std::string Altitude;
};

struct TLectureTrace {
    std::vector<TLigneTrace> Lignes;
    // Empty when the file was read; otherwise why it was refused, in French. A track that is
    // read but holds no dated position has no rows and no error.
    std::string Erreur;
    // Parts of the file passed over (a KML track whose dates and positions do not pair up).
    std::vector<std::string> Avertissements;
};

// Every "trkpt" of every "trkseg" of every "trk" of a GPX file, in document order; points
// without a time, a latitude or a longitude are passed over.
TLectureTrace LireGpx(const std::filesystem::path &source);
// Every "when" / "gx:coord" pair of every "gx:Track" of a KML file ("lon lat alt").
TLectureTrace LireKml(const std::filesystem::path &source);
// The same from the file's bytes; nom names the file in the messages.
TLectureTrace LireGpxTexte(std::string_view octets, const std::string &nom);
TLectureTrace LireKmlTexte(std::string_view octets, const std::string &nom);

// The table "time,lon,lat,elevation" of the rows, with "," as its separator.
void RemplirTableTrace(TMemTable &table, const std::vector<TLigneTrace> &lignes);

// The converters of the injection window: the track table of the source written to `table`
// (atomically). False, with the reason in *erreur, when the source cannot be read, holds no
// position (nothing is then written) or the table cannot be written.
bool ConvertirKmlEnCsv(const std::filesystem::path &source, const std::filesystem::path &table,
                       std::string *erreur = nullptr);
bool ConvertirGpxEnCsv(const std::filesystem::path &source, const std::filesystem::path &table,
                       std::string *erreur = nullptr);

} // namespace vistarel::gps
