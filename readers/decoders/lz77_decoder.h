// Deflate data through zlib: TIFF compressions 8 and 32946 (one stream per strip or tile),
// PNG (one stream over all the image data chunks) and Paint Shop Pro.
//
// Decode inflates what `source` holds into `dest` and says how far it got; the caller reads
// `ZLibResult` after each call: Z_STREAM_END ends the stream, a negative value other than
// Z_BUF_ERROR (or a request for a dictionary) is damaged data. Once the stream has ended or failed,
// further calls without automatic reset do nothing. Nothing is written outside `dest` and the input
// is never written.
#pragma once

#include "readers/decoders/decoder.h"

#include <zlib.h>

namespace vistarel::readers {

class TLZ77Decoder : public TDecoder {
public:
    // `flushMode`: zlib's flush value for inflate; `autoReset`: every Decode starts a new
    // stream.
    TLZ77Decoder(int flushMode, bool autoReset);
    ~TLZ77Decoder() override;
    TLZ77Decoder(const TLZ77Decoder &) = delete;
    TLZ77Decoder &operator=(const TLZ77Decoder &) = delete;

    // EGraphicCompression when zlib cannot start.
    void DecodeInit() override;
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
    // EGraphicCompression when zlib cannot end.
    void DecodeEnd() override;

    // What the last Decode left of its input and of its output room.
    size_t AvailableInput() const { return FAvailableInput; }
    size_t AvailableOutput() const { return FAvailableOutput; }
    int ZLibResult() const { return FZLibResult; }
    // The stream ended (Z_STREAM_END) or failed (a negative result other than Z_BUF_ERROR).
    bool StreamEnded() const { return FZLibResult == Z_STREAM_END; }
    bool Failed() const {
        return (FZLibResult < 0 && FZLibResult != Z_BUF_ERROR) || FZLibResult == Z_NEED_DICT;
    }

private:
    z_stream FStream{};
    int FZLibResult = Z_OK;
    size_t FAvailableInput = 0, FAvailableOutput = 0;
    int FFlushMode;
    bool FAutoReset;
    bool FInitialised = false;
};

} // namespace vistarel::readers
