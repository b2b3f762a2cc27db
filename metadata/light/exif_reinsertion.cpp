// Writing a re-encoded (or unchanged) image with the metadata segments of the photo the
// reader processed last.
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"

#include "platform/base/atomic_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lightexif {

namespace {

// JFIF 1.02, dots per inch, 300 × 300, no thumbnail.
const char kDefaultJfif[] = "\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00";

// A section's data starts with its two length bytes, so the identifier begins at offset 2. The 12
// compared bytes include the closing zero, hence the minimum of 2 + 12 = 14 bytes.
bool IsIccProfile(const tSection &s) {
    return s.dtype == 0xE2 && s.data.size() >= 14 &&
           std::memcmp(s.data.data() + 2, "ICC_PROFILE\0", 12) == 0;
}

// The segments a rewrite carries from the source photo: APP1 (EXIF, XMP and the like), the
// ICC profile, APP13 (IPTC) and comments. Other APPn segments describe the encoding (Adobe
// colour transform, offsets of following images) and stay with the image they came with.
bool IsMetadata(const tSection &s) {
    return s.dtype == 0xE1 || s.dtype == 0xED || s.dtype == 0xFE || IsIccProfile(s);
}

// APP1 is shared by EXIF and XMP, so the marker alone does not settle it. SourceSegments relies on
// this test to drop EXIF while other APP1 segments stay.
bool IsExif(const tSection &s) {
    return s.dtype == 0xE1 && s.data.size() >= 8 &&
           std::memcmp(s.data.data() + 2, "Exif\0\0", 6) == 0;
}

// Comments count as APPn here: RewriteUnchanged uses this to tell where the run of descriptive
// segments gives way to coding tables and frame headers.
bool IsApp(std::uint32_t marker) {
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// The segments of a JPEG stream before its start of scan; `rest` receives where they end.
std::vector<tSection> WalkHeader(std::string_view jpeg, std::size_t &rest) {
    // Without the start marker FF D8 nothing after it can be trusted to be a marker, so the walk
    // throws instead of returning an empty list, which would mean a JPEG with no segments.
    if (jpeg.size() < 2 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8)
        throw std::runtime_error("not a JPEG stream");
    std::vector<tSection> segments;
    std::size_t pos = 2;
    // Four bytes are the marker and its length field; with fewer left the length could not be
    // read.
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // Start of scan is followed by entropy-coded data, and the others here stand alone without
        // a length field. The walk stops on the marker itself, so `rest` includes it and a caller
        // copying from there loses nothing.
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 ||
            (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            break;
        const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[pos + 2])) << 8 |
                                   static_cast<unsigned char>(jpeg[pos + 3]);
        // The length counts its own two bytes but not the marker, so a segment covers 2 + length
        // bytes and a length below 2 is impossible. A segment cut off by the end of the stream is
        // not listed; it stays part of what `rest` points to.
        if (length < 2 || 2 + length > jpeg.size() - pos)
            break;
        tSection s;
        s.dtype = std::uint32_t(marker);
        s.size = std::uint32_t(length);
        // The two length bytes are kept at the front of the data. Append, IsExif and IsIccProfile
        // all count on that layout.
        s.data.assign(jpeg.substr(pos + 2, length));
        // The ordinal is the segment's index in this list. It is the key by which the reader's
        // sections are matched to the segments of the file.
        s.ordinal = int(segments.size());
        segments.push_back(std::move(s));
        pos += 2 + length;
    }
    rest = pos;
    return segments;
}

std::string ReadWholeFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes no length of its own: `data` must already begin with the two length bytes, as the
// sections and kDefaultJfif do.
void Append(std::string &out, std::uint32_t marker, const std::string &data) {
    out += '\xFF';
    out += char(marker);
    out += data;
}

} // namespace

