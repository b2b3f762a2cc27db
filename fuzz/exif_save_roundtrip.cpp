// libFuzzer target: a JPEG, PSD or TIFF loaded from memory, saved back into a copy of itself,
// and the result loaded again. Only the library's own exceptions may leave a load or a save;
// a saved JPEG must load again, with its maker note's bytes intact.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    orvex::TExifData exif;
    try {
        if (!exif.LoadFromGraphic(std::span<const std::uint8_t>(data, size)))
            return 0;
    } catch (const orvex::EMetadataError &) {
        return 0;
    }
    std::vector<std::uint8_t> note;
    if (const orvex::TExifTag *tag = exif.Sections(orvex::esDetails).Find(orvex::ttMakerNote))
        note.assign(tag->DataPointer(), tag->DataPointer() + tag->DataSize());
    std::vector<std::uint8_t> graphic(data, data + size);
    try {
        exif.SaveToGraphic(graphic);
    } catch (const orvex::EMetadataError &) {
        // Refused or failed: the bytes must be those given.
        if (graphic != std::vector<std::uint8_t>(data, data + size))
            std::abort();
        return 0;
    }
    orvex::TExifData again;
    try {
        if (!again.LoadFromGraphic(std::span<const std::uint8_t>(graphic)))
            std::abort(); // a saved file is still a supported graphic
    } catch (const orvex::EMetadataError &) {
        std::abort();
    }
    if (exif.ExifLoadErrors() == 0 && !note.empty()) {
        const orvex::TExifTag *tag = again.Sections(orvex::esDetails).Find(orvex::ttMakerNote);
        if (!tag || std::vector<std::uint8_t>(tag->DataPointer(),
                                              tag->DataPointer() + tag->DataSize()) != note)
            std::abort();
    }
    return 0;
}
