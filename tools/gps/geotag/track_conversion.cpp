/*
 * Reads GPX and KML tracks into rows of text (time, longitude, latitude, altitude) and can save
 * them as a CSV table. The file readers load the bytes and hand them to the text readers, which
 * parse them through Charger, check the root element and collect the points in document order.
 * Failures travel in lecture.Erreur, while a KML track that is skipped only adds a warning. The
 * two conversions end in Convertir, which writes a table only when there is no error and at least
 * one row. Values are copied as text and are not checked as numbers or dates.
 */
#include "tools/gps/geotag/track_conversion.h"

#include "tools/table/mem_table/mem_table.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <sstream>

namespace vistarel::gps {

namespace {

// A day's track is a few megabytes; anything far larger is not a track.
constexpr std::uintmax_t kTailleMaxTrace = 512ull << 20;

std::string Nom(const std::filesystem::path &p) {
    return p.filename().string();
}

// The element's name without its namespace prefix.
const char *NomLocal(const pugi::xml_node &n) {
    const char *nom = n.name();
    const char *deuxPoints = std::strrchr(nom, ':');
    return deuxPoints ? deuxPoints + 1 : nom;
}

// Only the local name counts: "gx:Track" and "Track" both match "Track", and the namespace address
// behind the prefix is not looked at. The node type is tested first so that only elements match.
bool Est(const pugi::xml_node &n, const char *nomLocal) {
    return n.type() == pugi::node_element && std::strcmp(NomLocal(n), nomLocal) == 0;
}

// Why the XML parser refused the text, in the user's words rather than the parser's.
const char *RaisonXml(pugi::xml_parse_status etat) {
    switch (etat) {
    case pugi::status_ok:
        return "aucune erreur";
    case pugi::status_file_not_found:
    case pugi::status_io_error:
        return "le fichier ne peut pas être lu";
    case pugi::status_out_of_memory:
        return "mémoire insuffisante pour le lire";
    case pugi::status_unrecognized_tag:
        return "balise non reconnue";
    case pugi::status_bad_pi:
        return "instruction de traitement mal formée";
    case pugi::status_bad_comment:
        return "commentaire mal formé";
    case pugi::status_bad_cdata:
        return "section CDATA mal formée";
    case pugi::status_bad_doctype:
        return "déclaration de type de document mal formée";
    case pugi::status_bad_pcdata:
        return "texte mal formé";
    case pugi::status_bad_start_element:
        return "balise d'ouverture mal formée";
    case pugi::status_bad_attribute:
        return "attribut mal formé";
    case pugi::status_bad_end_element:
        return "balise de fermeture mal formée";
    case pugi::status_end_element_mismatch:
        return "balise de fermeture sans balise d'ouverture correspondante, ou fichier "
               "tronqué";
    case pugi::status_no_document_element:
        return "aucun élément : le fichier est vide ou ne contient pas de XML";
    default:
        return "contenu illisible";
    }
}

// Gives the first match, or a null node when there is none; Texte turns that null node into an
// empty string, so callers need no test of their own.
pugi::xml_node Enfant(const pugi::xml_node &parent, const char *nomLocal) {
    for (pugi::xml_node n : parent.children())
        if (Est(n, nomLocal))
            return n;
    return {};
}

std::string SansBlancs(std::string_view t) {
    const char *blancs = " \t\r\n";
    const size_t debut = t.find_first_not_of(blancs);
    if (debut == std::string_view::npos)
        return {};
    const size_t fin = t.find_last_not_of(blancs);
    return std::string(t.substr(debut, fin - debut + 1));
}

std::string Texte(const pugi::xml_node &n) {
    return n ? SansBlancs(n.text().get()) : std::string();
}

// A missing attribute and an empty one give the same empty string, which is why the point readers
// test only for emptiness.
std::string Attribut(const pugi::xml_node &n, const char *nomLocal) {
    for (pugi::xml_attribute a : n.attributes()) {
        const char *nom = a.name();
        const char *deuxPoints = std::strrchr(nom, ':');
        if (std::strcmp(deuxPoints ? deuxPoints + 1 : nom, nomLocal) == 0)
            return SansBlancs(a.value());
    }
    return {};
}

// Reads the file into memory; false with the reason in lecture.Erreur.
bool LireOctets(const std::filesystem::path &source, std::string &octets, TLectureTrace &lecture) {
    std::error_code ec;
    const auto taille = std::filesystem::file_size(source, ec);
    // file_size returns the largest possible value when it fails, so the error code is tested
    // first; otherwise a missing file would be reported as too large. The check also comes before
    // the buffer is allocated.
    if (!ec && taille > kTailleMaxTrace) {
        lecture.Erreur = fmt::format("Le fichier de trace « {} » est trop grand pour une trace "
                                     "GPS.",
                                     Nom(source));
        return false;
    }
    std::ifstream in(source, std::ios::binary);
    // This must stay ahead of the resize below, which would otherwise ask for that failure value
    // as a length.
    if (ec || !in) {
        lecture.Erreur =
            fmt::format("Le fichier de trace « {} » ne peut pas être lu.", Nom(source));
        return false;
    }
    octets.resize(size_t(taille));
    // A file that became shorter since its size was taken makes the read fail and is refused
    // rather than parsed with a tail of zero bytes. An empty file passes here and is refused by
    // the parser, which finds no element.
    if (!in.read(octets.data(), std::streamsize(octets.size()))) {
        lecture.Erreur =
            fmt::format("Le fichier de trace « {} » ne peut pas être lu.", Nom(source));
        return false;
    }
    return true;
}

// Parses the text; false with the reason in lecture.Erreur.
bool Charger(std::string_view octets, const std::string &nom, pugi::xml_document &doc,
             TLectureTrace &lecture) {
    // The document type is parsed only to be refused: no DTD of a track file is ever used.
    const auto resultat =
        doc.load_buffer(octets.data(), octets.size(), pugi::parse_default | pugi::parse_doctype);
    if (!resultat) {
        lecture.Erreur = fmt::format("Le fichier de trace « {} » n'est pas un fichier XML valide "
                                     "(octet {}) : {}.",
                                     nom, resultat.offset, RaisonXml(resultat.status));
        return false;
    }
    // pugixml leaves the document type out of the tree unless parse_doctype is given, so this loop
    // depends on that flag: without it the declaration would go unnoticed.
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_doctype) {
            lecture.Erreur = fmt::format("Le fichier de trace « {} » déclare un type de document "
                                         "(DOCTYPE) : il est refusé par sécurité.",
                                         nom);
            return false;
        }
    }
    return true;
}

