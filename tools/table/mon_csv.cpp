/*
 * Keeps a table of separated fields in memory as text lines, and loads, edits, sorts and saves it.
 * Open decodes the file to UTF-8 and cuts it into the lines of fDB, which hold the data; Save
 * writes those lines as they stand. Field access goes through RendreCourante, which splits one
 * line into fRow and notes its number in fLI, and a setter joins fRow back into its line at once.
 * Code that replaces, removes or reorders lines must call InvaliderCourante, or fRow would answer
 * for the wrong row. DecouperLignes and SeparerChamps must agree on quoting, or rows would be cut
 * inside a field.
 */
#include "tools/table/mon_csv.h"

#include "metadata/text_helpers.h"
#include "platform/base/atomic_file.h"
#include "platform/base/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <system_error>

namespace {

constexpr char kSeparateur = ';';
constexpr char kGuillemet = '"';

// UTF-16 after its byte-order mark; an odd last byte becomes U+FFFD.
std::string Utf16VersUtf8(std::string_view octets, bool grosBoutiste) {
    std::u16string unites;
    unites.reserve(octets.size() / 2);
    // Stops before an unpaired last byte. The pair E9 00 gives 0x00E9 in little-endian order and
    // 0xE900 in big-endian order.
    for (size_t i = 0; i + 1 < octets.size(); i += 2) {
        const auto a = static_cast<unsigned char>(octets[i]);
        const auto b = static_cast<unsigned char>(octets[i + 1]);
        unites += grosBoutiste ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    if (octets.size() % 2)
        unites += char16_t(0xFFFD);
    return orvex::Utf16ToUtf8(unites);
}

std::string DecoderTexte(const std::string &octets) {
    // The UTF-16 marks must be tested first: FF and FE are not valid UTF-8, so the general decoder
    // would take such a file for Windows-1252.
    if (octets.size() >= 2 && static_cast<unsigned char>(octets[0]) == 0xFF &&
        static_cast<unsigned char>(octets[1]) == 0xFE)
        return Utf16VersUtf8(std::string_view(octets).substr(2), false);
    if (octets.size() >= 2 && static_cast<unsigned char>(octets[0]) == 0xFE &&
        static_cast<unsigned char>(octets[1]) == 0xFF)
        return Utf16VersUtf8(std::string_view(octets).substr(2), true);
    return vistarel::text::DecodeLegacyText(octets);
}

// Splits the text into rows at CR LF, LF or CR, except inside a quoted field, whose line
// breaks belong to the field; the same quoting rules as SeparerChamps.
std::vector<std::string> DecouperLignes(const std::string &texte) {
    std::vector<std::string> lignes;
    std::string ligne;
    // A quote opens a quoted field only in DebutChamp; in DansChamp it is an ordinary character.
    // GuillemetDansGuillemets means that a quote was just met inside quotes, and the next
    // character tells whether it was doubled or closed the field.
    enum { DebutChamp, DansChamp, DansGuillemets, GuillemetDansGuillemets } etat = DebutChamp;
    for (size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if ((c == '\r' || c == '\n') && etat != DansGuillemets) {
            lignes.push_back(std::move(ligne));
            // A moved-from string has an unspecified value, so it is cleared before the next row
            // is gathered in it.
            ligne.clear();
            etat = DebutChamp;
            if (c == '\r' && i + 1 < texte.size() && texte[i + 1] == '\n')
                ++i;
            continue;
        }
        ligne += c;
        switch (etat) {
        case DebutChamp:
            etat = c == kGuillemet ? DansGuillemets : c == kSeparateur ? DebutChamp : DansChamp;
            break;
        case DansChamp:
            if (c == kSeparateur)
                etat = DebutChamp;
            break;
        case DansGuillemets:
            if (c == kGuillemet)
                etat = GuillemetDansGuillemets;
            break;
        case GuillemetDansGuillemets:
            // In "a""b";c the second quote leads here and the third goes back inside the quotes.
            // The fourth leads here again, and the separator then starts a new field.
            etat = c == kGuillemet ? DansGuillemets : c == kSeparateur ? DebutChamp : DansChamp;
            break;
        }
    }
    // Keeps a last row that has no line break. A quote that is never closed also ends here, with
    // the rest of the text in one row.
    if (!ligne.empty())
        lignes.push_back(std::move(ligne));
    return lignes;
}

std::string_view SansBlancs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string TMon_Csv::JoindreChamps(const std::vector<std::string> &champs) {
    // An empty line splits into no fields at all, so a single empty field is written as two quotes
    // to come back as one field.
    if (champs.size() == 1 && champs[0].empty())
        return "\"\"";
    std::string ligne;
    for (size_t i = 0; i < champs.size(); ++i) {
        if (i > 0)
            ligne += kSeparateur;
        const std::string &champ = champs[i];
        // A field without any of these four characters is written bare. The field a;"b becomes
        // "a;""b", its inner quote doubled.
        if (champ.find_first_of(";\"\r\n") == std::string::npos) {
            ligne += champ;
            continue;
        }
        ligne += kGuillemet;
        for (const char c : champ) {
            if (c == kGuillemet)
                ligne += kGuillemet;
            ligne += c;
        }
        ligne += kGuillemet;
    }
    return ligne;
}

std::vector<std::string> TMon_Csv::SeparerChamps(const std::string &ligne) {
    std::vector<std::string> champs;
    if (ligne.empty())
        return champs;
    std::string champ;
    size_t i = 0;
    // Each pass reads one field, and the end is tested only after the field is stored. So "a;"
    // gives "a" and then an empty field from a second pass that starts at the end of the line.
    for (;;) {
        champ.clear();
        if (i < ligne.size() && ligne[i] == kGuillemet) {
            ++i;
            while (i < ligne.size()) {
                if (ligne[i] == kGuillemet) {
                    // Two quotes in a row stand for one quote in the field; a single one closes
                    // the quoted part.
                    if (i + 1 < ligne.size() && ligne[i + 1] == kGuillemet) {
                        champ += kGuillemet;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                champ += ligne[i++];
            }
        }
        // After a closing quote, or for an unquoted field, everything up to the separator
        // belongs to the field.
        while (i < ligne.size() && ligne[i] != kSeparateur)
            champ += ligne[i++];
        champs.push_back(champ);
        if (i >= ligne.size())
            break;
        ++i; // the separator; a final one leaves an empty last field
    }
    return champs;
}

std::vector<std::string> TMon_Csv::LignesDuFichier(const std::string &octets) {
    return DecouperLignes(DecoderTexte(octets));
}

int TMon_Csv::Open(const std::filesystem::path &FichierBase) {
    // The path is recorded before the file is looked at, so a table opened on a missing file can
    // be filled and then saved there. If reading throws, the table stays active and empty.
    fFichierBase = FichierBase;
    fActive = true;
    fDB.clear();
    InvaliderCourante();
    std::error_code ec;
    if (!std::filesystem::exists(FichierBase, ec))
        return 0;
    if (!std::filesystem::is_regular_file(FichierBase, ec))
        throw std::system_error(EISDIR, std::generic_category(),
                                "not a file: " + FichierBase.string());
    std::ifstream entree(FichierBase, std::ios::binary);
    if (!entree)
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                "cannot open " + FichierBase.string());
    // The extra parentheses around the first iterator keep the compiler from taking this line for
    // a function declaration.
    std::string octets((std::istreambuf_iterator<char>(entree)), std::istreambuf_iterator<char>());
    if (entree.bad())
        throw std::system_error(EIO, std::generic_category(),
                                "cannot read " + FichierBase.string());
    fDB = LignesDuFichier(octets);
    return Count();
}

void TMon_Csv::Save() {
    if (fFichierBase.empty())
        throw std::system_error(ENOENT, std::generic_category(), "no file name for the table");
    std::string texte;
    // Lines are not split or quoted again here, so a line break inside a quoted field keeps its
    // form. The CR LF after the last row adds no row when the file is read back.
    for (const std::string &ligne : fDB) {
        texte += ligne;
        texte += "\r\n";
    }
    vistarel::files::AtomicFileWriter ecrivain(fFichierBase);
    ecrivain.write(texte.data(), texte.size());
    ecrivain.commit();
}

void TMon_Csv::SaveAs(const std::filesystem::path &FichierBase) {
    const auto ancien = fFichierBase;
    // Save takes its target from fFichierBase, so the new path is set first. On failure the old
    // one returns, and a later Save still goes to the former file.
    fFichierBase = FichierBase;
    try {
        Save();
    } catch (...) {
        fFichierBase = ancien;
        throw;
    }
}

int TMon_Csv::AddEnreg() {
    if (!fActive)
        return -1;
    fDB.push_back(JoindreChamps({std::string()}));
    InvaliderCourante();
    RendreCourante(Count() - 1);
    return Count() - 1;
}

void TMon_Csv::SupEnreg(int Row) {
    if (Row < 0 || Row >= Count())
        return;
    // The rows below move up by one, so the number kept in fLI could now belong to another row.
    fDB.erase(fDB.begin() + Row);
    InvaliderCourante();
}

void TMon_Csv::RendreCourante(int Row) {
    if (Row < 0 || Row >= Count())
        throw std::out_of_range("row " + std::to_string(Row) + " out of range");
    // Skipping the split is right only while fRow matches its line, which holds because the setter
    // updates both together.
    if (fLI == Row)
        return;
    fRow = SeparerChamps(fDB[size_t(Row)]);
    fLI = Row;
}

std::string TMon_Csv::getFieldAsString(int Row, int Col) {
    RendreCourante(Row);
    if (Col < 0 || size_t(Col) >= fRow.size())
        return {};
    return fRow[size_t(Col)];
}

void TMon_Csv::setFieldAsString(int Row, int Col, const std::string &Value) {
    if (Row < 0 || Col < 0)
        throw std::out_of_range("negative row or field number");
    // Added lines are empty and hold no fields. With one row present, writing to row 3 adds three
    // lines; the current row stays valid because lines are added only at the end.
    while (Count() <= Row)
        fDB.emplace_back();
    RendreCourante(Row);
    // Writing x to field 2 of the row "a" gives "a;;x".
    if (fRow.size() <= size_t(Col))
        fRow.resize(size_t(Col) + 1);
    fRow[size_t(Col)] = Value;
    // The whole row is quoted afresh, so quotes that its fields do not need disappear from the
    // line.
    fDB[size_t(Row)] = JoindreChamps(fRow);
}

std::int32_t TMon_Csv::getFieldAsInteger(int Row, int Col) {
    const std::string champ = getFieldAsString(Row, Col);
    std::string_view texte = SansBlancs(champ);
    // std::from_chars accepts neither a leading plus sign nor leading blanks, so both are removed
    // beforehand.
    if (!texte.empty() && texte.front() == '+')
        texte.remove_prefix(1);
    std::int32_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // The number must use up the whole text: "12a" gives 0, and so does 3000000000, which does not
    // fit in 32 bits.
    if (erreur != std::errc() || fin != texte.data() + texte.size() || texte.empty())
        return 0;
    return valeur;
}

void TMon_Csv::setFieldAsInteger(int Row, int Col, std::int32_t Value) {
    setFieldAsString(Row, Col, std::to_string(Value));
}

bool TMon_Csv::getFieldAsBoolean(int Row, int Col) {
    return getFieldAsString(Row, Col) == "1";
}

void TMon_Csv::setFieldAsBoolean(int Row, int Col, bool Value) {
    setFieldAsString(Row, Col, Value ? "1" : "0");
}

long double TMon_Csv::getFieldAsFloat(int Row, int Col) {
    // Makes a copy that can be changed. SansBlancs returns a view into a temporary string, which
    // lives just long enough for this copy.
    std::string texte(SansBlancs(getFieldAsString(Row, Col)));
    // Files written under a French locale hold a decimal comma.
    if (texte.find('.') == std::string::npos)
        std::replace(texte.begin(), texte.end(), ',', '.');
    // At this point "3,14" has become "3.14". A text that already had a point keeps its commas, so
    // "1,234.5" stops at the comma and gives 0.
    const char *debut = texte.data();
    if (!texte.empty() && texte.front() == '+')
        ++debut;
    long double valeur = 0;
    const auto [fin, erreur] =
        std::from_chars(debut, texte.data() + texte.size(), valeur, std::chars_format::general);
    if (erreur != std::errc() || fin != texte.data() + texte.size() || debut == fin)
        return 0;
    return valeur;
}

void TMon_Csv::setFieldAsFloat(int Row, int Col, long double Value) {
    // The shortest text of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char tampon[64];
    // The shortest text of the double: callers hand doubles, whose long double widening
    // would otherwise write twenty digits of binary noise.
    const auto resultat = std::to_chars(tampon, tampon + sizeof tampon, double(Value));
    setFieldAsString(Row, Col, std::string(tampon, resultat.ptr));
}

void TMon_Csv::TrierParChamp(int NumChamp) {
    fChampSort = NumChamp;
    // The keys are taken out once, so rows are not split again at each comparison. A row without
    // the field gets an empty key and comes first; as keys are compared as text, "10" comes before
    // "9".
    std::vector<std::string> cles;
    cles.reserve(fDB.size());
    for (const std::string &ligne : fDB) {
        const auto champs = SeparerChamps(ligne);
        cles.push_back(NumChamp >= 0 && size_t(NumChamp) < champs.size() ? champs[size_t(NumChamp)]
                                                                         : std::string());
    }
    // Row numbers are sorted instead of the rows, so that each number still finds its key in
    // `cles` while the order changes.
    std::vector<size_t> ordre(fDB.size());
    std::iota(ordre.begin(), ordre.end(), size_t(0));
    std::stable_sort(ordre.begin(), ordre.end(),
                     [&](size_t a, size_t b) { return cles[a] < cles[b]; });
    std::vector<std::string> tries;
    tries.reserve(fDB.size());
    // Each number occurs once in `ordre`, so no line is moved from twice.
    for (const size_t i : ordre)
        tries.push_back(std::move(fDB[i]));
    fDB = std::move(tries);
    InvaliderCourante();
}
