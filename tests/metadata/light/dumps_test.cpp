// The light reader's listings, thumbnail pixels and thumbnail removal, and its IPTC
// listings and file operations, against exiftool, djpeg and xmllint.
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"
#include "metadata/light/tag_tables.h"
#include "metadata/light/value_text.h"
#include "tests/metadata/light/exif_fixture.h"
#include "tests/support/exiftool_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace lightexif {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

using Json = std::map<std::string, std::string>;

// The top-level members of exiftool's -j output for one file ("Group:Name" keys with -G1);
// strings unquoted, arrays kept as written. With -D each member is {"id": n, "val": v}: the
// value is then stored under "#<id>" as well, and the id under "<key>#id".
Json ExiftoolJson(const std::vector<std::string> &args) {
    // The doubled -q also silences exiftool's warnings. A failed run is recorded as a test failure
    // but parsing goes on, so the caller may get an empty map.
    std::vector<std::string> argv = {"-j", "-q", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = vistarel::test::Exiftool(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Json out;
    std::istringstream in(run.out);
    std::string line, key, id;
    // The comma has to go first, as it hides the closing quote. Escapes inside the string are left
    // as exiftool wrote them.
    const auto unquote = [](std::string v) {
        if (!v.empty() && v.back() == ',')
            v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        return v;
    };
    while (std::getline(in, line)) {
        // The output is read line by line and not as real JSON: a member is a line with a quoted
        // name followed by a colon and a space. Lines that hold just brackets have none and are
        // skipped.
        const auto colon = line.find("\": ");
        const auto quote = line.find('"');
        if (colon == std::string::npos || quote == std::string::npos)
            continue;
        const std::string name = line.substr(quote + 1, colon - quote - 1);
        const std::string value = unquote(line.substr(colon + 3));
        // With -D a member spans several lines, and id has to come before val because the value is
        // filed under it. A Make with id 271 ends up as the entries "IFD0:Make#id", "IFD0:Make"
        // and "#271". If two groups use the same number, the later value replaces the earlier one
        // under "#271".
        if (name == "id") {
            id = value;
            out[key + "#id"] = id;
        } else if (name == "val") {
            out[key] = value;
            out["#" + id] = value;
        } else {
            key = name;
            // A lone brace opens a -D member, so the name is kept for the lines that follow and no
            // value is stored yet.
            if (value != "{")
                out[key] = value;
        }
    }
    return out;
}

// "label: value" lines to a map.
std::map<std::string, std::string> Lines(const std::string &text,
                                         const std::vector<std::string> &labels) {
    // A label counts at the start of a line only, and the rest of the line is kept untrimmed. A
    // label that never occurs gets no entry, so callers use count() where a line may be missing; a
    // repeated one keeps its last value.
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        for (const auto &label : labels)
            if (line.rfind(label, 0) == 0)
                out[label] = line.substr(label.size());
    return out;
}

// The first of several values ("100 0" of a size written twice).
std::string FirstWord(const std::string &text) {
    // Without a space, find gives npos and the whole text comes back.
    return text.substr(0, text.find(' '));
}

// The leading number of a text, read without the locale.
double Number(const std::string &text) {
    // from_chars does not skip leading blanks, hence the trim. It stops at the first character
    // that is not part of the number, so a unit may follow; text without a number leaves 0.
    const std::string t = Trim(text);
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// "1/160 sec" or "0.5 sec" as seconds.
double Seconds(const std::string &text) {
    // For "1/160 sec" the parts are 1 and "160 sec", which Number reads as 160, giving 0.00625.
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        return Number(text);
    return Number(text.substr(0, slash)) / Number(text.substr(slash + 1));
}

std::filesystem::path XmlFile(const TempDir &dir, const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &l : lines)
        text += l + "\n";
    // The name is the same on each call, so a caller must be done with one listing before it
    // writes the next into the same directory.
    const auto path = dir / "dump.xml";
    WriteFileText(path, text);
    return path;
}

void ExpectWellFormed(const std::filesystem::path &xml) {
    // xmllint is the strict judge here: pugixml, which the tests use to read the values, accepts
    // some input that is not well formed.
    const auto run = RunCommand({"xmllint", "--noout", xml.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The table names hold "/" (IPTC/NAA), which no element name can.
std::string AsElement(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The text of an element, across its text and CDATA parts, trimmed.
std::string TextOf(pugi::xml_node node) {
    // A value containing "]]>" cannot sit in one CDATA section and has to be split over two.
    // Reading the first child alone would return a part of it, so the pieces are joined before
    // trimming.
    std::string text;
    for (const auto &part : node.children())
        text += part.value();
    return Trim(text);
}

// The elements of `parent` in order, as (name, text).
std::vector<std::pair<std::string, std::string>> Children(pugi::xml_node parent) {
    // pugixml drops whitespace-only text between elements by default, so the pairs line up by
    // index with the reader's tag list.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &child : parent.children())
        out.emplace_back(child.name(), TextOf(child));
    return out;
}

// Three tests below share this list. A photo added to it needs the tags that the facts test reads
// with at(), which throws when one is absent; ISO is the one it treats as optional.
const char *const kPhotos[] = {"Canon_40D.jpg",
                               "Nikon_D70.jpg",
                               "Pentax_K10D.jpg",
                               "Konica_Minolta_DiMAGE_Z3.jpg",
                               "Kodak_CX7530.jpg",
                               "Canon_PowerShot_S40.jpg",
                               "Fujifilm_FinePix_E500.jpg"};

TEST(LightDumps, FactsAgreeWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(jpg, "photos/jpg");
    // Entry i here and entry i of the French list name the same fact, and the loop that compares
    // both listings depends on it. New labels must go into both at the same position.
    const std::vector<std::string> en = {
        "File Name: ",     "File Size: ", "File Date: ", "Photo Date: ", "Make (Model): ",
        "Exposure Time: ", "F-Number: ",  "ISO: ",       "Flash: ",      "Focal Length: "};
    const std::vector<std::string> fr = {"Nom du fichier : ",
                                         "Taille du fichier : ",
                                         "Date du fichier : ",
                                         "Date de la Photo : ",
                                         "Appareil : ",
                                         "Vitesse de prise de vue : ",
                                         "Ouverture : ",
                                         "ISO : ",
                                         "Flash: ",
                                         "Longueur Focale : "};
    for (const char *name : kPhotos) {
        SCOPED_TRACE(name);
        const auto file = jpg / name;
        // -n asks for plain numbers instead of exiftool's formatted text, and -G1 puts the
        // directory into the keys used below.
        const Json x = ExiftoolJson({"-n", "-G1", "-EXIF:all", "-File:all", file.string()});
        TimgData d;
        ASSERT_TRUE(d.ProcessFile(file.string()));
        const auto l = Lines(d.toLongString(), en);
        const auto f = Lines(d.toLongString_fr(), fr);
        // The division drops the remainder, so a file of 2047 bytes is listed as "1k".
        const std::string kb = std::to_string(std::stoll(x.at("System:FileSize")) / 1024) + "k";
        EXPECT_EQ(l.at("File Name: "), name);
        EXPECT_EQ(l.at("File Size: "), kb);
        // The first 19 characters are date and time; the time zone that exiftool appends is cut
        // off.
        EXPECT_EQ(l.at("File Date: "), x.at("System:FileModifyDate").substr(0, 19));
        EXPECT_EQ(l.at("Photo Date: "), x.at("ExifIFD:DateTimeOriginal"));
        EXPECT_EQ(l.at("Make (Model): "),
                  Trim(x.at("IFD0:Make")) + " (" + Trim(x.at("IFD0:Model")) + ")");
        // The listings hold rounded text, so these numbers are compared within a tolerance. For
        // the F-number, one leading character is dropped before the number is read, and 0.051
        // allows for one decimal plus floating-point slack.
        EXPECT_NEAR(Seconds(l.at("Exposure Time: ")), Number(x.at("ExifIFD:ExposureTime")), 1e-4);
        EXPECT_NEAR(Number(l.at("F-Number: ").substr(1)), Number(x.at("ExifIFD:FNumber")), 0.051);
        EXPECT_EQ(l.count("ISO: "), x.count("ExifIFD:ISO"));
        if (x.count("ExifIFD:ISO")) {
            EXPECT_EQ(l.at("ISO: "), x.at("ExifIFD:ISO"));
        }
        EXPECT_NEAR(Number(l.at("Focal Length: ")), Number(x.at("ExifIFD:FocalLength")), 0.01);
        // Bit 0 of the Flash value tells whether it fired; the other bits describe mode and return
        // light. A value of 25 therefore means fired and 16 does not.
        const bool fired = std::stoi(x.at("ExifIFD:Flash")) & 1;
        EXPECT_EQ(l.at("Flash: "), fired ? "Yes" : "No");
        EXPECT_EQ(f.at("Flash: "), fired ? "Oui" : "Non");
        // The French listing carries the same values.
        for (std::size_t i = 0; i < en.size(); ++i) {
            // Flash is left out because its value is translated, as checked above. The "-" stands
            // for a missing line, so a fact absent from both listings passes and one absent from a
            // single listing fails.
            if (en[i] != "Flash: ") {
                EXPECT_EQ(f.count(fr[i]) ? f.at(fr[i]) : "-", l.count(en[i]) ? l.at(en[i]) : "-")
                    << fr[i];
            }
        }

        // The short form is size, date, width and height, with a last word that appears only when
        // the flash fired. FirstWord is needed because exiftool may give the dimensions as two
        // values.
        const std::string facts = kb + " " + x.at("ExifIFD:DateTimeOriginal") + " " +
                                  FirstWord(x.at("ExifIFD:ExifImageWidth")) + "w " +
                                  FirstWord(x.at("ExifIFD:ExifImageHeight")) + "h" +
                                  (fired ? " Flash" : "");
        EXPECT_EQ(d.toString(), std::string(name) + " " + facts);
        EXPECT_EQ(d.toString_fr(), d.toString());
    }
}

TEST(LightDumps, ErrorsAndAbsentExif) {
    TempDir dir;
    const auto plain = dir / "plain.jpg";
    // The file has a comment segment but no EXIF. Reading it still succeeds, and both texts are
    // empty.
    WriteFileText(plain, fixture::MakeJpeg({{0xFE, "comment"}}));
    TimgData d;
    ASSERT_TRUE(d.ProcessFile(plain.string()));
    EXPECT_EQ(d.toString(), "");
    EXPECT_EQ(d.toLongString(), "");

    // A read that fails after the EXIF segment (a segment length below 2): the line names
    // the error.
    fixture::TiffWriter t(false);
    t.SetFirstIfd(t.AddIfd({t.Ascii(272, "Model X")}));
    const auto broken = dir / "broken.jpg";
    // The explicit length 4 keeps the zero byte in the string. The EXIF segment stands first so
    // that it has been read by the time the bad length is met.
    WriteFileText(broken, fixture::RawJpeg(fixture::Segment(0xE1, fixture::ExifPayload(t.Bytes())) +
                                           std::string("\xFF\xE2\x00\x01", 4)));
    // The call fails, yet the EXIF data read before the error stays available, and that is the
    // state in which the short text reports the error. The same object read the plain file before,
    // so nothing of that may linger.
    ASSERT_FALSE(d.ProcessFile(broken.string()));
    ASSERT_TRUE(d.HasEXIF());
    EXPECT_EQ(d.toString(), "broken.jpg Exif Error: Not an EXIF file");
    EXPECT_EQ(d.toString_fr(), "broken.jpg Erreur Exif : Not an EXIF file");
}

TEST(LightDumps, ComputedFocalLengthIn35mm) {
    fixture::TiffWriter t(false);
    // The resolutions are 1000 pixels per unit and unit 2 is the inch: 3000 pixels make 3 inches
    // or 76.2 mm, 2000 make 50.8 mm. This directory is written first because its offset goes into
    // the pointer of the main one.
    const auto exifAt =
        t.AddIfd({t.Rational(37386, 50, 1), t.Long(40962, 3000), t.Long(40963, 2000),
                  t.Rational(41486, 1000, 1), t.Rational(41487, 1000, 1), t.Short(41488, 2)});
    t.SetFirstIfd(t.AddIfd({t.Pointer(34665, exifAt)}));
    TempDir dir;
    const auto file = dir / "f.jpg";
    WriteFileText(file, fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}));
    TimgData d;
    ASSERT_TRUE(d.ProcessFile(file.string()));
    // Sensor 76.2 × 50.8 mm: 50 mm × 43.2666 / 91.58 = 23.62 mm.
    const auto fr = Lines(d.toLongString_fr(), {"Longueur Focale (\xC3\xA9quivalent 35mm): "});
    EXPECT_EQ(fr.begin()->second, "23.62 mm");
    const auto en = Lines(d.toLongString(), {"Focal Length (35mm equivalent): "});
    EXPECT_EQ(en.begin()->second, "23.62 mm");
}

TEST(LightDumps, XmlListsEveryTag) {
    VISTAREL_REQUIRE_TOOL("xmllint");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(corpus, "");
    TempDir dir;
    for (const char *name : {"photos/jpg/Canon_40D.jpg", "photos/jpg/long_description.jpg",
                             "photos/jpg/Nikon_COOLPIX_P1.jpg", "metadata/GPS.jpg",
                             "metadata/IPTC.jpg", "metadata/PhotoMechanic.jpg"}) {
        SCOPED_TRACE(name);
        const auto file = corpus / name;
        TimgData d;
        ASSERT_TRUE(d.ProcessFile(file.string()));
        // The names of the tags exiftool finds outside the thumbnail directory, as the
        // reader's tables name them.
        std::set<std::string> expected;
        // Only the "#id" entries are wanted here, as they carry the tag numbers. The names are
        // then looked up in the reader's own tables, since exiftool may call the same tag
        // something else.
        for (const auto &[key, id] : ExiftoolJson({"-EXIF:all", "-D", "-G1", file.string()})) {
            if (key.size() < 3 || key.compare(key.size() - 3, 3, "#id") != 0 ||
                key.rfind("IFD1:", 0) == 0)
                continue;
            const int tag = std::stoi(id);
            // The GPS table is indexed by the tag number itself, so the number must be in range
            // first. Other tags go through a search, and those the tables do not know are not
            // expected in the listing.
            if (key.rfind("GPS:", 0) == 0) {
                // GPSVersionID has the tag number 0, which marks "no tag" in the lists.
                if (tag > 0 && tag < kGpsTagRows)
                    expected.insert(GpsTagTable()[std::size_t(tag)].Name);
            } else if (const int row = FindExifTagRow(std::uint16_t(tag)); row >= 0) {
                expected.insert(ExifTagTable()[std::size_t(row)].Name);
            }
        }
        const auto lines = d.MetaDataToXML();
        const auto xml = XmlFile(dir, lines);
        ExpectWellFormed(xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(xml.c_str()));
        const auto root = doc.child("dImageFile");
        // The OSdata values are compared with the file system's own answers, not with exiftool's.
        EXPECT_EQ(Trim(root.child("OSdata").child_value("name")), file.filename().string());
        EXPECT_EQ(Trim(root.child("OSdata").child_value("path")), file.parent_path().string());
        EXPECT_EQ(Trim(root.child("OSdata").child_value("size")),
                  std::to_string(std::filesystem::file_size(file)));

        const auto exif = Children(root.child("EXIFdata"));
        EXPECT_EQ(bool(root.child("EXIFdata")), bool(d.ExifObj));
        // This finds tags the reader missed altogether. The loop after it checks the reverse side:
        // the listing holds the reader's tags in the same order and number, with the displayed
        // form of each value.
        for (const auto &tagName : expected)
            EXPECT_TRUE(std::any_of(exif.begin(), exif.end(), [&](const auto &e) {
                return e.first == AsElement(tagName);
            })) << tagName;
        ASSERT_EQ(exif.size(), d.ExifObj ? d.ExifObj->FITagArray.size() : 0);
        for (std::size_t i = 0; i < exif.size(); ++i) {
            const TTagEntry &e = d.ExifObj->FITagArray[i];
            EXPECT_EQ(exif[i].first, AsElement(e.Name));
            EXPECT_EQ(exif[i].second, Trim(DisplayText(e.Data))) << e.Name;
        }
        if (d.HasIPTC()) {
            // The listing was made before this call, which fills the tags so that they can be
            // compared with it.
            d.FillInIptc();
            // The element is looked up exactly as the listing spells it. With another spelling
            // pugixml returns an empty node, and the count below would be 0.
            const auto iptc = Children(root.child("ITPCdata"));
            ASSERT_EQ(iptc.size(), std::size_t(d.IptcObj->GetCount()));
            ASSERT_GT(iptc.size(), 5u);
            for (std::size_t i = 0; i < iptc.size(); ++i) {
                EXPECT_EQ(iptc[i].first, d.IptcObj->fITagArray[i].Name);
                EXPECT_EQ(iptc[i].second, Trim(DisplayText(d.IptcObj->fITagArray[i].Data)));
            }
        }
    }
    // An object that has read no file gives no lines at all, not an empty frame of elements.
    TimgData none;
    EXPECT_TRUE(none.MetaDataToXML().empty());
}

TEST(LightDumps, XmlSurvivesHostileValues) {
    VISTAREL_REQUIRE_TOOL("xmllint");
    // A description with markup and a CDATA end, a tag whose name holds "/" (IPTC/NAA) and
    // IPTC headline and caption values that would close their CDATA sections.
    const std::string hostile = "a]]>b <c> & \"d\"";
    fixture::TiffWriter t(true);
    t.SetFirstIfd(t.AddIfd({t.Ascii(270, hostile), t.Undefined(33723, "xyz")}));
    // This object has no image behind it; it serves to build the APP13 payload for the file below.
    TIptcInfo iptc(nullptr);
    iptc.AddTag("ImageHeadline", hostile);
    iptc.AddTag("ImageCaption", "]]>");
    iptc.AddTag("City", "<&>");
    TempDir dir;
    const auto file = dir / "h.jpg";
    WriteFileText(file, fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())},
                                           {0xED, iptc.IPTCArrayToBuffer()}}));
    TimgData d;
    ASSERT_TRUE(d.ProcessFile(file.string()));
    const auto xml = XmlFile(dir, d.MetaDataToXML());
    ExpectWellFormed(xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(xml.c_str()));
    const auto root = doc.child("dImageFile");
    // Equality with the untouched string shows that the escaping can be undone in full: whatever
    // the listing did to the "]]>" inside, a parser gets the same characters back.
    EXPECT_EQ(TextOf(root.child("EXIFdata").child("ImageDescription")), hostile);
    // The slash in the tag's name has become an underscore, and the quotes belong to the way
    // undefined data is displayed.
    EXPECT_EQ(TextOf(root.child("EXIFdata").child("IPTC_NAA")), "\"xyz\"");
    EXPECT_EQ(TextOf(root.child("ITPCdata").child("ImageHeadline")), hostile);
    EXPECT_EQ(TextOf(root.child("ITPCdata").child("ImageCaption")), "]]>");
    EXPECT_EQ(TextOf(root.child("ITPCdata").child("City")), "<&>");
}

