// The light EXIF reader: quick facts of a JPEG, TIFF or NEF file (EXIF image size, camera
// model, date, whether there is EXIF and a thumbnail) and the re-insertion of a photo's
// metadata into a re-encoded JPEG. Created with the build code 255, reused through reset()
// and ProcessFile(); it never raises to its caller and reports through ErrStr ("<none>" on
// success). Texts stay bytes as found in the file.
#pragma once

#include "metadata/light/end_ind.h"
#include "metadata/light/image_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lightexif {

class TIptcInfo;
class JpegImage;

// One JPEG segment as read: `data` holds the two big-endian length bytes and the payload.
struct tSection {
    std::string data;
    std::uint32_t dtype = 0; // marker code, e.g. 0xE1
    std::uint32_t size = 0;  // length as stored (payload + 2)
    std::uint32_t base = 0;
    int ordinal = -1;     // place among the file's segments (0 = first after SOI); -1 if made here
    bool removed = false; // of a kind cleared by a Clear call: a rewrite leaves it out
};

// Something the reader pulls bytes from (a file or memory).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(void *destination, std::size_t count) = 0;
    // The whole size, and a read at any position (whatever Read has consumed).
    virtual std::uint64_t Size() = 0;
    virtual bool ReadAt(std::uint64_t position, void *destination, std::size_t count) = 0;
    int Get() {
        unsigned char c;
        return Read(&c, 1) == 1 ? c : -1;
    }
};

inline constexpr int kMaxSections = 20;
inline constexpr std::size_t kTiffReadLimit = 256000;

class TimgData : public tEndInd {
public:
    explicit TimgData(int buildCode = kBuildAll);
    ~TimgData();
    TimgData(const TimgData &) = delete;
    TimgData &operator=(const TimgData &) = delete;

    std::vector<tSection> sections;
    bool TiffFmt = false;
    int BuildList = kBuildAll;
    int ExifSegment = -1, IPTCSegment = -1, CommentSegment = -1, HeaderSegment = -1;
    std::string Filename;
    std::int64_t FileDateTime = 0; // last write, seconds since 1970
    std::uint32_t FileSize = 0;
    std::string ErrStr;
    std::unique_ptr<TImageInfo> ExifObj;
    std::unique_ptr<TIptcInfo> IptcObj;
    int TraceLevel = 0;

    int SectionCnt() const { return int(sections.size()); }

    void reset();
    bool ProcessFile(const std::string &fileName);
    // The same on bytes in memory; `extension` (".jpg", ".tif", ...) chooses the reader.
    bool ProcessMemory(std::span<const std::uint8_t> bytes, std::string_view extension);

    bool HasMetaData() const { return ExifSegment >= 0 || CommentSegment >= 0 || IPTCSegment >= 0; }
    bool HasEXIF() const { return ExifSegment >= 0; }
    bool HasThumbnail() const { return ExifSegment >= 0 && ExifObj && ExifObj->HasThumbnail(); }
    bool HasIPTC() const { return IPTCSegment >= 0; }
    bool HasComment() const { return CommentSegment >= 0; }

    void SetFileInfo(const std::string &fname);
    bool ReadJpegFile(const std::string &fileName);
    bool ReadTiffFile(const std::string &fileName);
    bool ReadJpegSections(ByteSource &source);
    bool ReadTiffSections(ByteSource &source);
    void ProcessEXIF();

    void ClearSections();
    void ClearEXIF();
    void ClearIPTC();
    void ClearComments();

    std::string GetCommentStr() const;
    std::string GetCommentSegment() const;

    // The EXIF thumbnail as JPEG bytes, empty when there is none.
    std::string ExtractThumbnailBuffer() const;
    // The thumbnail as an image, or none.
    std::unique_ptr<JpegImage> ExtractThumbnailJpeg() const;

    // --- thumbnail pixels and removal (thumbnail_edit.cpp) ---

    // The thumbnail decoded to pixels into `image`; false (image untouched) when there is
    // none or it cannot be decoded. The overload returns a new image, or none.
    bool ExtractThumbnailImage32(JpegImage &image) const;
    std::unique_ptr<JpegImage> ExtractThumbnailImage32() const;
    // Cuts the thumbnail directory and image off the end of the EXIF segment (in memory; a
    // writer then puts the smaller segment in front of the image). False, nothing changed,
    // when there is no thumbnail or something the main directories use lies beyond it.
    bool removeThumbnail();

    // --- listings (dumps.cpp) ---

    // One line of quick facts, or "name Exif Error: ..." after a failed read; empty without
    // an EXIF segment. Texts are UTF-8.
    std::string toString() const;
    std::string toString_fr() const;
    // Labelled lines of the main facts, separated by "\n".
    std::string toLongString() const;
    std::string toLongString_fr() const;
    // The file (name, folder, size, date) and its EXIF and IPTC tags as XML lines; none when
    // the file processed last is not found.
    std::vector<std::string> MetaDataToXML() const;

    // --- re-insertion into re-encoded JPEGs (exif_reinsertion.cpp) ---

    // SOI and the metadata segments to put in front of an image: the EXIF segment (or the
    // APP0, or a default JFIF header), the ICC profile and XMP segments, the IPTC and comment
    // segments. Returns the number of bytes appended.
    std::size_t SaveExif(std::string &out) const;
    // Writes `image` to `fname` with the metadata of the last processed file, through an
    // atomic replacement. False (and `error`) on failure; the target is then untouched.
    bool WriteEXIFJpeg(const JpegImage &image, const std::string &fname, bool adjSize,
                       std::string *error = nullptr);
    // Rewrites the last processed file's image (unchanged) under `fname`.
    bool WriteEXIFJpeg(const std::string &fname, std::string *error = nullptr);
    // Reads the metadata of `origName` (or `fname`) and writes `image` with it; plainly when
    // that file has none.
    bool WriteEXIFJpeg(const JpegImage &image, const std::string &fname, bool adjSize,
                       const std::string &origName, std::string *error = nullptr);
    bool ReadExifInfo(const std::string &fname);
    void MakeIPTCSegment(std::string_view payload);
    void MakeCommentSegment(std::string_view payload);
    void CreateIPTCObj();
    bool FillInIptc();
    // Lines "Desc = Data" of the file's IPTC datasets; false when it has no IPTC segment.
    bool ReadIPTCStrings(const std::string &fname, std::vector<std::string> &lines);

private:
    bool ProcessSource(ByteSource &source, std::string_view extension);
    bool ReadFileAs(const std::string &fileName, std::string_view extension);
    // Replaces the section at `index`, or appends it and sets `index`.
    void PutSection(int &index, tSection section);
    // The metadata segments written before a re-encoded image, as (marker, data) pairs.
    std::vector<std::pair<int, std::string>> HeaderSegments() const;
    // Every segment before the scan of the processed file (all of them, not only those the
    // reader kept), or the segments read when the file cannot be read again.
    std::vector<tSection> SourceSegments() const;
    // The source's metadata segments after the EXIF / APP0 lead, in file order, with the
    // segments the reader models replaced by its own copies.
    std::vector<std::pair<int, std::string>>
    SourceMetadata(const std::vector<tSection> &source) const;
    std::string RewriteUnchanged(const JpegImage &image) const;
    bool WriteBytes(const std::string &fname, const std::string &bytes, std::string *error) const;

    // Kinds of segment a Clear call dropped: a rewrite writes none of the source's.
    bool clearedExif_ = false, clearedIptc_ = false, clearedComments_ = false,
         clearedHeader_ = false;
};

} // namespace lightexif
