// The logger's GPX and KML files as track tables, against Python's xml.etree reading of the
// same files (every track and segment, namespaces, indentation, CR LF line ends); the written
// CSV against Python's csv module; hostile XML refused.
#include "tests/support/test_support.h"
#include "tools/gps/geotag/track_conversion.h"
#include "tools/table/mem_table/mem_table.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace gps = vistarel::gps;

// Prints the rows "time|lon|lat|ele" that the file holds as xml.etree reads it: GPX trkpt of
// every trk/trkseg with time, lat and lon; KML when/coord pairs of every gx:Track.
// Each argument is "etree:FILE" or "csv:FILE" (the table's rows by Python's csv module); the
// answers are printed one after the other, each after a line "== FILE".
const char *const kOracle = R"PY(
import csv, sys, xml.etree.ElementTree as ET
def etree(path):
  root = ET.parse(path).getroot()
  local = lambda e: e.tag.rsplit('}', 1)[-1]
  def child(e, name):
      for c in e:
          if local(c) == name:
              return (c.text or '').strip()
      return ''
  rows = []
  if local(root) == 'gpx':
      for trk in [c for c in root if local(c) == 'trk']:
          for seg in [c for c in trk if local(c) == 'trkseg']:
              for pt in [c for c in seg if local(c) == 'trkpt']:
                  row = (child(pt, 'time'), pt.get('lon', '').strip(), pt.get('lat', '').strip(), child(pt, 'ele'))
                  if row[0] and row[1] and row[2]:
                      rows.append(row)
  else:
      for track in [e for e in root.iter() if local(e) == 'Track']:
          whens = [(c.text or '').strip() for c in track if local(c) == 'when']
          coords = [(c.text or '').split() for c in track if local(c) == 'coord']
          if len(whens) != len(coords):
              continue
          for w, c in zip(whens, coords):
              c = c + [''] * 3
              if w and c[0] and c[1]:
                  rows.append((w, c[0], c[1], c[2]))
  return rows
def table(path):
  with open(path, newline='') as f:
    rows = list(csv.reader(f))
  assert rows[0] == ['time', 'lon', 'lat', 'elevation'], rows[0]
  return rows[1:]
for arg in sys.argv[1:]:
  kind, path = arg.split(':', 1)
  print('== ' + path)
  for r in (etree if kind == 'etree' else table)(path):
    print('|'.join(r))
)PY";

std::string Lignes(const std::vector<gps::TLigneTrace> &lignes) {
    std::string texte;
    for (const auto &l : lignes)
        texte += l.Temps + "|" + l.Longitude + "|" + l.Latitude + "|" + l.Altitude + "\n";
    return texte;
}

// Python's answers by file ("etree:FILE", "csv:FILE"), in one run.
std::map<std::string, std::string> Python(const std::vector<std::string> &demandes) {
    std::vector<std::string> argv{"python3", "-c", kOracle};
    argv.insert(argv.end(), demandes.begin(), demandes.end());
    const auto r = RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> reponses;
    std::istringstream lignes(r.out);
    size_t i = 0;
    std::string *courante = nullptr;
    for (std::string ligne; std::getline(lignes, ligne);) {
        if (ligne.rfind("== ", 0) == 0 && i < demandes.size())
            courante = &reponses[demandes[i++]];
        else if (courante)
            *courante += ligne + "\n";
    }
    return reponses;
}

struct CasXml {
    const char *nom;
    const char *contenu;
    size_t lignes; // rows the file holds
};

const CasXml kCas[] = {
    // Two tracks, the first of two segments (a logger restarted): every point counts.
    {"segments.gpx",
     "<?xml version=\"1.0\"?>\r\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">"
     "\r\n <trk><trkseg>\r\n  <trkpt lat=\"45.1\" lon=\"5.1\"><ele>10</ele>"
     "<time>2024-06-01T08:00:00Z</time></trkpt>\r\n </trkseg><trkseg>\r\n"
     "  <trkpt lon=\"5.2\" lat=\"45.2\"><time> 2024-06-01T09:00:00Z </time></trkpt>\r\n"
     "  <trkpt lat=\"45.25\"><time>2024-06-01T09:00:05Z</time></trkpt>\r\n"
     " </trkseg></trk>\r\n <trk><name>b</name><trkseg><trkpt lat=\"-45.3\" lon=\"-5.3\">"
     "<time>2024-06-01T10:00:00.250+02:00</time><ele>-3.5</ele></trkpt></trkseg></trk>\r\n</gpx>",
     3},
    // A prefixed namespace, GPX 1.0, Latin-1 text around the points, CDATA in a time.
    {"prefixe.gpx",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<g:gpx xmlns:g=\"http://www.topografix.com/"
     "GPX/1/0\"><g:trk><g:name>caf\xe9</g:name><g:trkseg><g:trkpt lat=\"1.5\" lon=\"2.5\">"
     "<g:time><![CDATA[2024-06-01T08:00:00Z]]></g:time></g:trkpt></g:trkseg></g:trk></g:gpx>",
     1},
    // GPSLogger's KML, indented, with CR LF.
    {"indentee.kml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\""
     " xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\r\n  <Document>\r\n    <Placemark>\r\n"
     "      <gx:Track>\r\n        <when>2024-06-01T08:00:00Z</when>\r\n"
     "        <gx:coord>5.1 45.1 100</gx:coord>\r\n        <when>2024-06-01T08:00:05Z</when>\r\n"
     "        <gx:coord>  5.2   45.2  </gx:coord>\r\n      </gx:Track>\r\n    </Placemark>\r\n"
     "  </Document>\r\n</kml>\r\n",
     2},
    // All dates first, then all positions, in a multi-track; a track whose lists do not pair
    // up is passed over.
    {"multipiste.kml",
     "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">"
     "<Folder><gx:MultiTrack><gx:Track><when>2024-06-01T08:00:00Z</when><when>2024-06-01T08:01:"
     "00Z</when><gx:coord>1 2 3</gx:coord><gx:coord>4 5 6</gx:coord></gx:Track><gx:Track><when>"
     "2024-06-01T09:00:00Z</when><gx:coord>7 8 9</gx:coord><gx:coord>1 1 1</gx:coord></gx:Track>"
     "</gx:MultiTrack></Folder></kml>",
     2},
    // A short KML whose first date stands alone: nothing to pair.
    {"courte.kml",
     "<kml><gx:Track xmlns:gx=\"x\"><when>2024-06-01T08:00:00Z</when></gx:Track></kml>", 0},
};

