/*
 * Loads a run-length coded 8-bit indexed picture whose colours come from a second file. Loading
 * from a file first stores that palette's path in FPaletteFile and then goes on to the base class.
 * DoLoadFromMemory reads the six-byte header, gives FBitmap its palette and size and decodes row
 * after row into it. The palette path stays set between loads, so a load from memory uses whatever
 * path was set last, or grey levels when that file does not exist.
 */
#include "readers/cut/cut_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/file_bytes.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vistarel::readers {

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kPaletteBlock = 512;
constexpr size_t kFirstEntry = 40;
constexpr size_t kEntrySize = 6;
// 256 entries never reach past the fourth block.
constexpr uint64_t kPaletteBytes = 4 * kPaletteBlock;

std::unique_ptr<TGraphic> CreateCUT() {
    return std::make_unique<TCUTGraphic>();
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

const GraphicClass TCUTGraphic::Class{"TCUTGraphic", &TImageReaderGraphic::Class, CreateCUT,
                                      &TCUTGraphic::CanLoad};

bool TCUTGraphic::CanLoad(std::span<const uint8_t>) {
    return false;
}

std::string TCUTGraphic::CompanionPalette(const std::string &fileName) {
    namespace fs = std::filesystem;
    const fs::path picture(fileName);
    fs::path wanted = picture;
    wanted.replace_extension(".pal");
    std::error_code error;
    if (fs::is_regular_file(wanted, error))
        return wanted.string();
    const std::string name = Lower(wanted.filename().string());
    const fs::path folder = picture.has_parent_path() ? picture.parent_path() : fs::path(".");
    std::vector<fs::path> found;
    // The error_code forms keep a missing or unreadable folder from throwing; an error ends the
    // search with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (Lower(it->path().filename().string()) == name && it->is_regular_file(error))
            found.push_back(it->path());
    if (found.empty())
        return wanted.string();
    // The same choice whatever order the folder lists its names in.
    return std::min_element(found.begin(), found.end())->string();
}

void TCUTGraphic::DoLoadFromFile(const std::string &fileName, uint32_t imageIndex) {
    FPaletteFile = CompanionPalette(fileName);
    TImageReaderGraphic::DoLoadFromFile(fileName, imageIndex);
}

bool TCUTGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    if (data.size() < kHeaderSize)
        return false;
    TImageProperties &p = FImageProperties;
    // Sizes are 16-bit little-endian: the hex bytes 40 01 give 320. The last two header bytes are
    // not used.
    p.Width = data[0] | data[1] << 8;
    p.Height = data[2] | data[3] << 8;
    p.ColorScheme = csIndexed;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.BitsPerPixel = 8;
    p.Compression = TCompressionType::ctRLE;
    return true;
}

std::vector<PaletteColor> TCUTGraphic::ReadPalette() const {
    std::vector<PaletteColor> palette;
    std::error_code error;
    if (FPaletteFile.empty() || !std::filesystem::is_regular_file(FPaletteFile, error)) {
        for (unsigned i = 0; i < 256; ++i)
            palette.push_back(RgbColor(uint8_t(i), uint8_t(i), uint8_t(i)));
        return palette;
    }
    FileReader file(FPaletteFile);
    std::vector<uint8_t> bytes(size_t(std::min(file.Size(), kPaletteBytes)));
    file.ReadAt(0, bytes);
    ByteCursor in(bytes);
    in.Seek(12);
    // The file gives the number of entries less one; a palette has 256 at most.
    const size_t count = std::min<size_t>(size_t(in.ReadU16LE()) + 1, 256);
    in.Seek(kFirstEntry);
    for (size_t i = 0; i < count; ++i) {
        // An entry is not split between blocks: one that would begin past byte 506 of a block
        // moves to the next block. Starting at 40, the first block holds 78 entries and a later
        // one 85, so three blocks hold 248 and the last 8 of 256 fall in the fourth.
        if (in.Position() % kPaletteBlock > kPaletteBlock - kEntrySize)
            in.Seek(
                std::min<uint64_t>(in.Size(), (in.Position() / kPaletteBlock + 1) * kPaletteBlock));
        if (!in.CanRead(kEntrySize))
            break; // a short palette file leaves its last entries black
        // The three reads are separate declarators and so run in the order red, green, blue; as
        // arguments of one call their order would be unspecified. Only the low byte of each 16-bit
        // value is kept.
        const uint8_t r = uint8_t(in.ReadU16LE()), g = uint8_t(in.ReadU16LE()),
                      b = uint8_t(in.ReadU16LE());
        palette.push_back(RgbColor(r, g, b));
    }
    palette.resize(count, RgbColor(0, 0, 0));
    return palette;
}

void TCUTGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    // Without a header there is nothing to draw, and no error either.
    if (!DoReadImageProperties(data, imageIndex))
        return;
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(66)));
    CheckPixelCount(p.Width, p.Height);
    CheckDecodedBytes(CheckedMul(uint64_t(p.Width), uint64_t(p.Height)), data.size() - kHeaderSize,
                      kExpansionRunLength64);
    FBitmap.SetPalette(ReadPalette());
    FBitmap.SetSize(p.Width, p.Height, PixelFormat::pf8bit);
    if (FBitmap.Empty()) {
        EndRowProgress();
        return;
    }
    Decoder = std::make_unique<TCUTRLEDecoder>();
    Decoder->DecodeInit();
    std::span<const uint8_t> rest = data.subspan(kHeaderSize);
    for (int32_t y = 0; y < p.Height; ++y) {
        // The decoder is offered exactly Width bytes, whatever the length of the bitmap's row. The
        // next row starts where this one's coded bytes ended, so r.consumed has to be exact.
        const DecodeResult r = Decoder->Decode(rest, FBitmap.Row(y).first(size_t(p.Width)));
        if (r.truncated)
            RaiseTruncated();
        rest = rest.subspan(r.consumed);
        RowProgress(y + 1, p.Height);
    }
    Decoder->DecodeEnd();
    EndRowProgress();
}

} // namespace vistarel::readers
