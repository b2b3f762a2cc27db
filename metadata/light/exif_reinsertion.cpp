// Writing a re-encoded (or unchanged) image with the metadata segments of the photo the
// reader processed last.
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"

#include "platform/base/atomic_file.h"

#include <cstring>
#include <stdexcept>

namespace lightexif {

namespace {

// JFIF 1.02, dots per inch, 300 × 300, no thumbnail.
const char kDefaultJfif[] = "\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00";

bool IsIccProfile(const tSection &s) {
    return s.dtype == 0xE2 && s.data.size() >= 14 &&
           std::memcmp(s.data.data() + 2, "ICC_PROFILE\0", 12) == 0;
}

bool IsExif(const tSection &s) {
    return s.dtype == 0xE1 && s.data.size() >= 8 &&
           std::memcmp(s.data.data() + 2, "Exif\0\0", 6) == 0;
}

// The image's own bytes after its SOI, without the segments the header replaces: every
// APP0, APP1, APP13 and COM before the start of scan, and APP2 ICC profiles when the header
// carries the source's.
std::string StripHeaderSegments(const std::string &jpeg, bool dropIcc) {
    if (jpeg.size() < 2 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8)
        throw std::runtime_error("the image is not a JPEG stream");
    std::string out;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[pos]) != 0xFF)
            break;
        const int marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) ||
            marker == 0x01)
            break;
        const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[pos + 2])) << 8 |
                                   static_cast<unsigned char>(jpeg[pos + 3]);
        if (length < 2 || pos + 2 + length > jpeg.size())
            break;
        bool drop = marker == 0xE0 || marker == 0xE1 || marker == 0xED || marker == 0xFE;
        if (marker == 0xE2 && dropIcc && length >= 14 &&
            std::memcmp(jpeg.data() + pos + 4, "ICC_PROFILE\0", 12) == 0)
            drop = true;
        if (!drop)
            out.append(jpeg, pos, 2 + length);
        pos += 2 + length;
    }
    out.append(jpeg, pos, std::string::npos);
    return out;
}

} // namespace

std::vector<std::pair<int, std::string>> TimgData::HeaderSegments() const {
    std::vector<std::pair<int, std::string>> segments;
    if (ExifSegment >= 0)
        segments.emplace_back(0xE1, sections[ExifSegment].data);
    else if (HeaderSegment >= 0)
        segments.emplace_back(0xE0, sections[HeaderSegment].data);
    else
        segments.emplace_back(0xE0, std::string(kDefaultJfif, sizeof kDefaultJfif - 1));
    // The colour profile and the XMP packet stay with the photo.
    for (const tSection &s : sections)
        if (IsIccProfile(s) || (s.dtype == 0xE1 && !IsExif(s)))
            segments.emplace_back(int(s.dtype), s.data);
    if (IPTCSegment >= 0)
        segments.emplace_back(0xED, sections[IPTCSegment].data);
    if (CommentSegment >= 0)
        segments.emplace_back(0xFE, sections[CommentSegment].data);
    return segments;
}

std::size_t TimgData::SaveExif(std::string &out) const {
    const std::size_t before = out.size();
    out += "\xFF\xD8";
    for (const auto &[marker, data] : HeaderSegments()) {
        out += '\xFF';
        out += char(marker);
        out += data;
    }
    return out.size() - before;
}

bool TimgData::WriteBytes(const std::string &fname, const std::string &bytes,
                          std::string *error) const {
    std::string message;
    if (!vistarel::files::WriteFileAtomically(
            fname, {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()},
            &message)) {
        if (error)
            *error = message;
        return false;
    }
    return true;
}

bool TimgData::WriteEXIFJpeg(const JpegImage &image, const std::string &fname, bool adjSize,
                             std::string *error) {
    try {
        // A TIFF's directory buffer is no JPEG segment.
        if (ExifObj && ExifObj->TiffFmt)
            throw std::runtime_error("the metadata was read from a TIFF file");
        if (adjSize && ExifObj && ExifSegment >= 0)
            ExifObj->AdjExifSize(image.Height(), image.Width());
        std::string bytes;
        if (image.Changed()) {
            std::vector<std::pair<int, std::string>> markers;
            for (auto &[marker, data] : HeaderSegments())
                // jpeg_write_marker takes the payload without the two length bytes.
                markers.emplace_back(marker, data.size() >= 2 ? data.substr(2) : std::string());
            bytes = image.Encode(markers);
        } else {
            bool sourceHasIcc = false;
            for (const tSection &s : sections)
                sourceHasIcc = sourceHasIcc || IsIccProfile(s);
            SaveExif(bytes);
            bytes += StripHeaderSegments(image.Compressed(), sourceHasIcc);
        }
        return WriteBytes(fname, bytes, error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool TimgData::WriteEXIFJpeg(const std::string &fname, std::string *error) {
    try {
        if (Filename.empty())
            throw std::runtime_error("no file was processed");
        const JpegImage image = JpegImage::FromFile(Filename);
        return WriteEXIFJpeg(image, fname, true, error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool TimgData::WriteEXIFJpeg(const JpegImage &image, const std::string &fname, bool adjSize,
                             const std::string &origName, std::string *error) {
    if (ReadExifInfo(origName.empty() ? fname : origName))
        return WriteEXIFJpeg(image, fname, adjSize, error);
    try {
        const std::string bytes = image.Changed() ? image.Encode({}) : image.Compressed();
        return WriteBytes(fname, bytes, error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool TimgData::ReadExifInfo(const std::string &fname) {
    ProcessFile(fname);
    return HasMetaData();
}

namespace {

tSection MakeSection(int marker, std::string_view payload) {
    if (payload.size() > 65533)
        throw std::length_error("segment payload too long");
    tSection s;
    s.size = std::uint32_t(payload.size() + 2);
    s.dtype = std::uint32_t(marker);
    s.data.push_back(char(s.size >> 8));
    s.data.push_back(char(s.size & 0xFF));
    s.data.append(payload);
    return s;
}

} // namespace

void TimgData::PutSection(int &index, tSection section) {
    if (index >= 0) {
        sections[index] = std::move(section);
    } else {
        sections.push_back(std::move(section));
        index = SectionCnt() - 1;
    }
}

void TimgData::MakeIPTCSegment(std::string_view payload) {
    PutSection(IPTCSegment, MakeSection(0xED, payload));
}

void TimgData::MakeCommentSegment(std::string_view payload) {
    PutSection(CommentSegment, MakeSection(0xFE, payload));
}

void TimgData::CreateIPTCObj() {
    MakeIPTCSegment({});
    IptcObj = std::make_unique<TIptcInfo>(this);
}

bool TimgData::FillInIptc() {
    if (IPTCSegment >= 0) {
        if (!IptcObj)
            IptcObj = std::make_unique<TIptcInfo>(this);
        IptcObj->ParseIPTCArray();
    } else {
        CreateIPTCObj();
    }
    return IptcObj->HasData();
}

bool TimgData::ReadIPTCStrings(const std::string &fname, std::vector<std::string> &lines) {
    lines.clear();
    ProcessFile(fname);
    if (IPTCSegment < 0)
        return false;
    lines = TIptcInfo::ParseIPTCStrings(sections[IPTCSegment].data);
    return true;
}

} // namespace lightexif
