/*
 * Inflates zlib data through one z_stream kept in the object, so a stream can arrive in pieces
 * over several Decode calls. Decode starts zlib itself when needed, runs inflate over both spans
 * and leaves the last result in FZLibResult, which, without automatic reset, decides whether the
 * next call does any work. DecodeEnd or the destructor gives zlib's memory back.
 */
#include "readers/decoders/lz77_decoder.h"

#include "readers/graphic_errors.h"

#include <limits>

namespace vistarel::readers {

TLZ77Decoder::TLZ77Decoder(int flushMode, bool autoReset)
    : FFlushMode(flushMode), FAutoReset(autoReset) {}

TLZ77Decoder::~TLZ77Decoder() {
    if (FInitialised)
        inflateEnd(&FStream);
}

void TLZ77Decoder::DecodeInit() {
    // Starting over a live stream would leak its memory, so that stream is ended first; with the
    // flag down, a failing inflateInit leaves the destructor nothing to end.
    if (FInitialised) {
        inflateEnd(&FStream);
        FInitialised = false;
    }
    FStream = z_stream{};
    FZLibResult = inflateInit(&FStream);
    if (FZLibResult < 0)
        throw EGraphicCompression(std::string(GraphicString(67)));
    FInitialised = true;
}

DecodeResult TLZ77Decoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    DecodeResult r;
    if (!FInitialised)
        DecodeInit();
    if (FAutoReset)
        FZLibResult = inflateReset(&FStream);
    // A call that could make no progress (an empty chunk) leaves the stream usable.
    if (FZLibResult != Z_OK && FZLibResult != Z_BUF_ERROR) {
        FAvailableInput = source.size();
        FAvailableOutput = dest.size();
        r.truncated = !dest.empty() && !StreamEnded();
        return r;
    }
    // zlib counts in 32 bits: larger spans are taken in several rounds.
    constexpr size_t kRound = std::numeric_limits<uInt>::max();
    size_t consumed = 0, produced = 0;
    for (;;) {
        const size_t in = std::min(source.size() - consumed, kRound);
        const size_t out = std::min(dest.size() - produced, kRound);
        FStream.next_in = const_cast<Bytef *>(source.data() + consumed);
        FStream.avail_in = uInt(in);
        FStream.next_out = dest.data() + produced;
        FStream.avail_out = uInt(out);
        FZLibResult = inflate(&FStream, FFlushMode);
        consumed += in - FStream.avail_in;
        produced += out - FStream.avail_out;
        // Another round is needed only when a span was capped at kRound; otherwise inflate has
        // already been offered all of both.
        const bool more = (in == kRound || out == kRound) && FZLibResult == Z_OK &&
                          consumed < source.size() && produced < dest.size();
        if (!more)
            break;
    }
    FAvailableInput = source.size() - consumed;
    FAvailableOutput = dest.size() - produced;
    r.consumed = consumed;
    r.produced = produced;
    r.truncated = produced < dest.size() && !StreamEnded();
    return r;
}

void TLZ77Decoder::DecodeEnd() {
    if (!FInitialised)
        return;
    // Cleared before the possible throw, so that the destructor does not end the stream again.
    FInitialised = false;
    if (inflateEnd(&FStream) < 0)
        throw EGraphicCompression(std::string(GraphicString(67)));
}

} // namespace vistarel::readers
