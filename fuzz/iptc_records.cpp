// libFuzzer target: IPTC datasets from bytes (as a dataset stream and as a JPEG, PSD or TIFF
// file), written back, read again and written into the file in memory.
#include "metadata/exceptions.h"
#include "metadata/iptc_data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace orvex;
    {
        TIPTCData iptc;
        TUserMemoryStream stream(data, size);
        iptc.LoadFromStream(stream);
        iptc.Keywords();
        iptc.DateTimeCreated();
        iptc.ApplicationSection().GetDateTimeValue(55, 60, true);
        TMemoryStream saved;
        iptc.SaveToStream(saved);
        saved.SetPosition(0);
        TIPTCData again;
        again.LoadFromStream(saved);
        // What was read writes back to the same datasets.
        if (!again.LoadErrors().empty() || again.Keywords() != iptc.Keywords())
            __builtin_trap();
    }
    try {
        TIPTCData iptc;
        TUserMemoryStream stream(data, size);
        if (iptc.LoadFromGraphic(stream)) {
            iptc.SetObjectName("fuzz");
            TMemoryStream file;
            file.Write(data, size);
            iptc.SaveToGraphic(file);
            file.SetPosition(0);
            TIPTCData back;
            back.LoadFromGraphic(file);
        }
    } catch (const EMetadataError &) {
    }
    return 0;
}