TEST(TrackFiles, RowsAgreeWithPythonEtree) {
    VISTAREL_REQUIRE_TOOL("python3");
    TempDir dir;
    std::vector<std::string> demandes;
    for (const CasXml &c : kCas) {
        WriteFileText(dir / c.nom, c.contenu);
        demandes.push_back("etree:" + (dir / c.nom).string());
        if (c.lignes > 0)
            demandes.push_back("csv:" + (dir / (std::string(c.nom) + ".csv")).string());
    }
    for (const CasXml &c : kCas) {
        const fs::path table = dir / (std::string(c.nom) + ".csv");
        const bool kml = fs::path(c.nom).extension() == ".kml";
        std::string erreur;
        const bool ecrite = kml ? gps::ConvertirKmlEnCsv(dir / c.nom, table, &erreur)
                                : gps::ConvertirGpxEnCsv(dir / c.nom, table, &erreur);
        EXPECT_EQ(ecrite, c.lignes > 0) << c.nom << ": " << erreur;
    }
    const auto python = Python(demandes);
    for (const CasXml &c : kCas) {
        SCOPED_TRACE(c.nom);
        const fs::path fichier = dir / c.nom;
        const bool kml = fs::path(c.nom).extension() == ".kml";
        const gps::TLectureTrace lecture = kml ? gps::LireKml(fichier) : gps::LireGpx(fichier);
        ASSERT_EQ(lecture.Erreur, "");
        EXPECT_EQ(lecture.Lignes.size(), c.lignes);
        EXPECT_EQ(Lignes(lecture.Lignes), python.at("etree:" + fichier.string()));
        // The table written beside it reads the same rows in Python's csv module.
        const fs::path table = dir / (std::string(c.nom) + ".csv");
        if (c.lignes > 0)
            EXPECT_EQ(python.at("csv:" + table.string()), python.at("etree:" + fichier.string()));
        else
            EXPECT_FALSE(fs::exists(table)) << "nothing is written for a track without a position";
    }
}

TEST(TrackFiles, CorpusTracksAgreeWithPythonEtree) {
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    const auto python = Python({"etree:" + (metadata / "Geotag.gpx").string(),
                                "etree:" + (metadata / "Geotag.kml").string()});
    for (const char *nom : {"Geotag.gpx", "Geotag.kml"}) {
        SCOPED_TRACE(nom);
        const fs::path fichier = metadata / nom;
        const auto lecture =
            std::string(nom).ends_with(".kml") ? gps::LireKml(fichier) : gps::LireGpx(fichier);
        ASSERT_EQ(lecture.Erreur, "");
        EXPECT_FALSE(lecture.Lignes.empty());
        EXPECT_EQ(Lignes(lecture.Lignes), python.at("etree:" + fichier.string()));
    }
}

TEST(TrackFiles, HostileOrBrokenXmlIsRefused) {
    TempDir dir;
    const struct {
        const char *nom;
        const char *contenu;
        const char *raison; // part of the French message
    } cas[] = {
        {"laughs.gpx",
         "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><gpx><trk><trkseg><trkpt lat=\"1\" "
         "lon=\"2\"><time>&d;</time></trkpt></trkseg></trk></gpx>",
         "DOCTYPE"},
        {"externe.kml",
         "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<kml><gx:Track><when>&x;</when><gx:coord>1 2 3</gx:coord></gx:Track></kml>",
         "DOCTYPE"},
        {"tronque.gpx", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2024", "XML valide"},
        {"vide.gpx", "", "XML valide"},
        {"autre.gpx", "<kml/>", "n'est pas un fichier GPX"},
        {"autre.kml", "<gpx/>", "n'est pas un fichier KML"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        const fs::path fichier = dir / c.nom;
        WriteFileText(fichier, c.contenu);
        const auto lecture =
            fs::path(c.nom).extension() == ".kml" ? gps::LireKml(fichier) : gps::LireGpx(fichier);
        EXPECT_TRUE(lecture.Lignes.empty());
        EXPECT_NE(lecture.Erreur.find(c.raison), std::string::npos) << lecture.Erreur;
        // The parser's own English words never reach the user.
        EXPECT_EQ(lecture.Erreur.find("Error"), std::string::npos) << lecture.Erreur;
        EXPECT_EQ(lecture.Erreur.find("parsing"), std::string::npos) << lecture.Erreur;
        std::string erreur;
        EXPECT_FALSE(gps::ConvertirGpxEnCsv(fichier, dir / "t.csv", &erreur));
        EXPECT_FALSE(fs::exists(dir / "t.csv"));
    }
    const auto absent = gps::LireGpx(dir / "absent.gpx");
    EXPECT_NE(absent.Erreur.find("ne peut pas être lu"), std::string::npos);
}

} // namespace