// Pixels of a PNM (P5 or P6, maxval 255) after its header.
std::vector<std::uint8_t> PnmPixels(const std::string &pnm, int &width, int &height) {
    std::istringstream in(pnm);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Another formatted read
    // would skip leading pixel bytes that happen to look like blanks.
    in.get();
    const auto at = std::size_t(in.tellg());
    return {pnm.begin() + std::ptrdiff_t(at), pnm.end()};
}

TEST(LightDumps, ThumbnailPixelsEqualDjpeg) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("djpeg");
    VISTAREL_REQUIRE_CORPUS(jpg, "photos/jpg");
    // Counts the photos that were really compared, so that the test cannot pass merely because no
    // thumbnail was found.
    int checked = 0;
    for (const char *name : kPhotos) {
        SCOPED_TRACE(name);
        const auto file = jpg / name;
        // -b returns the raw thumbnail bytes. They go to djpeg through its standard input, which
        // gives a reference decoded independently of the reader.
        const auto thumb = vistarel::test::Exiftool({"-b", "-ThumbnailImage", file.string()});
        TimgData d;
        ASSERT_TRUE(d.ProcessFile(file.string()));
        const auto image = d.ExtractThumbnailImage32();
        // Where exiftool finds no thumbnail the reader must return null too.
        if (thumb.out.empty()) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        const auto decoded = RunCommand({"djpeg", "-pnm"}, thumb.out);
        ASSERT_EQ(decoded.exitCode, 0);
        int w = 0, h = 0;
        const auto pixels = PnmPixels(decoded.out, w, h);
        EXPECT_EQ(image->Width(), w);
        EXPECT_EQ(image->Height(), h);
        EXPECT_TRUE(image->Changed()); // pixels, not the compressed bytes
        // The pixels must match exactly, without a tolerance. Comparing inside EXPECT_TRUE keeps a
        // failure from printing both arrays.
        EXPECT_TRUE(image->Pixels() == pixels);
        // The overload gets an existing 1 × 1 image, whose pixel has to be replaced by the
        // thumbnail's.
        JpegImage given = JpegImage::FromPixels(1, 1, 1, {0});
        ASSERT_TRUE(d.ExtractThumbnailImage32(given));
        EXPECT_TRUE(given.Pixels() == pixels);
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(LightDumps, RemovedThumbnailIsGoneFromTheWrittenFile) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(jpg, "photos/jpg");
    TempDir dir;
    for (const char *name : kPhotos) {
        SCOPED_TRACE(name);
        const auto file = jpg / name;
        TimgData d;
        ASSERT_TRUE(d.ProcessFile(file.string()));
        if (!d.HasThumbnail()) {
            EXPECT_FALSE(d.removeThumbnail());
            continue;
        }
        // This is a copy and not a reference, because removeThumbnail changes the section in
        // place.
        const std::string before = d.sections[std::size_t(d.ExifSegment)].data;
        ASSERT_TRUE(d.removeThumbnail());
        const auto &after = d.sections[std::size_t(d.ExifSegment)];
        EXPECT_LT(after.data.size(), before.size());
        // The section keeps its size apart from its data, and the two must still agree after the
        // cut.
        EXPECT_EQ(after.size, after.data.size());
        EXPECT_FALSE(d.HasThumbnail());
        EXPECT_TRUE(d.ExtractThumbnailBuffer().empty());

        const auto out = dir / name;
        // The writer as is, without the size adjustment to the (unchanged) image.
        ASSERT_TRUE(d.WriteEXIFJpeg(JpegImage::FromFile(file), out.string(), false));
        const std::vector<std::string> args = {"-n", "-G1", "-EXIF:all", "-ExifTool:Warning"};
        // Both lambdas append just the file name to the same options, so the two runs differ in
        // the file and nothing else. This map is not const because entries are erased from it
        // below.
        auto source = ExiftoolJson([&] {
            auto a = args;
            a.push_back(file.string());
            return a;
        }());
        const auto written = ExiftoolJson([&] {
            auto a = args;
            a.push_back(out.string());
            return a;
        }());
        // The thumbnail directory and image are gone; every other tag reads as before.
        EXPECT_EQ(written.count("IFD1:ThumbnailImage") + written.count("IFD1:ThumbnailOffset"), 0u);
        // A damaged directory would make exiftool add a warning that the source does not have.
        EXPECT_EQ(written.count("ExifTool:Warning"), source.count("ExifTool:Warning"));
        // SourceFile holds the path, which differs by design, and IFD1 is the directory that was
        // removed. What remains has to be found with equal values in the written file.
        std::erase_if(source, [](const auto &kv) {
            return kv.first.rfind("IFD1:", 0) == 0 || kv.first == "SourceFile";
        });
        for (const auto &[key, value] : source)
            EXPECT_EQ(written.count(key) ? written.at(key) : "<absent>", value) << key;
        EXPECT_FALSE(d.removeThumbnail()); // nothing left to remove
    }
}

