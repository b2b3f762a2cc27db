/*
 * Expands the byte-oriented run-length codings of several image formats, and packs pixels for
 * Targa. Each Decode wraps its spans in an InputWindow and an OutputWindow, reads a code, then
 * either copies literal data or repeats a value, and lets Result turn the windows' positions and
 * flags into the return value. The windows cut overlong reads and writes, so the loops pass on
 * counts from the data unchecked. The SGI and CUT loops run to a zero count, while the others stop
 * once the output is full.
 */
#include "readers/decoders/run_length_decoders.h"

#include "readers/decoders/output_window.h"
#include "readers/graphic_errors.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace vistarel::readers {

using detail::InputWindow;
using detail::OutputWindow;

namespace {

// The values are matched by position: consumed, produced, truncated, clipped.
DecodeResult Result(const InputWindow &in, const OutputWindow &out) {
    return {in.Position(), out.Position(), in.Truncated(), out.Clipped()};
}

} // namespace

// --- Targa ---------------------------------------------------------------------------------

TTargaRLEDecoder::TTargaRLEDecoder(int colorDepth) : colorDepth_(colorDepth) {
    // Rejecting other depths here keeps pixelBytes_ between 1 and 4, so Decode and Encode can
    // divide by it.
    switch (colorDepth) {
    case 8:
        pixelBytes_ = 1;
        break;
    case 15:
    case 16:
        pixelBytes_ = 2;
        break;
    case 24:
        pixelBytes_ = 3;
        break;
    case 32:
        pixelBytes_ = 4;
        break;
    default:
        throw EGraphicAssertionFailed(fmt::format("Targa RLE: no {}-bit pixels", colorDepth));
    }
}

DecodeResult TTargaRLEDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    InputWindow in(source);
    // Only whole pixels are written.
    OutputWindow out(dest.first(dest.size() / pixelBytes_ * pixelBytes_));
    uint8_t header;
    // Full is tested first: trying to read past the end of the input would mark a complete picture
    // as truncated.
    while (!out.Full() && in.Byte(header)) {
        // The low seven bits hold the count less one: 0x83 repeats the next pixel 4 times, 0x03 is
        // followed by 4 literal pixels.
        const size_t n = (header & 0x7F) + 1u;
        if (header & 0x80) {
            const auto pixel = in.Bytes(pixelBytes_);
            if (pixel.size() < pixelBytes_)
                break;
            out.Repeat(pixel, n);
        } else {
            // When the input ends inside the packet, its whole pixels are still kept and a partial
            // one is dropped.
            const auto pixels = in.Bytes(n * pixelBytes_);
            out.Copy(pixels.first(pixels.size() / pixelBytes_ * pixelBytes_));
        }
    }
    return Result(in, out);
}

size_t TTargaRLEDecoder::Encode(std::span<const uint8_t> source, uint32_t count,
                                std::span<uint8_t> dest) {
    const size_t w = pixelBytes_;
    // Dividing the source size avoids overflow in count * w; the check on dest is what lets the
    // loop below write without testing bounds.
    if (source.size() / w < count || dest.size() < MaxEncodedSize(count))
        throw EGraphicAssertionFailed("Targa RLE: encoding buffers too small");
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(source.data() + a * w, source.data() + b * w, w) == 0;
    };
    size_t stored = 0;
    size_t i = 0;
    while (i < count) {
        const size_t left = count - i;
        // Pixels before the first pair of equal neighbours; all but the last when none.
        size_t d = 0;
        // For the pixels A B C C this stops at d = 2, so A B goes out as a literal packet and C C
        // as a run in the next round; for A A it stays 0.
        while (d + 1 < left && !same(i + d, i + d + 1))
            ++d;
        if (d + 1 >= left)
            d = left == 1 ? 1 : left - 1;
        // A packet holds at most 128 pixels, since its count less one has seven bits; a longer
        // stretch continues in the next round.
        d = std::min<size_t>(d, 128);
        size_t s = 1;
        while (s < left && s < 128 && same(i, i + s))
            ++s;
        if (d > 0) {
            dest[stored++] = uint8_t(d - 1);
            std::memcpy(dest.data() + stored, source.data() + i * w, d * w);
            stored += d * w;
            i += d;
        } else {
            // Reached only when the first two pixels are equal, so s is at least 2; four equal
            // 24-bit pixels become 0x83 and 3 bytes.
            dest[stored++] = uint8_t((s - 1) | 0x80);
            std::memcpy(dest.data() + stored, source.data() + i * w, w);
            stored += w;
            i += s;
        }
    }
    return stored;
}

// --- PackBits ------------------------------------------------------------------------------

