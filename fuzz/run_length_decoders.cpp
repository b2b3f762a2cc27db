// libFuzzer target: every run-length decoder and the ThunderScan decoder. The first byte
// picks the decoder, the second the output room; the rest is the packed data. The output
// buffer is exactly the room given, so any write past it is seen by ASan.
#include "readers/decoders/run_length_decoders.h"
#include "readers/decoders/thunder_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vistarel::readers;
    if (size < 2)
        return 0;
    std::unique_ptr<TDecoder> decoder;
    switch (data[0] % 11) {
    case 0:
        decoder = std::make_unique<TTargaRLEDecoder>(8);
        break;
    case 1:
        decoder = std::make_unique<TTargaRLEDecoder>(16);
        break;
    case 2:
        decoder = std::make_unique<TTargaRLEDecoder>(24);
        break;
    case 3:
        decoder = std::make_unique<TTargaRLEDecoder>(32);
        break;
    case 4:
        decoder = std::make_unique<TPackbitsRLEDecoder>();
        break;
    case 5:
        decoder = std::make_unique<TPCXRLEDecoder>();
        break;
    case 6:
        decoder = std::make_unique<TSGIRLEDecoder>(data[0] & 0x80 ? 16 : 8);
        break;
    case 7:
        decoder = std::make_unique<TCUTRLEDecoder>();
        break;
    case 8:
        decoder = std::make_unique<TPSPRLEDecoder>();
        break;
    case 9:
        decoder = std::make_unique<TRLADecoder>();
        break;
    default:
        decoder = std::make_unique<TThunderDecoder>(1u + data[0] / 11u);
        break;
    }
    const size_t room = size_t(data[1]) * 4;
    std::vector<uint8_t> input(data + 2, data + size);
    std::vector<uint8_t> output(room);
    const DecodeResult r = decoder->Decode(input, output);
    if (r.consumed > input.size() || r.produced > output.size())
        std::abort();
    if (auto *targa = dynamic_cast<TTargaRLEDecoder *>(decoder.get())) {
        // Our own packets of what was decoded must decode back to it.
        const uint32_t count = uint32_t(r.produced / targa->PixelBytes());
        std::vector<uint8_t> packed(targa->MaxEncodedSize(count));
        packed.resize(targa->Encode(output, count, packed));
        std::vector<uint8_t> again(size_t(count) * targa->PixelBytes());
        targa->Decode(packed, again);
        if (!std::equal(again.begin(), again.end(), output.begin()))
            std::abort();
    }
    return 0;
}
