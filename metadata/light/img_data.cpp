/*
 * Turns a JPEG, TIFF or NEF, from disk or memory, into a list of sections and hands the EXIF block
 * to a TImageInfo, which walks its directories. ProcessFile and ProcessMemory reset the state,
 * pick the reader by extension and end in ProcessSource, which runs that reader on a ByteSource.
 * The JPEG reader stores one section per kept segment, the TIFF reader a single section with the
 * head of the file. The segment fields are indexes into `sections`, -1 meaning none, so a section
 * is pushed before its index is taken. The Clear calls forget indexes but leave the sections in
 * place.
 */
#include "metadata/light/img_data.h"

#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"
#include "metadata/light/value_text.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace lightexif {

namespace {

class FileSource : public ByteSource {
public:
    // When the open fails the constructor throws, so the destructor does not run and fclose never
    // sees a null handle.
    explicit FileSource(const std::string &name) : file_(std::fopen(name.c_str(), "rb")) {
        if (!file_)
            throw std::runtime_error("cannot open " + name);
    }
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    std::size_t Read(void *destination, std::size_t count) override {
        return std::fread(destination, 1, count, file_);
    }
    std::uint64_t Size() override {
        struct stat st {};
        return ::fstat(::fileno(file_), &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    }
    // Read and ReadAt share one file position, so sequential reading must be finished before the
    // first ReadAt. Positions beyond off_t are refused because the cast could turn them negative.
    bool ReadAt(std::uint64_t position, void *destination, std::size_t count) override {
        if (position > std::uint64_t(std::numeric_limits<off_t>::max()) ||
            ::fseeko(file_, off_t(position), SEEK_SET) != 0)
            return false;
        return std::fread(destination, 1, count, file_) == count;
    }

private:
    std::FILE *file_;
};

// Views the caller's bytes without owning them; they must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(void *destination, std::size_t count) override {
        // `position_` never passes the end, so the subtraction cannot wrap; at the end n is 0,
        // which Get() reports as -1.
        const std::size_t n = std::min(count, bytes_.size() - position_);
        // An empty span may have a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (n)
            std::memcpy(destination, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t Size() override { return bytes_.size(); }
    bool ReadAt(std::uint64_t position, void *destination, std::size_t count) override {
        // Comparing with the remaining size avoids the overflow that position + count could have.
        // Unlike a short Read, a range that does not fit copies nothing.
        if (position > bytes_.size() || count > bytes_.size() - position)
            return false;
        if (count)
            std::memcpy(destination, bytes_.data() + position, count);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

enum class Kind { None, Jpeg, Tiff };

// Expects the leading dot and ignores case: ".JPG" gives Jpeg, "jpg" gives None.
Kind KindOf(std::string_view extension) {
    std::string e(extension);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (e == ".jpg" || e == ".jpeg" || e == ".jpe")
        return Kind::Jpeg;
    if (e == ".tif" || e == ".tiff" || e == ".nef")
        return Kind::Tiff;
    return Kind::None;
}

// The section starts with its two length bytes, so the six-byte signature sits at 2 to 7 and at
// least 8 bytes are needed.
bool IsExifPayload(const std::string &data) {
    return data.size() >= 8 && std::memcmp(data.data() + 2, "Exif\0\0", 6) == 0;
}

} // namespace

TimgData::TimgData(int buildCode) : BuildList(buildCode) {
    reset();
}

// Defined here because the header only declares TIptcInfo, and unique_ptr needs the complete type
// to delete it.
TimgData::~TimgData() = default;

// BuildList and TraceLevel are settings of the object and survive a reset.
void TimgData::reset() {
    sections.clear();
    ExifSegment = IPTCSegment = CommentSegment = HeaderSegment = -1;
    Filename.clear();
    ErrStr.clear();
    FileDateTime = 0;
    FileSize = 0;
    ExifObj.reset();
    IptcObj.reset();
    MotorolaOrder = false;
    TiffFmt = false;
    clearedExif_ = clearedIptc_ = clearedComments_ = clearedHeader_ = false;
}

void TimgData::SetFileInfo(const std::string &fname) {
    struct stat st {};
    if (::stat(fname.c_str(), &st) != 0)
        return;
    Filename = fname;
    FileDateTime = std::int64_t(st.st_mtime);
    // Keeps the low 32 bits of the size.
    FileSize = std::uint32_t(std::uint64_t(st.st_size) & 0xFFFFFFFFu);
}

bool TimgData::ProcessFile(const std::string &fileName) {
    reset();
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::exists(fileName, ec))
        return false;
    try {
        SetFileInfo(fileName);
        // Set before reading, so an unknown extension or a failed read leaves this text unless a
        // later step puts its own. A missing file has already returned with an empty ErrStr.
        ErrStr = "Not an EXIF file";
        bool ok = false;
        switch (KindOf(std::filesystem::path(fileName).extension().string())) {
        case Kind::Jpeg:
            ok = ReadJpegFile(fileName);
            break;
        case Kind::Tiff:
            ok = ReadTiffFile(fileName);
            break;
        case Kind::None:
            return false;
        }
        if (ok)
            ErrStr = "<none>";
        return ok;
    } catch (...) {
        // ProcessSource and ReadFileAs turn standard exceptions into false, so this mostly serves
        // the steps around them, such as the path handling.
        ErrStr = "Illegal Exif construction";
        return false;
    }
}

// Filename and FileDateTime stay empty and 0, since there is no file to ask.
bool TimgData::ProcessMemory(std::span<const std::uint8_t> bytes, std::string_view extension) {
    reset();
    try {
        ErrStr = "Not an EXIF file";
        FileSize = std::uint32_t(bytes.size());
        MemorySource source(bytes);
        if (ProcessSource(source, extension)) {
            ErrStr = "<none>";
            return true;
        }
        return false;
    } catch (...) {
        ErrStr = "Illegal Exif construction";
        return false;
    }
}

bool TimgData::ProcessSource(ByteSource &source, std::string_view extension) {
    const Kind kind = KindOf(extension);
    if (kind == Kind::None)
        return false;
    // Whatever the outcome, nothing read later may reach for a source that is gone.
    struct CloseSource {
        TimgData &data;
        // Being a destructor, it runs on normal return and after an exception alike, while
        // `source` still exists. ExifObj may be null when the read failed early or found no EXIF.
        ~CloseSource() {
            if (data.ExifObj)
                data.ExifObj->llData.CloseFile();
        }
    } close{*this};
    try {
        if (kind == Kind::Jpeg) {
            TiffFmt = false;
            return ReadJpegSections(source);
        }
        // This flag is true only while the TIFF is being read; afterwards ExifObj->TiffFmt tells
        // the format.
        TiffFmt = true;
        const bool ok = ReadTiffSections(source);
        TiffFmt = false;
        return ok;
    } catch (const std::exception &) {
        TiffFmt = false;
        return false;
    }
}

// A file that cannot be opened throws in the FileSource constructor and ends as false here.
bool TimgData::ReadFileAs(const std::string &fileName, std::string_view extension) {
    try {
        FileSource source(fileName);
        return ProcessSource(source, extension);
    } catch (const std::exception &) {
        return false;
    }
}

bool TimgData::ReadJpegFile(const std::string &fileName) {
    // The fixed extension selects the JPEG reader whatever the file is called.
    return ReadFileAs(fileName, ".jpg");
}

bool TimgData::ReadTiffFile(const std::string &fileName) {
    return ReadFileAs(fileName, ".tif");
}

// Expects the segment indexes at -1, as reset() leaves them: only `sections` is emptied here, and
// a leftover ExifSegment would make the loop drop the file's EXIF.
bool TimgData::ReadJpegSections(ByteSource &source) {
    if (source.Get() != 0xFF || source.Get() != 0xD8)
        return false;
    sections.clear();
    int ordinal = 0;
    while (SectionCnt() < kMaxSections) {
        // Give up on a file whose first five segments hold no metadata.
        if (SectionCnt() >= 5 && !HasMetaData())
            break;
        int marker;
        // Skips the 0xFF prefix and any fill bytes: FF FF E1 gives E1. The end of the file gives
        // -1, which also leaves the loop.
        do
            marker = source.Get();
        while (marker == 0xFF);
        // Stops at the end of the image (D9) or the start of scan (DA), after which compressed
        // data follows instead of plain segments.
        if (marker < 0 || marker == 0xD9 || marker == 0xDA)
            break;
        const int hi = source.Get();
        const int lo = source.Get();
        if (hi < 0 || lo < 0)
            break;
        // The length is big-endian and counts its own two bytes: 01 2C is 300, so 298 payload
        // bytes follow. Below 2 the payload size would wrap around.
        const std::uint32_t length = std::uint32_t(hi) << 8 | std::uint32_t(lo);
        if (length < 2)
            throw std::runtime_error("segment length below 2");
        tSection section;
        section.dtype = std::uint32_t(marker);
        section.size = length;
        // Counted before a segment can be dropped, so it gives the place in the file even where
        // the index in `sections` differs.
        section.ordinal = ordinal++;
        section.data.resize(length);
        section.data[0] = char(hi);
        section.data[1] = char(lo);
        // A short payload keeps what the file holds.
        section.data.resize(2 + source.Read(section.data.data() + 2, length - 2));

        switch (marker) {
        case 0xE0:
            sections.push_back(std::move(section));
            // A later APP0 replaces an earlier one here, and comments do the same; for EXIF and
            // IPTC the first one kept counts.
            HeaderSegment = SectionCnt() - 1;
            break;
        case 0xE1:
            // Only an APP1 that starts with "Exif\0\0" is EXIF (the first one may be XMP).
            if (IsExifPayload(section.data)) {
                // Accepts one EXIF segment, and only while fewer than five sections are kept. The
                // break leaves the switch, and reading goes on with the next segment.
                if (SectionCnt() >= 5 || ExifSegment >= 0)
                    break; // dropped
                sections.push_back(std::move(section));
                ExifSegment = SectionCnt() - 1;
                ExifObj = std::make_unique<TImageInfo>(this, BuildList);
                ExifObj->TraceLevel = TraceLevel;
                ProcessEXIF();
            } else {
                sections.push_back(std::move(section));
            }
            break;
        case 0xED:
            sections.push_back(std::move(section));
            if (IPTCSegment < 0) {
                IPTCSegment = SectionCnt() - 1;
                IptcObj = std::make_unique<TIptcInfo>(this);
            }
            break;
        case 0xFE:
            sections.push_back(std::move(section));
            CommentSegment = SectionCnt() - 1;
            break;
        default:
            sections.push_back(std::move(section));
            break;
        }
    }
    // A well-formed JPEG with only other segments, such as APP0 or XMP, also returns false.
    return HasMetaData();
}

void TimgData::ProcessEXIF() {
    if (ExifSegment < 0)
        return;
    if (!ExifObj)
        ExifObj = std::make_unique<TImageInfo>(this, BuildList);
    const std::string &data = sections[ExifSegment].data;
    if (!IsExifPayload(data) || data.size() < 7 || data[6] != '\0') {
        ErrStr = "Incorrect Exif header";
        return;
    }
    if (data.size() < 10 ||
        !((data[8] == 'I' && data[9] == 'I') || (data[8] == 'M' && data[9] == 'M'))) {
        ErrStr = "Invalid Exif alignment marker";
        return;
    }
    // The byte order must be set on ExifObj before Get32u below, which decodes the directory
    // offset with it.
    MotorolaOrder = data[8] == 'M';
    ExifObj->TraceStr.clear();
    ExifObj->llData = data;
    ExifObj->MotorolaOrder = MotorolaOrder;
    constexpr std::uint64_t base = 8; // the TIFF header follows "Exif\0\0"
    const std::uint32_t first = ExifObj->Get32u(base + 4);
    // Offsets count from the TIFF header at 8, so a stored 8 gives position 16. A stored 0 is
    // taken as a directory right behind the 8-byte header, also 16.
    const std::uint64_t start = first == 0 ? base + 8 : base + first;
    ExifObj->ProcessExifDir(start, base, data.size(), kMainDirectory);
    ExifObj->LocateThumbnail(start, base, data.size());
    ExifObj->Calc35Equiv();
}

// The section made here has no length bytes in front: its data begins with the TIFF header, so
// positions are file offsets and the offset base is 0.
bool TimgData::ReadTiffSections(ByteSource &source) {
    std::string buffer(8, '\0');
    if (source.Read(buffer.data(), 8) != 8)
        return false;
    if (!((buffer[0] == 'I' && buffer[1] == 'I') || (buffer[0] == 'M' && buffer[1] == 'M')))
        return false;
    // The header, then at most kTiffReadLimit bytes, read in steps so that a small file
    // costs a small buffer; the walk reads further pieces where the offsets point.
    constexpr std::size_t kStep = 32768;
    while (buffer.size() < 8 + kTiffReadLimit) {
        // The last step is cut to the limit: after seven steps of 32768 bytes, 26624 of the 256000
        // remain.
        const std::size_t want = std::min(kStep, 8 + kTiffReadLimit - buffer.size());
        const std::size_t had = buffer.size();
        buffer.resize(had + want);
        const std::size_t got = source.Read(buffer.data() + had, want);
        buffer.resize(had + got);
        if (got < want)
            break;
    }
    tSection section;
    section.size = std::uint32_t(buffer.size());
    section.data = std::move(buffer);
    sections.clear();
    sections.push_back(std::move(section));
    ExifSegment = 0;

    ExifObj = std::make_unique<TImageInfo>(this, BuildList);
    ExifObj->TraceLevel = TraceLevel;
    ExifObj->TiffFmt = true;
    ExifObj->TraceStr.clear();
    // Directories and values may lie anywhere in the file, after megabytes of image data:
    // they are read where the offsets point, never more in all than the file holds twice.
    const std::uint64_t fileSize = std::max<std::uint64_t>(source.Size(), sections[0].data.size());
    // The callback holds a reference to `source`, so CloseFile must run before the source goes
    // away; ProcessSource sees to that. The last argument is the reading limit: a 3 MiB file gives
    // 7 MiB.
    ExifObj->llData.OpenFile(
        fileSize, sections[0].data,
        [&source](std::uint64_t position, char *destination, std::size_t count) {
            return source.ReadAt(position, destination, count);
        },
        2 * fileSize + (1u << 20));
    ExifObj->MotorolaOrder = sections[0].data[0] == 'M';
    MotorolaOrder = ExifObj->MotorolaOrder;
    // The first directory is wherever the header says.
    const std::uint32_t first = ExifObj->Get32u(4);
    ExifObj->ProcessExifDir(first, 0, ExifObj->llData.size(), kMainDirectory);
    ExifObj->LocateThumbnail(first, 0, ExifObj->llData.size());
    ExifObj->Calc35Equiv();
    // True means that the header was readable, not that tags were found.
    return true;
}

void TimgData::ClearSections() {
    ClearEXIF();
    ClearIPTC();
    ClearComments();
}

void TimgData::ClearEXIF() {
    // The section itself stays, so the other indexes remain valid; the flag tells a rewrite to
    // leave this kind out, until reset().
    ExifSegment = -1;
    ExifObj.reset();
    clearedExif_ = true;
}

void TimgData::ClearIPTC() {
    IPTCSegment = -1;
    // The APP0 header is forgotten along with the IPTC, as it is in ClearComments; ClearEXIF keeps
    // it.
    HeaderSegment = -1;
    IptcObj.reset();
    clearedIptc_ = clearedHeader_ = true;
}

void TimgData::ClearComments() {
    CommentSegment = -1;
    HeaderSegment = -1;
    clearedComments_ = clearedHeader_ = true;
}

std::string TimgData::GetCommentStr() const {
    if (CommentSegment < 0)
        return {};
    const tSection &s = sections[CommentSegment];
    // The stored length may promise more than was read; substr then returns what there is. With a
    // length of 12 and 5 payload bytes present, the result is those 5.
    const std::size_t n = s.size >= 2 ? s.size - 2 : 0;
    return s.data.size() > 2 ? s.data.substr(2, n) : std::string();
}

std::string TimgData::GetCommentSegment() const {
    if (CommentSegment < 0 || sections[CommentSegment].data.empty())
        return {};
    // Skips only the high length byte, so the text comes after the low one: "abc" is returned as
    // 05 followed by "abc". The check for empty data keeps substr from throwing.
    return sections[CommentSegment].data.substr(1);
}

std::string TimgData::ExtractThumbnailBuffer() const {
    if (ExifSegment < 0 || !ExifObj || ExifObj->TiffFmt || ExifObj->ThumbStart < 1 ||
        ExifObj->ThumbLength <= 0)
        return {};
    const std::string &data = sections[ExifSegment].data;
    // ThumbStart is 1-based here, with 0 for none, hence the subtraction. A length running past
    // the segment is clipped by substr below.
    const std::uint64_t start = std::uint64_t(ExifObj->ThumbStart) - 1;
    if (start >= data.size())
        return {};
    const std::string_view area =
        std::string_view(data).substr(start, std::uint64_t(ExifObj->ThumbLength));
    const auto soi = area.find("\xFF\xD8\xFF");
    if (soi == std::string_view::npos)
        return {};
    // Takes the first end marker after the start marker, and the result includes both: a start at
    // 4 and an end marker at 100 give 98 bytes.
    const auto eoi = area.find("\xFF\xD9", soi + 2);
    if (eoi == std::string_view::npos)
        return {}; // a thumbnail cut short is no thumbnail
    return std::string(area.substr(soi, eoi + 2 - soi));
}

// Null covers both cases: no complete thumbnail in the segment, or bytes that JpegImage rejects
// with an exception.
std::unique_ptr<JpegImage> TimgData::ExtractThumbnailJpeg() const {
    std::string bytes = ExtractThumbnailBuffer();
    if (bytes.empty())
        return nullptr;
    try {
        return std::make_unique<JpegImage>(JpegImage::FromBytes(std::move(bytes)));
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace lightexif
