// Reader of Dr. Halo CUT pictures (cut): run-length encoded 8-bit rows whose colours come
// from the palette file beside the picture (same name, extension ".pal" in any case), or
// grey levels when there is none.
//
// Rows are decoded inside the data and the picture is checked against what the data can give
// before it is allocated; data that ends early ends the load with EInvalidGraphic. Neither
// the picture's nor the palette's bytes are ever written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TCUTGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // CUT files have no signature: always false.
    static bool CanLoad(std::span<const uint8_t> data);

    // The palette file the loads use; loading from a file sets it to the file's companion.
    const std::string &PaletteFile() const { return FPaletteFile; }
    void SetPaletteFile(std::string fileName) { FPaletteFile = std::move(fileName); }

    // The palette file of a picture: the file in the picture's folder named like it with the
    // extension ".pal", in that case if it exists, else in any case; that name in lower case
    // when there is none.
    static std::string CompanionPalette(const std::string &fileName);

protected:
    void DoLoadFromFile(const std::string &fileName, uint32_t imageIndex) override;
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    std::vector<PaletteColor> ReadPalette() const;

    std::string FPaletteFile;
};

} // namespace vistarel::readers
