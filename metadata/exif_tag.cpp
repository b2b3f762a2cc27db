/*
 * Keeps a tag's elements in a little-endian byte buffer, FData, and converts them to numbers, text
 * and directory entries. SetAsString and Assign feed new values to UpdateData, which asks the
 * section for permission before touching the tag and reports the change through Signal. AsString
 * caches its text until Signal drops it. For output, WriteEntry and WriteData share the four-byte
 * limit that decides whether a value sits inside its entry or at an offset.
 */
#include "metadata/exif_tag.h"

#include "metadata/exceptions.h"
#include "metadata/exif_section.h"
#include "metadata/text_helpers.h"
#include "metadata/tiff_parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace orvex {

namespace {

// Selects the types whose values UpdateData carries over when the element size changes. Fractions,
// floats and text are left out, as copying their leading bytes into another size would give
// meaningless values.
bool IsIntegerType(uint16_t type) {
    switch (type) {
    case tdByte:
    case tdWord:
    case tdLongWord:
    case tdShortInt:
    case tdSmallInt:
    case tdLongInt:
        return true;
    default:
        return false;
    }
}

bool IsTextType(uint16_t type) {
    return type == tdAscii || type == tdUtf8;
}

template <class T> T Load(const uint8_t *p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Multiplies in 64 bits so that the product can't wrap before the check: 300,000,000 elements of 8
// bytes make 2,400,000,000, above INT32_MAX, and throw.
uint32_t CheckedDataSize(uint16_t type, int64_t count) {
    const uint64_t size = uint64_t(count) * TiffElementSize(type);
    if (size > INT32_MAX)
        throw ERangeError();
    return uint32_t(size);
}

} // namespace

// A negative count becomes 0 and the data starts zero-filled. A type and count whose data would
// exceed INT32_MAX bytes throw here.
TExifTag::TExifTag(TExifSection *section, TTiffTagID id, uint16_t dataType, int32_t elementCount)
    : FDataType(dataType), FElementCount(std::max(elementCount, 0)), FID(id), FSection(section) {
    FData.assign(CheckedDataSize(dataType, FElementCount), 0);
    FOriginalDataSize = int32_t(FData.size());
}

TExifTag::TExifTag(TExifSection *section, const TFoundTiffDirectory &directory,
                   const TTiffTagInfo &info)
    : FID(info.ID), FOriginalDataOffset(info.DataOffset), FSection(section) {
    if (info.IsWellFormed()) {
        FDataType = info.DataType;
        FElementCount = info.ElementCount;
        FData.resize(info.DataSize());
        if (FElementCount > 0)
            directory.Parser().LoadTagData(info, FData.data());
    } else {
        // A malformed entry stays in the list as an empty undefined tag instead of failing the
        // load. If its type has no known element size, the original type, count and value field
        // are kept too, so that WriteEntry can reproduce the entry.
        FDataType = tdUndefined;
        FElementCount = 0;
        FWellFormed = false;
        if (TiffElementSize(info.DataType) == 0) {
            RawEntry raw{info.DataType, uint32_t(info.ElementCount), {}};
            directory.Parser().LoadRawValueField(info, raw.value);
            FRawEntry = raw;
        }
    }
    FOriginalDataSize = int32_t(FData.size());
}

// The section's list owns its tags through unique_ptr, so removal has to go through the section. A
// tag without a section must have been created with new. Either way the caller's pointer is dead
// afterwards.
void TExifTag::Delete() {
    if (FSection) {
        FSection->RemoveAt(FSection->IndexOf(this));
        return;
    }
    delete this;
}

const ITiffDirectory *TExifTag::Parent() const {
    return FSection;
}

// Sets the stream up afresh on each call, because UpdateData may have resized or moved the buffer
// since the last one.
Stream &TExifTag::Data() {
    FDataStream.ChangeMemory(FData.data(), FData.size());
    return FDataStream;
}

// A null source empties the tag but keeps its ID and type.
void TExifTag::Assign(const TExifTag *source) {
    if (!source) {
        SetElementCount(0);
        return;
    }
    // Within one section the ID is left alone, since taking the source's would give two tags the
    // same ID.
    if (!FSection || FSection != source->FSection)
        SetID(source->FID);
    UpdateData(source->FDataType, source->FElementCount, source->FData.data());
}

// For code that has altered the bytes directly: drops the cached text and tells the section.
void TExifTag::Changed() {
    Signal(tcData);
}

void TExifTag::Signal(TExifTagChangeKind kind) {
    if (kind != tcID)
        FAsStringCache.reset();
    if (FSection)
        FSection->TagChanged(*this, kind);
}

void TExifTag::SetID(TTiffTagID id) {
    if (id == FID)
        return;
    // The section throws if it refuses, so it is asked before FID changes and a refusal leaves the
    // tag as it was.
    if (FSection)
        FSection->ValidateTagEdit(*this, id, FDataType, FElementCount);
    FID = id;
    Signal(tcID);
}

void TExifTag::UpdateData(uint16_t newDataType, int32_t newElementCount, const void *newData) {
    if (newElementCount < 0)
        newElementCount = 0;
    // Without new data, an unchanged type and count mean nothing to do, so no change is signalled.
    // With data the update goes ahead even if the bytes are equal.
    if (!newData && newDataType == FDataType && newElementCount == FElementCount)
        return;
    // Both the size check and the section's check can throw, so they come before the first write
    // to the tag.
    const uint32_t newSize = CheckedDataSize(newDataType, newElementCount);
    if (FSection)
        FSection->ValidateTagEdit(*this, FID, newDataType, newElementCount);
    const uint32_t oldSize = DataSize();
    const uint32_t oldElementSize = TiffElementSize(FDataType);
    const uint32_t newElementSize = TiffElementSize(newDataType);
    // Integer elements keep their values when the element size changes (SHORT to LONG and
    // back), whatever the byte sizes.
    std::vector<uint32_t> saved;
    // The values must be saved before the resize, which may cut the buffer. Two tdWord elements 1
    // and 2 occupy 4 bytes; as tdLongWord they are rewritten into 8 bytes, still as 1 and 2. Going
    // the other way keeps the low 16 bits, so 70000 becomes 4464.
    if (!newData && oldElementSize != newElementSize && IsIntegerType(FDataType) &&
        IsIntegerType(newDataType) && FElementCount > 0 && newElementCount > 0) {
        saved.resize(size_t(std::min(FElementCount, newElementCount)), 0);
        for (size_t i = 0; i < saved.size(); ++i)
            std::memcpy(&saved[i], &FData[i * oldElementSize], oldElementSize);
    }
    FData.resize(newSize, 0);
    if (newData) {
        if (newSize)
            std::memcpy(FData.data(), newData, newSize);
    } else if (oldElementSize != newElementSize) {
        // Clears the old bytes, whose element borders no longer fit; resize has already zeroed any
        // growth. If nothing was saved, the result is all zeros. With equal element sizes this
        // branch is skipped and the old bytes stay.
        std::memset(FData.data(), 0, std::min(oldSize, newSize));
        for (size_t i = 0; i < saved.size(); ++i)
            std::memcpy(&FData[i * newElementSize], &saved[i], newElementSize);
    }
    FDataType = newDataType;
    FElementCount = newElementCount;
    FWellFormed = true;
    // The tag now has valid contents of its own; a raw entry left in place would make WriteEntry
    // ignore them.
    FRawEntry.reset();
    // The byte size decides, not the count: going from one tdLongWord to two tdWord elements stays
    // at 4 bytes and signals tcData.
    Signal(oldSize == newSize ? tcData : tcDataSize);
}

void TExifTag::UpdateData(const void *newData) {
    UpdateData(FDataType, FElementCount, newData);
}

void TExifTag::SetAsPadding(int32_t size) {
    if (size < kMinExifPaddingTagSize)
        throw ERangeError();
    SetID(ttPadding);
    // The first two bytes are the mark that IsPadding looks for, so both methods must agree on
    // them; the rest stay zero.
    std::vector<uint8_t> data(size_t(size), 0);
    data[0] = 0x1C;
    data[1] = 0xEA;
    UpdateData(tdUndefined, size, data.data());
}

bool TExifTag::IsPadding() const {
    // The count test comes before the byte tests because they read FData[1].
    return FID == ttPadding && FDataType == tdUndefined && FElementCount > 1 && FData[0] == 0x1C &&
           FData[1] == 0xEA;
}

// These byte tags hold UTF-16LE text, which the data type alone can't show, so the section kind
// and ID decide. A tag without a section is treated as plain bytes.
bool TExifTag::HasWindowsStringData() const {
    return FDataType == tdByte && FSection && FSection->Kind() == esGeneral && FID >= 40091 &&
           FID <= 40095;
}

TTiffLongWordFraction TExifTag::ReadFraction(int index, TTiffLongWordFraction defaultValue) const {
    if ((FDataType != tdLongWordFraction && FDataType != tdLongIntFraction) || index < 0 ||
        index >= FElementCount)
        return defaultValue;
    // An element is 8 bytes, numerator first. Signed fractions are read by their bits, so a
    // numerator of -1 arrives as 4294967295.
    const uint8_t *p = &FData[size_t(index) * 8];
    return {Load<uint32_t>(p), Load<uint32_t>(p + 4)};
}

// Signed elements come back as unsigned bit patterns of their own width: -1 in a tdSmallInt reads
// as 65535. Non-integer types and indexes out of range give the default.
uint32_t TExifTag::ReadLongWord(int index, uint32_t defaultValue) const {
    if (index < 0 || index >= FElementCount)
        return defaultValue;
    const size_t i = size_t(index);
    switch (FDataType) {
    case tdByte:
    case tdShortInt:
        return FData[i];
    case tdWord:
    case tdSmallInt:
        return Load<uint16_t>(&FData[2 * i]);
    case tdLongWord:
    case tdLongInt:
        return Load<uint32_t>(&FData[4 * i]);
    default:
        return defaultValue;
    }
}

uint16_t TExifTag::ReadWord(int index, uint16_t defaultValue) const {
    // The 8- and 16-bit integer types only.
    if (TiffElementSize(FDataType) > 2)
        return defaultValue;
    return uint16_t(ReadLongWord(index, defaultValue));
}

std::string TExifTag::ElementText(size_t i) const {
    switch (FDataType) {
    case tdByte:
        return fmt::format("{}", FData[i]);
    case tdWord:
        return fmt::format("{}", Load<uint16_t>(&FData[2 * i]));
    case tdLongWord:
        return fmt::format("{}", Load<uint32_t>(&FData[4 * i]));
    case tdShortInt:
        // Without the cast, the byte 0xFF would print as 255 instead of -1.
        return fmt::format("{}", int8_t(FData[i]));
    case tdSmallInt:
        return fmt::format("{}", Load<int16_t>(&FData[2 * i]));
    case tdLongInt:
    case tdSubDirectory:
        return fmt::format("{}", Load<int32_t>(&FData[4 * i]));
    case tdAscii:
    case tdUtf8:
        return DecodeTagText(std::string_view(reinterpret_cast<const char *>(&FData[i]), 1));
    case tdLongWordFraction:
        return TTiffLongWordFraction(Load<uint32_t>(&FData[8 * i]),
                                     Load<uint32_t>(&FData[8 * i + 4]))
            .ToString();
    case tdLongIntFraction:
        return TTiffLongIntFraction(Load<int32_t>(&FData[8 * i]), Load<int32_t>(&FData[8 * i + 4]))
            .ToString();
    case tdSingle:
        return FloatToText(Load<float>(&FData[4 * i]));
    case tdDouble:
        return FloatToText(Load<double>(&FData[8 * i]));
    default:
        return {};
    }
}

std::string TExifTag::AsString() const {
    if (FAsStringCache)
        return *FAsStringCache;
    std::string text;
    if (FElementCount > 0) {
        const auto *chars = reinterpret_cast<const char *>(FData.data());
        if (IsTextType(FDataType)) {
            // Up to the first zero byte, as exiftool reads it; a text without one is whole.
            const void *zero = std::memchr(chars, 0, FData.size());
            const size_t length =
                zero ? size_t(static_cast<const char *>(zero) - chars) : FData.size();
            text = DecodeTagText(std::string_view(chars, length));
        } else if (FDataType == tdUndefined) {
            // Above 500 bytes the text is a notice with the size, not the data in hex.
            text = FData.size() <= 500
                       ? BinToHexStr(FData.data(), FData.size())
                       : fmt::format("Trop long ({} caractères) pas affiché", FData.size());
        } else if (HasWindowsStringData()) {
            // The last 16-bit unit is the terminator that SetAsString appends: "AB" is stored in 6
            // bytes, so 3 units, of which 2 are decoded. With no whole unit, units - 1 would wrap
            // round, hence the test.
            const size_t units = FData.size() / 2;
            text = units ? Utf16LEBytesToUtf8(FData.data(), units - 1) : std::string();
        } else if (FElementCount == 1) {
            text = ElementText(0);
        } else {
            std::vector<std::string> items;
            items.reserve(size_t(FElementCount));
            for (size_t i = 0; i < size_t(FElementCount); ++i)
                items.push_back(ElementText(i));
            text = JoinCommaText(items);
        }
    }
    FAsStringCache = text;
    return text;
}

void TExifTag::SetAsString(std::string_view text) {
    if (text.empty()) {
        SetElementCount(0);
        // Has to follow the count change, whose signal resets the cache.
        FAsStringCache = std::string();
        return;
    }
    std::vector<uint8_t> bytes;
    uint16_t type = FDataType;
    int32_t count;
    if (IsTextType(FDataType)) {
        if (FDataType == tdAscii && FSection && FSection->Owner() &&
            FSection->Owner()->EnforceASCII() &&
            std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) > 127; }))
            throw ENotOnlyASCIIError();
        // Stored as UTF-8, as exiftool does.
        std::string utf8 = DecodeTagText(text);
        bytes.assign(utf8.begin(), utf8.end());
        // The terminating zero counts as an element, so "abc" gives a count of 4. The count is in
        // UTF-8 bytes, not characters.
        bytes.push_back(0);
        count = int32_t(bytes.size());
    } else if (FDataType == tdUndefined) {
        bytes = HexStrToBin(text);
        count = int32_t(bytes.size());
    } else if (HasWindowsStringData()) {
        std::u16string utf16 = Utf8ToUtf16(text);
        // Low byte first, then two zero bytes as terminator: "é" becomes E9 00 00 00, a count of
        // 4.
        for (char16_t c : utf16) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        type = tdByte;
        count = int32_t(bytes.size());
    } else {
        const auto items = SplitCommaText(text);
        const uint32_t elementSize = TiffElementSize(FDataType);
        // Without an element size there is no way to lay the items out in bytes.
        if (elementSize == 0)
            throw EConvertError("'" + std::string(text) + "' n'est pas une valeur valide");
        bytes.resize(items.size() * elementSize);
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string &item = items[i];
            uint8_t *p = &bytes[i * elementSize];
            // Text that isn't an integer and an integer outside the limits raise different
            // exceptions. Both leave the tag untouched, as the items are still being gathered in a
            // local buffer.
            auto integer = [&](int64_t min, int64_t max) {
                auto v = ParseInt64(item);
                if (!v)
                    throw EConvertError("'" + item + "' n'est pas une valeur entière correcte");
                if (*v < min || *v > max)
                    throw ERangeError();
                return *v;
            };
            switch (FDataType) {
            case tdByte:
                p[0] = uint8_t(integer(0, 255));
                break;
            case tdWord: {
                auto v = uint16_t(integer(0, 65535));
                std::memcpy(p, &v, 2);
                break;
            }
            case tdLongWord: {
                // No integer is out of range here: -1 is stored as 4294967295 and 4294967296 as 0.
                auto v = uint32_t(integer(INT64_MIN, INT64_MAX)); // the low 32 bits
                std::memcpy(p, &v, 4);
                break;
            }
            case tdShortInt:
                p[0] = uint8_t(integer(INT32_MIN, INT32_MAX));
                break;
            case tdSmallInt: {
                auto v = uint16_t(integer(INT32_MIN, INT32_MAX));
                std::memcpy(p, &v, 2);
                break;
            }
            case tdLongInt:
            case tdSubDirectory: {
                auto v = int32_t(integer(INT32_MIN, INT32_MAX));
                std::memcpy(p, &v, 4);
                break;
            }
            case tdLongWordFraction: {
                auto f = TTiffLongWordFraction::CreateFromString(item);
                std::memcpy(p, &f.Numerator, 4);
                std::memcpy(p + 4, &f.Denominator, 4);
                break;
            }
            case tdLongIntFraction: {
                auto f = TTiffLongIntFraction::CreateFromString(item);
                std::memcpy(p, &f.Numerator, 4);
                std::memcpy(p + 4, &f.Denominator, 4);
                break;
            }
            case tdSingle:
            case tdDouble: {
                auto v = ParseDouble(item);
                if (!v)
                    throw EConvertError("'" + item +
                                        "' n'est pas une valeur en virgule flottante correcte");
                if (FDataType == tdSingle) {
                    auto f = float(*v);
                    std::memcpy(p, &f, 4);
                } else {
                    std::memcpy(p, &*v, 8);
                }
                break;
            }
            default:
                break;
            }
        }
        count = int32_t(items.size());
    }
    UpdateData(type, count, bytes.data());
    // Set after UpdateData, whose signal clears the cache. Until the next data change AsString
    // returns the text as it was given, not a version rebuilt from the bytes.
    FAsStringCache = std::string(text);
}