// Gives the source photo's segments in file order, from a fresh walk of the file if that agrees
// with what the reader recorded, otherwise from the reader's own sections. Both RewriteUnchanged
// and HeaderSegments build on this list.
std::vector<tSection> TimgData::SourceSegments() const {
    std::vector<tSection> source;
    bool walked = false;
    if (!Filename.empty()) {
        try {
            std::size_t rest = 0;
            source = WalkHeader(ReadWholeFile(Filename), rest);
            // The walk must see the segments the reader saw where it saw them.
            walked = true;
            // A recorded section whose ordinal lies past the end, or whose type or size differs at
            // that ordinal, rejects the walk. Sections with a negative ordinal never came from the
            // file and have nothing to be compared with.
            for (const tSection &read : sections)
                if (read.ordinal >= 0)
                    walked = walked && read.ordinal < int(source.size()) &&
                             source[read.ordinal].dtype == read.dtype &&
                             source[read.ordinal].size == read.size;
        } catch (const std::exception &) {
            walked = false;
        }
    }
    if (!walked) {
        source.clear();
        for (const tSection &s : sections)
            if (s.ordinal >= 0) // those made here are placed by the writer
                source.push_back(s);
    }
    // Cleared segments are flagged and not erased. Erasing would shift indices against ordinals,
    // and RewriteUnchanged would no longer find the same number of segments in the image as in its
    // source.
    for (tSection &s : source)
        s.removed = (clearedExif_ && IsExif(s)) || (clearedIptc_ && s.dtype == 0xED) ||
                    (clearedComments_ && s.dtype == 0xFE) || (clearedHeader_ && s.dtype == 0xE0);
    return source;
}

namespace {

// Where the reader's own copies of the modelled segments go in the source's segment list.
struct Targets {
    // The values are ordinals, not indices into `sections`; -1 means the source has no place for
    // that segment.
    int exif = -1, iptc = -1, comment = -1;
};

Targets FindTargets(const std::vector<tSection> &sections, int exifIndex, int iptcIndex,
                    int commentIndex, const std::vector<tSection> &source) {
    Targets t;
    // EXIF gets no search for a substitute place: a negative ordinal stays negative.
    if (exifIndex >= 0)
        t.exif = sections[exifIndex].ordinal;
    // A segment the reader made itself takes the place of the source's own, when the source
    // has one the reader did not get to.
    if (iptcIndex >= 0) {
        t.iptc = sections[iptcIndex].ordinal;
        // IPTC takes the first APP13 that was not cleared. The condition on t.iptc skips the
        // search when the section has a place of its own and ends it at the first match.
        for (std::size_t i = 0; t.iptc < 0 && i < source.size(); ++i)
            if (source[i].dtype == 0xED && !source[i].removed)
                t.iptc = source[i].ordinal;
    }
    if (commentIndex >= 0) {
        t.comment = sections[commentIndex].ordinal;
        // Comments are searched from the back, so the last one is replaced. The index is tested
        // before it is decremented: with 5 segments the body sees 4 down to 0, and an empty list
        // is never indexed.
        for (std::size_t i = source.size(); t.comment < 0 && i-- > 0;)
            if (source[i].dtype == 0xFE && !source[i].removed)
                t.comment = source[i].ordinal;
    }
    return t;
}

} // namespace

// Collects what follows the leading EXIF or APP0 segment: the source's metadata in its own order,
// with the reader's IPTC and comment put in at their targets.
std::vector<std::pair<int, std::string>>
TimgData::SourceMetadata(const std::vector<tSection> &source) const {
    const Targets t = FindTargets(sections, ExifSegment, IPTCSegment, CommentSegment, source);
    std::vector<std::pair<int, std::string>> segments;
    // A segment the reader does not hold counts as placed from the start, which keeps the code
    // after the loop from indexing `sections` with -1.
    bool iptcPlaced = IPTCSegment < 0, commentPlaced = CommentSegment < 0;
    for (const tSection &s : source) {
        // APP0 and the EXIF target are left out because HeaderSegments has already put one of them
        // first; passing them on would write it twice.
        if (s.removed || s.dtype == 0xE0 || (s.ordinal >= 0 && s.ordinal == t.exif))
            continue;
        if (s.ordinal >= 0 && s.ordinal == t.iptc) {
            segments.emplace_back(0xED, sections[IPTCSegment].data);
            iptcPlaced = true;
        } else if (s.ordinal >= 0 && s.ordinal == t.comment) {
            segments.emplace_back(0xFE, sections[CommentSegment].data);
            commentPlaced = true;
        } else if (IsMetadata(s)) {
            segments.emplace_back(int(s.dtype), s.data);
        }
    }
    // No source segment offered a place, so the reader's IPTC, and below it the comment, go to the
    // end.
    if (!iptcPlaced)
        segments.emplace_back(0xED, sections[IPTCSegment].data);
    if (!commentPlaced)
        segments.emplace_back(0xFE, sections[CommentSegment].data);
    return segments;
}