DecodeResult TPackbitsRLEDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    InputWindow in(source);
    OutputWindow out(dest);
    uint8_t code;
    while (!out.Full() && in.Byte(code)) {
        // Taken as signed: 0x02 copies 3 literal bytes, 0xFE (-2) writes the next byte 3 times,
        // and 0x80 (-128) does nothing and has no value byte.
        const int n = int8_t(code);
        if (n >= 0) {
            out.Copy(in.Bytes(size_t(n) + 1));
        } else if (n != -128) {
            uint8_t value;
            if (!in.Byte(value))
                break;
            out.Fill(value, size_t(1 - n));
        }
    }
    DecodeResult r = Result(in, out);
    // Input that ends neatly between two codes still counts as truncated if the output is not
    // full.
    r.truncated = r.truncated || !out.Full();
    return r;
}

// --- PCX -----------------------------------------------------------------------------------

DecodeResult TPCXRLEDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    InputWindow in(source);
    OutputWindow out(dest);
    uint8_t b;
    while (!out.Full() && in.Byte(b)) {
        // Bytes below 192 stand for themselves. From 192 on, the low six bits are a count: 0xC5
        // writes the next byte 5 times, and 0xC0 takes a value byte but writes nothing.
        if (b < 192) {
            out.Fill(b, 1);
        } else {
            uint8_t value;
            if (!in.Byte(value))
                break;
            out.Fill(value, b & 0x3F);
        }
    }
    return Result(in, out);
}

// --- SGI -----------------------------------------------------------------------------------

TSGIRLEDecoder::TSGIRLEDecoder(int sampleSize) : sampleSize_(sampleSize) {
    if (sampleSize != 8 && sampleSize != 16)
        throw EGraphicAssertionFailed(fmt::format("SGI RLE: no {}-bit samples", sampleSize));
}

DecodeResult TSGIRLEDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    const size_t w = size_t(sampleSize_ / 8);
    InputWindow in(source);
    OutputWindow out(dest.first(dest.size() / w * w));
    // A full output does not stop the loop: the rest is read up to the zero count, so the consumed
    // size includes it, and surplus samples set the clipped flag.
    for (;;) {
        // The code's count and flag sit in its last (low-order) byte.
        const auto code = in.Bytes(w);
        if (code.size() < w)
            break;
        const uint8_t b = code[w - 1];
        const size_t count = b & 0x7F;
        if (count == 0)
            break;
        // The flag means the reverse of Targa's: 0x83 is followed by 3 literal samples, 0x03 by
        // one sample to repeat 3 times.
        if (b & 0x80) {
            const auto samples = in.Bytes(count * w);
            out.Copy(samples.first(samples.size() / w * w));
        } else {
            const auto sample = in.Bytes(w);
            if (sample.size() < w)
                break;
            out.Repeat(sample, count);
        }
        if (in.Truncated())
            break;
    }
    return Result(in, out);
}

// --- CUT -----------------------------------------------------------------------------------

DecodeResult TCUTRLEDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    InputWindow in(source);
    OutputWindow out(dest);
    // Two leading bytes are passed over without being interpreted; if they are not both there, the
    // input is marked truncated and the loop never starts.
    in.Skip(2);
    uint8_t b;
    while (!in.Truncated() && in.Byte(b) && b != 0) {
        // The count is stored as it is, not less one: 0x85 writes the next byte 5 times, 0x05
        // copies 5 bytes.
        const size_t count = b & 0x7F;
        if (b & 0x80) {
            uint8_t value;
            if (!in.Byte(value))
                break;
            out.Fill(value, count);
        } else {
            out.Copy(in.Bytes(count));
        }
    }
    return Result(in, out);
}

// --- Paint Shop Pro ------------------------------------------------------------------------

DecodeResult TPSPRLEDecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    InputWindow in(source);
    OutputWindow out(dest);
    uint8_t b;
    // Testing Empty first keeps an input that ends exactly after a code from being marked
    // truncated by the read.
    while (!in.Empty() && !out.Full() && in.Byte(b)) {
        if (b >= 128) {
            uint8_t value;
            if (!in.Byte(value))
                break;
            // 130 writes the value twice; 128 takes its value byte and writes nothing.
            out.Fill(value, b - 128u);
        } else {
            out.Copy(in.Bytes(b));
        }
    }
    DecodeResult r = Result(in, out);
    r.truncated = r.truncated || !out.Full();
    // Input left over once the output is full counts as clipped too, even if no single write was
    // cut.
    r.clipped = r.clipped || !in.Empty();
    return r;
}

// --- RLA -----------------------------------------------------------------------------------

DecodeResult TRLADecoder::Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
    InputWindow in(source);
    OutputWindow out(dest);
    uint8_t b;
    while (!in.Empty() && !out.Full() && in.Byte(b)) {
        // The signs work the other way round from PackBits: 0xFD (-3) copies 3 literal bytes and
        // 0x02 writes the next byte 3 times. -128 is no exception here and copies 128 bytes.
        const int n = int8_t(b);
        if (n < 0) {
            out.Copy(in.Bytes(size_t(-n)));
        } else {
            uint8_t value;
            if (!in.Byte(value))
                break;
            out.Fill(value, size_t(n) + 1);
        }
    }
    DecodeResult r = Result(in, out);
    r.truncated = r.truncated || !out.Full();
    r.clipped = r.clipped || !in.Empty();
    return r;
}

} // namespace vistarel::readers
