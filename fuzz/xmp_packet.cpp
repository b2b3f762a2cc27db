// libFuzzer target: an XMP packet parsed, changed, serialised and parsed again; what we
// serialise must always be well-formed, read back, and to the same text.
#include "metadata/xmp_packet.h"
#include "metadata/xmp_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace orvex;
    TXMPPacket packet;
    TUserMemoryStream input(data, size);
    if (!packet.TryLoadFromStream(input))
        return 0;
    for (int i = 0; i < packet.SchemaCount(); ++i) {
        TXMPSchema &schema = packet.Schemas(i);
        for (int j = 0; j < schema.PropertyCount(); ++j)
            schema.GetProperty(j).ReadValue();
    }
    packet.ReadDateTime(xsXMPBasic, "CreateDate", 0);
    packet.UpdateProperty(xsXMPBasic, "Rating", 3);
    // An unchanged packet is written back as it was read; a changed one as it was read with
    // the properties that changed written anew.
    packet.Changed();
    const std::string first = packet.RawXML();
    if (!IsWellFormedXMLText(first))
        __builtin_trap();
    TXMPPacket again;
    TUserMemoryStream written(first.data(), first.size());
    if (!again.TryLoadFromStream(written))
        __builtin_trap();
    again.Changed();
    const std::string second = again.RawXML();
    TXMPPacket third;
    TUserMemoryStream rewritten(second.data(), second.size());
    if (!third.TryLoadFromStream(rewritten))
        __builtin_trap();
    third.Changed();
    if (third.RawXML() != second)
        __builtin_trap();
    return 0;
}
