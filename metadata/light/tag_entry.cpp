/*
 * Searches a tag list from the front by a chosen text member, so among equal names the lowest
 * index wins.
 */
#include "metadata/light/tag_entry.h"

#include "metadata/light/value_text.h"

namespace lightexif {

int FindEntry(const std::vector<TTagEntry> &entries, std::string_view text,
              std::string TTagEntry::*field) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (EqualsNoCase(entries[i].*field, text))
            return int(i);
    return -1;
}

} // namespace lightexif
