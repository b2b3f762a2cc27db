// Texts of the light reader's XML listings: element names and values made safe for a
// well-formed document whatever bytes the file held.
#pragma once

#include <string>
#include <string_view>

namespace lightexif {

// A tag name as an XML element name: characters outside letters, digits, "_", "-" and "."
// become "_", and a name that cannot start an element gets a leading "_".
std::string XmlElementName(std::string_view name);

// A value read from a file as UTF-8 character data: decoded as UTF-8 when valid, else as
// Windows-1252; characters XML cannot hold become "." (control bytes) or U+FFFD; "&", "<"
// and ">" are escaped.
std::string XmlText(std::string_view bytes);

// The same value inside a CDATA section: not escaped, but a "]]>" in it is split across two
// sections so that it cannot end the section early.
std::string XmlCData(std::string_view bytes);

} // namespace lightexif
