// Reader of the portable bitmap family (pbm, pgm, ppm): plain and raw bitmaps, grey maps and
// pixel maps, with any maximum value up to 65535 (two bytes a sample in raw maps above 255),
// scaled to 8 bits; plain bitmaps are read digit by digit, with or without separators.
//
// Sizes are checked against the bytes there are before anything is allocated; data that ends
// early ends the load with EInvalidGraphic (message table entry 44), a sample above the
// maximum value or a number too large for 32 bits with EInvalidGraphic too. The file's bytes
// are never written. No Qt here.
#pragma once

#include "readers/image_reader_graphic.h"

namespace vistarel::readers {

class TPPMGraphic : public TImageReaderGraphic {
public:
    static const GraphicClass Class;

    // More than 10 bytes, "P" and a digit from 1 to 6.
    static bool CanLoad(std::span<const uint8_t> data);

    // The maximum sample value of the last grey or pixel map read; 1 for bitmaps.
    uint32_t MaximumValue() const { return FMaximumValue; }

protected:
    void DoLoadFromSource(ByteSource &source, uint32_t imageIndex) override;
    bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) override;

private:
    // Starts reading the source at its position.
    void BeginReading(ByteSource &source);
    // Moves the source to the read position.
    void Sync();
    // The bytes after the window; EInvalidGraphic (entry 44) past the end.
    void NextWindow();
    // The next byte; EInvalidGraphic (entry 44) past the end.
    uint8_t NextByte();
    // The next decimal number: whatever comes before its first digit is passed over, "#"
    // skipping to the end of its line; the character after its last digit is used up.
    uint32_t ReadNumber();
    // The next digit of a plain bitmap, with the same skipping.
    uint8_t ReadDigit();
    // The next `dest.size()` bytes as they are; EInvalidGraphic (entry 44) past the end.
    void ReadRaw(std::span<uint8_t> dest);
    // Reads the header up to the pixels; false when it is no portable bitmap header.
    bool ReadHeader(ByteSource &source, uint8_t &type);

    ByteSource *FInput = nullptr;          // the data being read
    const uint8_t *FWindowStart = nullptr; // the bytes of the source read so far...
    const uint8_t *FSource = nullptr;      // ...the read position among them...
    const uint8_t *FWindowEnd = nullptr;   // ...and their end
    uint64_t FRemainingSize = 0;           // bytes left after the read position
    uint32_t FMaximumValue = 1;
};

} // namespace vistarel::readers
