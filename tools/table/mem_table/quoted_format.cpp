/*
 * Reads and writes tables as quoted text, where the quotes carry both the content of a value and
 * the type of its field. On reading, the bytes are decoded once and a TokenReader cuts them into
 * tokens; the first line gives the fields, the following ones the rows. On writing, the field
 * types choose between bare and quoted values, and a value the token reader would alter is quoted
 * whatever its type. The skipping rules of the reader and the quoting rules of the writer depend
 * on each other and have to change together.
 */
#include "tools/table/mem_table/quoted_format.h"

#include "tools/table/mem_table/table_text.h"

namespace vistarel::table {

namespace {

// Reads the tokens of a quoted text one after the other.
class TokenReader {
public:
    enum class End { Separator, LineEnd, FileEnd };

    // Only a view of the text is kept, so the text must outlive the reader; ReadQuoted holds it in
    // a local string.
    TokenReader(std::string_view text, std::string separator, std::string quote)
        : text_(text), separator_(std::move(separator)), quote_(std::move(quote)) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // The next token and what ended it; `with_quotes` tells whether any of it was quoted. A
    // token cut off by the end of the text ends there, whatever it holds.
    End Next(std::string &Token, bool &with_quotes) {
        Token.clear();
        with_quotes = false;
        bool in_quotes = false;
        while (pos_ < text_.size()) {
            if (in_quotes) {
                // A quote inside quotes is either half of a doubled one, which gives one quote, or
                // the closing one: "a""b" reads as a"b.
                if (At(quote_)) {
                    pos_ += quote_.size();
                    if (At(quote_)) {
                        Token += quote_;
                        pos_ += quote_.size();
                    } else {
                        in_quotes = false;
                    }
                } else {
                    Append(Token);
                }
                continue;
            }
            if (At(quote_)) {
                // Quotes may open in the middle of a token: ab"c d" reads as abc d and counts as
                // quoted.
                in_quotes = with_quotes = true;
                pos_ += quote_.size();
                continue;
            }
            const char c = text_[pos_];
            // Blanks are dropped between the characters of a bare token too, not just around it: 1
            // 234 reads as 1234.
            if (c == ' ') {
                ++pos_;
                continue;
            }
            // CR LF, LF and CR end a line alike.
            if (c == '\r' || c == '\n') {
                ++pos_;
                if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
                    ++pos_;
                return End::LineEnd;
            }
            if (At(separator_)) {
                pos_ += separator_.size();
                return End::Separator;
            }
            Append(Token);
        }
        return End::FileEnd;
    }

private:
    // An empty separator or quote matches nothing; otherwise it would match everywhere without
    // moving the position, and the reading would not end.
    bool At(const std::string &s) const { return !s.empty() && text_.substr(pos_, s.size()) == s; }
    // Takes a whole UTF-8 character, so the next look for a separator or a quote starts on a
    // character boundary.
    void Append(std::string &token) {
        const size_t start = pos_;
        NextCodePoint(text_, pos_);
        token.append(text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string separator_;
    std::string quote_;
};

// Puts the value between quotes and doubles those inside it. The quote must not be empty, or the
// loop would not advance; WriteQuoted checks that beforehand.
std::string Quoted(const std::string &value, const std::string &quote) {
    std::string out = quote;
    for (size_t pos = 0; pos < value.size();) {
        if (value.compare(pos, quote.size(), quote) == 0) {
            out += quote;
            out += quote;
            pos += quote.size();
        } else {
            out += value[pos++];
        }
    }
    return out + quote;
}

// Whether the value, written without quotes, reads back the same.
bool SafeUnquoted(const std::string &value, const std::string &separator,
                  const std::string &quote) {
    // The reader drops a bare blank and ends the line at a bare CR or LF.
    for (const char c : value)
        if (c == ' ' || c == '\r' || c == '\n')
            return false;
    return value.find(separator) == std::string::npos && value.find(quote) == std::string::npos;
}

} // namespace

TableContent ReadQuoted(std::string_view bytes, const std::string &separator,
                        const std::string &quote) {
    TableContent content;
    const std::string text = DecodeTextFile(bytes);
    TokenReader reader(text, FirstCharacter(separator), FirstCharacter(quote));
    using End = TokenReader::End;
    std::string Token;
    bool with_quotes = false;

    std::vector<std::string> names;
    for (;;) {
        const End VCHAR = reader.Next(Token, with_quotes);
        // Tells a text with no content from a header cut short: an empty name after a separator is
        // kept, so "A;" at the end of the text gives two columns, the second named "Champ2".
        if (VCHAR == End::FileEnd && names.empty() && Token.empty() && !with_quotes)
            break;
        names.push_back(Token);
        if (VCHAR != End::Separator)
            break;
    }
    // A blank first line names no field.
    if (!(names.size() == 1 && names[0].empty())) {
        content.fields = ColumnNames(names);
        // Text is the starting type, and it remains that of a column with only empty bare values.
        content.types.assign(content.fields.size(), kTypeString);
    }

    while (!reader.AtEnd()) {
        size_t column = 0;
        for (;;) {
            const End VCHAR = reader.Next(Token, with_quotes);
            // Only blanks were left after the last line end: no row is made of them.
            if (VCHAR == End::FileEnd && column == 0 && Token.empty() && !with_quotes)
                break;
            // The row is made at its first token with a place for every field, so a short line
            // leaves its last values empty and a blank line gives a row of empty values.
            if (column == 0)
                content.rows.emplace_back(content.fields.size());
            // Values beyond the last field are read but not kept.
            if (column < content.fields.size()) {
                // An empty unquoted value tells nothing of its field's type.
                if (with_quotes)
                    content.types[column] = kTypeString;
                else if (!Token.empty())
                    content.types[column] = kTypeFloat;
                content.rows.back()[column] = Token;
            }
            ++column;
            if (VCHAR != End::Separator)
                break;
        }
    }
    return content;
}

// A refusal sets the failure before a byte is written. Each row must hold a value for every field,
// as the fields alone set how many are read from it.
WrittenTable WriteQuoted(const std::vector<std::string> &fields,
                         const std::vector<std::string> &types, const std::vector<TableRow> &rows,
                         const std::string &separator, const std::string &quote) {
    WrittenTable out;
    if (fields.empty()) {
        out.failure = {kErrorCannotKeep, kNoFields};
        return out;
    }
    if (!UsableQuotedSeparators(separator, quote)) {
        out.failure = {kErrorCannotKeep, UnusableQuotedSeparatorsText(separator, quote)};
        return out;
    }
    // Past the checks, both are known to be one non-empty character and to differ, which Quoted
    // and SafeUnquoted rely on.
    const std::string s = FirstCharacter(separator);
    const std::string q = FirstCharacter(quote);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.bytes += s;
        out.bytes += Quoted(fields[i], q);
    }
    out.bytes += "\r\n";
    for (const TableRow &row : rows) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out.bytes += s;
            const std::string &value = row[i];
            // In a number field, 1.5 goes bare and an empty value leaves nothing between the
            // separators, while 1 5 is quoted to keep its blank.
            if (types[i] != kTypeString && SafeUnquoted(value, s, q))
                out.bytes += value;
            else
                out.bytes += Quoted(value, q);
        }
        out.bytes += "\r\n";
    }
    return out;
}

} // namespace vistarel::table
