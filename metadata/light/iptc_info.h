// The light reader's IPTC model: the IPTC-IIM datasets of a Photoshop "Photoshop 3.0" APP13
// segment as a tag list, with a reader and a writer of the APP13 payload.
#pragma once

#include "metadata/light/tag_entry.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lightexif {

class TimgData;
class JpegImage;

// The IPTC time-zone suffix for a wall-clock time: "+hhmm" ahead of UTC, "-hhmm" otherwise.
std::string IptcTimeZoneText(std::chrono::sys_seconds localTime);

// The 49 datasets known by name (record in ICode, dataset in Tag).
std::span<const TTagEntry> IptcDatasetTable();

// The comma text of a list: items separated by ",", an item holding a blank, a comma or a
// double quote enclosed in double quotes (doubled inside).
std::string CommaText(const std::vector<std::string> &items);
std::vector<std::string> SplitCommaText(std::string_view text);

class TIptcInfo {
public:
    explicit TIptcInfo(TimgData *owner) : parent(owner) {}
    virtual ~TIptcInfo() = default;

    TimgData *parent = nullptr;
    std::vector<TTagEntry> fITagArray;

    int GetCount() const { return int(fITagArray.size()); }
    // Shortens the list, or lengthens it with empty entries.
    void SetCount(int count) { fITagArray.resize(count > 0 ? std::size_t(count) : 0); }
    TTagEntry GetTagElement(std::size_t i) const { return fITagArray.at(i); }
    void SetTagElement(std::size_t i, const TTagEntry &entry) { fITagArray.at(i) = entry; }
    bool SetTagByIdx(std::size_t i, const std::string &text);

    virtual int LookupTag(std::string_view name) const;
    int LookupTagByDesc(std::string_view desc) const;
    static int LookupTagDefn(std::string_view name);
    int AddTagToArray(const TTagEntry &entry);
    virtual int AddTag(std::string_view name, const std::string &value);
    virtual int AppendToTag(std::string_view name, const std::string &value);
    virtual int AddOrAppend(std::string_view name, const std::string &value);
    int UpdateTag(std::string_view name, const std::string &value);
    virtual void RemoveTag(std::string_view name);
    virtual std::string GetTag(std::string_view name, const std::string &defaultValue) const;
    std::vector<std::string> GetMultiPartTag(std::string_view name) const;

    void Reset() { fITagArray.clear(); }
    bool HasData() const { return !fITagArray.empty(); }

    // Parses an APP13 segment (or the parent's when none is given).
    void ParseIPTCArray(std::string_view buffer);
    void ParseIPTCArray();
    static std::vector<std::string> ParseIPTCStrings(std::string_view buffer);
    // The APP13 payload for the current entries.
    std::string IPTCArrayToBuffer() const;

    std::unique_ptr<TIptcInfo> Clone() const { return std::make_unique<TIptcInfo>(*this); }

    // DateCreated/TimeCreated ("Default") or <prefix>Date/<prefix>Time.
    void SetDateTimeExt(std::string_view prefix, std::chrono::sys_seconds time);
    void SetDateTime(std::chrono::sys_seconds time) { SetDateTimeExt("Default", time); }
    std::optional<std::chrono::sys_seconds> GetDateTime() const;

    // Reads the IPTC of a file through the parent. Refused (false) for the parent's own
    // IPTC object, which processing another file would replace.
    bool ReadFile(const std::string &fname);
    // Writes `image` to `fname` with the parent's metadata and these datasets.
    bool WriteFile(const std::string &fname, const JpegImage &image, std::string *error = nullptr);
    // The same with the image of `origName` (of `fname` when empty), left as it is compressed
    // (iptc_file_ops.cpp).
    bool WriteFile(const std::string &fname, const std::string &origName,
                   std::string *error = nullptr);
    // Lines "Desc = Data" of the datasets of the file `fname`, read with a reader of its own
    // (the parent keeps its state); of the parent's IPTC segment when `fname` is empty. False
    // when there is no IPTC segment.
    bool ReadFileStrings(const std::string &fname, std::vector<std::string> &lines) const;
    // The datasets as XML lines, inside an "ITPCdata" element.
    std::vector<std::string> IPTCArrayToXML() const;

private:
    static std::vector<TTagEntry> ParseEntries(std::string_view buffer);
};

} // namespace lightexif