TEST(LightDumps, ThumbnailBeforeOtherDataIsKept) {
    // The thumbnail directory sits before the EXIF directory: cutting there would lose it.
    fixture::TiffWriter t(false);
    t.AppendRaw(std::string(32, '\0'));
    const std::string thumb = fixture::MakeJpeg({}, 16, 12);
    // The thumbnail's offset is not known yet, so 0 is written for tag 513 and patched once the
    // directory is in place.
    const auto thumbAt =
        t.AddIfd({t.Short(259, 6), t.Long(513, 0), t.Long(514, std::uint32_t(thumb.size()))});
    // From the directory's start, 2 bytes of entry count, one 12-byte entry and 8 bytes of tag,
    // type and count lead to the value of tag 513, at thumbAt + 22. t.Size() is the place where
    // the next append lands, so the patch has to come before it.
    t.PatchU32(thumbAt + 2 + 12 * 1 + 8, t.Size());
    t.AppendRaw(thumb);
    const auto exifAt = t.AddIfd({t.Ascii(36867, "2019:07:14 16:03:22")});
    // The second argument links the thumbnail directory as the one after the main directory,
    // although it lies earlier in the data.
    t.SetFirstIfd(t.AddIfd({t.Pointer(34665, exifAt)}, thumbAt));
    TempDir dir;
    const auto file = dir / "t.jpg";
    WriteFileText(file, fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}));
    TimgData d;
    ASSERT_TRUE(d.ProcessFile(file.string()));
    ASSERT_TRUE(d.HasThumbnail());
    const std::string before = d.sections[std::size_t(d.ExifSegment)].data;
    // Refusing must be complete: the call returns false and the section is the same byte for byte.
    EXPECT_FALSE(d.removeThumbnail());
    EXPECT_EQ(d.sections[std::size_t(d.ExifSegment)].data, before);
}

