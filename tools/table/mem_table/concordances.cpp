#include "tools/table/mem_table/concordances.h"

#include "tools/table/mem_table/table_text.h"

#include <optional>
#include <string_view>
#include <vector>

using namespace vistarel::table;

namespace {

// One step of a compiled pattern: a literal, any character, a digit, a set, or a star.
struct Step {
    enum Kind { Literal, Any, Digit, Set, Star } kind = Literal;
    char32_t literal = 0;
    bool negated = false;
    // Members of a set as ranges (a single member is a range of one).
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool Accepts(char32_t c) const {
        switch (kind) {
        case Literal:
            return c == literal;
        case Any:
            return true;
        case Digit:
            return c >= '0' && c <= '9';
        case Set: {
            // Sets hold characters up to 255 only: any other is never a member.
            bool member = false;
            if (c <= 0xFF)
                for (const auto &[low, high] : ranges)
                    member = member || (c >= low && c <= high);
            return member != negated;
        }
        case Star:
            return false;
        }
        return false;
    }
};

// Nothing when a set is left open.
std::optional<std::vector<Step>> Compile(const std::u32string &pattern) {
    std::vector<Step> steps;
    for (size_t i = 0; i < pattern.size(); ++i) {
        Step step;
        switch (pattern[i]) {
        case U'?':
            step.kind = Step::Any;
            break;
        case U'#':
            step.kind = Step::Digit;
            break;
        case U'*':
            step.kind = Step::Star;
            break;
        case U'[': {
            step.kind = Step::Set;
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == U'!') {
                step.negated = true;
                ++j;
            }
            bool closed = false;
            for (; j < pattern.size(); ++j) {
                const char32_t c = pattern[j];
                if (c == U']') {
                    closed = true;
                    break;
                }
                // "x-y" between two members is the range from x to y; a "-" first or last
                // is a member itself.
                if (j + 2 < pattern.size() && pattern[j + 1] == U'-' && pattern[j + 2] != U']') {
                    step.ranges.emplace_back(c, pattern[j + 2]);
                    j += 2;
                } else {
                    step.ranges.emplace_back(c, c);
                }
            }
            if (!closed)
                return std::nullopt;
            i = j;
            break;
        }
        default:
            step.literal = pattern[i];
            break;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Matching with one remembered star: when a later step fails, the last star takes one more
// character and the walk resumes after it. Linear in memory, no recursion.
bool Matches(const std::vector<Step> &steps, const std::u32string &text) {
    size_t p = 0, s = 0;
    std::optional<size_t> starStep;
    size_t starText = 0;
    while (s < text.size()) {
        if (p < steps.size() && steps[p].kind == Step::Star) {
            starStep = p++;
            starText = s;
        } else if (p < steps.size() && steps[p].Accepts(text[s])) {
            ++p;
            ++s;
        } else if (starStep) {
            p = *starStep + 1;
            s = ++starText;
        } else {
            return false;
        }
    }
    while (p < steps.size() && steps[p].kind == Step::Star)
        ++p;
    return p == steps.size();
}

std::u32string Prepared(const std::string &text, bool keepBlanks, bool keepCase) {
    std::u32string out = CodePoints(text);
    if (!keepBlanks)
        std::erase(out, U' ');
    if (!keepCase)
        out = UpperCased(out);
    return out;
}

} // namespace

bool TConcordances::SI_VERIFICATION(const std::string &pattern, const std::string &text) const {
    const std::u32string p = Prepared(pattern, space_matching, case_matching);
    const std::u32string t = Prepared(text, space_matching, case_matching);
    if (!like_matching)
        return p == t;
    const auto steps = Compile(p);
    return steps && Matches(*steps, t);
}

bool TConcordances::Concordance(const std::string &pattern, const std::string &text) {
    const auto steps = Compile(CodePoints(pattern));
    return steps && Matches(*steps, CodePoints(text));
}
