// Reader of Photoshop documents (psd, pdd): draws the document's merged image into the
// bitmap and keeps the grid, guides and layer records it finds on the way.
//
// Only the merged image is decoded; a damaged or unusual layer section never fails the
// load (the layers read so far are kept and the picture is still drawn). Bitmap, greyscale,
// duotone, indexed, RGB, multichannel, CMYK and Lab documents of 1, 8 or 16 bits per sample
// are read; extra channels are dropped, except the merged transparency that a negative layer
// count announces. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"
#include "readers/psd/psd_layers.h"

namespace vistarel::readers {

class PsdSource;
struct PsdLayout;

class TPSDGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // At least a header, "8BPS" in any case and version 1.
    static bool CanLoad(std::span<const uint8_t> data);

    uint16_t Channels() const { return FChannels; }
    uint16_t Mode() const { return FMode; }
    const TPhotoshopLayers &Layers() const { return FLayers; }
    // Not reset between loads: a grid resource overwrites it.
    const TPSDGridSettings &GridSettings() const { return FGridSettings; }

protected:
    void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) override;
    // Reads only the parts it needs: a large document's layer data is never read.
    void DoLoadFromFile(const std::string &fileName, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    bool ReadProperties(PsdSource &source, PsdLayout &layout);
    void LoadDocument(PsdSource &source);
    void ReadLayers(PsdSource &source, const PsdLayout &layout);
    void ReadLayerInfo(PsdSource &source, uint64_t offset, uint64_t length);
    void DecodeMergedImage(PsdSource &source, uint64_t imageDataOffset,
                           std::span<const uint8_t> colorModeData);

    uint16_t FChannels = 0;
    uint16_t FMode = 0;
    TPhotoshopLayers FLayers;
    TPSDGridSettings FGridSettings;
};

} // namespace vistarel::readers