// The first element is EXIF or, failing that, an APP0, never both; RewriteUnchanged depends on
// this when it drops a leading APP0. `app0` points into `sections` or `source`, which both outlive
// its use.
std::vector<std::pair<int, std::string>> TimgData::HeaderSegments() const {
    const std::vector<tSection> source = SourceSegments();
    std::vector<std::pair<int, std::string>> segments;
    const tSection *app0 = nullptr;
    if (HeaderSegment >= 0)
        app0 = &sections[HeaderSegment];
    for (std::size_t i = 0; !app0 && i < source.size(); ++i)
        if (source[i].dtype == 0xE0 && !source[i].removed)
            app0 = &source[i];
    // For the default header, sizeof - 1 drops the literal's closing zero and leaves 16 bytes, the
    // number its length field 00 10 declares.
    if (ExifSegment >= 0)
        segments.emplace_back(0xE1, sections[ExifSegment].data);
    else if (app0)
        segments.emplace_back(0xE0, app0->data);
    else
        segments.emplace_back(0xE0, std::string(kDefaultJfif, sizeof kDefaultJfif - 1));
    for (auto &segment : SourceMetadata(source))
        segments.push_back(std::move(segment));
    return segments;
}

// Appends to whatever `out` holds and returns only the number of bytes added. The result is a
// start marker and the header segments, with no image data or end marker.
std::size_t TimgData::SaveExif(std::string &out) const {
    const std::size_t before = out.size();
    out += "\xFF\xD8";
    for (const auto &[marker, data] : HeaderSegments())
        Append(out, std::uint32_t(marker), data);
    return out.size() - before;
}

// Keeps the compressed image data byte for byte and rebuilds only the segments before it. The
// image is either the source photo itself, whose layout is kept, or another one that takes over
// the source's metadata.
std::string TimgData::RewriteUnchanged(const JpegImage &image) const {
    const std::string &original = image.Compressed();
    std::size_t rest = 0;
    const std::vector<tSection> own = WalkHeader(original, rest);
    const std::vector<tSection> source = SourceSegments();
    std::string out = "\xFF\xD8";

    // Types and contents must agree in every segment. Cleared segments still take part in the
    // comparison, since SourceSegments only flags them.
    bool samePhoto = own.size() == source.size();
    for (std::size_t i = 0; samePhoto && i < own.size(); ++i)
        samePhoto = own[i].dtype == source[i].dtype && own[i].data == source[i].data;
    if (samePhoto) {
        // The photo itself: every segment stays where it is, the modelled ones replaced by
        // the reader's copies; segments the reader made go after the last APPn / comment.
        const Targets t = FindTargets(sections, ExifSegment, IPTCSegment, CommentSegment, source);
        bool iptcPlaced = IPTCSegment < 0, commentPlaced = CommentSegment < 0;
        auto placeMade = [&] {
            if (!iptcPlaced)
                Append(out, 0xED, sections[IPTCSegment].data);
            if (!commentPlaced)
                Append(out, 0xFE, sections[CommentSegment].data);
            iptcPlaced = commentPlaced = true;
        };
        for (const tSection &s : source) {
            if (!IsApp(s.dtype))
                placeMade();
            if (s.removed)
                continue;
            // The test of t.exif against zero keeps a missing target of -1 from matching; the two
            // branches below do the same.
            if (s.ordinal == t.exif && t.exif >= 0) {
                Append(out, s.dtype, sections[ExifSegment].data);
            } else if (s.ordinal == t.iptc && t.iptc >= 0) {
                Append(out, s.dtype, sections[IPTCSegment].data);
                iptcPlaced = true;
            } else if (s.ordinal == t.comment && t.comment >= 0) {
                Append(out, s.dtype, sections[CommentSegment].data);
                commentPlaced = true;
            } else {
                Append(out, s.dtype, s.data);
            }
        }
        // Needed when the header holds nothing but APPn and comment segments; after any other
        // segment the flags are already set and this adds nothing.
        placeMade();
        // From here on everything is copied unread, beginning with the marker at which the walk
        // stopped.
        out.append(original, rest, std::string::npos);
        return out;
    }

    // Another photo's metadata on this image: the image keeps its APP0 and its encoding
    // segments, its own metadata gives way to the source's.
    bool ownApp0 = false;
    for (const tSection &s : own)
        if (s.dtype == 0xE0 && !clearedHeader_) {
            Append(out, s.dtype, s.data);
            ownApp0 = true;
        }
    std::vector<std::pair<int, std::string>> header = HeaderSegments();
    // With the image's own APP0 already written, a leading APP0 from the source would be a second
    // one. A leading EXIF segment stays and follows the APP0.
    if (ownApp0 && !header.empty() && header.front().first == 0xE0)
        header.erase(header.begin());
    bool sourceHasIcc = false;
    for (const auto &[marker, data] : header) {
        Append(out, std::uint32_t(marker), data);
        sourceHasIcc = sourceHasIcc || (marker == 0xE2 && data.size() >= 14 &&
                                        std::memcmp(data.data() + 2, "ICC_PROFILE\0", 12) == 0);
    }
    // The image's own ICC profile survives only if the source brought none: its colours need some
    // profile, but two different ones would contradict each other. Tables, frame header and other
    // APPn segments are kept in their order.
    for (const tSection &s : own)
        if (s.dtype != 0xE0 && !(IsMetadata(s) && (!IsIccProfile(s) || sourceHasIcc)))
            Append(out, s.dtype, s.data);
    out.append(original, rest, std::string::npos);
    return out;
}