TEST(LightIptcDumps, AgreeWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("xmllint");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    TempDir dir;
    for (const char *name : {"IPTC.jpg", "PhotoMechanic.jpg"}) {
        SCOPED_TRACE(name);
        const auto file = metadata / name;
        const Json x = ExiftoolJson({"-IPTC:all", "-n", "-D", "-G1", file.string()});
        TimgData d;
        ASSERT_TRUE(d.ProcessFile(file.string()));
        ASSERT_TRUE(d.FillInIptc());
        const TIptcInfo &iptc = *d.IptcObj;
        // Every dataset but the record version, with dates and times written as stored.
        std::size_t datasets = 0;
        // Values are stored under "#<id>" as well as under their names, so looking at the "#" keys
        // counts a tag once. A repeated dataset appears as a bracketed array and counts with its
        // number of items: ["a","b"] adds 2.
        for (const auto &[key, value] : x)
            if (key[0] == '#' && key != "#0")
                datasets +=
                    value[0] == '[' ? SplitCommaText(value.substr(1, value.size() - 2)).size() : 1;
        for (const TTagEntry &e : iptc.fITagArray) {
            SCOPED_TRACE(e.Name);
            const std::string theirs = x.at("#" + std::to_string(e.Tag));
            // exiftool writes repeated datasets as an array, while the reader keeps them in one
            // comma-separated text. The brackets are dropped and both sides split, so the items
            // are compared and not the quoting.
            if (theirs[0] == '[') {
                std::vector<std::string> items;
                for (auto item : SplitCommaText(theirs.substr(1, theirs.size() - 2)))
                    items.push_back(item);
                EXPECT_EQ(SplitCommaText(e.Data), items);
            } else if (e.Tag == 55 || e.Tag == 60) {
                // Tags 55 and 60 are the date and time created. exiftool puts colons into them and
                // the reader keeps the stored form, so "2019:07:14" has to become "20190714".
                std::string plain = theirs;
                std::erase(plain, ':');
                EXPECT_EQ(e.Data, plain);
            } else {
                EXPECT_EQ(e.Data, theirs);
            }
        }
        std::vector<std::string> lines;
        ASSERT_TRUE(iptc.ReadFileStrings(file.string(), lines));
        // The strings come one per dataset, not one per tag, so three keywords give three lines.
        EXPECT_EQ(lines.size(), datasets);
        std::vector<std::string> own;
        // With an empty file name the lines come from the object's own image, and they must equal
        // those read from the named file.
        ASSERT_TRUE(iptc.ReadFileStrings("", own));
        EXPECT_EQ(own, lines);
        EXPECT_EQ(lines.front(),
                  iptc.fITagArray.front().Desc + " = " + iptc.fITagArray.front().Data);

        const auto listing = iptc.IPTCArrayToXML();
        EXPECT_EQ(listing.front(), "   <ITPCdata>");
        EXPECT_EQ(listing.back(), "   </ITPCdata>");
        // The frame takes two lines and each tag three.
        EXPECT_EQ(listing.size(), 2 + 3 * iptc.fITagArray.size());
        ExpectWellFormed(XmlFile(dir, listing));
    }
    TimgData plain;
    TIptcInfo none(&plain);
    // The vector starts with an entry to show that a failed read also clears what the caller
    // passed in.
    std::vector<std::string> lines{"x"};
    EXPECT_FALSE(none.ReadFileStrings("", lines));
    EXPECT_TRUE(lines.empty());
}

