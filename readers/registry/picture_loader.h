// The picture loader: which picture class opens a file, chosen by the file's extension.
//
// Entries (extension, description, class) are kept in registration order and looked up from
// the last to the first, so the class registered last for an extension wins while the earlier
// entries stay listed in the dialogs' filter. The loader is filled once at start and only read
// afterwards, so loads may run on several threads at once. No Qt here.
#pragma once

#include "readers/registry/graphic_class.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vistarel::readers {

class TPictureLoader {
public:
    struct Entry {
        std::string extension; // without the dot
        std::string description;
        const GraphicClass *graphicClass;
    };

    void RegisterFileFormat(std::string_view extension, std::string_view description,
                            const GraphicClass &graphicClass);
    // Removes every entry of the class and of the classes derived from it.
    void UnregisterGraphicClass(const GraphicClass &graphicClass);

    // The class chosen for an extension (with or without its dot), or null.
    const GraphicClass *ClassForExtension(std::string_view extension) const;
    // The class chosen for a file by the extension of its name, or null.
    const GraphicClass *ClassForFile(std::string_view fileName) const;

    // Creates the picture class chosen by the file's extension and loads the file into it.
    // An unknown extension raises EInvalidGraphic; the chosen class's own errors pass through.
    std::unique_ptr<TGraphic> LoadFromFile(const std::string &fileName) const;

    // The filter of the picture dialogs, in Qt's syntax: first every extension under "Tous",
    // then one item per entry ("description (*.ext)"), items separated by ";;".
    std::string GraphicFilter() const;

    const std::vector<Entry> &Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The extension of a file name: what follows its last dot, when that dot is in the last path
// component; empty otherwise.
std::string_view FileExtension(std::string_view fileName);

} // namespace vistarel::readers
