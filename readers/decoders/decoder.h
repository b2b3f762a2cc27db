// The interface of every pixel-data decompressor of the readers.
//
// A decoder reads only inside `source` and writes only inside `dest`: a packet that asks for
// more output than `dest` holds is cut at its end (`clipped`), and data that ends before the
// output is complete (or before the decoder's end code) is reported as `truncated`, with the
// output written so far kept. A decoder never writes into its input and raises nothing for
// damaged data; the reader decides what a truncated or clipped result means for its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vistarel::readers {

struct DecodeResult {
    size_t consumed = 0;    // input bytes used, whole packets (where the decoder stopped)
    size_t produced = 0;    // output bytes written from the start of `dest`
    bool truncated = false; // the input ended before the output (or the end code) was reached
    bool clipped = false;   // some output did not fit in `dest` and was dropped
    // The input ended inside the last row of `dest`, which was completed with the background
    // (fax data with a short last line): the output is whole, but not all of it was coded.
    bool padded = false;
};

class TDecoder {
public:
    virtual ~TDecoder() = default;

    virtual void DecodeInit() {}
    virtual DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) = 0;
    virtual void DecodeEnd() {}

    virtual void EncodeInit() {}
    // Compresses `count` pixels of `source` into `dest`; the bytes stored. Only the Targa
    // decoder encodes; the others store nothing.
    virtual size_t Encode(std::span<const uint8_t> source, uint32_t count, std::span<uint8_t> dest);
    virtual void EncodeEnd() {}
};

} // namespace vistarel::readers
