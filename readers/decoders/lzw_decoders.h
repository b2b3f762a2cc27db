// The two variants of LZW: TIFF's (codes most significant bit first, code size growing one
// code early) and GIF's (codes least significant bit first, a variable first code size).
//
// All the state of a decode (the 4096-entry string table and the bit buffer) lives in one
// Decode call; nothing is allocated. The table never grows past its 4096 entries, a string
// longer than the room left is cut at the end of `dest` (`clipped`), and codes that name no
// entry yet are skipped. GifLzwStream keeps the same state across calls. Nothing is raised for
// damaged data and the input is never written.
#pragma once

#include "readers/decoders/decoder.h"

#include <memory>

namespace vistarel::readers {

// TIFF compression 5. One strip or tile per call; decoding stops at the end code, at the end
// of the input (`truncated` unless `dest` is full) or when `dest` is full.
class TTIFFLZWDecoder : public TDecoder {
public:
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

// GIF image data (the sub-blocks joined). Decoding goes on until `dest` is full or the input
// ends (`truncated` unless `dest` is full); an end code is passed over.
class TGIFLZWDecoder : public TDecoder {
public:
    // The file's minimum code size: 1 to 11, else EInvalidGraphic (12 would make the clear
    // code 4096, past the table).
    explicit TGIFLZWDecoder(uint8_t initialCodeSize);
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;

private:
    uint8_t FInitialCodeSize;
};

// GIF's LZW fed piece by piece (the image data's sub-blocks one after the other) and taken
// part by part (the picture's rows): the table, the bits left over and a string cut at the end
// of one part carry over to the next call.
class GifLzwStream {
public:
    // The file's minimum code size: 1 to 11, else EInvalidGraphic.
    explicit GifLzwStream(uint8_t initialCodeSize);
    ~GifLzwStream();
    GifLzwStream(const GifLzwStream &) = delete;
    GifLzwStream &operator=(const GifLzwStream &) = delete;

    // Decodes into `dest` from its start until it is full or `source` has no whole code left;
    // `source` is moved past the bytes taken. The bytes written.
    size_t Decode(std::span<const uint8_t> &source, std::span<uint8_t> dest);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vistarel::readers
