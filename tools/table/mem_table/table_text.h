// Text helpers of the table engine: the tables hold UTF-8 texts, compare field names without
// regard to letter case, trim blanks like the Windows program did, and read text files of
// either encoding with any line end. No Qt here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistarel::table {

// The code point at `pos`, which moves past it. A byte that does not start a valid UTF-8
// sequence is one character of its own, kept apart from every real character.
char32_t NextCodePoint(std::string_view text, size_t &pos);
std::u32string CodePoints(std::string_view text);
void AppendUtf8(std::string &out, char32_t cp);
std::string Utf8Of(std::u32string_view text);

// The capital of a letter of the Latin, Greek and Cyrillic alphabets (accented French letters
// included); any other character as it is.
char32_t UpperCaseOf(char32_t cp);
std::u32string UpperCased(std::u32string_view text);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Without the characters up to the blank (control characters and blanks) at both ends, or at
// the start only.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeftBlanks(std::string_view text);

// The first character of the text (one code point, as UTF-8), or nothing.
std::string FirstCharacter(std::string_view text);

// The whole file, or nothing when it cannot be opened or read (a folder included), with the
// system's error number in *error.
std::optional<std::string> ReadWholeFile(const std::filesystem::path &file, int *error = nullptr);

// A text file's bytes as UTF-8: a UTF-8 byte-order mark dropped, valid UTF-8 kept, anything
// else read as Windows-1252.
std::string DecodeTextFile(std::string_view bytes);

// The lines of a text, cut at CR LF, LF or CR alike; a final line end opens no further line.
std::vector<std::string_view> SplitLines(std::string_view text);

// The table's name from its file: the file name without folder and without what follows its
// last "." (empty when it has no ".").
std::string TableNameOf(const std::filesystem::path &file);

// The last three characters of the file name, upper-cased: what picks the file format.
std::string FormatSuffixOf(const std::filesystem::path &file);

} // namespace vistarel::table
