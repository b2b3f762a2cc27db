// libFuzzer target: the light reader's listings, thumbnail decoding and thumbnail removal on
// whatever a damaged file leaves in the reader must never raise or crash.
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    lightexif::TimgData reader(lightexif::kBuildAll);
    reader.ProcessMemory({data, size}, ".jpg");
    (void)reader.toString();
    (void)reader.toLongString_fr();
    if (reader.ExifObj)
        (void)reader.ExifObj->EXIFArrayToXML();
    if (reader.HasIPTC()) {
        reader.FillInIptc();
        (void)reader.IptcObj->IPTCArrayToXML();
    }
    (void)reader.ExtractThumbnailImage32();
    if (reader.removeThumbnail()) {
        std::string header;
        reader.SaveExif(header);
    }
    return 0;
}
