// The byte-oriented run-length decoders of the formats (Targa, PackBits, PCX, SGI, Dr. Halo
// CUT, Paint Shop Pro, RLA). Each keeps no state between Decode calls; all follow the
// bounds contract of TDecoder.
#pragma once

#include "readers/decoders/decoder.h"

namespace vistarel::readers {

// Targa RLE packets of whole pixels; `dest` receives whole pixels (its size divided by the
// pixel width is the pixel count). A packet crossing the end of `dest` is consumed whole.
class TTargaRLEDecoder : public TDecoder {
public:
    // Bits per pixel: 8, 15, 16, 24 or 32 (EGraphicAssertionFailed otherwise).
    explicit TTargaRLEDecoder(int colorDepth);
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
    // `count` pixels into packets; EGraphicAssertionFailed when `source` holds fewer pixels
    // or `dest` has less room than MaxEncodedSize(count).
    size_t Encode(std::span<const uint8_t> source, uint32_t count,
                  std::span<uint8_t> dest) override;
    size_t MaxEncodedSize(uint32_t count) const { return size_t(count) * (pixelBytes_ + 1); }
    size_t PixelBytes() const { return pixelBytes_; }

private:
    int colorDepth_;
    size_t pixelBytes_;
};

// PackBits (TIFF compression 32773, Photoshop, Macintosh).
class TPackbitsRLEDecoder : public TDecoder {
public:
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

// PCX: bytes of 192 or more count a run of the next byte.
class TPCXRLEDecoder : public TDecoder {
public:
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

// SGI: one row per call, ended by a zero count; 8- or 16-bit samples (big-endian codes,
// sample words copied in their stored order).
class TSGIRLEDecoder : public TDecoder {
public:
    // 8 or 16 (EGraphicAssertionFailed otherwise).
    explicit TSGIRLEDecoder(int sampleSize);
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;

private:
    int sampleSize_;
};

// Dr. Halo CUT: one line per call, starting with its 2-byte length, ended by a zero byte;
// `consumed` points behind that zero.
class TCUTRLEDecoder : public TDecoder {
public:
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

// Paint Shop Pro: the whole input is packets.
class TPSPRLEDecoder : public TDecoder {
public:
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

// Wavefront RLA: the whole input is packets.
class TRLADecoder : public TDecoder {
public:
    DecodeResult Decode(std::span<const uint8_t> source, std::span<uint8_t> dest) override;
};

} // namespace vistarel::readers