TEST(LightIptcDumps, WriteFileWithTheOriginalImage) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("djpeg");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    const auto source = metadata / "IPTC.jpg";
    TempDir dir;
    const auto out = dir / "out.jpg";
    TimgData d;
    ASSERT_TRUE(d.ProcessFile(source.string()));
    ASSERT_TRUE(d.FillInIptc());
    d.IptcObj->AddTag("City", "Montreal");
    d.IptcObj->AppendToTag("Keywords", "Snow");
    std::string error;
    // The tags are written to the new file together with the image taken from the source path, and
    // the error text is streamed in case this fails.
    ASSERT_TRUE(d.IptcObj->WriteFile(out.string(), source.string(), &error)) << error;
    const Json x = ExiftoolJson({"-IPTC:all", "-n", "-G1", out.string()});
    EXPECT_EQ(x.at("IPTC:City"), "Montreal");
    // The appended keyword comes after the three already there, and the line below shows that a
    // tag nobody touched is carried over.
    EXPECT_EQ(x.at("IPTC:Keywords"), "[\"ExifTool\",\"Test\",\"IPTC\",\"Snow\"]");
    EXPECT_EQ(x.at("IPTC:By-line"), "Phil Harvey");
    // Both files are decoded and the results compared, since the files themselves differ in their
    // metadata.
    EXPECT_EQ(RunCommand({"djpeg", "-pnm", out.string()}).out,
              RunCommand({"djpeg", "-pnm", source.string()}).out);

    // A source image that does not exist makes the call return false and fill in the error text.
    EXPECT_FALSE(d.IptcObj->WriteFile(out.string(), (dir / "missing.jpg").string(), &error));
    EXPECT_FALSE(error.empty());
    TIptcInfo count(&d);
    count.SetCount(3);
    EXPECT_EQ(count.GetCount(), 3);
    // A negative count is taken as 0.
    count.SetCount(-1);
    EXPECT_EQ(count.GetCount(), 0);
}

} // namespace
} // namespace lightexif
