/*
 * Turns the parts of a Photoshop document that lie beside its merged image into plain structures.
 * Image resources, layer records and the global layer mask each have an entry point that takes
 * just its own bytes. A layer record is read strictly in file order, and its variable parts are
 * cut into sub-cursors, so trouble inside one part does not shift the start of the next. Text
 * layers lead into ReadPSDDescriptor and ReadItem, which call each other recursively under a
 * shared item budget and a depth limit. Raised errors are caught by the resource and layer entry
 * points, while ReadPSDDescriptor passes them on.
 */
#include "readers/psd/psd_layers.h"

#include "readers/graphic_errors.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace vistarel::readers {

namespace {

// Folds ASCII letters only and ignores the locale, so bytes from 0x80 up must match exactly.
// Different lengths never match.
bool SameIgnoringCase(std::span<const uint8_t> bytes, std::string_view text) {
    if (bytes.size() != text.size())
        return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        // The cast puts both sides in the range 0 to 255; a signed char of 0x80 or more would turn
        // negative and never equal its byte.
        if (lower(bytes[i]) != lower(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Only peeks, so the caller still has to skip the 4 signature bytes. Fewer than 4 bytes left
// answers false instead of raising, which lets loops use it as their end test.
bool NextIsSignature(const ByteCursor &c, std::string_view signature) {
    return c.CanRead(4) && SameIgnoringCase(c.PeekBytes(4), signature);
}

[[noreturn]] void RaiseStructure() {
    RaiseGraphicError(std::string(GraphicString(52)));
}

std::u16string ReadUtf16(ByteCursor &c, uint64_t count) {
    // The count is 64 bits wide so that doubling a 32-bit count cannot wrap to a small number. The
    // string is allocated only after this read has succeeded.
    const auto bytes = c.ReadBytes(count * 2); // checked against the remaining bytes first
    std::u16string text(size_t(count), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return text;
}

std::u16string ReadCountedUtf16(ByteCursor &c) {
    const uint32_t count = c.ReadU32BE();
    // Done in 64 bits: a count of 0x80000000 doubled would be 0 in 32 bits and pass the test.
    if (uint64_t(count) * 2 > c.Remaining())
        RaiseTruncated();
    return ReadUtf16(c, count);
}

// Maps each byte to the code unit of the same value, without any code page conversion.
std::u16string Widen(std::span<const uint8_t> bytes) {
    return std::u16string(bytes.begin(), bytes.end());
}

// A 32-bit length and that many 8-bit characters, or 4 characters when the length is 0.
std::u16string ReadIdentifier(ByteCursor &c) {
    const uint32_t length = c.ReadU32BE();
    return Widen(c.ReadBytes(length == 0 ? 4 : length));
}

// A 32-bit length and that many UTF-16 characters, or 4 8-bit characters when it is 0.
std::u16string ReadNameOrIdentifier(ByteCursor &c) {
    const uint32_t length = c.ReadU32BE();
    if (length == 0)
        return Widen(c.ReadBytes(4));
    if (uint64_t(length) * 2 > c.Remaining())
        RaiseTruncated();
    return ReadUtf16(c, length);
}

// The position in this table is stored as ItemType and is also the case number in ReadItem, so a
// new type goes at the end or the cases must be renumbered.
constexpr std::array<std::string_view, 20> kItemTypes = {
    "obj ", "Objc", "VlLs", "doub", "UntF", "TEXT", "Enmr", "long", "bool", "GlbO",
    "Clss", "GlbC", "alis", "prop", "rele", "Idnt", "indx", "name", "enum", "tdta"};

// Called before each item is read, at every nesting level. The depth limit alone would not bound a
// tree that is shallow but very wide.
void TakeItem(uint32_t &itemBudget) {
    if (itemBudget == 0)
        RaiseStructure();
    --itemBudget;
}

TPSDItemData ReadItem(ByteCursor &c, int depth, uint32_t &itemBudget);

// Elements carry no key, only a type and a value. The depth passed in is already that of the
// elements.
TPSDItemList ReadList(ByteCursor &c, int depth, uint32_t &itemBudget) {
    const uint32_t count = c.ReadU32BE();
    // Every element needs at least its 4-byte type.
    if (uint64_t(count) * 4 > c.Remaining())
        RaiseTruncated();
    TPSDItemList list;
    for (uint32_t i = 0; i < count; ++i) {
        TakeItem(itemBudget);
        list.push_back(ReadItem(c, depth, itemBudget));
    }
    return list;
}

// Reads the 4-byte type and then the fields that belong to it; fields of other types keep their
// defaults. ItemType therefore tells which members of the result mean anything.
TPSDItemData ReadItem(ByteCursor &c, int depth, uint32_t &itemBudget) {
    const auto type = c.ReadBytes(4);
    const std::string_view typeText(reinterpret_cast<const char *>(type.data()), 4);
    TPSDItemData item;
    size_t index = 0;
    // The comparison is exact, including case and trailing spaces. An unknown type leaves the
    // index at 20, the table's size, and ends in the default case.
    while (index < kItemTypes.size() && kItemTypes[index] != typeText)
        ++index;
    item.ItemType = uint32_t(index);
    switch (index) {
    case 0: // obj
    case 2: // VlLs
        // Lists can nest directly in lists without passing through ReadPSDDescriptor, so the depth
        // has to be checked here too.
        if (depth + 1 > kMaxDescriptorDepth)
            RaiseStructure();
        item.List = std::make_shared<TPSDItemList>(ReadList(c, depth + 1, itemBudget));
        break;
    case 1: // Objc
    case 9: // GlbO
        // ReadPSDDescriptor makes the depth check itself. It draws on the same budget, so nested
        // descriptors count towards the whole tree.
        item.Descriptor =
            std::make_shared<TPSDDescriptor>(ReadPSDDescriptor(c, depth + 1, itemBudget));
        break;
    case 3: // doub
        item.Value = c.ReadDoubleBE();
        break;
    case 4: // UntF
        item.Units = c.ReadI32BE();
        item.Value = c.ReadDoubleBE();
        break;
    case 5: // TEXT
        item.KeyID = ReadCountedUtf16(c);
        break;
    case 6: // Enmr
        item.ClassID = ReadNameOrIdentifier(c);
        item.KeyID = ReadIdentifier(c);
        item.TypeID = ReadIdentifier(c);
        item.EnumValue = ReadIdentifier(c);
        break;
    case 7:  // long
    case 16: // indx
        item.IntValue = c.ReadI32BE();
        break;
    case 8: // bool
        item.BoolValue = c.ReadU8() != 0;
        break;
    case 10: // Clss
    case 11: // GlbC
        item.ClassID = ReadNameOrIdentifier(c);
        // The value is not kept, but it has to be read: its length is known only from its own
        // prefix, and the next field starts after it.
        ReadIdentifier(c);
        break;
    case 12: // alis
        c.Skip(c.ReadU32BE());
        break;
    case 13: // prop
        item.ClassID = ReadNameOrIdentifier(c);
        ReadIdentifier(c);
        item.KeyID = ReadIdentifier(c);
        break;
    case 14: // rele
        item.ClassID = ReadNameOrIdentifier(c);
        ReadIdentifier(c);
        item.Offset = c.ReadU32BE();
        break;
    case 15: // Idnt
    case 17: // name
        item.Name = ReadCountedUtf16(c);
        break;
    case 18: // enum
        item.TypeID = ReadIdentifier(c);
        item.EnumValue = ReadIdentifier(c);
        break;
    case 19: { // tdta
        const auto data = c.ReadBytes(c.ReadU32BE());
        item.Data.assign(data.begin(), data.end());
        break;
    }
    default:
        // Items state no overall length, so the end of an unknown one cannot be found and nothing
        // after it could be read reliably.
        RaiseStructure();
    }
    return item;
}

// The row of the key is cast straight to the enum, so this table must keep the order of
// TPSDLayerBlendMode. For example "scrn" is row 8, which is lbmScreen.
TPSDLayerBlendMode BlendModeFromKey(std::span<const uint8_t> key) {
    constexpr std::array<std::string_view, 17> kKeys = {
        "norm", "dark", "lite", "hue ", "sat ", "colr", "lum ", "mul ", "scrn",
        "diss", "over", "hLit", "sLit", "diff", "smud", "div ", "idiv"};
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (SameIgnoringCase(key, kKeys[i]))
            return TPSDLayerBlendMode(i);
    // An unknown key is not an error: the layer is kept and counts as normal.
    return TPSDLayerBlendMode::lbmNormal;
}

TPSDCompositeGrayBlend ReadGrayBlend(ByteCursor &c) {
    TPSDCompositeGrayBlend blend;
    blend.Black1 = c.ReadU8();
    blend.Black2 = c.ReadU8();
    blend.White1 = c.ReadU8();
    blend.White2 = c.ReadU8();
    return blend;
}

TPSDRect ReadRect(ByteCursor &c) {
    TPSDRect r;
    r.Top = c.ReadI32BE();
    r.Left = c.ReadI32BE();
    r.Bottom = c.ReadI32BE();
    r.Right = c.ReadI32BE();
    return r;
}

// Takes the cursor by value and leaves the defaults when fewer than 18 bytes are there, 16 for the
// rectangle and one each for colour and flags. An empty block is how a layer without a mask ends
// up here.
void ReadMaskData(ByteCursor mask, TPSDLayerMaskData &data) {
    if (mask.Remaining() < 18)
        return;
    data.Bounds = ReadRect(mask);
    data.DefaultColor = mask.ReadU8();
    // Keeps the three bits that TPSDLayerMaskFlag names.
    data.Flags = mask.ReadU8() & 7;
    // Longer masks carry the real flags, then the real user mask background.
    if (mask.Size() > 20 && mask.Remaining() >= 2) {
        mask.Skip(1);
        data.UserMaskBackground = mask.ReadU8();
    }
}

// Each pair of ranges takes 8 bytes: first the composite grey pair, then one pair per channel.
// Channels must already have its final size; those beyond the fifth, or beyond the data, keep zero
// ranges.
void ReadBlendingRanges(ByteCursor ranges, TPhotoshopLayer &layer) {
    if (ranges.Remaining() < 8)
        return;
    layer.CompositeGrayBlendSource = ReadGrayBlend(ranges);
    layer.CompositeGrayBlendDestination = ReadGrayBlend(ranges);
    for (size_t i = 0; i < layer.Channels.size() && i < 5 && ranges.Remaining() >= 8; ++i) {
        layer.Channels[i].BlendSourceRange = ReadGrayBlend(ranges);
        layer.Channels[i].BlendTargetRange = ReadGrayBlend(ranges);
    }
}

// The descriptors state no total length, so the warp descriptor can only be found by reading the
// text descriptor to its end. Any failure leaves through an exception.
void ReadTypeTool(ByteCursor c, TPSDTypeToolInfo &info) {
    c.Skip(2);
    TTypeTransform &t = info.Transform;
    for (double *v : {&t.XX, &t.XY, &t.YX, &t.YY, &t.TX, &t.TY})
        *v = c.ReadDoubleBE();
    c.Skip(6);
    // One budget covers both descriptors, so a large text descriptor leaves fewer items for the
    // warp.
    uint32_t budget = kMaxDescriptorItems;
    info.TextDescriptor = ReadPSDDescriptor(c, 0, budget);
    c.Skip(6);
    info.WarpDescriptor = ReadPSDDescriptor(c, 0, budget);
    TDoubleRect &r = info.WarpRectangle;
    for (double *v : {&r.Left, &r.Top, &r.Right, &r.Bottom})
        *v = c.ReadDoubleBE();
}

// Walks tagged blocks of signature, key, length and data, 12 bytes before the data. It stops
// quietly at the first thing that is not such a block.
void ReadAdditionalInfo(ByteCursor extra, TPhotoshopLayer &layer) {
    while (extra.Remaining() >= 12 &&
           (NextIsSignature(extra, "8BIM") || NextIsSignature(extra, "8B64"))) {
        extra.Skip(4);
        const auto key = extra.ReadBytes(4);
        const uint32_t length = extra.ReadU32BE();
        if (length > extra.Remaining())
            return;
        // Taking the sub-cursor moves `extra` past the block at once, so unknown keys and failed
        // reads need no further skipping.
        ByteCursor block = extra.ReadSub(length);
        const std::string_view keyText(reinterpret_cast<const char *>(key.data()), 4);
        try {
            if (keyText == "luni") {
                // Replaces the 8-bit name from the record. If the read raises, the assignment does
                // not happen and the earlier name stays.
                layer.Name = ReadCountedUtf16(block);
            } else if (keyText == "TySh") {
                // Filled locally and moved in only when complete, so a damaged block leaves the
                // layer marked as text but with default type data.
                TPSDTypeToolInfo info;
                ReadTypeTool(block, info);
                layer.LayerType = TPSDLayerType::ltText;
                layer.TypeToolInfo = std::move(info);
            }
        } catch (const EGraphicError &) {
            // A block we cannot read is dropped; the next one starts at its stated end.
            if (keyText == "TySh")
                layer.LayerType = TPSDLayerType::ltText;
        }
    }
}

// Reads one record and leaves the cursor at the start of the next. Errors in the fixed part reach
// ReadPSDLayerInfo, since without it the next record cannot be found.
TPhotoshopLayer ReadLayerRecord(ByteCursor &c) {
    TPhotoshopLayer layer;
    layer.Bounds = ReadRect(c);
    const uint16_t channelCount = c.ReadU16BE();
    if (channelCount > kMaxLayerChannels)
        RaiseStructure();
    layer.Channels.resize(channelCount);
    for (TPSDChannel &channel : layer.Channels) {
        channel.ChannelID = c.ReadI16BE();
        channel.Size = c.ReadU32BE();
    }
    if (!NextIsSignature(c, "8BIM"))
        RaiseStructure();
    c.Skip(4);
    layer.BlendMode = BlendModeFromKey(c.ReadBytes(4));
    layer.Opacity = c.ReadU8();
    layer.Clipping = c.ReadU8() == 0 ? TPSDLayerClipping::lcBase : TPSDLayerClipping::lcNonBase;
    const uint8_t flags = c.ReadU8();
    layer.Options = flags & 3;
    // Both bits must be set: flags of 0x08 alone add nothing, while 0x1A gives hidden plus
    // irrelevant data.
    if ((flags & 0x18) == 0x18)
        layer.Options |= loIrrelevantData;
    c.Skip(1);
    // Once this is cut off, `c` already stands at the next record, however much of the extra data
    // is used.
    ByteCursor extra = c.ReadSub(c.ReadU32BE());

    ReadMaskData(extra.ReadSub(extra.ReadU32BE()), layer.MaskData);
    ReadBlendingRanges(extra.ReadSub(extra.ReadU32BE()), layer);
    const uint8_t nameLength = extra.ReadU8();
    layer.Name = Widen(extra.ReadBytes(nameLength));
    // The length byte and the name together fill a multiple of 4. A name of 5 characters takes 6
    // bytes and gets 2 of padding; one of 3 takes 4 and gets none.
    const uint64_t padding = (4 - (1 + uint64_t(nameLength)) % 4) % 4;
    extra.Skip(std::min<uint64_t>(padding, extra.Remaining()));
    ReadAdditionalInfo(extra, layer);
    return layer;
}

} // namespace

TPSDDescriptor ReadPSDDescriptor(ByteCursor &c, int depth, uint32_t &itemBudget) {
    // The outermost call passes depth 0 and the limit itself is still allowed. This bounds the
    // recursion and with it the stack.
    if (depth > kMaxDescriptorDepth)
        RaiseStructure();
    TPSDDescriptor descriptor;
    descriptor.ClassID = ReadCountedUtf16(c);
    descriptor.ClassID2 = ReadIdentifier(c);
    const uint32_t count = c.ReadU32BE();
    // An item is at least a key (4 + 4 bytes) and its 4-byte type.
    if (uint64_t(count) * 12 > c.Remaining())
        RaiseTruncated();
    for (uint32_t i = 0; i < count; ++i) {
        TakeItem(itemBudget);
        TPSDDescriptorItem item;
        item.Key = ReadIdentifier(c);
        item.Data = ReadItem(c, depth, itemBudget);
        descriptor.Items.push_back(std::move(item));
    }
    return descriptor;
}

// The grid is replaced only by a fully read block, so a damaged one leaves the caller's values
// alone.
void ReadPSDImageResources(ByteCursor section, TPSDGridSettings &grid) {
    try {
        while (NextIsSignature(section, "8BIM")) {
            section.Skip(4);
            const uint16_t id = section.ReadU16BE();
            const uint8_t nameLength = section.ReadU8();
            // The length byte and the name are padded to an even size: a name of 4 skips 5 bytes,
            // one of 3 skips 3, and an empty one still skips 1.
            section.Skip(nameLength + (nameLength % 2 == 0 ? 1 : 0));
            const uint32_t length = section.ReadU32BE();
            ByteCursor data = section.ReadSub(length);
            // Data of odd length is followed by a pad byte that the length does not count. It may
            // be absent at the very end of the section.
            if (length % 2 && section.Remaining() > 0)
                section.Skip(1);
            if (id == 1032 && data.Remaining() >= 16) {
                data.Skip(4);
                TPSDGridSettings read;
                // Positions are stored in units of 1/32, so 576 becomes 18.
                read.HorizontalCycle = float(data.ReadU32BE()) / 32;
                read.VerticalCycle = float(data.ReadU32BE()) / 32;
                const uint32_t count = data.ReadU32BE();
                // A guide takes 5 bytes, 4 for its place and 1 for its direction. Checking first
                // keeps a false count from sizing the vector.
                if (uint64_t(count) * 5 > data.Remaining())
                    RaiseTruncated();
                read.Guides.resize(count);
                for (TPSDGuide &guide : read.Guides) {
                    guide.Location = float(data.ReadU32BE()) / 32;
                    guide.IsHorizontal = data.ReadU8() != 0;
                }
                grid = std::move(read);
            }
        }
    } catch (const EGraphicError &) {
        // Resources only add facts to the picture; a damaged block ends the walk.
    }
}

bool ReadPSDLayerInfo(std::span<const uint8_t> info, bool complete, TPhotoshopLayers &layers) {
    layers.Layers.clear();
    layers.Damaged = false;
    ByteCursor c(info);
    try {
        const int16_t count = c.ReadI16BE();
        layers.MergedAlpha = count < 0;
        // Widened to int before taking the absolute value, so -32768 gives 32768.
        const int layerCount = std::abs(int(count));
        for (int i = 0; i < layerCount; ++i)
            layers.Layers.push_back(ReadLayerRecord(c));
        // The channel data that follows the records is not decoded: nothing draws layers.
    } catch (const EGraphicError &) {
        // With a partial span any error may just mean missing bytes, so none is reported as
        // damage. Layers read so far stay in the list until the next call clears it.
        if (!complete)
            return false;
        layers.Damaged = true;
    }
    return true;
}

void ReadPSDGlobalLayerMask(std::span<const uint8_t> mask, TPhotoshopLayers &layers) {
    ByteCursor c(mask);
    // The fixed fields take 13 bytes: 2 for the colour space, 8 for four components, 2 for the
    // opacity and 1 for the kind. Shorter data leaves `layers` as it was.
    if (c.Remaining() < 13)
        return;
    layers.OverlayColorSpace = c.ReadU16BE();
    for (uint16_t &component : layers.ColorComponents)
        component = c.ReadU16BE();
    layers.LayerMaskOpacity = c.ReadU16BE();
    layers.Kind = c.ReadU8();
}

} // namespace vistarel::readers