// The order of the tests decides the message: a read or parse error also leaves the rows empty,
// and would be reported as a track without dated positions if the second test came first.
bool Convertir(const TLectureTrace &lecture, const std::filesystem::path &source,
               const std::filesystem::path &table, std::string *erreur) {
    auto echec = [&](std::string texte) {
        if (erreur)
            *erreur = std::move(texte);
        return false;
    };
    if (!lecture.Erreur.empty())
        return echec(lecture.Erreur);
    if (lecture.Lignes.empty())
        return echec(fmt::format("Le fichier de trace « {} » ne contient aucune position datée.",
                                 Nom(source)));
    TMemTable t;
    RemplirTableTrace(t, lecture.Lignes);
    if (!t.SaveToCSVFile(table))
        return echec(fmt::format("La table « {} » ne peut pas être écrite : {}", table.string(),
                                 t.TableErrorComment));
    return true;
}

} // namespace

// The result made here serves only to carry a read error; after a good read the text reader starts
// its own, and the file's name goes along for its messages.
TLectureTrace LireGpx(const std::filesystem::path &source) {
    TLectureTrace lecture;
    std::string octets;
    if (!LireOctets(source, octets, lecture))
        return lecture;
    return LireGpxTexte(octets, Nom(source));
}

TLectureTrace LireGpxTexte(std::string_view octets, const std::string &nom) {
    TLectureTrace lecture;
    pugi::xml_document doc;
    if (!Charger(octets, nom, doc, lecture))
        return lecture;
    const pugi::xml_node gpx = doc.document_element();
    if (!Est(gpx, "gpx")) {
        lecture.Erreur = fmt::format("Le fichier « {} » n'est pas un fichier GPX.", nom);
        return lecture;
    }
    // Only points under trk, trkseg and trkpt are taken, so waypoints and routes give no rows.
    // Tracks and segments are joined one after the other, with nothing in the rows to mark where
    // one ends.
    for (pugi::xml_node trk : gpx.children()) {
        if (!Est(trk, "trk"))
            continue;
        for (pugi::xml_node seg : trk.children()) {
            if (!Est(seg, "trkseg"))
                continue;
            for (pugi::xml_node pt : seg.children()) {
                if (!Est(pt, "trkpt"))
                    continue;
                TLigneTrace l{Texte(Enfant(pt, "time")), Attribut(pt, "lon"), Attribut(pt, "lat"),
                              Texte(Enfant(pt, "ele"))};
                // Time, longitude and latitude are required, and a point lacking one is dropped
                // without a warning. A missing altitude is accepted and leaves that column empty.
                if (!l.Temps.empty() && !l.Longitude.empty() && !l.Latitude.empty())
                    lecture.Lignes.push_back(std::move(l));
            }
        }
    }
    return lecture;
}