// `error` may be null, so the message goes to a local string first; it is passed on only after a
// failure.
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

// Exceptions end here as a false result and a message. AdjExifSize changes the EXIF object itself,
// so a new size stays in it even if the write then fails.
bool TimgData::WriteEXIFJpeg(const JpegImage &image, const std::string &fname, bool adjSize,
                             std::string *error) {
    try {
        // A TIFF's directory buffer is no JPEG segment.
        if (ExifObj && ExifObj->TiffFmt)
            throw std::runtime_error("the metadata was read from a TIFF file");
        // Has to run before either branch gathers the segments, or the output would be built
        // without the new size. The order is height, then width.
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
            bytes = RewriteUnchanged(image);
        }
        return WriteBytes(fname, bytes, error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// Takes the image from the processed file itself. Opening it can throw before the other overload's
// handler is active, hence a handler here too.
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

// Reading comes first because an empty `origName` makes the target file the metadata source, and
// writing would overwrite it. ProcessFile also changes this object's current photo.
bool TimgData::WriteEXIFJpeg(const JpegImage &image, const std::string &fname, bool adjSize,
                             const std::string &origName, std::string *error) {
    // Metadata the reader did not get to counts as well.
    bool metadata = ReadExifInfo(origName.empty() ? fname : origName);
    if (!metadata && !Filename.empty())
        for (const tSection &s : SourceSegments())
            metadata = metadata || IsMetadata(s);
    if (metadata)
        return WriteEXIFJpeg(image, fname, adjSize, error);
    try {
        // With nothing to carry over, an unchanged image is written exactly as it is, its own
        // segments included.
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

// The length field is 16 bits and counts itself, which leaves 65535 - 2 = 65533 bytes for the
// payload. A payload of 300 bytes gets size 302, stored high byte first as 01 2E.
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

// Replaces the section at `index`, or appends one and sets `index` to it, so the caller's member
// always names the current section.
void TimgData::PutSection(int &index, tSection section) {
    if (index >= 0) {
        section.ordinal = sections[index].ordinal; // it takes the place of the one read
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

// An IPTC segment already present is replaced by an empty one, since MakeIPTCSegment reuses its
// index.
void TimgData::CreateIPTCObj() {
    MakeIPTCSegment({});
    IptcObj = std::make_unique<TIptcInfo>(this);
}

// Without an IPTC segment this creates an empty one, so a call meant only to look still leaves a
// segment that later writes carry. The result tells whether there are any data, not whether a
// segment exists.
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

// Processes `fname` and so replaces the current photo. False means no IPTC segment; true may still
// come with an empty list.
bool TimgData::ReadIPTCStrings(const std::string &fname, std::vector<std::string> &lines) {
    lines.clear();
    ProcessFile(fname);
    if (IPTCSegment < 0)
        return false;
    lines = TIptcInfo::ParseIPTCStrings(sections[IPTCSegment].data);
    return true;
}

} // namespace lightexif
