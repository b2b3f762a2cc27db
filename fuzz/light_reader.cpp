// libFuzzer target: the light EXIF reader on bytes in memory must never raise or crash.
// The first byte chooses the reader (JPEG or TIFF); the rest is the file.
#include "metadata/light/img_data.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool tiff = data[0] & 1;
    lightexif::TimgData reader(lightexif::kBuildAll);
    reader.ProcessMemory({data + 1, size - 1}, tiff ? ".tif" : ".jpg");
    if (reader.HasEXIF()) {
        (void)reader.ExtractThumbnailBuffer();
        // The in-place writes stay inside the values they were found in.
        if (reader.ExifObj) {
            reader.ExifObj->OverwriteDateTime(std::chrono::sys_seconds{});
            reader.ExifObj->AdjExifSize(7, 9);
        }
        std::string header;
        reader.SaveExif(header);
    }
    return 0;
}
