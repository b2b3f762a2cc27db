// Texts inside XML as the XMP writer needs them: escaped, limited to the characters XML 1.0
// allows, and valid UTF-8. No Qt here.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// Appends the text escaped for element content or (inAttribute) a double-quoted attribute
// value: "&", "<", ">", '"' and "'" as entities, CR (and in attributes also tab and line
// feed) as character references, characters XML forbids dropped, broken UTF-8 replaced by
// U+FFFD.
void AppendXMLEscaped(std::string &out, std::string_view text, bool inAttribute);
// ASCII letters compared without case (XML names and the few words XMP spells either way).
char LowerAscii(char c);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Valid UTF-8 holding only characters XML 1.0 allows.
bool IsWellFormedXMLText(std::string_view text);

} // namespace orvex
