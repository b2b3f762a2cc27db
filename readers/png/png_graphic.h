// Reader of PNG files (png): every colour type and bit depth, Adam7 interlacing, the five
// row filters, the file's gamma (unless an sRGB chunk says the picture is sRGB), its background
// colour and its transparency, which comes out as BGRA pixels with the real alpha (alpha
// channels, palette transparency and the single transparent grey or RGB value alike).
//
// Every chunk read is checked with its CRC, every length against the bytes that remain, and
// the decoded size against the pixel budget; damaged data ends the load with
// EInvalidGraphic. The file's bytes are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

#include <array>
#include <optional>

namespace vistarel::readers {

class TLZ77Decoder;
class ByteCursor;

class TPNGGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // At least 18 bytes and the signature, compared without regard to ASCII case.
    static bool CanLoad(std::span<const uint8_t> data);

    // The alpha of each palette entry from tRNS (256 entries), empty when there is none.
    const std::vector<uint8_t> &Transparency() const { return FTransparency; }
    // The bKGD colour as 0xRRGGBB; white when the file has none.
    PaletteColor BackgroundColor() const { return FBackgroundColor; }
    // The transparent grey or RGB value of tRNS, as 0xRRGGBB scaled to 8 bits.
    const std::optional<PaletteColor> &TransparentColor() const { return FTransparentColor; }

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    struct Header {
        uint32_t length = 0;
        char type[4] = {};
        bool Is(const char *name) const;
        bool Critical() const { return !(type[0] & 0x20); }
    };
    struct Image;

    Header ReadHeader(ByteCursor &in);
    std::span<const uint8_t> ReadChecked(ByteCursor &in, const Header &header);
    void SkipChunk(ByteCursor &in, const Header &header);
    void SetUpColorManager(uint8_t colourType, uint8_t depth);
    // The file's gamma into the colour manager, unless an sRGB chunk came.
    void UseFileGamma();
    void DecodeImage(ByteCursor &in, const Header &first, TLZ77Decoder &zip);

    std::vector<uint8_t> FRawBuffer;
    int32_t FSourceBPP = 1;
    std::vector<PaletteColor> FPalette;
    bool FPaletteSet = false;
    std::vector<uint8_t> FPlte; // the PLTE chunk's bytes
    std::vector<uint8_t> FTransparency;
    std::optional<PaletteColor> FTransparentColor;
    std::optional<std::array<uint16_t, 3>> FTransparentSamples; // as stored
    PaletteColor FBackgroundColor = 0xFFFFFF;
    uint32_t FGamma = 0; // gAMA's value, 0 when none
    bool FSRGB = false;
    uint8_t FColourType = 0;
};

} // namespace vistarel::readers
