// The readers' format registry: which extensions belong to which picture class, with the
// descriptions shown in the picture dialogs. Every registration is passed on to the picture
// loader; a class leaves the loader when its last extension is removed. No Qt here.
#pragma once

#include "readers/registry/graphic_class.h"
#include "readers/registry/picture_loader.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistarel::readers {

enum TFormatType : std::uint8_t {
    ftAnimation = 1 << 0,
    ftLayered = 1 << 1,
    ftMultiImage = 1 << 2,
    ftRaster = 1 << 3,
    ftVector = 1 << 4,
    ftEnableSaving = 1 << 5,
};
using TFormatTypes = std::uint8_t; // a set of TFormatType bits
inline constexpr TFormatTypes kAllFormatTypes = 0x3F;

enum class TFilterSortType { fstNone, fstBoth, fstDescription, fstExtension };

enum TFilterOption : std::uint8_t {
    foCompact = 1 << 0,
    foIncludeAll = 1 << 1,
    // Kept for the callers' sake: in Qt's filter syntax the patterns always follow the
    // description in parentheses, so this option changes nothing.
    foIncludeExtension = 1 << 2,
};
using TFilterOptions = std::uint8_t;

class TFileFormatList {
public:
    struct TClassEntry {
        const GraphicClass *graphicClass;
        std::string description;
        std::uint32_t count = 0;
    };
    struct TExtensionEntry {
        std::string extension;
        std::string description;
        TFormatTypes formatTypes;
        TClassEntry *classReference;
    };

    // Registrations go to `loader`, which must outlive the list.
    explicit TFileFormatList(TPictureLoader &loader) : loader_(loader) {}
    ~TFileFormatList();
    TFileFormatList(const TFileFormatList &) = delete;
    TFileFormatList &operator=(const TFileFormatList &) = delete;

    // Removes every class from the picture loader and empties both lists.
    void Clear();

    // Raises EInvalidGraphic when the extension is known and `replace` is false.
    void RegisterFileFormat(std::string_view extension, std::string_view common,
                            std::string_view individual, TFormatTypes formatTypes, bool replace,
                            const GraphicClass &graphicClass);
    // An empty extension removes every extension of the class.
    void UnregisterFileFormat(std::string_view extension, const GraphicClass &graphicClass);

    std::string GetDescription(const GraphicClass &graphicClass) const;
    std::vector<std::string> GetExtensionList() const;
    // Takes a bare extension, one with its dot, or a file name or path.
    const GraphicClass *GraphicFromExtension(std::string_view s) const;
    // The first registered image reader whose content test accepts the data, or null.
    const GraphicClass *GraphicFromContent(std::span<const std::uint8_t> data) const;
    // The file is read whole; a file that cannot be read raises the readers' file error.
    const GraphicClass *GraphicFromContent(const std::string &fileName) const;
    // Reads the stream from its start; its position is set back afterwards.
    const GraphicClass *GraphicFromContent(std::istream &stream) const;

    // A file-dialog filter in Qt's syntax ("description (*.a *.b);;..."); `graphicClass` null
    // means every class.
    std::string GetGraphicFilter(TFormatTypes formats, TFilterSortType sortType,
                                 TFilterOptions options, const GraphicClass *graphicClass) const;

    const std::vector<std::unique_ptr<TClassEntry>> &ClassList() const { return classList_; }
    const std::vector<std::unique_ptr<TExtensionEntry>> &ExtensionList() const {
        return extensionList_;
    }

private:
    int FindExtension(std::string_view extension) const;
    int FindClass(const GraphicClass &graphicClass) const;
    TClassEntry *TakeClassEntry(const GraphicClass &graphicClass, std::string_view common);
    void DropClassReference(TClassEntry *entry);

    TPictureLoader &loader_;
    std::vector<std::unique_ptr<TClassEntry>> classList_;
    std::vector<std::unique_ptr<TExtensionEntry>> extensionList_;
};

} // namespace vistarel::readers
