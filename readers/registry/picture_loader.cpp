/*
 * Holds a flat list of extension, description and class, and opens a file by taking the extension
 * from its name, searching the list backwards and letting the class found create and load the
 * picture. Registration only appends, so an older entry for the same extension is hidden from
 * lookups but not replaced. If the newer class is removed, the older one answers again.
 */
#include "readers/registry/picture_loader.h"

#include "readers/graphic_errors.h"

#include <algorithm>

namespace vistarel::readers {

// The sizes are compared first, which keeps std::equal from reading past the end of b.
bool SameExtension(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// "a.tar.gz" gives "gz", and a name ending in a dot gives an empty result. The view points into
// fileName and must not outlive it.
std::string_view FileExtension(std::string_view fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos)
        return {};
    const size_t slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos && slash > dot)
        return {};
    return fileName.substr(dot + 1);
}

void TPictureLoader::RegisterFileFormat(std::string_view extension, std::string_view description,
                                        const GraphicClass &graphicClass) {
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    entries_.push_back({std::string(extension), std::string(description), &graphicClass});
}

// The test asks whether the entry's class descends from the given one, so removing a derived class
// leaves its parent's entries in place.
void TPictureLoader::UnregisterGraphicClass(const GraphicClass &graphicClass) {
    std::erase_if(entries_,
                  [&](const Entry &e) { return e.graphicClass->InheritsFrom(graphicClass); });
}

const GraphicClass *TPictureLoader::ClassForExtension(std::string_view extension) const {
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    // Without this, an entry registered with an empty extension would match names that have none.
    if (extension.empty())
        return nullptr;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (SameExtension(it->extension, extension))
            return it->graphicClass;
    return nullptr;
}

const GraphicClass *TPictureLoader::ClassForFile(std::string_view fileName) const {
    return ClassForExtension(FileExtension(fileName));
}

std::unique_ptr<TGraphic> TPictureLoader::LoadFromFile(const std::string &fileName) const {
    const std::string_view extension = FileExtension(fileName);
    const GraphicClass *graphicClass = ClassForExtension(extension);
    if (extension.empty())
        RaiseGraphicError("Le nom du fichier n'a pas d'extension : son format d'image est "
                          "inconnu");
    if (!graphicClass || !graphicClass->create)
        RaiseGraphicError("Extension de fichier image inconnue (." + std::string(extension) + ")");
    // The unique_ptr owns the picture while it loads, so an exception from the class frees it.
    std::unique_ptr<TGraphic> graphic = graphicClass->create();
    graphic->LoadFromFile(fileName);
    return graphic;
}

std::string TPictureLoader::GraphicFilter() const {
    std::string all, items;
    for (const Entry &e : entries_) {
        const std::string pattern = "*." + e.extension;
        all += all.empty() ? pattern : " " + pattern;
        // Each item brings its own leading ";;", so the list can follow the "Tous" item directly.
        items += ";;" + e.description + " (" + pattern + ")";
    }
    if (all.empty())
        return {};
    return "Tous (" + all + ")" + items;
}

} // namespace vistarel::readers
