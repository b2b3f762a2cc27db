// IPTC datasets read from and written to files by name.
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"

#include <stdexcept>

namespace lightexif {

bool TIptcInfo::WriteFile(const std::string &fname, const std::string &origName,
                          std::string *error) {
    try {
        const JpegImage image = JpegImage::FromFile(origName.empty() ? fname : origName);
        return WriteFile(fname, image, error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool TIptcInfo::ReadFileStrings(const std::string &fname, std::vector<std::string> &lines) const {
    lines.clear();
    if (fname.empty()) {
        if (!parent || parent->IPTCSegment < 0)
            return false;
        lines = ParseIPTCStrings(parent->sections[std::size_t(parent->IPTCSegment)].data);
        return true;
    }
    // A reader of its own: processing the file through the parent would replace the
    // parent's state, and this object with it when it is the parent's IPTC object.
    TimgData reader(kBuildAll);
    return reader.ReadIPTCStrings(fname, lines);
}

} // namespace lightexif