// Throws on a bad index, where the Read methods return a default.
std::string TExifTag::ElementAsString(int index) const {
    if (index < 0 || index >= FElementCount)
        throw EListError(index);
    return ElementText(size_t(index));
}

// Writes the 12-byte entry: ID, type, count and a last field of 4 bytes. That field holds the
// value itself if it fits, and dataOffset is then ignored.
void TExifTag::WriteEntry(Stream &stream, TEndianness endianness, uint32_t dataOffset) const {
    if (FRawEntry) {
        WriteWord(stream, FID, endianness);
        WriteWord(stream, FRawEntry->dataType, endianness);
        WriteLongWord(stream, FRawEntry->count, endianness);
        // These bytes go out unswapped, since the element size needed to reorder them is unknown.
        stream.Write(FRawEntry->value, 4);
        return;
    }
    uint8_t entry[12] = {};
    TMemoryStream head;
    WriteWord(head, FID, endianness);
    WriteWord(head, FDataType, endianness);
    WriteLongWord(head, uint32_t(FElementCount), endianness);
    std::memcpy(entry, head.Memory(), 8);
    const uint32_t size = DataSize();
    if (size > 4) {
        for (int i = 0; i < 4; ++i) {
            // Offset 0x1234 gives 00 00 12 34 in big-endian order and 34 12 00 00 in little-endian
            // order.
            int shift = endianness == TEndianness::BigEndian ? 24 - 8 * i : 8 * i;
            entry[8 + i] = uint8_t(dataOffset >> shift);
        }
    } else if (size > 0) {
        const uint32_t elementSize = TiffElementSize(FDataType);
        // Short values start at the left of the field and the rest stays zero. A single tdWord of
        // 1 gives 00 01 00 00 in big-endian order, so elements are reversed one by one, not the
        // field as a whole.
        std::memcpy(entry + 8, FData.data(), size);
        if (endianness == TEndianness::BigEndian && elementSize > 1)
            for (uint32_t i = 0; i + elementSize <= size; i += elementSize)
                std::reverse(entry + 8 + i, entry + 8 + i + elementSize);
    }
    stream.Write(entry, 12);
}

// Writes the bytes that belong at the offset given to WriteEntry. Values of up to 4 bytes are
// already in the entry, so the two limits must stay equal.
void TExifTag::WriteData(Stream &stream, TEndianness endianness) const {
    const uint32_t size = DataSize();
    if (size <= 4)
        return;
    if (endianness == TEndianness::SmallEndian || TiffElementSize(FDataType) == 1) {
        stream.Write(FData.data(), size);
        return;
    }
    // Swaps a copy, because FData must remain little-endian for the readers.
    std::vector<uint8_t> out(FData);
    // A fraction is swapped as two 4-byte halves; reversing all 8 bytes would exchange numerator
    // and denominator. A tdDouble is one number and needs the full 8.
    const uint32_t unit = FDataType == tdDouble ? 8 : TiffElementSize(FDataType) == 2 ? 2 : 4;
    for (uint32_t i = 0; i + unit <= size; i += unit)
        std::reverse(out.begin() + i, out.begin() + i + unit);
    stream.Write(out.data(), out.size());
}

} // namespace orvex
