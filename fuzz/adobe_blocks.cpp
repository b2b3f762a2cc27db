// libFuzzer target: the PSD header and its resource section, and a bare resource area as an
// APP13 segment holds it; blocks that loaded cleanly are written back and read again.
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace orvex;
    try {
        TPSDInfo info;
        auto parser = ParsePSDHeader(std::make_shared<TUserMemoryStream>(data, size), info);
        while (parser->MoveNext()) {
            parser->Current()->IsIPTCBlock(true);
            parser->Current()->IsXMPBlock(true);
        }
        TMemoryStream out;
        WritePSDHeader(out, info);
    } catch (const EMetadataError &) {
    }
    auto blocks = EnumerateAdobeBlocks(std::span(data, size));
    for (const auto &block : blocks) {
        if (!block->LoadedCleanly())
            continue;
        TMemoryStream out;
        block->SaveToStream(out);
        out.SetPosition(0);
        TAdobeBlock again(out);
        if (!again.LoadedCleanly() || again.TotalSize() != block->TotalSize())
            __builtin_trap();
    }
    return 0;
}
