// One EXIF block read by the light reader: the directory walk, the decoded facts and the tag
// lists. Positions into the block are 0-based.
#pragma once

#include "metadata/light/end_ind.h"
#include "metadata/light/tag_entry.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lightexif {

class TimgData;

// Directory kinds of the walk.
inline constexpr int kMainDirectory = 1; // main, EXIF, sub-image and interoperability
inline constexpr int kGpsDirectory = 2;
inline constexpr int kThumbDirectory = 4;

// Build codes: display texts, tag list, both.
inline constexpr int kBuildTexts = 2;
inline constexpr int kBuildList = 4;
inline constexpr int kBuildAll = 255;

class TImageInfo : public tEndInd {
public:
    TImageInfo(TimgData *parent, int buildCode);
    virtual ~TImageInfo() = default;

    std::vector<TTagEntry> FITagArray;
    std::vector<TTagEntry> FIThumbArray;
    TimgData *parent = nullptr;
    std::string exifVersion;
    std::string CameraMake, CameraModel;
    std::string DateTime;
    int Height = 0, Width = 0;
    std::uint32_t HPosn = 0, WPosn = 0;
    int FlashUsed = 0;
    int BuildList = kBuildAll;
    std::string MakerNote;
    bool TiffFmt = false;
    std::string Comments;
    std::uint32_t CommentPosn = 0, CommentSize = 0;
    // Positions of the DateTime, DateTimeOriginal and DateTimeDigitized values; 0 when absent
    // or when the entry is no ASCII value of at least 19 bytes.
    std::uint32_t dt_oset = 0, dt_orig_oset = 0, dt_digi_oset = 0;
    std::string ThumbTrace;
    std::int64_t ThumbStart = 0, ThumbLength = 0;
    int ThumbType = 0;
    int TraceLevel = 0;
    std::string TraceStr, msTraceStr;
    bool msAvailable = false;
    std::string msName;
    std::uint32_t MakerOffset = 0;
    std::size_t iterator = 0, iterThumb = 0;

    // Format and count of the ExifImageWidth / ExifImageLength entries, for resizing.
    int WFormat = 0, HFormat = 0;
    std::uint32_t WCount = 0, HCount = 0;

    void Assign(const TImageInfo &source);

    virtual int LookupTag(std::string_view name) const;
    virtual std::string LookupTagVal(std::string_view name) const;
    int LookupTagInt(std::string_view name) const; // -1 when absent; throws when not a number
    int LookupTagByDesc(std::string_view desc) const;
    TTagEntry GetTagByDesc(std::string_view desc) const;
    static int LookupTagDefn(std::string_view name);
    TTagEntry GetTagByName(std::string_view name) const;
    void SetTagByName(std::string_view name, const TTagEntry &entry);
    TTagEntry GetTagElement(std::size_t i) const; // throws std::out_of_range
    void SetTagElement(std::size_t i, const TTagEntry &entry);
    int AddTagToArray(const TTagEntry &entry);
    int AddTagToThumbArray(const TTagEntry &entry);
    bool IterateFoundTags(std::uint32_t tagId, TTagEntry &entry);
    void ResetIterator() { iterator = 0; }
    bool IterateFoundThumbTags(std::uint32_t tagId, TTagEntry &entry);
    void ResetThumbIterator() { iterThumb = 0; }
    double GetRawFloat(std::string_view name) const;
    int GetRawInt(std::string_view name) const;

    // The bytes as one unsigned integer in the block's byte order; more than 64 bits raise.
    std::uint32_t CvtInt(std::string_view bytes) const;
    std::string FormatNumber(std::string_view buffer, int format, std::string_view decodeStr,
                             std::string_view fmtStr) const;
    // The first value of the buffer as a number (0 for texts, undefined data and rationals
    // with a zero denominator).
    double GetNumber(std::string_view buffer, int format) const;

    // Walks the directory at `dirStart`; a TIFF offset X lies at offsetBase + X and the block
    // ends at `blockEnd`.
    void ProcessExifDir(std::uint64_t dirStart, std::uint64_t offsetBase, std::uint64_t blockEnd,
                        int kind, int depth = 0);
    void Calc35Equiv();
    // Walks the thumbnail directory (the one after the first directory) into FIThumbArray,
    // ThumbTrace and ThumbType; false when there is none or it cannot be read.
    bool ProcessThumbnail();
    static double LookupRatio() { return 4.5; }
    // The block holds a thumbnail: the directory after the first one gives a JPEG whose
    // first bytes are in the file, or image strips: in an EXIF segment always a thumbnail,
    // in a TIFF only when marked as a reduced-resolution image (a later page is no thumbnail).
    bool HasThumbnail() const { return ThumbnailFound; }
    bool ThumbnailFound = false;
    // Looks at the directory after the first one (at `firstDirectory`); sets ThumbnailFound.
    void LocateThumbnail(std::uint64_t firstDirectory, std::uint64_t offsetBase,
                         std::uint64_t blockEnd);
    // The tag list as XML lines, inside an "EXIFdata" element (dumps.cpp).
    std::vector<std::string> EXIFArrayToXML() const;

    // Writes the new size into the EXIF segment when the block holds one that differs; only
    // single SHORT or LONG entries are changed. True when something was written.
    bool AdjExifSize(int nh, int nw);

    // Maker-note decoding (see maker_notes.cpp).
    void ProcessHWSpecific(std::string_view makerBuff, std::span<const TTagEntry> table,
                           std::int64_t dirStart, std::int64_t makerOffset, std::int64_t spOffset,
                           bool motorola);
    void AddMSTag(const std::string &fname, const std::string &fstr, int fType);

    // Sets the owning file's error text (nothing without an owner).
    void SetParentError(const std::string &text);

    // --- dates and in-place writes into the EXIF segment (exif_dates.cpp) ---

    // "yyyy:mm:dd hh:nn:ss" as a wall-clock time; none when the text is not a valid date.
    static std::optional<std::chrono::sys_seconds> ExifDateToDateTime(std::string_view text);
    std::optional<std::chrono::sys_seconds> ExtrDateTime(std::uint32_t pos) const;
    // The first of DateTime, DateTimeOriginal, DateTimeDigitized that is present.
    std::optional<std::chrono::sys_seconds> GetImgDateTime() const;
    bool SetDateTimeStr(std::uint32_t pos, std::chrono::sys_seconds time);
    // Shifts each stored date that is present; returns how many were written.
    int AdjDateTime(int days, int hours, int mins, int secs);
    int OverwriteDateTime(std::chrono::sys_seconds time);
    bool WriteThruInt(std::string_view name, std::int64_t value);
    bool WriteThruString(std::string_view name, std::string_view value);
    bool SetExifComment(std::string_view text);

private:
    bool WantTexts() const { return BuildList == kBuildTexts || BuildList == kBuildAll; }
    bool WantList() const { return BuildList == kBuildList || BuildList == kBuildAll; }
    bool Visited(std::uint64_t base, std::uint64_t start) const;
    bool dateFromOriginal_ = false; // DateTime holds DateTimeOriginal
    // The sub-directory a pointer entry (of any integer format) gives, walked once.
    void WalkNested(std::uint64_t valuePos, std::uint32_t format, std::uint64_t offsetBase,
                    std::uint64_t blockEnd, int kind, int depth);

    // Writes bytes at `pos` of the EXIF segment (and of this block's copy of it).
    bool WriteSegment(std::uint64_t pos, std::string_view bytes);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> visited_;
};

// Nested directories deeper than this are not walked.
inline constexpr int kMaxDirectoryDepth = 8;

} // namespace lightexif