TLectureTrace LireKml(const std::filesystem::path &source) {
    TLectureTrace lecture;
    std::string octets;
    if (!LireOctets(source, octets, lecture))
        return lecture;
    return LireKmlTexte(octets, Nom(source));
}

TLectureTrace LireKmlTexte(std::string_view octets, const std::string &nom) {
    TLectureTrace lecture;
    pugi::xml_document doc;
    if (!Charger(octets, nom, doc, lecture))
        return lecture;
    if (!Est(doc.document_element(), "kml")) {
        lecture.Erreur = fmt::format("Le fichier « {} » n'est pas un fichier KML.", nom);
        return lecture;
    }
    // Every gx:Track in document order, wherever it stands (inside a gx:MultiTrack too).
    std::vector<pugi::xml_node> pistes;
    // A local struct cannot use the function's variables, so the walker is given a pointer to the
    // list. Returning true keeps the traversal going; the nodes stored are handles into doc and
    // are valid only while it lives.
    struct Chercheur : pugi::xml_tree_walker {
        std::vector<pugi::xml_node> *pistes;
        bool for_each(pugi::xml_node &n) override {
            if (Est(n, "Track"))
                pistes->push_back(n);
            return true;
        }
    } chercheur;
    chercheur.pistes = &pistes;
    doc.traverse(chercheur);
    for (const pugi::xml_node &piste : pistes) {
        // Dates and positions are separate siblings, so each kind is gathered before pairing.
        // Empty elements are kept to hold their rank: with three dates, the second empty, and
        // three positions, points one and three still pair correctly and only the second is
        // dropped below.
        std::vector<std::string> dates, coordonnees;
        for (pugi::xml_node n : piste.children()) {
            if (Est(n, "when"))
                dates.push_back(Texte(n));
            else if (Est(n, "coord"))
                coordonnees.push_back(Texte(n));
        }
        // The n-th date goes with the n-th position; lists that do not pair up cannot be
        // trusted at all.
        if (dates.size() != coordonnees.size()) {
            lecture.Avertissements.push_back(
                fmt::format("Une piste du fichier « {} » a {} dates pour {} positions : elle est "
                            "ignorée.",
                            nom, dates.size(), coordonnees.size()));
            // Only this track is given up; the file's other tracks still give their rows.
            continue;
        }
        for (size_t i = 0; i < dates.size(); ++i) {
            std::istringstream champs(coordonnees[i]);
            TLigneTrace l;
            l.Temps = dates[i];
            // The text holds longitude, latitude and altitude in that order, separated by blanks:
            // "2.2945 48.8584 35" gives longitude 2.2945, latitude 48.8584 and altitude 35. With
            // only two values the altitude stays empty and the row is still kept.
            champs >> l.Longitude >> l.Latitude >> l.Altitude;
            if (!l.Temps.empty() && !l.Longitude.empty() && !l.Latitude.empty())
                lecture.Lignes.push_back(std::move(l));
        }
    }
    return lecture;
}

void RemplirTableTrace(TMemTable &table, const std::vector<TLigneTrace> &lignes) {
    table.Init();
    // Assigned as one character: GCC 12 warns wrongly (-Wrestrict) on the literal.
    table.CSVSeparator.assign(1, ',');
    // The column numbers used below start at 1 and follow this order, so a field added, removed or
    // moved here needs the same change in the SetDataByIndex calls.
    for (const char *champ : {"time", "lon", "lat", "elevation"})
        table.AddField(champ);
    for (const TLigneTrace &l : lignes) {
        table.AddRow();
        table.SetDataByIndex(1, l.Temps);
        table.SetDataByIndex(2, l.Longitude);
        table.SetDataByIndex(3, l.Latitude);
        table.SetDataByIndex(4, l.Altitude);
    }
}

bool ConvertirKmlEnCsv(const std::filesystem::path &source, const std::filesystem::path &table,
                       std::string *erreur) {
    // LireKml opens and parses the file; source is passed again only to name it in the messages.
    return Convertir(LireKml(source), source, table, erreur);
}

bool ConvertirGpxEnCsv(const std::filesystem::path &source, const std::filesystem::path &table,
                       std::string *erreur) {
    return Convertir(LireGpx(source), source, table, erreur);
}

} // namespace vistarel::gps
