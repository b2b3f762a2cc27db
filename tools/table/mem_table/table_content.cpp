/*
 * Holds the rules the file formats share: how columns get usable names, and which separators and
 * quotes a file can be written with. The checks look at the first character only, the one the
 * formats use, while the refusal texts show the setting in full.
 */
#include "tools/table/mem_table/table_content.h"

#include "tools/table/mem_table/table_text.h"

#include <algorithm>

namespace vistarel::table {

// A name is compared with those already given out, not with those still to come: "A", "", "a"
// gives "A", "Champ2", "Champ3". A made-up name can thus push aside a real one after it: "",
// "Champ1" gives "Champ1", "Champ2".
std::vector<std::string> ColumnNames(const std::vector<std::string> &names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    const auto taken = [&out](const std::string &name) {
        return std::any_of(out.begin(), out.end(),
                           [&](const std::string &n) { return SameTextIgnoringCase(n, name); });
    };
    for (size_t i = 0; i < names.size(); ++i) {
        if (!TrimLeftBlanks(names[i]).empty() && !taken(names[i])) {
            out.push_back(names[i]);
            continue;
        }
        const std::string base = "Champ" + std::to_string(i + 1);
        std::string name = base;
        // The made-up name may itself be taken: after a column called "Champ2", a blank second one
        // becomes "Champ2_2".
        for (int k = 2; taken(name); ++k)
            name = base + "_" + std::to_string(k);
        out.push_back(name);
    }
    return out;
}

namespace {

// An empty character means that the setting itself is empty.
bool IsLineBreakOrEmpty(const std::string &c) {
    return c.empty() || c == "\r" || c == "\n";
}

} // namespace

bool UsableCsvSeparator(const std::string &separator) {
    const std::string c = FirstCharacter(separator);
    // The escapes "\n", "\r" and "\l" (and "\N", read as a line break) would be taken for
    // an escaped separator.
    return !IsLineBreakOrEmpty(c) && c != "\\" && c != "n" && c != "N" && c != "r" && c != "l";
}

// The two must differ because the reader looks for the quote first: a separator equal to it would
// never separate anything.
bool UsableQuotedSeparators(const std::string &separator, const std::string &quote) {
    const std::string s = FirstCharacter(separator);
    const std::string q = FirstCharacter(quote);
    // Blanks outside quotes are skipped when the file is read, so neither may be one.
    return !IsLineBreakOrEmpty(s) && !IsLineBreakOrEmpty(q) && s != " " && q != " " && s != q;
}

std::string UnusableSeparatorText(const std::string &separator) {
    return "Le séparateur « " + separator + " » ne peut pas servir à écrire ce fichier";
}

std::string UnusableQuotedSeparatorsText(const std::string &separator, const std::string &quote) {
    return "Le séparateur « " + separator + " » et le guillemet « " + quote +
           " » ne peuvent pas servir à écrire ce fichier";
}

} // namespace vistarel::table
