// The pattern matcher of the table engine's LIKE searches: "?" any character, "#" a digit,
// "[abc]", "[a-c]" and "[!a-c]" one character of a set or outside it, "*" any run of
// characters (none included); any other character stands for itself. Plain C++, no Qt.
#pragma once

#include <string>

class TConcordances {
public:
    // Blanks and letter case count, plain equality.
    TConcordances() = default;

    // Whether the text matches the pattern, after the preparation the flags ask for: blanks
    // removed from both when space_matching is off, both upper-cased when case_matching is
    // off; by pattern when like_matching is on, else by equality.
    bool SI_VERIFICATION(const std::string &pattern, const std::string &text) const;
    // Whether the whole text matches the pattern. A set left open ("[" without "]") matches
    // nothing.
    static bool Concordance(const std::string &pattern, const std::string &text);

    bool space_matching = true;
    bool case_matching = true;
    bool like_matching = false;
};
